// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the cells of one .xlsx worksheet part as displayed text over its
// used range (see XlsxReader.h for the rules).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/UserPort.h"
#include "office/OfficeStatus.h"
#include "office/WorkbookReader.h"

namespace corrivo::office {

class XlsxPart;
class XlsxSharedStrings;
class XlsxStyles;

struct XlsxSheetContext {
    const XlsxSharedStrings& strings;
    XlsxStyles& styles;
    bool date1904 = false;
    uint64_t maxCells = uint64_t{1} << 27;
    size_t maxTextBytes = size_t{32} << 20;  // longest text of one cell
};

// Reads the worksheet part (already opened; its root not yet read) into
// `out.cells`, `out.firstRow` and `out.firstColumn`; `out.name` is left as
// it is. Yields to `port` (may be null) every few thousand rows.
OfficeStatus loadWorksheetPart(XlsxPart& part, const XlsxSheetContext& context, Worksheet& out,
                               UserPort* port);

// The serial number of an ISO 8601 date, date-time or time ("2021-01-01",
// "2021-01-01T10:10:10.5Z", "10:10:10") in the 1900 or 1904 date system;
// false when the text is not one.
bool serialFromIsoDate(std::string_view text, bool date1904, double& serial);

}  // namespace corrivo::office
