// SPDX-License-Identifier: GPL-3.0-or-later
// UsedRange: builds the table of a worksheet's used range as cells with
// content arrive, in any order (shared by the .xlsx, .xlsb and OpenDocument
// readers).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/Table.h"
#include "office/WorkbookReader.h"

namespace corrivo::office {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// Grows the table of the used range as cells with content arrive, in any
// order. The table may run past the content on every side while it grows:
// rows and columns are added in proportion to the table's size (rows at the
// end by the vector's own growth, rows and columns in front by half the
// table at a time), so cells arriving in a hostile order cost amortised
// constant time, not a table copy each. finish() trims to the content.
class UsedRange {
public:
    UsedRange(Table& table, uint64_t maxCells) : table_(table), maxCells_(maxCells) {}

    // `row`, `column`: 0-based sheet coordinates; `text` is not empty.
    // False when the table would exceed the cell bound.
    bool add(int row, int column, std::string_view text) {
        if (top_ < 0) {
            top_ = bottom_ = baseRow_ = row;
            left_ = right_ = baseColumn_ = column;
            table_.resize(1, 1);
            table_.setCell(0, 0, text);
            return true;
        }
        const int rows = table_.rowCount();
        const int columns = table_.columnCount();
        if (row < baseRow_) {
            const int need = baseRow_ - row;
            int grow = std::min(std::max(need, rows / 2), baseRow_);
            if (!fits(rows + grow, columns)) grow = need;
            if (!fits(rows + grow, columns)) return false;
            table_.insertRows(0, grow);
            baseRow_ -= grow;
        }
        if (column < baseColumn_) {
            const int need = baseColumn_ - column;
            int grow = std::min(std::max(need, columns / 2), baseColumn_);
            if (!fits(table_.rowCount(), columns + grow)) grow = need;
            if (!fits(table_.rowCount(), columns + grow)) return false;
            table_.insertColumns(0, grow);
            baseColumn_ -= grow;
        }
        const int r = row - baseRow_;
        const int c = column - baseColumn_;
        if (c >= table_.columnCount()) {
            // While the table is one row, growing costs nothing: grow exactly.
            const int now = table_.columnCount();
            int grown = table_.rowCount() == 1
                            ? c + 1
                            : std::min(std::max(c + 1, now + now / 2), kMaxColumns - baseColumn_);
            if (!fits(table_.rowCount(), grown)) grown = c + 1;
            if (!fits(table_.rowCount(), grown)) return false;
            table_.setColumnCount(grown);
        }
        if (r >= table_.rowCount()) {
            if (!fits(r + 1, table_.columnCount())) return false;
            if (!reserved_ && r >= 1) {
                // The first row is complete: room for the rows the sheet
                // says it has, within what its part could possibly hold.
                reserved_ = true;
                const uint64_t width = uint64_t(table_.columnCount());
                const uint64_t hint = std::min<uint64_t>(rowsHint_, reserveCells_ / width);
                if (hint > uint64_t(r) + 1) table_.reserveRows(int(hint));
            }
            table_.setRowCount(r + 1);
        }
        table_.setCell(r, c, text);
        top_ = std::min(top_, row);
        bottom_ = std::max(bottom_, row);
        left_ = std::min(left_, column);
        right_ = std::max(right_, column);
        return true;
    }

    void finish(Worksheet& out) {
        if (top_ < 0) {
            table_ = Table(1, 1);
            out.firstRow = out.firstColumn = -1;
            return;
        }
        if (table_.rowCount() > bottom_ - baseRow_ + 1) table_.setRowCount(bottom_ - baseRow_ + 1);
        if (table_.columnCount() > right_ - baseColumn_ + 1) table_.setColumnCount(right_ - baseColumn_ + 1);
        if (top_ > baseRow_) table_.removeRows(0, top_ - baseRow_);
        if (left_ > baseColumn_) table_.removeColumns(0, left_ - baseColumn_);
        out.firstRow = top_;
        out.firstColumn = left_;
    }

    // The row count the sheet's <dimension> claims: only a hint for
    // reserving room, bounded by `maxCells` (e.g. what the part's size allows).
    void hintRows(int rows, uint64_t maxCells) {
        rowsHint_ = rows;
        reserveCells_ = std::min(maxCells, maxCells_);
    }

    // Rows and columns of the used range if a cell at (row, column) were added.
    std::pair<int, int> sizeIfAdded(int row, int column) const {
        if (top_ < 0) return {1, 1};
        return {std::max(bottom_, row) - std::min(top_, row) + 1,
                std::max(right_, column) - std::min(left_, column) + 1};
    }

private:
    bool fits(int rows, int columns) const { return uint64_t(rows) * uint64_t(columns) <= maxCells_; }

    Table& table_;
    uint64_t maxCells_;
    int baseRow_ = 0, baseColumn_ = 0;  // sheet coordinates of table cell (0, 0)
    int top_ = -1, left_ = -1, bottom_ = -1, right_ = -1;  // the content's bounds
    int rowsHint_ = 0;
    uint64_t reserveCells_ = 0;
    bool reserved_ = false;
};

}  // namespace corrivo::office
