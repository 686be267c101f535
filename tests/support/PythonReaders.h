// SPDX-License-Identifier: GPL-3.0-or-later
// PythonReaders: independent readers for checking workbooks we wrote.
//
// Debian's python3-openpyxl (.xlsx) and python3-xlrd (.xls) install for
// Debian's own python3; the python3 first on PATH may be another interpreter
// without them, so pythonWith() looks for one that can import the modules.
// The workbook is read by a small script that prints it as JSON, which is
// parsed here into plain structures.
#pragma once

#include <string>
#include <vector>

namespace corrivo::testing {

// Path of a python3 that can import every module of `modules`, or "" when
// none can. Looked up once per module list.
std::string pythonWith(const std::vector<std::string>& modules);

struct ReadCell {
    bool present = false;      // the file holds a value here (openpyxl: not None)
    std::string value;         // the value as the library gives it, as text
    std::string decoded;       // openpyxl: value with ST_Xstring escapes (_xHHHH_)
                               // decoded by openpyxl.utils.escape.unescape;
                               // xlrd: same as value
    std::string type;          // openpyxl data_type ("s", "n", …); xlrd ctype
                               // ("text", "number", "empty", …)
    std::string numberFormat;  // the cell's number format code ("" if unknown)
};

struct ReadSheet {
    std::string name;
    // Dense rows from A1 to the sheet's last used row and column.
    std::vector<std::vector<ReadCell>> rows;

    int rowCount() const { return int(rows.size()); }
    int columnCount() const;
    // The cell at (row, column), 0-based; an absent cell outside the grid.
    const ReadCell& at(int row, int column) const;
};

struct ReadWorkbook {
    std::string error;  // why reading failed ("" on success)
    std::vector<ReadSheet> sheets;
    bool ok() const { return error.empty(); }
};

// Reads an .xlsx with openpyxl (full mode, so number formats are known).
ReadWorkbook readWithOpenpyxl(const std::string& path);
// Reads an .xls (or .xlsx) with xlrd; number formats for .xls.
ReadWorkbook readWithXlrd(const std::string& path);

// Every cell of the workbook at `path` that has a fill, a text colour or a
// comment, as "sheet|row|column|fill|font|comment" (0-based row and column,
// colours as RRGGBB, "" for none, line breaks in a comment written as \n),
// sorted. Read by xlrd (formatting_info) for .xls, else by openpyxl; a
// missing interpreter or a failing script is a test failure.
std::vector<std::string> styledCellLines(const std::string& path);

}  // namespace corrivo::testing
