// SPDX-License-Identifier: GPL-3.0-or-later
// Writing result workbooks: every cell a text cell in text format "@".
// A sheet may be written with its table's styles: each cell's fill and text
// colour, and its hover note as a cell comment.
#pragma once

#include <string>
#include <vector>

#include "engine/Table.h"
#include "engine/UserPort.h"
#include "office/OfficeStatus.h"

namespace corrivo::office {

struct SheetToWrite {
    std::string name;     // already a valid, unique sheet name
    const Table* cells;   // borrowed for the duration of the write; row 0 → sheet row 1
    // Fills, text colours and notes written too. Without them every cell has
    // the plain text format, whatever colours the table shows.
    bool styled = false;
};

// Checks the format's limits before anything is written: .xls 65,536 rows and
// 256 columns, .xlsx 1,048,576 rows and 16,384 columns, any cell over 32,767
// characters. Rows and columns count up to the last cell holding text (empty
// cells are not written). The failure names the limit and the sheet.
OfficeStatus checkLimits(bool xls, const std::vector<SheetToWrite>& sheets);

// Each writes to a temporary file beside `path` and renames it into place, so
// a failed save never destroys an existing file.
OfficeStatus writeXlsx(const std::string& path, const std::vector<SheetToWrite>& sheets, UserPort* port);
OfficeStatus writeXls(const std::string& path, const std::vector<SheetToWrite>& sheets, UserPort* port);

}  // namespace corrivo::office
