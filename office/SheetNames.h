// SPDX-License-Identifier: GPL-3.0-or-later
// Worksheet names as a spreadsheet accepts them.
//
// A spreadsheet refuses a sheet name that is empty, longer than 31 characters
// (counted in UTF-16 units, as the spreadsheet counts them), holds one of
// [ ] : * ? / \ , starts or ends with an apostrophe, is the reserved "History",
// or equals the name of another sheet of the workbook when letter case is
// ignored. We also refuse a name that a workbook file cannot carry at all
// (invalid UTF-8, control characters, U+FFFE / U+FFFF).
//
// On export every sheet first gets the temporary name "空表" + its number and
// is then renamed to its tab's caption; a refused rename keeps the temporary
// name. assignSheetNames() gives the outcome of that sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corrivo::office {

constexpr int kMaxSheetNameLength = 31;  // UTF-16 units

enum class SheetNameProblem {
    None,
    Empty,
    TooLong,
    ForbiddenCharacter,  // one of [ ] : * ? / backslash
    Apostrophe,          // first or last character is '
    Reserved,            // "History", in any letter case
    Duplicate,           // another sheet has the same name, letter case ignored
    Unwritable,          // invalid UTF-8, a control character, U+FFFE or U+FFFF
};

// Length of a UTF-8 text in UTF-16 units, as a spreadsheet counts characters:
// characters outside the Basic Multilingual Plane count 2, and each byte of an
// invalid sequence counts 1.
size_t utf16Length(std::string_view utf8);

// The problems a name has on its own (everything but Duplicate).
SheetNameProblem checkSheetName(std::string_view name);

// The name compared case-insensitively: ASCII, Latin-1, Latin Extended-A,
// Greek, Cyrillic and full-width Latin letters fold to lower case.
std::string foldSheetName(std::string_view name);
bool sameSheetName(std::string_view a, std::string_view b);

// Checks `name` for sheet `index` (0-based) of a workbook whose sheets are
// currently named `current`; the sheet's own current name does not count as
// a duplicate.
SheetNameProblem checkRename(const std::vector<std::string>& current, size_t index,
                             std::string_view name);

// Simplified-Chinese explanation of a problem, e.g. "名称超过 31 个字符".
std::string describeSheetNameProblem(SheetNameProblem problem);

// "空表" + number (1-based).
std::string temporarySheetName(int number);

// The sheet names an export ends with when sheet i (0-based) should be named
// wanted[i]: all sheets are named "空表1" … "空表n" first, then renamed in order,
// each rename checked against the names all sheets have at that moment.
//
// A refused name keeps "空表" + (i + 1). Because every rename is checked
// against every sheet's current name, including the temporary names of the
// sheets not yet renamed, the result never holds two equal names: a tab
// literally called "空表2" on sheet 1 is refused while sheet 2 still carries
// that temporary name, so sheet 1 stays "空表1".
std::vector<std::string> assignSheetNames(const std::vector<std::string>& wanted);

}  // namespace corrivo::office
