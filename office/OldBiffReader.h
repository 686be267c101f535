// SPDX-License-Identifier: GPL-3.0-or-later
// OldBiffReader: the worksheets of Excel 2.x, 3.0 and 4.0 files (BIFF2,
// BIFF3, BIFF4 worksheets and BIFF4 workbooks) as displayed text. A
// stand-alone worksheet's one sheet takes the file's name without extension,
// as the spreadsheet names it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "office/WorkbookReader.h"

namespace corrivo::office {

// 2, 3 or 4 when the bytes start with the BOF record of that version, else 0.
int oldBiffVersion(const unsigned char* head, size_t size);
// "Excel 2.x 工作表", "Excel 3.0 工作表", "Excel 4.0 工作表", "Excel 4.0 工作簿".
std::string_view oldBiffName(int version, bool workbook);

class OldBiffReader : public WorkbookReader {
public:
    OldBiffReader();
    ~OldBiffReader() override;

    OfficeStatus open(const std::string& path, UserPort* port) override;
    // The same from the file's bytes (used by the fuzz harness).
    OfficeStatus openBytes(std::string bytes, UserPort* port);
    int sheetCount() const override;
    std::string sheetName(int index) const override;
    OfficeStatus loadSheet(int index, Worksheet& out, UserPort* port) override;

    int version() const;
    bool isWorkbook() const;

    struct State;

private:
    std::unique_ptr<State> s_;
};

std::unique_ptr<WorkbookReader> makeOldBiffReader();

}  // namespace corrivo::office
