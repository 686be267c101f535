// SPDX-License-Identifier: GPL-3.0-or-later
// WorkbookStreamEdit: deleting columns from the worksheets of a BIFF8
// workbook stream, record by record.
//
// Every record that names a column of a sheet that loses columns is
// rewritten (cells, formulas and their tokens, shared and array formulas,
// merged cells, column info, conditional formats, validations, hyperlinks,
// auto-filters, panes and selections, dimensions), 3-D references and
// defined names pointing into such a sheet are shifted on every sheet, and
// the stream offsets that move (BOUNDSHEET, INDEX, DBCELL) are recomputed.
// A sheet that loses columns may hold only records on an allow-list; anything
// else (drawings, comments, charts, pivot tables, data tables, protection,
// unknown records) refuses the whole workbook with a reason.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editing/xls/ColumnShift.h"

namespace corrivo::editing::xls {

struct BoundSheet {
    std::string name;
    uint32_t offset = 0;   // stream position of the sheet's BOF
    uint8_t type = 0;      // 0 worksheet, 1 macro sheet, 2 chart, 6 VB module
    size_t recordAt = 0;   // stream position of the BOUNDSHEET record
};

struct StreamEdit {
    enum class Status { Ok, Refused, Failed };
    Status status = Status::Ok;
    std::string reason;  // Chinese, naming the sheet and the feature
    std::string stream;  // the new workbook stream (Ok)
};

// The sheets of the workbook globals in BOUNDSHEET order. False, with a
// reason, when the globals cannot be read as BIFF8.
bool listBoundSheets(std::string_view stream, std::vector<BoundSheet>& sheets, std::string& reason);

// Rewrites `stream` so that sheet i (BOUNDSHEET order) loses the columns of
// columns[i]; missing entries keep their columns.
StreamEdit deleteColumnsInStream(std::string_view stream, const std::vector<ColumnMap>& columns);

}  // namespace corrivo::editing::xls
