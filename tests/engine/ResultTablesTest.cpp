// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ResultTables.h"
#include "engine/TextRules.h"

#include <gtest/gtest.h>

#include "support/RecordingPort.h"
#include "support/TableBuilder.h"

namespace corrivo {
namespace {

using testing::makeTable;
using testing::texts;

// A new workspace holds 7×8 result tables. A reset makes them 7×5, clears the fixed rows and the
// summary counts, names the tabs 表一 to 表十, sets the header row to black on white and leaves data
// rows with no colour. It also changes the status text and empties both scratch labels.
TEST(ResultTables, DesignStateAndReset) {
    Workspace ws;
    EXPECT_EQ(ws.result.table(1).rowCount(), 7);
    EXPECT_EQ(ws.result.table(1).columnCount(), 8);  // design: 7 × 8
    EXPECT_EQ(ws.status.text, "文档提取结果");
    for (int k = 1; k <= 10; ++k) {
        ws.result.table(k) = makeTable({{"a", "b"}, {"c"}});
        ws.result.table(k).setRowTextColour(1, kRed);
        ws.result.table(k).setFixedRows(1);
        ws.result.tabName(k) = "x";
        ws.batch.summaryRowCounts[k] = k;
    }
    ws.scratch.text = "s";
    ws.scratch2.text = "t";
    resetResultTables(ws);
    const char* names[] = {"表一", "表二", "表三", "表四", "表五", "表六", "表七", "表八", "表九", "表十"};
    for (int k = 1; k <= 10; ++k) {
        const Table& t = ws.result.table(k);
        EXPECT_EQ(t.rowCount(), 7);
        EXPECT_EQ(t.columnCount(), 5);
        EXPECT_EQ(t.fixedRows(), 0);
        EXPECT_EQ(ws.result.tabName(k), names[k - 1]);
        EXPECT_EQ(ws.batch.summaryRowCounts[k], 0);
        EXPECT_EQ(t.textColour(0, 0), kBlack);
        EXPECT_EQ(t.backgroundColour(0, 0), kWhite);
        EXPECT_FALSE(t.textColour(1, 0));
        EXPECT_EQ(t.cell(0, 0), "");
    }
    EXPECT_EQ(ws.status.text, "文档比对提取结果");
    EXPECT_EQ(ws.scratch.text, "");
    EXPECT_EQ(ws.scratch2.text, "");
}

// Row 0 counts as empty when cells 1 to last hold nothing, so text in column 0 does not stop the
// copy. A result wider than the source keeps its extra cells empty. The second call is refused
// because h1 is now there. A single space counts as content.
TEST(ResultTables, CopyHeaderOnlyWhenCellsOneToLastAreEmpty) {
    Table source = makeTable({{"h0", "h1", "h2"}});
    Table result(3, 4);
    result.setCell(0, 0, "column 0 does not count");
    EXPECT_TRUE(copyHeaderIfEmpty(result, source, 0));
    EXPECT_EQ(texts(result)[0], (std::vector<std::string>{"h0", "h1", "h2", ""}));
    Table other = makeTable({{"x", "y"}});
    EXPECT_FALSE(copyHeaderIfEmpty(result, other, 0));
    EXPECT_EQ(result.cell(0, 1), "h1");
    Table spaces(2, 2);
    spaces.setCell(0, 1, " ");  // a space is content
    EXPECT_FALSE(copyHeaderIfEmpty(spaces, source, 0));
}

// Rows next to each other with an equal key form a group, and each new group takes the next
// palette colour. The group X X X takes colour 1, the six pairs take colours 2 to 6 and then 1
// again, so the palette has six colours. The key cells turn blue.
TEST(ResultTables, GroupsTakePaletteColoursInTurn) {
    // X X X, then six more pairs: colours 1, 2, … 6, then 1 again.
    testing::Rows rows = {{"head", "k"}, {"1", "X"}, {"2", "X"}, {"3", "X"}};
    const char* keys[] = {"Y", "Z", "U", "V", "W", "T"};
    for (const char* k : keys) {
        rows.push_back({"", k});
        rows.push_back({"", k});
    }
    Table r = makeTable(rows);
    int palette = 0;
    for (int p = 1; p < r.rowCount(); ++p) markGroup(r, p, 1, r.cellString(p, 1), false, -1, "", palette);
    const uint32_t expected[] = {0x00FFFF, 0x00FFFF, 0x00FFFF, 0xC0C0C0, 0xC0C0C0, 0xFFA8FF, 0xFFA8FF,
                                 0x00FF00, 0x00FF00, 0xFFFF00, 0xFFFF00, 0x00E080, 0x00E080, 0x00FFFF, 0x00FFFF};
    for (int p = 1; p < r.rowCount(); ++p) {
        EXPECT_EQ(r.backgroundColour(p, 0), Rgb{expected[p - 1]}) << p;
        EXPECT_EQ(r.textColour(p, 1), kBlue);
    }
    EXPECT_FALSE(r.textColour(0, 0));  // the header row is left alone
}

// With two conditions, rows group only when both keys match. Row 1 (X/1) stays alone and is not
// marked. Rows 2 and 3 match once spaces are stripped, and the palette advances once, for that one
// group.
TEST(ResultTables, GroupNeedsBothKeysWithTwoConditions) {
    Table r = makeTable({{"h", "a", "b"}, {"", "X", "1"}, {"", "X", "2"}, {"", " X", "2 "}});
    int palette = 0;
    for (int p = 1; p < 4; ++p) markGroup(r, p, 1, stripSpaces(r.cellString(p, 1)), true, 2,
                                          stripSpaces(r.cellString(p, 2)), palette);
    EXPECT_FALSE(r.textColour(1, 0));
    EXPECT_EQ(r.textColour(2, 0), kBlue);  // rows 2 and 3 equal after removing spaces
    EXPECT_EQ(r.textColour(3, 0), kBlue);
    EXPECT_EQ(palette, 1);
}

// In column 0, every repeat after the first occurrence turns red, empty cells included: the second
// "" is red. The header is never counted, and "A" differs from "a".
TEST(ResultTables, DuplicatesAfterTheFirstTurnRed) {
    Table r = makeTable({{"head"}, {"a"}, {"b"}, {"a"}, {"a"}, {""}, {""}, {"A"}});
    markDuplicates(r);
    const bool red[] = {false, false, false, true, true, false, true, false};
    for (int row = 0; row < r.rowCount(); ++row) EXPECT_EQ(r.textColour(row, 0) == kRed, red[row]) << row;
}

// Trailing rows that are blank in every cell are removed, and so is column 2, which holds only its
// header. The callback ran twice here. With the last argument true, column 0 is not looked at when
// a row is tested for blank, so the row with "serial" goes.
TEST(ResultTables, FinishRemovesTrailingBlankRowsAndColumns) {
    Table r = makeTable({{"h1", "h2", "only header"}, {"a", "b", ""}, {"", "", ""}, {"", "", ""}});
    int removed = 0;
    finishResultTable(r, false, [&] { ++removed; });
    EXPECT_EQ(texts(r), (testing::Rows{{"h1", "h2"}, {"a", "b"}}));
    EXPECT_EQ(removed, 2);

    Table spaces = makeTable({{"h"}, {"x"}, {" "}});  // a space is not blank
    finishResultTable(spaces, false);
    EXPECT_EQ(spaces.rowCount(), 3);

    Table col0 = makeTable({{"h", "h"}, {"x", "y"}, {"serial", ""}});
    finishResultTable(col0, true);  // column 0 ignored in the row test
    EXPECT_EQ(col0.rowCount(), 2);
}

// Widths come from the port's measure of each cell's widest line (the test
// port: 7 pixels a byte plus 10 for the margins), over the first ten rows,
// and of the longest line in the first 1,000 rows when that is longer.
TEST(ResultTables, ColumnWidthsFitTheWidestLine) {
    testing::RecordingPort port;
    port.letterWidth = 7;
    Table t = makeTable({{"", "abc", "a\r\nlonger\nb", "110101199001011234", "x", "no", "短"},
                         {"", "", "", "", "", "1", ""}});
    t.insertRows(2, 1200);
    for (int r = 2; r < t.rowCount(); ++r) t.setCell(r, 5, std::to_string(r));  // serial numbers
    t.setCell(10, 4, "a much longer text in row 10");                             // after the first ten rows
    t.setCell(999, 2, "second\nthe longest line");                              // row 999: still measured
    t.setCell(1000, 1, "a text too far down to be measured");                   // row 1000: not
    t.setCell(500, 6, "长长长");  // a Chinese character counts twice in the length test
    t.setCell(501, 6, "abcde");
    fitColumnWidths(t, port);
    // Worked widths: column 0 is empty, which gives the bare 10. Column 2's widest line is "the
    // longest line" (16) from row 999. Column 5's serials stop at "999" because row 1000 is not
    // measured. In column 6, 长长长 counts 6 against abcde's 5 and wins, then measures 9 bytes at 7
    // each.
    const int expected[] = {10, 3 * 7 + 10, 16 * 7 + 10, 18 * 7 + 10, 28 * 7 + 10, 3 * 7 + 10, 9 * 7 + 10};
    for (int c = 0; c < 7; ++c) EXPECT_EQ(t.columnWidth(c), expected[c]) << "column " << c;
}

}  // namespace
}  // namespace corrivo
