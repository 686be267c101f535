// SPDX-License-Identifier: GPL-3.0-or-later
// Formula tokens and ranges when columns of a sheet are deleted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/xls/ColumnShift.h"

namespace corrivo::editing::xls {
namespace {

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(char(v));
    return s;
}

TEST(ColumnMapTest, RangesShrinkAndWholeRowsStay) {
    const ColumnMap m({2, 3});  // C and D go
    struct Case {
        int first, last;
        bool survives;
        int newFirst, newLast;
    } cases[] = {
        {1, 4, true, 1, 2},    // B:E → B:C
        {2, 3, false, 0, 0},   // C:D wholly deleted
        {2, 5, true, 2, 3},    // C:F → C:D
        {0, 1, true, 0, 1},    // left of the deletion: unchanged
        {5, 5, true, 3, 3},    // right of it: moves two left
        {0, 255, true, 0, 255} // a whole row stays whole
    };
    for (const Case& c : cases) {
        int a = c.first, b = c.last;
        EXPECT_EQ(m.shrink(a, b), c.survives) << c.first << ":" << c.last;
        if (c.survives) {
            EXPECT_EQ(a, c.newFirst) << c.first << ":" << c.last;
            EXPECT_EQ(b, c.newLast) << c.first << ":" << c.last;
        }
    }
}

struct TokenCase {
    const char* what;
    std::string before;
    std::string after;
    bool lostCells;
    bool refError;
};

TEST(ShiftFormulaTest, PlainReferencesOnTheEditedSheet) {
    const ColumnMap m({2});  // C goes
    const TokenCase cases[] = {
        {"=C2 becomes #REF!", bytes({0x44, 1, 0, 0x02, 0xC0}), bytes({0x4A, 0, 0, 0, 0}), true, true},
        {"=$D$2 moves to $C$2 keeping its flags", bytes({0x24, 1, 0, 0x03, 0x00}),
         bytes({0x24, 1, 0, 0x02, 0x00}), false, false},
        {"=D2 (relative) moves to C2", bytes({0x44, 1, 0, 0x03, 0xC0}), bytes({0x44, 1, 0, 0x02, 0xC0}), false,
         false},
        {"SUM(B2:D2) shrinks to B2:C2",
         bytes({0x25, 1, 0, 1, 0, 0x01, 0xC0, 0x03, 0xC0, 0x22, 1, 4, 0}),
         bytes({0x25, 1, 0, 1, 0, 0x01, 0xC0, 0x02, 0xC0, 0x22, 1, 4, 0}), true, false},
        {"C2:C9 becomes #REF!", bytes({0x25, 1, 0, 8, 0, 0x02, 0xC0, 0x02, 0xC0}),
         bytes({0x2B, 0, 0, 0, 0, 0, 0, 0, 0}), true, true},
        {"a string and a number are skipped over",
         bytes({0x17, 2, 0, 'C', '2', 0x1E, 5, 0, 0x44, 0, 0, 0x04, 0xC0, 0x03}),
         bytes({0x17, 2, 0, 'C', '2', 0x1E, 5, 0, 0x44, 0, 0, 0x03, 0xC0, 0x03}), false, false},
        {"tAttrChoose with its jump table", bytes({0x19, 0x04, 1, 0, 2, 0, 4, 0, 0x44, 0, 0, 0x05, 0xC0}),
         bytes({0x19, 0x04, 1, 0, 2, 0, 4, 0, 0x44, 0, 0, 0x04, 0xC0}), false, false},
    };
    for (const TokenCase& c : cases) {
        std::string f = c.before;
        FormulaContext ctx;
        ctx.host = &m;
        FormulaOutcome o;
        std::string why;
        ASSERT_TRUE(shiftFormula(reinterpret_cast<uint8_t*>(f.data()), f.size(), ctx, o, why)) << c.what << why;
        EXPECT_EQ(f, c.after) << c.what;
        EXPECT_EQ(o.lostCells, c.lostCells) << c.what;
        EXPECT_EQ(o.refError, c.refError) << c.what;
    }
}

TEST(ShiftFormulaTest, ThreeDimensionalReferencesFollowTheirSheet) {
    const ColumnMap edited({2});
    const ColumnMap other({5});
    FormulaContext ctx;  // a formula on a sheet that keeps its columns
    ctx.sheetOf = [&](uint16_t ixti, bool& ambiguous) -> const ColumnMap* {
        if (ixti == 0) return &edited;
        if (ixti == 2) ambiguous = true;
        return nullptr;  // 1: a sheet or workbook that keeps its columns
    };
    // Sheet1!D2 → Sheet1!C2, Other!D2 stays, Sheet1!C2 → #REF! keeping its sheet.
    std::string f = bytes({0x5A, 0, 0, 1, 0, 3, 0xC0, 0x5A, 1, 0, 1, 0, 3, 0xC0, 0x3A, 0, 0, 1, 0, 2, 0x00});
    FormulaOutcome o;
    std::string why;
    ASSERT_TRUE(shiftFormula(reinterpret_cast<uint8_t*>(f.data()), f.size(), ctx, o, why)) << why;
    EXPECT_EQ(f, bytes({0x5A, 0, 0, 1, 0, 2, 0xC0, 0x5A, 1, 0, 1, 0, 3, 0xC0, 0x3C, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(o.refError);

    // Sheet1!C2:C9 → tAreaErr3d keeping its sheet (read as #REF! by Excel and
    // LibreOffice), Sheet1!B2:D9 (value class) → B2:C9.
    std::string areas = bytes({0x3B, 0, 0, 1, 0, 8, 0, 2, 0xC0, 2, 0xC0, 0x5B, 0, 0, 1, 0, 8, 0, 1, 0xC0, 3, 0xC0});
    FormulaOutcome ao;
    ASSERT_TRUE(shiftFormula(reinterpret_cast<uint8_t*>(areas.data()), areas.size(), ctx, ao, why)) << why;
    EXPECT_EQ(areas, bytes({0x3D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5B, 0, 0, 1, 0, 8, 0, 1, 0xC0, 2, 0xC0}));
    EXPECT_TRUE(ao.refError);

    // An area over sheets that lose different columns cannot be shifted.
    std::string spanning = bytes({0x3B, 2, 0, 0, 0, 5, 0, 1, 0, 3, 0});
    EXPECT_FALSE(shiftFormula(reinterpret_cast<uint8_t*>(spanning.data()), spanning.size(), ctx, o, why));
    EXPECT_NE(why.find("三维引用"), std::string::npos) << why;
}

TEST(ShiftFormulaTest, RefusesWhatItCannotShift) {
    const ColumnMap m({2});
    FormulaContext ctx;
    ctx.host = &m;
    // The reason is for the user: it names the feature in words, never a
    // token of the file format.
    const struct {
        std::string rgce;
        const char* says;
    } cases[] = {
        {bytes({0x4C, 0, 0, 0xFF, 0xC0}), "相对引用"},      // tRefN outside a shared formula
        {bytes({0x26, 0, 0, 0, 0, 0, 0}), "缓存结果"},      // tMemArea: its cached area follows the formula
        {bytes({0xFF}), "不认识"},                          // no such token
        {bytes({0x44, 1, 0}), "超出"},                      // a reference cut short
        {bytes({0x17, 9, 0, 'a'}), "超出"},                 // a string longer than the formula
    };
    for (const auto& c : cases) {
        std::string f = c.rgce;
        FormulaOutcome o;
        std::string why;
        EXPECT_FALSE(shiftFormula(reinterpret_cast<uint8_t*>(f.data()), f.size(), ctx, o, why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        for (const char* token : {"tRef", "tArea", "tMem", "Ptg", "ptg"}) EXPECT_EQ(why.find(token), std::string::npos) << why;
    }
}

TEST(ResolveSharedFormulaTest, RelativeOffsetsBecomeCellsOfTheUsingCell) {
    // Shared =B1+$A1 used at D5: tRefN row -4 col -2 (relative), tRefN col 0 absolute.
    std::string f = bytes({0x4C, 0xFC, 0xFF, 0xFE, 0xC0, 0x4C, 0xFC, 0xFF, 0x00, 0x80, 0x03});
    std::string why;
    ASSERT_TRUE(resolveSharedFormula(f, 4, 3, why)) << why;
    EXPECT_EQ(f, bytes({0x44, 0, 0, 0x01, 0xC0, 0x44, 0, 0, 0x00, 0x80, 0x03}));
    // An area: tAreaN rows 0..+2, cols -1..0 at C2 → B2:C4.
    std::string a = bytes({0x2D, 0, 0, 2, 0, 0xFF, 0xC0, 0x00, 0xC0});
    ASSERT_TRUE(resolveSharedFormula(a, 1, 2, why)) << why;
    EXPECT_EQ(a, bytes({0x25, 1, 0, 3, 0, 0x01, 0xC0, 0x02, 0xC0}));
}

}  // namespace
}  // namespace corrivo::editing::xls
