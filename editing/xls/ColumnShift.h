// SPDX-License-Identifier: GPL-3.0-or-later
// ColumnShift: where the columns of one BIFF8 worksheet go when some of them
// are deleted, and the rewriting of formula tokens (BIFF8 parsed formulas)
// that follows from it.
//
// Columns right of a deleted one move left; a reference to a deleted cell
// becomes a reference error (#REF!), and a range loses its deleted columns.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corrivo::editing::xls {

constexpr int kColumns = 256;

class ColumnMap {
public:
    ColumnMap() { newIndex_.fill(0); for (int c = 0; c < kColumns; ++c) newIndex_[c] = int16_t(c); }
    explicit ColumnMap(const std::vector<int>& deleted);

    bool empty() const { return deletedCount_ == 0; }
    int deletedCount() const { return deletedCount_; }
    bool deleted(int column) const { return column >= 0 && column < kColumns && newIndex_[column] < 0; }
    // The new index of a surviving column; columns beyond the sheet's last
    // column stay as they are.
    int map(int column) const {
        if (column < 0 || column >= kColumns) return column;
        return newIndex_[column];
    }
    // Shrinks the column range [first, last] to its surviving columns, in
    // new indices. False when none survives. A range over every column of
    // the sheet (a whole row) stays whole.
    bool shrink(int& first, int& last) const;
    // Whether the range [first, last] loses a column.
    bool losesColumn(int first, int last) const;

    bool operator==(const ColumnMap& o) const { return newIndex_ == o.newIndex_; }

private:
    std::array<int16_t, kColumns> newIndex_{};
    int deletedCount_ = 0;
};

// What rewriting one formula changed.
struct FormulaOutcome {
    bool moved = false;      // some reference now names other coordinates
    bool lostCells = false;  // a range lost columns or a reference was deleted
    bool refError = false;   // a reference became #REF!
};

// How the references of a formula resolve.
struct FormulaContext {
    // The sheet a plain reference (tRef, tArea) points into; null when that
    // sheet keeps its columns, or when plain references cannot occur.
    const ColumnMap* host = nullptr;
    // Whether plain references are allowed at all (not in defined names).
    bool plainAllowed = true;
    // The columns of the sheet(s) an EXTERNSHEET index points to: null when
    // they keep their columns (or lie in another workbook). Sets `ambiguous`
    // when the index spans sheets that lose different columns.
    std::function<const ColumnMap*(uint16_t ixti, bool& ambiguous)> sheetOf;
};

// Rewrites the references in `rgce` (cce bytes) in place; token sizes never
// change. False, with a Chinese reason, for a token it does not know or a
// reference it cannot shift (relative tRefN/tAreaN with a host that loses
// columns, a 3-D reference over sheets that lose different columns).
bool shiftFormula(uint8_t* rgce, size_t cce, const FormulaContext& ctx, FormulaOutcome& out,
                  std::string& reason);

// A shared formula's tokens made absolute for the cell at (row, column):
// tRefN/tAreaN become tRef/tArea with the same relative flags. Same size.
bool resolveSharedFormula(std::string& rgce, int row, int column, std::string& reason);

}  // namespace corrivo::editing::xls
