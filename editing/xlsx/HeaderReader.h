// SPDX-License-Identifier: GPL-3.0-or-later
// HeaderReader: the displayed text of the row-1 cells of an .xlsx
// worksheet, as the keyword test sees them (shared strings, inline strings,
// numbers through their number format). Internal to editing/.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/UserPort.h"
#include "office/OfficeStatus.h"
#include "office/XlsxSharedStrings.h"
#include "office/XlsxStyles.h"
#include "office/ZipArchive.h"

namespace corrivo::editing::xlsx {

struct HeaderReader {
    office::ZipArchive* archive = nullptr;
    std::string stringsPart, stylesPart;
    bool date1904 = false;

    // Calls `visit(column, text)` for each cell of row 1 of the worksheet
    // `doc` (1-based columns).
    office::OfficeStatus rowOne(std::string_view doc, UserPort* port,
                                const std::function<void(int, const std::string&)>& visit);

private:
    office::OfficeStatus loadStrings(UserPort* port);
    office::OfficeStatus loadStyles();
    office::OfficeStatus cellText(std::string_view cell, std::string_view startTag, UserPort* port,
                                  std::string& out);

    std::unique_ptr<office::XlsxSharedStrings> strings_;
    std::unique_ptr<office::XlsxStyles> styles_;
};

}  // namespace corrivo::editing::xlsx
