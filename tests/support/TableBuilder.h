// SPDX-License-Identifier: GPL-3.0-or-later
// Literal tables for tests: rows of cells, ragged rows padded with "".
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/Table.h"

namespace corrivo::testing {

using Rows = std::vector<std::vector<std::string>>;

// The table takes its column count from the longest row. Positions past the end of a shorter row
// are never set. For example, {{"a"}, {"b", "c"}} makes a 2x2 table with only three cells set.
inline Table makeTable(const Rows& rows) {
    size_t columns = 0;
    for (const auto& r : rows) columns = std::max(columns, r.size());
    Table t(int(rows.size()), int(columns));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) t.setCell(int(r), int(c), rows[r][c]);
    return t;
}

// Reads every cell back, so each returned row has exactly columnCount() entries, even where
// makeTable was given a ragged row.
inline Rows texts(const Table& t) {
    Rows out(size_t(t.rowCount()));
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.columnCount(); ++c) out[r].push_back(std::string(t.cell(r, c)));
    return out;
}

}  // namespace corrivo::testing
