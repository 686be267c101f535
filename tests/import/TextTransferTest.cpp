// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/TextTransfer.h"

#include <gtest/gtest.h>

#include <random>

#include "support/TableBuilder.h"

namespace corrivo {
namespace {

using testing::makeTable;
using testing::Rows;
using testing::texts;

Table grid() {
    return makeTable({{"a", "b", "c", "d"}, {"e", "f", "g", "h"}, {"i", "j", "k", "l"}});
}

TEST(CopyText, SelectedRectangleJoinedByTabAndCrLf) {
    Table t = grid();
    EXPECT_EQ(copyText(t), std::nullopt);  // no selection: the clipboard keeps its text

    t.setSelection({0, 1, 1, 2});
    EXPECT_EQ(copyText(t), "b\tc\r\nf\tg");  // no line end after the last row

    // A cell holding a line break, TAB or quote goes in quotes, inner
    // quotes doubled; a comma alone needs none between TABs.
    t.setCell(1, 1, "x,y\nz");
    t.setCell(0, 2, "5\" \"tall\"");
    EXPECT_EQ(copyText(t), "b\t\"5\"\" \"\"tall\"\"\"\r\n\"x,y\nz\"\tg");

    t.setColumnWidth(2, 0);  // a column of zero width is left out
    t.setCell(0, 1, "1,234");  // one column: pasting would cut at the comma
    EXPECT_EQ(copyText(t), "\"1,234\"\r\n\"x,y\nz\"");

    // A selection of some data rows leaves the fixed header row out; one of
    // every row below it (select-all, whole columns) carries it too.
    t.setFixedRows(1);
    t.setSelection({0, 0, 1, 0});
    EXPECT_EQ(copyText(t), "e");
    t.setSelection({0, 0, 2, 0});
    EXPECT_EQ(copyText(t), "a\r\ne\r\ni");
    t.setColumnWidth(2, Table::kDefaultColumnWidth);
    t.selectAll();
    EXPECT_EQ(copyText(t), "a\t1,234\t\"5\"\" \"\"tall\"\"\"\td\r\ne\t\"x,y\nz\"\tg\th\r\ni\tj\tk\tl");

    // An empty cell where pasting would leave it out (after a row's last
    // TAB, or the last line of one column) is written as "".
    Table blanks = makeTable({{"a", ""}, {"", ""}});
    blanks.setSelection({0, 0, 1, 1});
    EXPECT_EQ(copyText(blanks), "a\t\"\"\r\n\t\"\"");
    blanks.setSelection({0, 1, 1, 1});
    EXPECT_EQ(copyText(blanks), "\r\n\"\"");
}

struct PasteCase {
    const char* name;
    std::string text;
    CellPos start;
    Rows expected;
};

// Pasting into the 3 × 4 grid a … l (blocks that fit it).
TEST(PasteText, CutsLinesAndValues) {
    const PasteCase cases[] = {
        {"a line with a TAB is cut at TABs only, one without at commas", "1,234.50\t张三\r\n4,5", {0, 0},
         {{"1,234.50", "张三", "c", "d"}, {"4", "5", "g", "h"}, {"i", "j", "k", "l"}}},
        {"two TABs leave an empty cell; one final TAB writes nothing after it", "1\t\t2\n3\t", {0, 0},
         {{"1", "", "2", "d"}, {"3", "f", "g", "h"}, {"i", "j", "k", "l"}}},
        {"an empty piece between separators empties its cell", "1,,3", {1, 0},
         {{"a", "b", "c", "d"}, {"1", "", "3", "h"}, {"i", "j", "k", "l"}}},
        {"an empty piece after the last separator is not written", "1,2,\r\n3,", {0, 1},
         {{"a", "1", "2", "d"}, {"e", "3", "g", "h"}, {"i", "j", "k", "l"}}},
        {"a final line end writes no empty line", "1\r\n2\r\n", {0, 3},
         {{"a", "b", "c", "1"}, {"e", "f", "g", "2"}, {"i", "j", "k", "l"}}},
        {"an empty line inside empties its first cell", "1\n\n3", {0, 0},
         {{"1", "b", "c", "d"}, {"", "f", "g", "h"}, {"3", "j", "k", "l"}}},
        {"a lone CR stays in the value; pieces are not trimmed", "a\rb, c ", {2, 2},
         {{"a", "b", "c", "d"}, {"e", "f", "g", "h"}, {"i", "j", "a\rb", " c "}}},
        // Values in double quotes, as spreadsheets copy them.
        {"a quoted value keeps its TAB, line break and doubled quotes", "\"1\t2\r\n3\"\t\"say \"\"hi\"\"\"\r\nx", {0, 0},
         {{"1\t2\r\n3", "say \"hi\"", "c", "d"}, {"x", "f", "g", "h"}, {"i", "j", "k", "l"}}},
        {"a quoted line break inside one column stays in its cell", "\"上海市\n2号楼\"\r\n北京", {0, 1},
         {{"a", "上海市\n2号楼", "c", "d"}, {"e", "北京", "g", "h"}, {"i", "j", "k", "l"}}},
        {"comma-separated text may quote its commas", "\"1,234\",5", {1, 0},
         {{"a", "b", "c", "d"}, {"1,234", "5", "g", "h"}, {"i", "j", "k", "l"}}},
        {"a TAB inside quotes does not make the line TAB-separated", "\"x\ty\",z", {2, 0},
         {{"a", "b", "c", "d"}, {"e", "f", "g", "h"}, {"x\ty", "z", "k", "l"}}},
        {"\"\" after the last TAB empties its cell", "1\t\"\"", {0, 0},
         {{"1", "", "c", "d"}, {"e", "f", "g", "h"}, {"i", "j", "k", "l"}}},
        {"quotes that do not close the value are text", "5\" tall\t\"6\" wide\t\"open", {0, 0},
         {{"5\" tall", "\"6\" wide", "\"open", "d"}, {"e", "f", "g", "h"}, {"i", "j", "k", "l"}}},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Table t = grid();
        t.setCurrentCell(c.start.row, c.start.column);
        pasteText(t, c.text);
        EXPECT_EQ(texts(t), c.expected);
        EXPECT_EQ(t.rowCount(), 3);
        EXPECT_EQ(t.columnCount(), 4);
    }
}

TEST(PasteText, StartCellAndWhatStopsAPaste) {
    Table t = grid();
    // No current cell: the top-left cell in view; without one, nothing.
    EXPECT_FALSE(pasteText(t, "1").written.valid());
    EXPECT_EQ(pasteText(t, "1,2", {1, 1}).written, (CellRange{1, 1, 1, 2}));
    EXPECT_EQ(t.cell(1, 1), "1");

    // The cell in view lies in a fixed row: the paste starts below them.
    Table fixed = grid();
    fixed.setFixedRows(1);
    pasteText(fixed, "x", {0, 0});
    EXPECT_EQ(fixed.cell(0, 0), "a");
    EXPECT_EQ(fixed.cell(1, 0), "x");

    // A column of zero width is passed over.
    Table hidden = grid();
    hidden.setColumnWidth(1, 0);
    hidden.setCurrentCell(0, 0);
    pasteText(hidden, "1,2");
    EXPECT_EQ(texts(hidden)[0], (std::vector<std::string>{"1", "b", "2", "d"}));

    Table locked = grid();
    locked.setEditable(false);
    locked.setCurrentCell(0, 0);
    EXPECT_FALSE(pasteText(locked, "1").written.valid());
    EXPECT_EQ(locked.cell(0, 0), "a");

    Table untouched = grid();
    untouched.setCurrentCell(0, 0);
    EXPECT_FALSE(pasteText(untouched, "").written.valid());
    EXPECT_TRUE(untouched.sameContent(grid()));
}

// A block pasted at each edge of a filled 4 × 4 table, and into empty
// tables, overwrites the cells it covers; where it reaches past the last row
// or column the table grows to hold it, with empty cells around the block,
// and nothing is moved.
TEST(PasteText, BlockAtEveryEdgeGrowsTheTable) {
    const std::string block = "1\t2\t3\r\n4\t5\t6\r\n7\t8\t9\r\n";
    const Rows filled(4, std::vector<std::string>(4, "."));
    struct Case {
        const char* name;
        Rows table;
        CellPos start;
        Rows expected;
        long long rowsAdded, columnsAdded;
    } cases[] = {
        {"inside", filled, {0, 0}, {{"1", "2", "3", "."}, {"4", "5", "6", "."}, {"7", "8", "9", "."}, {".", ".", ".", "."}}, 0, 0},
        {"bottom-right inside", filled, {1, 1}, {{".", ".", ".", "."}, {".", "1", "2", "3"}, {".", "4", "5", "6"}, {".", "7", "8", "9"}}, 0, 0},
        {"past the right edge", filled, {0, 2},
         {{".", ".", "1", "2", "3"}, {".", ".", "4", "5", "6"}, {".", ".", "7", "8", "9"}, {".", ".", ".", ".", ""}}, 0, 1},
        {"past the bottom edge", filled, {2, 0},
         {{".", ".", ".", "."}, {".", ".", ".", "."}, {"1", "2", "3", "."}, {"4", "5", "6", "."}, {"7", "8", "9", ""}}, 1, 0},
        {"past the bottom-right corner", filled, {3, 3},
         {{".", ".", ".", ".", "", ""}, {".", ".", ".", ".", "", ""}, {".", ".", ".", ".", "", ""},
          {".", ".", ".", "1", "2", "3"}, {"", "", "", "4", "5", "6"}, {"", "", "", "7", "8", "9"}}, 2, 2},
        {"last column, top", filled, {0, 3},
         {{".", ".", ".", "1", "2", "3"}, {".", ".", ".", "4", "5", "6"}, {".", ".", ".", "7", "8", "9"}, {".", ".", ".", ".", "", ""}}, 0, 2},
        {"empty table of no cells", {}, {0, 0}, {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}, 3, 3},
        {"empty 1 × 1 table", {{""}}, {0, 0}, {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}, 2, 2},
        {"empty 2 × 5 table, from its last row", Rows(2, std::vector<std::string>(5, "")), {1, 1},
         {{"", "", "", "", ""}, {"", "1", "2", "3", ""}, {"", "4", "5", "6", ""}, {"", "7", "8", "9", ""}}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t = makeTable(c.table);
        const PasteOutcome outcome = pasteText(t, block, c.start);
        EXPECT_EQ(texts(t), c.expected);
        EXPECT_EQ(outcome.rowsAdded, c.rowsAdded);
        EXPECT_EQ(outcome.columnsAdded, c.columnsAdded);
        EXPECT_EQ(outcome.refusal, PasteRefusal::None);
        EXPECT_EQ(outcome.written, (CellRange{std::max(c.start.row, 0), c.start.column, std::max(c.start.row, 0) + 2,
                                              c.start.column + 2}));
    }
}

// The sheet's limits are the only bound: a block that ends exactly at the
// last row or column grows the table to it; one that reaches a step further
// is refused, and the table is left exactly as it was.
TEST(PasteText, SheetLimitsBoundTheGrowth) {
    struct Case {
        const char* name;
        int rows, columns;
        CellPos start;
        std::string text;
        bool refused;
        long long rowsNeeded, columnsNeeded;
    } cases[] = {
        {"two lines ending on the last row", kSheetRows - 1, 1, {kSheetRows - 2, 0}, "a\nb", false, kSheetRows, 1},
        {"three lines, one past the last row", kSheetRows - 1, 1, {kSheetRows - 2, 0}, "a\nb\nc", true, kSheetRows + 1, 1},
        {"two values ending in the last column", 1, kSheetColumns - 1, {0, kSheetColumns - 2}, "a\tb", false, 1, kSheetColumns},
        {"three values, one past the last column", 1, kSheetColumns - 1, {0, kSheetColumns - 2}, "a\tb\tc", true, 1, kSheetColumns + 1},
        {"a full table takes a block that fits", kSheetRows, 1, {kSheetRows - 1, 0}, "z", false, kSheetRows, 1},
        {"a full table refuses one more line", kSheetRows, 1, {kSheetRows - 1, 0}, "y\nz", true, kSheetRows + 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t(c.rows, c.columns);
        t.setCell(0, 0, "keep");
        t.setCurrentCell(c.start.row, c.start.column);
        const Table before = t;
        const PasteOutcome outcome = pasteText(t, c.text);
        EXPECT_EQ(outcome.rowsNeeded, c.rowsNeeded);
        EXPECT_EQ(outcome.columnsNeeded, c.columnsNeeded);
        if (c.refused) {
            EXPECT_EQ(outcome.refusal, PasteRefusal::PastSheetLimits);
            EXPECT_FALSE(outcome.written.valid());
            EXPECT_TRUE(t.sameContent(before));
        } else {
            EXPECT_EQ(outcome.refusal, PasteRefusal::None);
            EXPECT_EQ(t.rowCount(), std::max<long long>(c.rows, c.rowsNeeded));
            EXPECT_EQ(t.columnCount(), std::max<long long>(c.columns, c.columnsNeeded));
            EXPECT_EQ(t.cell(0, 0), "keep");
            EXPECT_EQ(t.cell(c.start.row, c.start.column), c.text.substr(0, 1));
        }
    }
}

// Columns of zero width inside the table are passed over; the new columns
// past its edge take one value each.
TEST(PasteText, GrowthPassesOverColumnsOfZeroWidth) {
    Table t = makeTable({{"a", "b", "c"}});
    t.setColumnWidth(2, 0);
    t.setCurrentCell(0, 1);
    const PasteOutcome outcome = pasteText(t, "1,2,3");
    EXPECT_EQ(texts(t), (Rows{{"a", "1", "c", "2", "3"}}));
    EXPECT_EQ(outcome.columnsAdded, 2);
}

TEST(TextTransfer, CopyThenPasteGivesTheSameCells) {
    Table from = makeTable({{"姓名", "电话"}, {"张三", "13800138000"}, {"", " 李四 "}});
    from.setSelection({0, 0, 2, 1});
    Table to(3, 2);
    to.setCurrentCell(0, 0);
    pasteText(to, *copyText(from));
    EXPECT_EQ(texts(to), texts(from));
}

// Random tables of awkward texts: copying a whole table and pasting it over
// a table of the same size holding other text gives back every cell, for one
// column as for many.
TEST(TextTransfer, CopyThenPasteRoundTripsRandomTexts) {
    static const std::vector<std::string> pieces = {
        "", "", "a", "张三", " ", "\t", "\n", "\r\n", "\r", "\"", "\"\"", ",", "1,234.50", "上海市浦东新区\n2号楼",
        "5\" tall", "\"quoted\"", "x\ty", "end\t", "\t\t", "，", "　"};
    std::mt19937 rng(15);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (int round = 0; round < 500; ++round) {
        const int rows = 1 + int(pick(5)), columns = 1 + int(pick(4));
        Rows cells(size_t(rows), std::vector<std::string>(size_t(columns), ""));
        for (auto& row : cells)
            for (auto& cell : row) {
                const size_t parts = pick(3);
                for (size_t i = 0; i < parts; ++i) cell += pieces[pick(pieces.size())];
            }
        Table from = makeTable(cells);
        from.setSelection({0, 0, rows - 1, columns - 1});
        const std::optional<std::string> text = copyText(from);
        ASSERT_TRUE(text);
        Table to = makeTable(Rows(size_t(rows), std::vector<std::string>(size_t(columns), "old")));
        to.setCurrentCell(0, 0);
        const PasteOutcome outcome = pasteText(to, *text);
        ASSERT_EQ(texts(to), cells) << "round " << round << ": " << *text;
        EXPECT_FALSE(outcome.grew());
    }
}

}  // namespace
}  // namespace corrivo
