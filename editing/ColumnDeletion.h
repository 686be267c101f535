// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting the columns whose row-1 header holds a keyword, in a workbook
// file, keeping everything else of the workbook.
//
// Each file format has one engine. An engine reads the workbook at `source`,
// decides on every sheet which columns go (the displayed text of each used
// column's row-1 cell, handed to `matches`), and, when some column goes and
// everything that refers to the deleted or moved columns is known to be
// shiftable, writes the complete new workbook to `output`: a fresh empty file
// beside the source that the caller created and later renames over it.
// An engine never writes `source`. Unless it returns Changed, the content of
// `output` is undefined and the caller discards it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UserPort.h"

namespace corrivo::editing {

// Whether a column goes, given the displayed text of its row-1 cell.
using HeaderMatcher = std::function<bool(std::string_view rowOneText)>;

struct SheetDeletion {
    std::string sheet;       // the sheet's name
    int columnsDeleted = 0;
};

struct FormatEditResult {
    enum class Status {
        Changed,    // columns were deleted; `output` holds the new workbook
        Unchanged,  // no column matched; nothing to write
        Refused,    // a sheet or part holds something that cannot be shifted safely
        Failed,     // the file could not be read or the output not written
    };
    Status status = Status::Unchanged;
    // For Refused and Failed: a Simplified-Chinese reason that names the sheet
    // and the feature where there is one (the caller adds the file name).
    std::string reason;
    // Sheets that lose columns (Changed), or would have (Refused).
    std::vector<SheetDeletion> sheets;
};

// .xlsx and .xlsm packages.
FormatEditResult deleteColumnsXlsx(const std::string& source, const std::string& output,
                                   const HeaderMatcher& matches, UserPort* port = nullptr);
// .xls (BIFF8) workbooks in an OLE2 compound file.
FormatEditResult deleteColumnsXls(const std::string& source, const std::string& output,
                                  const HeaderMatcher& matches, UserPort* port = nullptr);

}  // namespace corrivo::editing
