// SPDX-License-Identifier: GPL-3.0-or-later
// The package-level parts that change with the sheets: the workbook part
// (defined names shifted, recalculation on load), calcChain.xml dropped with
// its content type and relationship, and the new package written. Internal
// to editing/.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "editing/CellReferences.h"
#include "editing/xlsx/Package.h"
#include "engine/UserPort.h"

namespace corrivo::editing::xlsx {

// The parts of the new package that differ from the old one.
struct PackageChanges {
    std::map<std::string, std::string> replaced;  // part name → new content
    std::set<std::string> dropped;                // partKey of parts left out
};

// The workbook part with its defined names shifted and fullCalcOnLoad set
// (a calcPr added where there is none). False with `refusal` set for a name
// that cannot be shifted.
bool rewriteWorkbook(std::string_view workbook, const FormulaPlace& names, std::string& out,
                     std::string& refusal);

// calcChain.xml lists formula cells by position: it is dropped, and with it
// its override in [Content_Types].xml and the workbook's relationship to it
// (the spreadsheet program rebuilds it). False when those parts cannot be read.
bool dropCalcChain(const Package& pkg, const std::string& calcChainPart, const std::string& workbookPart,
                   PackageChanges& changes, std::string& reason);

// Writes the new package to `output`: changed entries rewritten, the others
// copied in their stored form, in the original order; `port` hears
// "正在保存" before the bytes are written. False with `reason`.
bool writePackage(zip_t* source, const Package& pkg, const std::string& output, PackageChanges& changes,
                  UserPort* port, long long sheets, std::string& reason);

}  // namespace corrivo::editing::xlsx
