// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace corrivo {
namespace {

// A plain model of the grid to check Table against.
using Model = std::vector<std::vector<std::string>>;

// Checks the sizes first and then every cell. ASSERT stops at the first mismatch, and the streamed
// "r,c" names that cell. The column count is compared against each model row, so a ragged model
// also fails.
void expectSame(const Table& t, const Model& m) {
    ASSERT_EQ(t.rowCount(), int(m.size()));
    for (int r = 0; r < t.rowCount(); ++r) {
        ASSERT_EQ(t.columnCount(), int(m[r].size()));
        for (int c = 0; c < t.columnCount(); ++c) ASSERT_EQ(t.cell(r, c), m[r][c]) << r << "," << c;
    }
}

TEST(Table, TextsOfEverySizeRoundTrip) {
    // Lengths around the inline limit (7 bytes), the large-text threshold and
    // texts with NUL bytes, line breaks and multibyte characters.
    const std::vector<std::string> texts = {
        "", "a", "1234567", "12345678", "张三", "张三李", "北京市海淀区1号",
        std::string("a\0b", 3), "x\r\ny\tz,w", std::string(65535, 'q'), std::string(65536, 'r'),
        std::string(2'000'000, 's')};
    Table t(int(texts.size()), 2);
    for (size_t i = 0; i < texts.size(); ++i) t.setCell(int(i), 1, texts[i]);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(t.cell(int(i), 1), texts[i]);
        EXPECT_EQ(t.cell(int(i), 0), "");
        // Only the "" text counts as empty. The three-byte text with a NUL in the middle is a
        // non-empty cell.
        EXPECT_EQ(t.isEmptyCell(int(i), 1), texts[i].empty());
    }
    // The copy must carry every text, including the largest, and sameContent must report the two
    // tables alike.
    Table copy = t;
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(copy.cell(int(i), 1), texts[i]);
    EXPECT_TRUE(copy.sameContent(t));
}

// Writes with rows or columns past either end, or negative, are ignored, and reads there give ""
// or no colour. hasStyles staying false shows that the ignored setTextColour left no style behind.
TEST(Table, OutOfRangeIsHarmless) {
    Table t(2, 2);
    t.setCell(5, 5, "x");
    t.setCell(-1, 0, "x");
    t.setTextColour(9, 9, kRed);
    EXPECT_EQ(t.cell(5, 5), "");
    EXPECT_EQ(t.cell(-1, -1), "");
    EXPECT_FALSE(t.textColour(9, 9));
    EXPECT_FALSE(t.hasStyles());
}

TEST(Table, RandomEditsMatchAPlainModel) {
    // The fixed seed makes every run perform the same 20000 edits, so a failure reproduces.
    std::mt19937 rng(7);
    Table t(3, 3);
    Model m(3, std::vector<std::string>(3));
    auto text = [&] {
        const int n = std::uniform_int_distribution<int>(0, 20)(rng);
        std::string s;
        for (int i = 0; i < n; ++i) s += char('a' + rng() % 26);
        return s;
    };
    for (int step = 0; step < 20000; ++step) {
        const int rows = int(m.size());
        const int cols = rows ? int(m[0].size()) : 0;
        // Cases 0 to 2 write a cell (3 of the 7 draws). Case 3 inserts rows, 4 removes rows, 5
        // inserts a column and 6 removes a column.
        switch (rng() % 7) {
            case 0: case 1: case 2:
                if (rows && cols) {
                    const int r = rng() % rows, c = rng() % cols;
                    const std::string s = text();
                    t.setCell(r, c, s);
                    m[r][c] = s;
                }
                break;
            case 3: {
                // at ranges over 0 to rows inclusive, so appending after the last row is exercised
                // too.
                const int at = rows ? int(rng() % (rows + 1)) : 0;
                const int n = 1 + rng() % 3;
                t.insertRows(at, n);
                // A model with no rows no longer records a width, so the new model rows take the
                // width Table reports.
                if (rows == 0) { m.insert(m.begin(), n, std::vector<std::string>(t.columnCount())); break; }
                m.insert(m.begin() + at, n, std::vector<std::string>(cols));
                break;
            }
            case 4:
                if (rows > 1) {
                    const int at = rng() % rows;
                    // n is clipped so the removed range ends inside the table. For example, with
                    // rows 5, at 4 and a drawn 2, min(2, 1) removes one row. The rows > 1 guard
                    // always leaves at least one row.
                    const int n = std::min<int>(1 + rng() % 2, rows - at);
                    t.removeRows(at, n);
                    m.erase(m.begin() + at, m.begin() + at + n);
                }
                break;
            case 5:
                if (cols < 12) {
                    const int at = rng() % (cols + 1);
                    t.insertColumns(at, 1);
                    for (auto& row : m) row.insert(row.begin() + at, "");
                }
                break;
            case 6:
                if (cols > 1) {
                    const int at = rng() % cols;
                    t.removeColumns(at, 1);
                    for (auto& row : m) row.erase(row.begin() + at);
                }
                break;
        }
        // Bounds the row count by dropping the first 20 rows once it passes 40. This also
        // exercises a large removal starting at row 0.
        if (m.size() > 40) {
            t.removeRows(0, 20);
            m.erase(m.begin(), m.begin() + 20);
        }
    }
    expectSame(t, m);
}

