// SPDX-License-Identifier: GPL-3.0-or-later
// XlsReader: the worksheets of a BIFF8 (Excel 97–2003) or BIFF5/7
// (Excel 5.0/95) workbook as displayed text.
//
// open() reads the workbook stream of the compound file into memory and
// parses the workbook globals: sheet list, code page, date system, number
// formats, cell styles and shared strings. loadSheet() then walks one sheet's
// records. Every declared size and index is checked against the data that is
// really there before anything is allocated from it, so a hostile file is
// refused with a reason (or read as far as it is sound) rather than crashing
// or running out of memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "office/WorkbookReader.h"

namespace corrivo::office {

class XlsReader : public WorkbookReader {
public:
    XlsReader();
    ~XlsReader() override;

    OfficeStatus open(const std::string& path, UserPort* port) override;
    // The same from the file's bytes in memory (used by the fuzz harness).
    OfficeStatus openBytes(std::string_view bytes, UserPort* port);
    // The same from a workbook stream already taken out of its container.
    OfficeStatus openStream(std::string stream, UserPort* port);

    int sheetCount() const override;
    std::string sheetName(int index) const override;
    OfficeStatus loadSheet(int index, Worksheet& out, UserPort* port) override;

    // BIFF version of the open workbook: 8 or 5 (5 covers BIFF5 and BIFF7).
    int biffVersion() const;
    bool uses1904Dates() const;

    // The most text bytes one worksheet may hold before it is refused as too
    // large (a safety bound against files whose cells repeat one huge string).
    static constexpr size_t kMaxSheetTextBytes = size_t(1) << 30;

    struct State;

private:
    std::unique_ptr<State> s_;
};

}  // namespace corrivo::office
