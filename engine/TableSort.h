// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting a table's data rows by one column (the result tables' header
// double-click).
//
// The header row (row 0, and any fixed rows) stays where it is; every data
// row moves whole, colours included. Cells that are numbers (an optional
// sign, digits, an optional decimal fraction, blanks around) come first, in
// the order of their exact value, however many digits they have (18-digit
// IDs compare correctly). Codes of digits with a final check letter X or x
// (ID numbers) sort among them as codes of their length: by their digits,
// the letter after 9 in the last place ("…123X" right after "…1239" and
// before "…1240"). Other texts follow in the order of a collation the
// caller supplies (the window gives the Chinese one, pinyin order); empty
// cells come last in either direction. Equal keys keep their order, in
// either direction.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "engine/Table.h"

namespace corrivo {

enum class SortDirection { Ascending, Descending };

// Puts distinct texts into collation order. The default orders by bytes.
using TextCollation = std::function<void(std::vector<std::string_view>& texts)>;

// Sorts the data rows of `t` (rows max(1, fixedRows) … rowCount − 1) by
// `column`. Clears the selection and the cursor (their cells moved). Does
// nothing for a column that does not exist.
void sortDataRows(Table& t, int column, SortDirection direction, const TextCollation& collation = {});

// Three-way comparison of two number texts by exact value; both must be
// numbers (isNumberText).
int compareNumberTexts(std::string_view a, std::string_view b);
bool isNumberText(std::string_view text);

}  // namespace corrivo