TEST(Table, ManyOverwritesStayBounded) {
    // Overwriting the same cells must not grow memory without bound.
    Table t(10, 1);
    const std::string big(1000, 'x');
    // Each write gives cell i % 10 a new text of about 1005 bytes. Across 100000 writes that is
    // roughly 100 MB if replaced texts were kept, against a limit of 32 << 20 = 33,554,432 bytes.
    for (int i = 0; i < 100000; ++i) t.setCell(i % 10, 0, big + std::to_string(i));
    EXPECT_LT(t.memoryUsage(), size_t(32) << 20);
    // The last write to row 9 is i = 99999, because 99999 % 10 == 9.
    EXPECT_EQ(t.cell(9, 0), big + "99999");
}

TEST(Table, StylesFollowRowAndColumnEdits) {
    Table t(4, 3);
    t.setTextColour(1, 1, kRed);
    t.setBackgroundColour(2, 2, Rgb{0x00FFFF});
    t.setAlignment(3, 0, Alignment::Centre);
    t.insertRows(0, 1);       // everything moves down one row
    t.insertColumns(0, 1);    // and right one column
    // The red cell moved from (1,1) to (2,2), the background from (2,2) to (3,3), and the
    // alignment from (3,0) to (4,1).
    EXPECT_EQ(t.textColour(2, 2), kRed);
    EXPECT_EQ(t.backgroundColour(3, 3), Rgb{0x00FFFF});
    EXPECT_EQ(t.alignment(4, 1), Alignment::Centre);
    // Removing row 2 deletes the red cell. The background below it moves up from (3,3) to (2,3).
    t.removeRows(2, 1);
    EXPECT_FALSE(t.textColour(2, 2));
    EXPECT_EQ(t.backgroundColour(2, 3), Rgb{0x00FFFF});
    t.removeColumns(3, 1);
    // The alignment style still exists, so this passes only if removing column 3 dropped the
    // background at (2,3).
    EXPECT_FALSE(t.hasStyles() && t.backgroundColour(2, 3));
    // Removing row 2 moved the alignment from (4,1) to (3,1). Removing column 3 leaves column 1
    // alone.
    EXPECT_EQ(t.alignment(3, 1), Alignment::Centre);
}

TEST(Table, RowColoursAndDefault) {
    Table t(3, 4);
    t.setDefaultTextColour(kGreen);
    t.setRowTextColour(1, kBlue);
    t.setRowBackgroundColour(1, Rgb{0xC0C0C0});
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(t.effectiveTextColour(1, c), kBlue);
        EXPECT_EQ(t.backgroundColour(1, c), Rgb{0xC0C0C0});
        EXPECT_EQ(t.effectiveTextColour(0, c), kGreen);
    }
    t.reset(7, 5);
    EXPECT_FALSE(t.hasStyles());
    EXPECT_EQ(t.defaultTextColour(), kGreen);  // the panel owns the default colour
    EXPECT_EQ(t.rowCount(), 7);
    EXPECT_EQ(t.columnCount(), 5);
}

TEST(Table, CursorAndSelectionAvoidFixedRows) {
    Table t(5, 3);
    t.setFixedRows(1);
    t.setCurrentCell(0, 2);
    // A current cell asked for in fixed row 0 lands on row 1, the first non-fixed row, and keeps
    // its column.
    EXPECT_EQ(t.currentCell(), (CellPos{1, 2}));
    t.selectAll();
    // selectAll covers rows 1 to 4 and columns 0 to 2, leaving out the fixed row.
    EXPECT_EQ(t.selection(), (CellRange{1, 0, 4, 2}));
    t.setSelection(CellRange{0, 0, 0, 2});  // only the fixed row: nothing left
    EXPECT_FALSE(t.selection().valid());
    t.setFixedRows(0);
    t.selectAll();
    EXPECT_EQ(t.selection(), (CellRange{0, 0, 4, 2}));
    t.clearSelection();
    EXPECT_EQ(t.selection(), CellRange{});
    // The default CellPos has row -1.
    EXPECT_EQ(CellPos{}.row, -1);
}

TEST(Table, CopyRowTextsDropsWhatDoesNotFit) {
    Table src(2, 5), dst(3, 3);
    for (int c = 0; c < 5; ++c) src.setCell(1, c, "value-" + std::to_string(c));
    // Copies 5 texts from src row 1 into dst row 2 starting at column 0. dst has only 3 columns,
    // so value-3 and value-4 are dropped and the width stays 3.
    dst.copyRowTexts(2, 0, src, 1, 0, 5);
    EXPECT_EQ(dst.cell(2, 2), "value-2");
    EXPECT_EQ(dst.columnCount(), 3);
    // Source cells 1 and 2 overlap destination cells 0 and 1 in the same row. The result equals a
    // copy that reads every source text before writing any.
    dst.copyRowTexts(2, 0, dst, 2, 1, 2);  // within one table, overlapping
    EXPECT_EQ(dst.cell(2, 0), "value-1");
    EXPECT_EQ(dst.cell(2, 1), "value-2");
}

}  // namespace
}  // namespace corrivo
