// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/SheetNames.h"

#include <gtest/gtest.h>

namespace corrivo::office {
namespace {

// utf16Length counts the UTF-16 code units of UTF-8 input, not its bytes or code points.
TEST(SheetNames, CountsUtf16UnitsAsTheSpreadsheetDoes) {
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length("户籍表"), 3u);          // 9 bytes, 3 units
    EXPECT_EQ(utf16Length("a\xF0\x9F\x98\x80"), 3u);  // U+1F600 is a surrogate pair
    EXPECT_EQ(utf16Length("\xFF\xFE" "a"), 3u);       // invalid bytes count one each
}

TEST(SheetNames, RefusesWhatASpreadsheetRefuses) {
    // 31 units is the boundary: these names are allowed, and one unit more gives TooLong.
    const std::string n31(31, 'a');
    // 31 CJK characters are 93 bytes but 31 units, so the limit applies to units, not bytes.
    const std::string cn31 = [] {
        std::string s;
        for (int i = 0; i < 31; ++i) s += "表";
        return s;
    }();
    const std::string astral16 = [] {  // 16 × U+1F600 = 32 units, 16 characters
        std::string s;
        for (int i = 0; i < 16; ++i) s += "\xF0\x9F\x98\x80";
        return s;
    }();
    // Each name shows one problem. An apostrophe is refused only at the start or end. Reserved
    // matches History in any case but not History1. Unwritable covers a tab, a cut-off UTF-8
    // sequence and U+FFFF.
    struct Case {
        std::string name;
        SheetNameProblem expected;
    } cases[] = {
        {"表一", SheetNameProblem::None},
        {"Sheet 1 (副本)", SheetNameProblem::None},
        {"it's", SheetNameProblem::None},  // an apostrophe inside is fine
        {n31, SheetNameProblem::None},
        {cn31, SheetNameProblem::None},
        {"", SheetNameProblem::Empty},
        {n31 + "a", SheetNameProblem::TooLong},
        {cn31 + "表", SheetNameProblem::TooLong},
        {astral16, SheetNameProblem::TooLong},
        {"a[b", SheetNameProblem::ForbiddenCharacter},
        {"a]b", SheetNameProblem::ForbiddenCharacter},
        {"2013:05", SheetNameProblem::ForbiddenCharacter},
        {"a*b", SheetNameProblem::ForbiddenCharacter},
        {"why?", SheetNameProblem::ForbiddenCharacter},
        {"a/b", SheetNameProblem::ForbiddenCharacter},
        {"a\\b", SheetNameProblem::ForbiddenCharacter},
        {"'quoted", SheetNameProblem::Apostrophe},
        {"quoted'", SheetNameProblem::Apostrophe},
        {"History", SheetNameProblem::Reserved},
        {"HISTORY", SheetNameProblem::Reserved},
        {"History1", SheetNameProblem::None},
        {"tab\there", SheetNameProblem::Unwritable},
        {"bad\xC3", SheetNameProblem::Unwritable},
        {"x\xEF\xBF\xBF", SheetNameProblem::Unwritable},  // U+FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(checkSheetName(c.name), c.expected) << c.name;
}

// Case folding covers Latin, accented Latin, Greek, Cyrillic and full-width letters, but a
// full-width letter never equals its ASCII form.
TEST(SheetNames, DuplicatesIgnoreLetterCaseBeyondAscii) {
    EXPECT_TRUE(sameSheetName("Sheet1", "SHEET1"));
    EXPECT_TRUE(sameSheetName("ＡＢＣ表", "ａｂｃ表"));  // full-width Latin
    EXPECT_TRUE(sameSheetName("ÄÖÜ", "äöü"));
    EXPECT_TRUE(sameSheetName("ΣΩ", "σω"));
    EXPECT_TRUE(sameSheetName("ДАННЫЕ", "данные"));
    EXPECT_TRUE(sameSheetName("ŁÓDŹ", "łódź"));
    EXPECT_FALSE(sameSheetName("ABC", "ＡＢＣ"));  // width is not case
    EXPECT_FALSE(sameSheetName("表一", "表二"));

    // checkRename takes the current names and the zero-based index of the sheet being renamed, and
    // that sheet's own name is left out of the duplicate check. For example, index 2 renamed to
    // "data" clashes with index 1's "Data".
    const std::vector<std::string> current = {"名单", "Data", "空表3"};
    EXPECT_EQ(checkRename(current, 2, "data"), SheetNameProblem::Duplicate);
    EXPECT_EQ(checkRename(current, 1, "DATA"), SheetNameProblem::None);  // its own name
    EXPECT_EQ(checkRename(current, 2, "名单2"), SheetNameProblem::None);
}

TEST(SheetNames, ExportKeepsTemporaryNamesForRefusedTabsAndNeverCollides) {
    // wanted holds the tab captions in sheet order; expected holds what assignSheetNames must
    // return.
    struct Case {
        const char* what;
        std::vector<std::string> wanted;
        std::vector<std::string> expected;
    } cases[] = {
        {"valid names", {"名单", "户籍", "表三"}, {"名单", "户籍", "表三"}},
        {"too long, forbidden, reserved",
         {std::string(32, 'x'), "a/b", "history"},
         {"空表1", "空表2", "空表3"}},
        {"duplicate of an earlier sheet, case ignored",
         {"Data", "DATA", "data"},
         {"Data", "空表2", "空表3"}},
        {"a tab named like a later sheet's temporary name",
         {"空表2", "a:b"},
         {"空表1", "空表2"}},
        {"a tab named like an earlier, renamed sheet's temporary name",
         {"名单", "空表1"},
         {"名单", "空表1"}},
        {"a tab named like an earlier sheet's kept temporary name",
         {"a?", "空表1"},
         {"空表1", "空表2"}},
        {"a tab named after itself", {"空表1", "空表2"}, {"空表1", "空表2"}},
    };
    // A refused caption leaves its sheet at its own temporary name. A caption equal to another
    // sheet's temporary name still in use is refused too. For example, {"a?", "空表1"} gives 空表1 to
    // the first sheet, so the second falls back to 空表2.
    for (const Case& c : cases) {
        const std::vector<std::string> names = assignSheetNames(c.wanted);
        EXPECT_EQ(names, c.expected) << c.what;
        // Every pair of results is checked, so no two final names may be equal under
        // sameSheetName.
        for (size_t i = 0; i < names.size(); ++i)
            for (size_t j = i + 1; j < names.size(); ++j)
                EXPECT_FALSE(sameSheetName(names[i], names[j])) << c.what;
    }
}

}  // namespace
}  // namespace corrivo::office
