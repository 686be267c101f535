// SPDX-License-Identifier: GPL-3.0-or-later
#include "editing/GridCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "import/TextTransfer.h"
#include "support/RecordingPort.h"
#include "support/TableBuilder.h"

namespace corrivo::editing {
namespace {

using corrivo::testing::makeTable;
using corrivo::testing::RecordingPort;
using corrivo::testing::Rows;
using corrivo::testing::texts;

// A table of `rows` rows, two columns, row r holding "r0", "r1".
Table numbered(int rows) {
    Rows cells;
    for (int r = 0; r < rows; ++r) cells.push_back({std::to_string(r) + "0", std::to_string(r) + "1"});
    return makeTable(cells);
}

// Column 0 holds "r0" for the original row r, so this list shows where each original row ended up
// after an insert or delete.
std::vector<std::string> column0(const Table& t) {
    std::vector<std::string> out;
    for (int r = 0; r < t.rowCount(); ++r) out.emplace_back(t.cell(r, 0));
    return out;
}

// A workspace together with a recording port. The port collects the messages shown and hands out
// the answers queued in `answers`. `query(k)` is the k-th query table, table 1 by default.
struct Fixture {
    Workspace ws;
    RecordingPort port;
    Table& query(int k = 1) { return ws.query.table(k); }
};

// --- Inserting rows ------------------------------------------------------

TEST(InsertRows, NewRowsTakeTheCursorsPlaceAndTheCursorKeepsItsIndex) {
    // Ten rows with the cursor on row 5. Inserting "3" puts three empty rows at indices 5–7, and
    // the old row 5 ("50") moves to index 8. The selection on rows 1–2 lies above the insert and
    // is kept as it was.
    Fixture f;
    f.query() = numbered(10);
    f.query().setCurrentCell(5, 1);
    f.query().setSelection({1, 0, 2, 1});
    insertRowsConfirmed(f.ws, 1, "3", f.port);
    EXPECT_EQ(column0(f.query()), (std::vector<std::string>{"00", "10", "20", "30", "40", "", "", "", "50",
                                                            "60", "70", "80", "90"}));
    EXPECT_EQ(f.query().currentCell(), (CellPos{5, 1}));  // now on the first new row
    EXPECT_EQ(f.query().selection(), (CellRange{1, 0, 2, 1}));
    EXPECT_TRUE(f.port.messages.empty());

    // "插入行" on row 0 puts an empty row above the headers.
    f.query() = numbered(3);
    f.query().setCurrentCell(0, 0);
    insertRow(f.ws, 1);
    EXPECT_EQ(column0(f.query()), (std::vector<std::string>{"", "00", "10", "20"}));
    EXPECT_EQ(f.query().currentCell(), (CellPos{0, 0}));

    // Without a cursor the row is appended.
    f.query() = numbered(3);
    // After assigning a fresh table there is no cursor, as the last check confirms, so insertRow
    // falls back to appending.
    insertRow(f.ws, 1);
    EXPECT_EQ(column0(f.query()), (std::vector<std::string>{"00", "10", "20", ""}));
    EXPECT_FALSE(f.query().currentCell().valid());
}

TEST(InsertRows, DialogTextAsARowCount) {
    struct Case {
        const char* text;
        int count;
    };
    // Spaces, tabs and a leading "+" are accepted. Any other trailing text, decimal or exponent
    // gives 0. A negative number comes back negative ("-2"), but "-0" gives 0. A value too large
    // for int is clamped to 2147483647.
    const Case cases[] = {{" 3", 3},   {"+3", 3},   {"3 ", 3},  {"\t3\t", 3}, {"3abc", 0},
                          {"2x", 0},   {"1e5", 0},  {"3.5", 0}, {"3 4", 0},    {"0", 0},
                          {"", 0},     {"+", 0},    {"abc", 0}, {"-2", -2},    {"  -0", 0},
                          {"99999999999", 2147483647}};
    for (const Case& c : cases) EXPECT_EQ(parseRowCount(c.text), c.count) << "'" << c.text << "'";

    for (const char* text : {" 3", "+3", "3 "}) {
        Fixture f;
        f.query() = numbered(2);
        insertRowsConfirmed(f.ws, 1, text, f.port);
        EXPECT_EQ(f.query().rowCount(), 5) << text;
        EXPECT_TRUE(f.port.messages.empty()) << text;
    }
    // Zero, negative, empty and unparsable counts all insert nothing and show the same single
    // notice.
    for (const char* text : {"0", "", "-2", "abc", "2x"}) {
        Fixture f;
        f.query() = numbered(2);
        insertRowsConfirmed(f.ws, 1, text, f.port);
        EXPECT_EQ(f.query().rowCount(), 2) << text;
        EXPECT_EQ(f.port.messageLines(),
                  (std::vector<std::string>{"温馨提示！|你输入的数小于、等于0或为空，将按不插入处理！"}))
            << text;
    }
}

// Above 100,000 rows the command asks first; "No" inserts nothing.
TEST(InsertRows, ManyRowsAreConfirmedFirst) {
    // 100000 is the largest count inserted without a question. Answering Yes to 5,000,000 on a
    // 2-row table stops at the grid's row limit, not at 5,000,002.
    struct Case {
        const char* text;
        std::optional<Answer> answer;  // nothing: no question expected
        int rows;                      // row count afterwards, from 2
    } cases[] = {
        {"100000", std::nullopt, 100002},
        {"100001", Answer::Yes, 100003},
        {"100001", Answer::No, 2},
        {"5000000", Answer::Yes, 1'048'576},  // the grid's limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Fixture f;
        f.query() = numbered(2);
        // The answer is queued before the command runs, so the port can reply to the question it
        // asks.
        if (c.answer) f.port.answers.push_back(*c.answer);
        insertRowsConfirmed(f.ws, 1, c.text, f.port);
        EXPECT_EQ(f.query().rowCount(), c.rows);
        if (c.answer) {
            ASSERT_EQ(f.port.messages.size(), 1u);
            EXPECT_EQ(f.port.messages[0].text, std::string("确定要插入 ") + c.text + " 行吗？");
            EXPECT_EQ(f.port.messages[0].buttons, MessageButtons::YesNo);
        } else {
            EXPECT_TRUE(f.port.messages.empty());
        }
    }
}

// For a table with rows = 0, both commands add exactly one row, even when "4" was typed. They keep
// the 3 columns, the width of column 1 and zero fixed rows. A 0×0 table also gets one column.
TEST(InsertRows, ATableWithoutRowsGetsExactlyOneRow) {
    for (bool many : {false, true}) {
        Fixture f;
        f.query() = Table(0, 3);
        f.query().setColumnWidth(1, 80);
        if (many)
            insertRowsConfirmed(f.ws, 1, "4", f.port);
        else
            insertRow(f.ws, 1);
        EXPECT_EQ(f.query().rowCount(), 1);
        EXPECT_EQ(f.query().columnCount(), 3);
        EXPECT_EQ(f.query().columnWidth(1), 80);
        EXPECT_EQ(f.query().fixedRows(), 0);
    }
    Fixture f;
    f.query() = Table(0, 0);
    insertRow(f.ws, 1);
    EXPECT_EQ(f.query().rowCount(), 1);
    EXPECT_EQ(f.query().columnCount(), 1);
}

// The new column takes the cursor's index, so the cursor, still at column 1, now sits on the empty
// column. With no cursor, the column is appended after "c".
TEST(InsertColumn, BeforeTheCursorsColumnOrAppended) {
    Fixture f;
    f.query() = makeTable({{"a", "b", "c"}});
    f.query().setCurrentCell(0, 1);
    insertColumn(f.ws, 1);
    EXPECT_EQ(texts(f.query()), (Rows{{"a", "", "b", "c"}}));
    EXPECT_EQ(f.query().currentCell(), (CellPos{0, 1}));

    f.query().clearCurrentCell();
    insertColumn(f.ws, 1);
    EXPECT_EQ(texts(f.query()), (Rows{{"a", "", "b", "c", ""}}));
}

// --- Deleting rows and columns --------------------------------------------

// The grid's one-row deletion as the menu commands repeat it: the row goes,
// the selection is cleared, the cursor keeps its index unless it was on the
// last row (then one up, gone above row 0 or in a fixed row).
void deleteOneRowReference(Table& t, int r) {
    // Mirrors the grid, one row at a time. The cursor keeps its index unless it was on the last
    // row, in which case it moves up one. For example, 5 rows with the cursor on row 4 and row 2
    // deleted leaves the cursor on row 3. A cursor that ends at -1, or inside the fixed rows, is
    // dropped.
    if (r < 0 || r >= t.rowCount()) return;
    CellPos cursor = t.currentCell();
    const bool onLast = cursor.valid() && cursor.row == t.rowCount() - 1;
    std::vector<std::vector<std::string>> rows = texts(t);
    rows.erase(rows.begin() + r);
    Table next = makeTable(rows);
    // The column count and fixed rows are copied over explicitly, so they stay even when no row is
    // left to carry the columns.
    next.setColumnCount(t.columnCount());
    next.setFixedRows(t.fixedRows());
    if (onLast) --cursor.row;
    if (cursor.valid() && cursor.row >= next.fixedRows()) next.setCurrentCell(cursor.row, cursor.column);
    t = std::move(next);
}

// Exhaustive check over 6 rows, with 0 or 1 fixed rows. It covers every block from the first
// non-fixed row down and every cursor position, including none (-1). The block deletion must match
// deleting the block's first row once per selected row.
TEST(DeleteRows, OneBlockLeavesWhatTheRowByRowLoopLeaves) {
    const int n = 6;
    for (int fixed : {0, 1})
        for (int top = fixed; top < n; ++top)
            for (int bottom = top; bottom < n; ++bottom)
                for (int cursor = -1; cursor < n; ++cursor) {
                    // Cursors inside the fixed rows are skipped: the reference would drop them,
                    // and the grid does not place one there.
                    if (cursor >= 0 && cursor < fixed) continue;
                    Table start = numbered(n);
                    start.setFixedRows(fixed);
                    if (cursor >= 0) start.setCurrentCell(cursor, 1);
                    start.setSelection({top, 0, bottom, 1});

                    Table expected = start;
                    // The index `top` is deleted each time because the rows below move up into it.
                    for (int i = top; i <= bottom; ++i) deleteOneRowReference(expected, top);

                    Fixture f;
                    f.ws.source.table(2) = start;
                    deleteSelectedRows(f.ws, SetRole::Source, 2, f.port);
                    const Table& got = f.ws.source.table(2);
                    SCOPED_TRACE("fixed " + std::to_string(fixed) + " rows " + std::to_string(top) + "–" +
                                 std::to_string(bottom) + " cursor " + std::to_string(cursor));
                    EXPECT_EQ(texts(got), texts(expected));
                    EXPECT_EQ(got.currentCell(), expected.currentCell());
                    EXPECT_FALSE(got.selection().valid());
                }
}

TEST(DeleteRows, TheCasesUsersMeet) {
    Fixture f;
    // Rows 2 … 4 of ten: seven remain, the former row 5 at index 2.
    f.query() = numbered(10);
    f.query().setSelection({2, 0, 4, 1});
    deleteSelectedRows(f.ws, SetRole::Query, 1, f.port);
    EXPECT_EQ(f.query().rowCount(), 7);
    EXPECT_EQ(f.query().cell(2, 0), "50");

    // Cursor on row 4 of 5, rows 2 … 4 deleted: the cursor ends on row 1.
    f.query() = numbered(5);
    f.query().setCurrentCell(4, 0);
    f.query().setSelection({2, 0, 4, 1});
    deleteSelectedRows(f.ws, SetRole::Query, 1, f.port);
    EXPECT_EQ(column0(f.query()), (std::vector<std::string>{"00", "10"}));
    EXPECT_EQ(f.query().currentCell(), (CellPos{1, 0}));

    // A second "整行删除" finds no selection and does nothing; "删除选定行"
    // on a result table then deletes the cursor's row.
    const Table before = f.query();
    deleteSelectedRows(f.ws, SetRole::Query, 1, f.port);
    EXPECT_TRUE(f.query().sameContent(before));

    // deleteResultRows deletes the selected rows, or the cursor's row when there is no selection.
    // The first call removes row 0 ("00"), and the cursor keeps index 1, now on "20". The second
    // call removes "20", which leaves the cursor (1,1) on "30", the last row.
    Table& result = f.ws.result.table(3);
    result = numbered(4);
    result.setCurrentCell(1, 1);
    result.setSelection({0, 0, 0, 1});
    deleteResultRows(f.ws, 3, f.port);
    EXPECT_EQ(column0(result), (std::vector<std::string>{"10", "20", "30"}));
    deleteResultRows(f.ws, 3, f.port);
    EXPECT_EQ(column0(result), (std::vector<std::string>{"10", "30"}));
    EXPECT_EQ(result.currentCell(), (CellPos{1, 1}));
    // On the last row the cursor moves up with each deletion.
    deleteResultRows(f.ws, 3, f.port);
    EXPECT_EQ(column0(result), (std::vector<std::string>{"10"}));
    EXPECT_EQ(result.currentCell(), (CellPos{0, 1}));
    deleteResultRows(f.ws, 3, f.port);
    EXPECT_EQ(result.rowCount(), 0);
    EXPECT_FALSE(result.currentCell().valid());
    deleteResultRows(f.ws, 3, f.port);  // no cursor, no selection: nothing
    EXPECT_EQ(result.rowCount(), 0);
}

// Columns follow the row rule one column at a time. Deleting column 2 with the cursor on the last
// column (3) moves it to 2. Deleting column 2 again with the cursor now last moves it to 1.
TEST(DeleteColumns, SelectedColumnsGoAndTheCursorFollowsTheSameRule) {
    Fixture f;
    f.query() = makeTable({{"a", "b", "c", "d"}, {"e", "f", "g", "h"}});
    f.query().setCurrentCell(1, 3);
    f.query().setSelection({0, 2, 1, 3});
    deleteSelectedColumns(f.ws, SetRole::Query, 1, f.port);
    EXPECT_EQ(texts(f.query()), (Rows{{"a", "b"}, {"e", "f"}}));
    EXPECT_EQ(f.query().currentCell(), (CellPos{1, 1}));
    EXPECT_FALSE(f.query().selection().valid());

    deleteSelectedColumns(f.ws, SetRole::Query, 1, f.port);  // no selection left
    EXPECT_EQ(f.query().columnCount(), 2);

    Table& result = f.ws.result.table(1);
    result = makeTable({{"a", "b", "c"}});
    result.setSelection({0, 0, 0, 0});
    deleteSelectedColumns(f.ws, SetRole::Result, 1, f.port);
    EXPECT_EQ(texts(result), (Rows{{"b", "c"}}));
}

// --- Paste, copy, edits ----------------------------------------------------

struct PasteCase {
    const char* name;
    Rows table;
    CellPos cursor;
    // A cursor of {-1, -1} is no cursor, and the paste then starts at row 0.
    std::string clipboard;
    Rows expected;
};

// The pasted block overwrites the cells it covers and nothing else; where it
// reaches past the table, the table grows to hold it.
TEST(Paste, OverwritesOnlyTheCellsOfTheBlock) {
    // Each line chooses its own separator: a tab where the line has one, otherwise a comma.
    // "1,234.50\t张三" therefore keeps its comma. A double-quoted value may hold a line break. Cells
    // that a growing table adds but the block does not cover stay empty.
    const PasteCase cases[] = {
        {"CR LF lines: TAB pair, then comma pair, from row 0", {{"x", "y", "z"}, {"x", "y", "z"}, {"x", "y", "z"}},
         {0, 0}, "1\t2\r\n3,4\r\n", {{"1", "2", "z"}, {"3", "4", "z"}, {"x", "y", "z"}}},
        {"two LF-only lines", {{"x", "y"}, {"x", "y"}, {"x", "y"}}, {0, 0}, "1\t2\n3\t4",
         {{"1", "2"}, {"3", "4"}, {"x", "y"}}},
        {"one line with no cursor goes to row 0", {{"x", "y"}, {"x", "y"}, {"x", "y"}}, {-1, -1}, "1,2",
         {{"1", "2"}, {"x", "y"}, {"x", "y"}}},
        {"a spreadsheet range keeps a comma inside a value", {{"x", "y", "z"}}, {0, 0}, "1,234.50\t张三",
         {{"1,234.50", "张三", "z"}}},
        {"a copied cell with a line break stays one cell", {{"x", "y"}, {"x", "y"}}, {0, 0},
         "\"上海市浦东新区\n2号楼\"\t1\r\n", {{"上海市浦东新区\n2号楼", "1"}, {"x", "y"}}},
        {"lines and values beyond the table grow it", {{"x", "y"}}, {0, 1}, "1\t2\t3\n4",
         {{"x", "1", "2", "3"}, {"", "4", "", ""}}},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.query(2) = makeTable(c.table);
        f.query(2).setCurrentCell(c.cursor.row, c.cursor.column);
        // The box is reset to unchecked and disabled first, so the checks below prove that paste
        // turns both on.
        f.ws.query.box(2) = CheckBox{"", false, false};
        paste(f.ws, 2, c.clipboard, f.port);
        EXPECT_EQ(texts(f.query(2)), c.expected);
        EXPECT_TRUE(f.ws.query.box(2).checked);
        EXPECT_TRUE(f.ws.query.box(2).enabled);
        EXPECT_TRUE(f.port.messages.empty());
    }
}

// The trailing CR LF adds no third line, so only rows 1 and 2 are overwritten.
TEST(Paste, TwoLinesAtRow1OfSixRowsKeepTheRowsBelow) {
    Fixture f;
    f.query() = numbered(6);
    f.query().setCurrentCell(1, 0);
    paste(f.ws, 1, "a\r\nb\r\n", f.port);
    EXPECT_EQ(column0(f.query()), (std::vector<std::string>{"00", "a", "b", "30", "40", "50"}));
    EXPECT_EQ(f.ws.status.text, "粘贴完成");
}

// All cases start from a 3×3 table with the cursor at (1,1). Five lines from row 1 need rows 1–5,
// six rows in all, which adds 3 rows. Three values from column 1 need 4 columns, which adds 1
// column. The status line names only the dimensions that grew.
TEST(Paste, StatusLineSaysHowMuchTheTableGrew) {
    const struct {
        const char* clipboard;
        int rows, columns;
        const char* status;
    } cases[] = {
        {"a\nb", 3, 3, "粘贴完成"},
        {"a\nb\nc\nd", 5, 3, "粘贴完成，表格增加了 2 行以容纳粘贴的内容"},
        {"a\tb\tc\td", 3, 5, "粘贴完成，表格增加了 2 列以容纳粘贴的内容"},
        {"a\tb\tc\nd\te\tf\ng\nh\ni", 6, 4, "粘贴完成，表格增加了 3 行、1 列以容纳粘贴的内容"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipboard);
        Fixture f;
        f.query() = makeTable({{"x", "y", "z"}, {"x", "y", "z"}, {"x", "y", "z"}});
        f.query().setCurrentCell(1, 1);
        paste(f.ws, 1, c.clipboard, f.port);
        EXPECT_EQ(f.query().rowCount(), c.rows);
        EXPECT_EQ(f.query().columnCount(), c.columns);
        EXPECT_EQ(f.ws.status.text, c.status);
        EXPECT_TRUE(f.port.messages.empty());
    }
}

// A list of 100 names pasted into the window's empty 表一 (7 rows) takes
// all 100 rows.
TEST(Paste, HundredNamesIntoTheEmptyFirstTable) {
    Fixture f;
    // The default first query table has fewer than 100 rows, so the paste must grow it. The final
    // CR LF must not leave a 101st row.
    ASSERT_LT(f.query().rowCount(), 100);
    std::string names;
    for (int i = 1; i <= 100; ++i) names += "姓名" + std::to_string(i) + "\r\n";
    paste(f.ws, 1, names, f.port);
    ASSERT_EQ(f.query().rowCount(), 100);
    for (int r = 0; r < 100; ++r) EXPECT_EQ(f.query().cell(r, 0), "姓名" + std::to_string(r + 1));
    EXPECT_TRUE(f.ws.query.box(1).checked);
    EXPECT_TRUE(f.port.messages.empty());
}

// A block past the sheet's last row is refused with a message before
// anything changes: no cell, no status line, no participation box.
TEST(Paste, BlockPastTheSheetLimitsIsRefused) {
    Fixture f;
    // The cursor is on 0-based row kSheetRows - 2. Three lines reach 0-based row kSheetRows, which
    // the message gives 1-based as row 1048577, together with column 3.
    f.query() = Table(kSheetRows - 1, 2);
    f.query().setCell(0, 0, "keep");
    f.query().setCurrentCell(kSheetRows - 2, 1);
    f.ws.query.box(1) = CheckBox{"", false, false};
    const Table before = f.query();
    const std::string statusBefore = f.ws.status.text;
    paste(f.ws, 1, "a\tb\nc\td\ne\tf", f.port);
    EXPECT_TRUE(f.query().sameContent(before));
    EXPECT_EQ(f.ws.status.text, statusBefore);
    EXPECT_FALSE(f.ws.query.box(1).checked);
    EXPECT_EQ(f.port.messageLines(),
              (std::vector<std::string>{"温馨提示！|粘贴的内容超出工作表的范围（最多 1048576 行、16384 列）：需要到第 "
                                        "1048577 行、第 3 列。没有粘贴任何内容。"}));
    EXPECT_EQ(f.port.messages[0].icon, MessageIcon::Warning);
}

// Unlike the sheet-limit refusal, this notice carries no icon.
TEST(Paste, EmptyClipboardShowsTheMessageAndChangesNothing) {
    Fixture f;
    f.query() = numbered(3);
    f.query().setCurrentCell(0, 0);
    paste(f.ws, 1, "", f.port);
    EXPECT_TRUE(f.query().sameContent(numbered(3)));
    EXPECT_FALSE(f.ws.query.box(1).checked);
    EXPECT_EQ(f.port.messageLines(), (std::vector<std::string>{"温馨提示！|剪切板中没有内容，请重新复制！"}));
    EXPECT_EQ(f.port.messages[0].icon, MessageIcon::None);
}

// Without a selection, nullopt tells the caller to leave the clipboard alone. Cells are joined by
// tabs and rows by CR LF, with no trailing line break.
TEST(Copy, SelectedRangeAsTabsAndCrLf) {
    Workspace ws;
    Table& t = ws.result.table(4);
    t = makeTable({{"a", "b", "c", "x"}, {"d", "e", "f", "x"}, {"x", "x", "x", "x"}});
    EXPECT_EQ(copySelection(ws, 4), std::nullopt);  // nothing selected: clipboard untouched
    t.setSelection({0, 0, 1, 2});
    EXPECT_EQ(copySelection(ws, 4), "a\tb\tc\r\nd\te\tf");
}

// The box is checked and enabled exactly when some cell in rows 0–2 is non-empty. Row 3 is
// ignored, and a lone space counts as content.
TEST(QueryEditCommitted, BoxFollowsTheFirstThreeRows) {
    Fixture f;
    f.query() = Table(7, 5);
    f.ws.query.box(1) = CheckBox{"", true, true};
    // An unchanged edit in row 3 of an empty table: nothing in rows 0 … 2.
    f.query().setCell(3, 0, "below");
    queryEditCommitted(f.ws, 1);
    EXPECT_FALSE(f.ws.query.box(1).checked);
    EXPECT_FALSE(f.ws.query.box(1).enabled);

    f.query().setCell(2, 4, " ");  // a space counts
    queryEditCommitted(f.ws, 1);
    EXPECT_TRUE(f.ws.query.box(1).checked);
    EXPECT_TRUE(f.ws.query.box(1).enabled);

    f.query().setCell(2, 4, "");
    queryEditCommitted(f.ws, 1);
    EXPECT_FALSE(f.ws.query.box(1).checked);
    EXPECT_FALSE(f.ws.query.box(1).enabled);
}

// While importBusy is set, every grid command is a no-op. That includes "0", which would otherwise
// show the notice, and the copy, which returns nullopt.
TEST(GridCommands, RefusedWhileLongWorkRuns) {
    Fixture f;
    f.query() = numbered(5);
    f.query().setCurrentCell(1, 0);
    f.query().setSelection({1, 0, 2, 1});
    f.ws.result.table(1) = numbered(2);
    f.ws.result.table(1).setSelection({0, 0, 1, 1});
    const Table query = f.query();
    const Table result = f.ws.result.table(1);
    f.ws.importBusy = true;

    paste(f.ws, 1, "x", f.port);
    insertRow(f.ws, 1);
    insertRowsConfirmed(f.ws, 1, "0", f.port);
    insertRowsConfirmed(f.ws, 1, "2", f.port);
    insertColumn(f.ws, 1);
    deleteSelectedRows(f.ws, SetRole::Query, 1, f.port);
    deleteSelectedColumns(f.ws, SetRole::Query, 1, f.port);
    deleteResultRows(f.ws, 1, f.port);
    queryEditCommitted(f.ws, 1);
    EXPECT_EQ(copySelection(f.ws, 1), std::nullopt);

    EXPECT_TRUE(f.query().sameContent(query));
    EXPECT_EQ(f.query().currentCell(), query.currentCell());
    EXPECT_EQ(f.query().selection(), query.selection());
    EXPECT_TRUE(f.ws.result.table(1).sameContent(result));
    EXPECT_FALSE(f.ws.query.box(1).checked);
    EXPECT_TRUE(f.port.messages.empty());
}

// --- What each command reports ---------------------------------------------

// The steps a command returns are the ones its table's observer heard, in
// order, and the table's shape afterwards is what they add up to.
class StepLog : public GridObserver {
public:
    std::vector<std::string> before, after;
    void aboutToChange(const GridChange& c) override { before.push_back(describe(c)); }
    void changed(const GridChange& c) override { after.push_back(describe(c)); }
};

std::vector<std::string> described(const GridChanges& changes) {
    std::vector<std::string> out;
    for (const GridChange& c : changes) out.push_back(describe(c));
    return out;
}

// A step reads as kind, first index × count. "rows+ 2×1" is one row inserted at index 2, and
// "columns- 1×2" is columns 1–2 removed. When a paste grows the table, columns come first, then
// rows, then one "cells" step for the block. A paste past column 16384 yields no step.
TEST(GridCommands, ReportTheirStepsExactly) {
    using Command = std::function<GridChanges(Workspace&, UserPort&)>;
    struct Case {
        const char* what;
        int rows, columns;
        CellPos cursor;
        CellRange selection;
        SetRole role;
        Command command;
        std::vector<std::string> steps;
    };
    // Wraps a generic lambda into the fixed Command type so the cases can share one vector.
    const auto onQuery = [](auto f) { return Command([f](Workspace& ws, UserPort& port) { return f(ws, port); }); };
    const std::vector<Case> cases = {
        {"插入行 at the cursor", 5, 2, {2, 1}, {}, SetRole::Query,
         onQuery([](Workspace& ws, UserPort&) { return insertRow(ws, 1); }), {"rows+ 2×1"}},
        {"插入行 without a cursor appends", 5, 2, {}, {}, SetRole::Query,
         onQuery([](Workspace& ws, UserPort&) { return insertRow(ws, 1); }), {"rows+ 5×1"}},
        {"插入行 into a table without rows or columns", 0, 0, {}, {}, SetRole::Query,
         onQuery([](Workspace& ws, UserPort&) { return insertRow(ws, 1); }), {"columns+ 0×1", "rows+ 0×1"}},
        {"插入行 into a table without rows", 0, 3, {}, {}, SetRole::Query,
         onQuery([](Workspace& ws, UserPort&) { return insertRow(ws, 1); }), {"rows+ 0×1"}},
        {"插入多行 3 at the cursor", 6, 2, {4, 0}, {}, SetRole::Query,
         onQuery([](Workspace& ws, UserPort& port) { return insertRowsConfirmed(ws, 1, " 3 ", port); }),
         {"rows+ 4×3"}},
        {"插入多行 0 inserts nothing", 6, 2, {4, 0}, {}, SetRole::Query,
         onQuery([](Workspace& ws, UserPort& port) { return insertRowsConfirmed(ws, 1, "0", port); }), {}},
        {"插入列 at the cursor", 3, 3, {1, 1}, {}, SetRole::Query,
         onQuery([](Workspace& ws, UserPort&) { return insertColumn(ws, 1); }), {"columns+ 1×1"}},
        {"插入列 without a cursor appends", 3, 3, {}, {}, SetRole::Query,
         onQuery([](Workspace& ws, UserPort&) { return insertColumn(ws, 1); }), {"columns+ 3×1"}},
        {"整行删除 of a selection", 6, 2, {2, 0}, {1, 0, 3, 1}, SetRole::Source,
         [](Workspace& ws, UserPort& port) { return deleteSelectedRows(ws, SetRole::Source, 1, port); },
         {"rows- 1×3"}},
        {"整行删除 without a selection", 6, 2, {2, 0}, {}, SetRole::Query,
         [](Workspace& ws, UserPort& port) { return deleteSelectedRows(ws, SetRole::Query, 1, port); }, {}},
        {"整列删除 of a selection", 4, 3, {1, 2}, {0, 0, 1, 1}, SetRole::Query,
         [](Workspace& ws, UserPort& port) { return deleteSelectedColumns(ws, SetRole::Query, 1, port); },
         {"columns- 0×2"}},
        {"删除选定列 of a result table", 4, 3, {}, {2, 1, 3, 2}, SetRole::Result,
         [](Workspace& ws, UserPort& port) { return deleteSelectedColumns(ws, SetRole::Result, 1, port); },
         {"columns- 1×2"}},
        {"删除选定行 of a selection", 6, 2, {}, {4, 0, 5, 1}, SetRole::Result,
         [](Workspace& ws, UserPort& port) { return deleteResultRows(ws, 1, port); }, {"rows- 4×2"}},
        {"删除选定行 of the current row", 6, 2, {3, 1}, {}, SetRole::Result,
         [](Workspace& ws, UserPort& port) { return deleteResultRows(ws, 1, port); }, {"rows- 3×1"}},
        {"删除选定行 with neither", 6, 2, {}, {}, SetRole::Result,
         [](Workspace& ws, UserPort& port) { return deleteResultRows(ws, 1, port); }, {}},
        {"粘贴 inside the table", 5, 3, {1, 0}, {}, SetRole::Query,
         onQuery([](Workspace& ws, UserPort& port) { return paste(ws, 1, "a\tb\r\nc\td", port); }),
         {"cells 1,0–2,1"}},
        {"粘贴 that grows the table: columns, then rows, then the cells", 5, 2, {4, 1}, {}, SetRole::Query,
         onQuery([](Workspace& ws, UserPort& port) { return paste(ws, 1, "a\tb\nc\td\ne\tf", port); }),
         {"columns+ 2×1", "rows+ 5×2", "cells 4,1–6,2"}},
        {"粘贴 of an empty clipboard", 5, 2, {1, 0}, {}, SetRole::Query,
         onQuery([](Workspace& ws, UserPort& port) { return paste(ws, 1, "", port); }), {}},
        {"粘贴 past the sheet's columns", 2, 2, {1, 16383}, {}, SetRole::Query,
         onQuery([](Workspace& ws, UserPort& port) { return paste(ws, 1, "a\tb\tc", port); }), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        Table& t = f.ws.set(c.role).table(1);
        t = Table(c.rows, c.columns);
        // The 16383-column cursor needs a wider table. Widening it before the observer is attached
        // keeps this setup out of the logged steps.
        if (c.cursor.column >= c.columns && c.cursor.valid()) t.resize(c.rows, c.cursor.column + 1);
        if (c.cursor.valid()) t.setCurrentCell(c.cursor.row, c.cursor.column);
        if (c.selection.valid()) t.setSelection(c.selection);
        StepLog log;
        t.setObserver(&log);
        const int rowsBefore = t.rowCount(), columnsBefore = t.columnCount();
        const GridChanges steps = c.command(f.ws, f.port);
        EXPECT_EQ(described(steps), c.steps);
        EXPECT_EQ(log.before, c.steps);
        EXPECT_EQ(log.after, c.steps);
        EXPECT_EQ(t.observer(), &log);  // the command leaves the observer in place
        // The row and column counts are rebuilt from the reported steps alone. They must equal the
        // table's real shape, so no change can go unreported.
        int rows = rowsBefore, columns = columnsBefore;
        for (const GridChange& step : steps) {
            if (step.kind == GridChange::Kind::RowsInserted) rows += step.count;
            if (step.kind == GridChange::Kind::RowsRemoved) rows -= step.count;
            if (step.kind == GridChange::Kind::ColumnsInserted) columns += step.count;
            if (step.kind == GridChange::Kind::ColumnsRemoved) columns -= step.count;
        }
        EXPECT_EQ(t.rowCount(), rows);
        EXPECT_EQ(t.columnCount(), columns);
        // `log` dies at the end of the iteration, so the table must not keep pointing at it.
        t.setObserver(nullptr);
    }
}

TEST(GridCommands, ReportNothingWhileLongWorkRuns) {
    Fixture f;
    f.query() = numbered(5);
    f.query().setCurrentCell(1, 0);
    f.query().setSelection({1, 0, 2, 1});
    f.ws.importBusy = true;
    EXPECT_TRUE(paste(f.ws, 1, "x", f.port).empty());
    EXPECT_TRUE(insertRow(f.ws, 1).empty());
    EXPECT_TRUE(insertColumn(f.ws, 1).empty());
    EXPECT_TRUE(deleteSelectedRows(f.ws, SetRole::Query, 1, f.port).empty());
}

// A whole-table replacement is one reset, whatever it does inside; the
// steps of a resize are told one by one.
TEST(TableSteps, ResetAndCopiesAreOneStepResizeIsSeveral) {
    // Reset and assignment are one "reset" step each. Growing 2×2 to 4×3 adds a column and then 2
    // rows. Shrinking to 1×1 removes 2 columns and then 3 rows. A zero-count insert or a removal
    // outside the table is not announced. The assignment keeps the observer on `t`.
    Table t = numbered(3);
    StepLog log;
    t.setObserver(&log);
    t.reset(5, 4);
    t = numbered(2);
    t.resize(4, 3);
    t.resize(1, 1);
    t.insertRows(0, 0);   // nothing: not told
    t.removeRows(7, 1);   // outside: not told
    EXPECT_EQ(log.after, (std::vector<std::string>{"reset", "reset", "columns+ 2×1", "rows+ 2×2", "columns- 1×2",
                                                   "rows- 1×3"}));
    EXPECT_EQ(log.before, log.after);
    // A copy does not take the observer along.
    const Table copy = t;
    EXPECT_EQ(copy.observer(), nullptr);
    EXPECT_EQ(t.observer(), &log);
}

// Only cell text moves the content revision. Cursor, selection, widths and their clearing leave it
// unchanged.
TEST(TableSteps, CursorSelectionAndWidthsLeaveTheContentRevision) {
    Table t = numbered(4);
    const uint64_t content = t.contentRevision();
    t.setCurrentCell(2, 1);
    t.setSelection({1, 0, 2, 1});
    t.setColumnWidth(0, 50);
    t.clearSelection();
    t.clearCurrentCell();
    EXPECT_EQ(t.contentRevision(), content);
    t.setCell(0, 0, "x");
    EXPECT_GT(t.contentRevision(), content);
}

}  // namespace
}  // namespace corrivo::editing
