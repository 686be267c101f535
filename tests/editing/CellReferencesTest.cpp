// SPDX-License-Identifier: GPL-3.0-or-later
#include "editing/CellReferences.h"

#include <gtest/gtest.h>

#include <map>

namespace corrivo::editing {
namespace {

// One row of the parameterised table: `formula` is shifted as if it were written on sheet `host`.
// A null `expected` means shiftFormula must report Unchanged. `wholeRef` is compared with the flag
// shiftFormula sets through its last argument; the cases set it true only where the whole output
// is "#REF!".
struct ShiftCase {
    const char* formula;
    const char* host;
    const char* expected;  // nullptr: unchanged
    bool wholeRef = false;
};

class ShiftFormulaTest : public ::testing::TestWithParam<ShiftCase> {};

// Sheet1 loses C; "Two" loses C and E; "My 'Sheet'" and 工作表1 lose C.
const std::map<std::string, ColumnRemoval>& removals() {
    // Column numbers are 1-based (3 is C, 5 is E). "Two" lists 5 before 3, so the order given to
    // ColumnRemoval does not matter. Keys are lower case because the lookup below lowers the
    // requested name before searching.
    static const std::map<std::string, ColumnRemoval> r = {
        {"sheet1", ColumnRemoval({3})},
        {"two", ColumnRemoval({5, 3})},
        {"my 'sheet'", ColumnRemoval({3})},
        {"工作表1", ColumnRemoval({3})},
    };
    return r;
}

TEST_P(ShiftFormulaTest, MovesReferencesAsASpreadsheetDoes) {
    const ShiftCase& c = GetParam();
    FormulaPlace place;
    place.hostSheet = c.host;
    // Only ASCII A–Z are lowered, so "SHEET1" finds the "sheet1" removal while 工作表1 must match
    // byte for byte. A sheet with no entry, such as "Other", yields nullptr: that sheet loses
    // nothing.
    place.removalOf = [](std::string_view name) -> const ColumnRemoval* {
        std::string key(name);
        for (char& ch : key)
            if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
        const auto it = removals().find(key);
        return it == removals().end() ? nullptr : &it->second;
    };
    std::string out;
    bool whole = false;
    // `whole` is only compared when a change is expected, because the Unchanged branch does not
    // check it.
    const FormulaShift how = shiftFormula(c.formula, place, out, &whole);
    if (!c.expected) {
        // The output is streamed too, so a failure shows what the formula was wrongly turned into.
        EXPECT_EQ(how, FormulaShift::Unchanged) << c.formula << " → " << out;
    } else {
        ASSERT_EQ(how, FormulaShift::Changed) << c.formula;
        EXPECT_EQ(out, c.expected) << c.formula;
        EXPECT_EQ(whole, c.wholeRef) << c.formula;
    }
}

// Worked cases: on Sheet1, "SUM(B2:D2)" keeps B, and D (4) moves to C (3). On "Two", "$D:$F"
// becomes "$C:$D", since F (6) has two deleted columns before it. "C:E" on "Two" keeps only D,
// which becomes C. "XFE1" lies past the last column (16384), so it is left as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftFormulaTest,
    ::testing::Values(
        // Single cells.
        ShiftCase{"C2", "Sheet1", "#REF!", true}, ShiftCase{"D2", "Sheet1", "C2"},
        ShiftCase{"$D$2", "Sheet1", "$C$2"}, ShiftCase{"D$2+$D2", "Sheet1", "C$2+$C2"},
        ShiftCase{"B2*A1", "Sheet1", nullptr}, ShiftCase{"C2+1", "Sheet1", "#REF!+1", false},
        ShiftCase{"XFD1", "Sheet1", "XFC1"}, ShiftCase{"XFE1", "Sheet1", nullptr},
        // Ranges shrink, or go when all their columns go.
        ShiftCase{"SUM(B2:D2)", "Sheet1", "SUM(B2:C2)"}, ShiftCase{"SUM(C2:C9)", "Sheet1", "SUM(#REF!)"},
        ShiftCase{"SUM(C2:D9)", "Sheet1", "SUM(C2:C9)"}, ShiftCase{"SUM(A1:B9)", "Sheet1", nullptr},
        ShiftCase{"SUM(D2:B2)", "Sheet1", "SUM(B2:C2)"},
        ShiftCase{"B:D", "Sheet1", "B:C"}, ShiftCase{"$C:$C", "Sheet1", "#REF!", true},
        ShiftCase{"$D:$F", "Two", "$C:$D"}, ShiftCase{"C:E", "Two", "C:C"}, ShiftCase{"2:5", "Sheet1", nullptr},
        ShiftCase{"IF(D2>0,\"x\",F2)", "Two", "IF(C2>0,\"x\",D2)"},
        // Sheet prefixes: which sheet a reference points to decides.
        ShiftCase{"Sheet1!D2", "Other", "Sheet1!C2"}, ShiftCase{"D2", "Other", nullptr},
        ShiftCase{"Sheet1!C2", "Other", "#REF!", true}, ShiftCase{"SHEET1!D2", "Other", "SHEET1!C2"},
        ShiftCase{"'Sheet1'!D2:E2", "Other", "'Sheet1'!C2:D2"},
        ShiftCase{"'My ''Sheet'''!D2", "Other", "'My ''Sheet'''!C2"},
        ShiftCase{"工作表1!D2&Other!D2", "Other", "工作表1!C2&Other!D2"},
        ShiftCase{"Other!D2+D2", "Sheet1", "Other!D2+C2"},
        // A reference that is gone loses its sheet name: "Sheet1!#REF!" reads
        // as #VALUE! in LibreOffice, a bare "#REF!" as #REF! everywhere.
        ShiftCase{"SUM(Sheet1!C2:C9)+Sheet1!D2", "Other", "SUM(#REF!)+Sheet1!C2"},
        ShiftCase{"'My ''Sheet'''!C2*2", "Other", "#REF!*2"}, ShiftCase{"工作表1!$C:$C", "Other", "#REF!", true},
        ShiftCase{"Two!C2&Two!E2&Two!F2", "Other", "#REF!&#REF!&Two!D2"},
        // Text that only looks like references.
        ShiftCase{"\"D2\"&D2", "Sheet1", "\"D2\"&C2"},
        ShiftCase{"\"say \"\"D2\"\"\"", "Sheet1", nullptr}, ShiftCase{"LOG10(D2)", "Sheet1", "LOG10(C2)"},
        ShiftCase{"_xlfn.CONCAT(D2)", "Sheet1", "_xlfn.CONCAT(C2)"}, ShiftCase{"Tbl1[Col]", "Sheet1", nullptr},
        ShiftCase{"[1]Sheet1!D2", "Sheet1", nullptr}, ShiftCase{"'[1]Sheet1'!D2", "Other", nullptr},
        ShiftCase{"#REF!+D2", "Sheet1", "#REF!+C2"}, ShiftCase{"1.5E+3*D2", "Sheet1", "1.5E+3*C2"},
        ShiftCase{"Price", "Sheet1", nullptr}, ShiftCase{"TRUE", "Sheet1", nullptr},
        // Defined names: unprefixed references name no sheet.
        ShiftCase{"$D$1", "", nullptr}, ShiftCase{"Sheet1!$D$1", "", "Sheet1!$C$1"},
        ShiftCase{"Sheet1!$C$1", "", "#REF!", true}, ShiftCase{"'Sheet1'!$C$1:$C$9", "", "#REF!", true}));

// A reference spanning several sheets is refused when the span's edge names a sheet with a
// removal. A span whose edges the lookup does not know ("Sheet4:Sheet5") passes untouched. The
// lookup here compares names exactly, not lowered.
TEST(ShiftFormula, ReferenceOverSeveralSheetsThatLoseColumnsIsUnsupported) {
    const ColumnRemoval removal({3});
    FormulaPlace place{"Sheet2", [&](std::string_view name) -> const ColumnRemoval* {
                           return name == "Sheet1" ? &removal : nullptr;
                       }};
    std::string out;
    EXPECT_EQ(shiftFormula("SUM(Sheet1:Sheet3!D2)", place, out), FormulaShift::Unsupported);
    EXPECT_EQ(shiftFormula("SUM('Sheet1:Sheet3'!D2)", place, out), FormulaShift::Unsupported);
    EXPECT_EQ(shiftFormula("SUM(Sheet4:Sheet5!D2)", place, out), FormulaShift::Unchanged);
}

// The second argument shifts rows and the third shifts columns. Parts marked with $ stay put, as
// in "A$1" → "C$1" with "$B$2" unchanged. A whole-column reference ignores the row shift. Moving
// A1 one row up leaves no row, so it becomes "#REF!" and loses its sheet prefix.
TEST(TranslateFormula, MovesOnlyRelativeParts) {
    EXPECT_EQ(translateFormula("A2+C2", 1, 0), "A3+C3");
    EXPECT_EQ(translateFormula("$A4*2", 1, 1), "$A5*2");
    EXPECT_EQ(translateFormula("A$1+$B$2", 2, 2), "C$1+$B$2");
    EXPECT_EQ(translateFormula("SUM(B:B)+\"A1\"", 5, 1), "SUM(C:C)+\"A1\"");
    EXPECT_EQ(translateFormula("A1", -1, 0), "#REF!");
    EXPECT_EQ(translateFormula("Sheet1!A1+B2", -1, 0), "#REF!+B1");
}

// Duplicates and order are dropped: {5, 3, 3} removes C and E. moved() subtracts the deleted
// columns before a column: 4 → 3 (C is gone) and 6 → 4 (C and E are gone).
TEST(ColumnRemoval, MovesAndShrinks) {
    const ColumnRemoval r({5, 3, 3});
    EXPECT_EQ(r.deleted(), (std::vector<int>{3, 5}));
    EXPECT_EQ(r.moved(2), 2);
    EXPECT_EQ(r.moved(4), 3);
    EXPECT_EQ(r.moved(6), 4);
    // C:E loses both ends, but D survives and moves to C, so the range becomes 3..3. E:E loses its
    // only column, and shrink returns false.
    int a = 3, b = 5;
    EXPECT_EQ(r.shrink(a, b), true);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(3, 3));
    a = 5, b = 5;
    EXPECT_FALSE(r.shrink(a, b));
}

// A space-separated list is shifted item by item. C5 is dropped, D2:D10 moves, and B3:D3 shrinks.
// A list with nothing left becomes an empty string.
TEST(RangeList, ShrinksAndDropsRanges) {
    const ColumnRemoval r({3});
    EXPECT_EQ(shiftRangeList("D2:D10 A1 C5 B3:D3", r), "C2:C10 A1 B3:C3");
    EXPECT_EQ(shiftRangeList("C1:C9", r), "");
    // XFD (16384) is the last column. XFE is out of range and gives 0, not 16385.
    EXPECT_EQ(columnName(16384), "XFD");
    EXPECT_EQ(columnNumber("XFD"), 16384);
    EXPECT_EQ(columnNumber("XFE"), 0);
}

}  // namespace
}  // namespace corrivo::editing
