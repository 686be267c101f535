// SPDX-License-Identifier: GPL-3.0-or-later
// A1-style cell references in workbook formulas and range lists, and how
// they move when whole columns of a sheet are deleted.
//
// Deleting columns does what a spreadsheet program does:
//   * a reference to a single cell in a deleted column becomes #REF!, its
//     sheet name dropped (Sheet1!C2 → #REF!, as both Excel and LibreOffice
//     read it);
//   * a range (B2:D9, B:D) keeps its surviving columns and shrinks; one whose
//     columns all go becomes #REF!;
//   * references right of a deleted column move left; $ anchors are kept and
//     move just the same (deletion moves absolute references too);
//   * whole-row ranges (2:5), names, strings, error literals, structured
//     references (Table1[Col]) and references into other workbooks ([1]…)
//     are left as they are.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corrivo::editing {

// The columns deleted from one sheet, 1-based, ascending and unique.
class ColumnRemoval {
public:
    ColumnRemoval() = default;
    explicit ColumnRemoval(std::vector<int> deleted);

    bool empty() const { return deleted_.empty(); }
    const std::vector<int>& deleted() const { return deleted_; }
    bool isDeleted(int column) const;
    // Where a surviving column stands afterwards.
    int moved(int column) const;
    // The range [first, last] after the deletion: false when all of it goes.
    bool shrink(int& first, int& last) const;

private:
    std::vector<int> deleted_;
};

// Column letters: 1 → "A", 27 → "AA"; the reverse gives 0 for anything else
// than 1 to 3 letters within the sheet's 16,384 columns.
std::string columnName(int column);
int columnNumber(std::string_view letters);

// Where a formula is, and which sheets lose columns.
struct FormulaPlace {
    // The sheet holding the formula; "" where unprefixed references name no
    // sheet (defined names), which then stay as they are.
    std::string hostSheet;
    // The removal of a sheet named in a reference (letter case ignored), or
    // null when that sheet loses nothing or is unknown.
    std::function<const ColumnRemoval*(std::string_view sheet)> removalOf;
};

enum class FormulaShift {
    Unchanged,
    Changed,
    Unsupported,  // a reference spanning several sheets (Sheet1:Sheet3!A1) touches a changed sheet
};

// Rewrites the references of `formula` (without the leading "="). `out` holds
// the new text when Changed. `wholeRefError` is set when the entire formula
// is now one #REF! reference (its value is then the #REF! error).
FormulaShift shiftFormula(std::string_view formula, const FormulaPlace& place, std::string& out,
                          bool* wholeRefError = nullptr);

// Moves the relative parts of every reference by `rows` and `columns` (a
// shared formula as it reads in another cell of its group).
std::string translateFormula(std::string_view formula, int rows, int columns);

// A range in a cell-range attribute (ref, sqref item): "C5", "B2:D9".
struct CellRange {
    int firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
};
bool parseRange(std::string_view text, CellRange& range);
std::string rangeText(const CellRange& range);  // "B2" for one cell, "B2:D9" otherwise

// A space-separated range list (sqref) after the deletion; ranges whose
// columns all go are dropped, so the result may be "".
std::string shiftRangeList(std::string_view list, const ColumnRemoval& removal);

}  // namespace corrivo::editing
