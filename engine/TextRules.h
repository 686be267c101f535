// SPDX-License-Identifier: GPL-3.0-or-later
// The text rules by which the engine finds a column and compares two values.
//
// Comparisons are byte-exact and case-sensitive after stripSpaces, except the
// "不含" operator, which ignores the case of ASCII letters.
#pragma once

#include <string>
#include <string_view>

#include "engine/Table.h"

namespace corrivo {

// Removes every U+0020 SPACE and U+3000 IDEOGRAPHIC SPACE, nothing else
// (tabs and line breaks stay).
std::string stripSpaces(std::string_view text);
// Appends stripSpaces(text) to `out`.
void appendStripped(std::string& out, std::string_view text);
// stripSpaces(text).empty(), without building the stripped text.
bool isBlank(std::string_view text);
// ASCII letters to lower case; every other byte unchanged.
std::string asciiLower(std::string_view text);

// True when `part` occurs in `text`; an empty part is found in every
// non-empty text (and not in the empty one). The search never starts inside
// a multibyte character. ignoreCase folds ASCII letters only.
bool containsText(std::string_view text, std::string_view part, bool ignoreCase);

// A cell's content as text ("" for an empty or missing cell).
inline std::string_view cellText(const Table& table, int row, int column) {
    return table.cell(row, column);
}

// Where a condition's header was found.
struct KeyColumn {
    int row = -1;
    int column = -1;
    bool found() const { return row >= 0; }
};

// Looks for `header` (already stripped) in the first ten rows, row by row and
// left to right: an equal stripped cell, or with `fuzzy` a stripped cell that
// contains it.
KeyColumn findKeyColumn(const Table& table, std::string_view header, bool fuzzy);

// Whether a table holds data: any cell of rows 1 … min(rowCount − 1, 10)
// that is not blank, in every column. Row 0 alone does not count, and the
// rows searched are those in which findKeyColumn can find a header row, so a
// title above a header further down still counts. Column 0 is left out only
// for a source table that deep extraction filled: its column 0, read-only,
// holds nothing but the serial numbers deep extraction wrote.
enum class TableRole { Query, Source };
bool isNonEmpty(const Table& table, TableRole role);

// Width of a text in the local double-byte convention: ASCII counts 1, every
// other character 2.
int displayLength(std::string_view text);

}  // namespace corrivo
