#include "import/TextTransfer.h"

#include <gtest/gtest.h>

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

    t.setCell(1, 1, "x,y\nz");  // a cell's own text goes as it is
    EXPECT_EQ(copyText(t), "b\tc\r\nx,y\nz\tg");

    t.setColumnWidth(2, 0);  // a column of zero width is left out
    EXPECT_EQ(copyText(t), "b\r\nx,y\nz");

    t.setFixedRows(1);  // a selection never includes fixed rows
    t.setSelection({0, 0, 2, 0});
    EXPECT_EQ(copyText(t), "e\r\ni");
}

struct PasteCase {
    const char* name;
    std::string text;
    CellPos start;
    Rows expected;
};

// Pasting into the 3 × 4 grid a … l.
TEST(PasteText, CutsLinesAndValuesAndNeverGrowsTheTable) {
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
        {"pieces outside the table are dropped", "1,2,3\n4,5,6\n7,8,9", {1, 2},
         {{"a", "b", "c", "d"}, {"e", "f", "1", "2"}, {"i", "j", "4", "5"}}},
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
    EXPECT_FALSE(pasteText(t, "1").valid());
    EXPECT_EQ(pasteText(t, "1,2", {1, 1}), (CellRange{1, 1, 1, 2}));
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
    EXPECT_FALSE(pasteText(locked, "1").valid());
    EXPECT_EQ(locked.cell(0, 0), "a");

    Table untouched = grid();
    untouched.setCurrentCell(0, 0);
    EXPECT_FALSE(pasteText(untouched, "").valid());
    EXPECT_TRUE(untouched.sameContent(grid()));
}

TEST(TextTransfer, CopyThenPasteGivesTheSameCells) {
    Table from = makeTable({{"姓名", "电话"}, {"张三", "13800138000"}, {"", " 李四 "}});
    from.setSelection({0, 0, 2, 1});
    Table to(3, 2);
    to.setCurrentCell(0, 0);
    pasteText(to, *copyText(from));
    EXPECT_EQ(texts(to), texts(from));
}

}  // namespace
}  // namespace corrivo
