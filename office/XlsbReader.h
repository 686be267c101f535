// SPDX-License-Identifier: GPL-3.0-or-later
// XlsbReader: reads the worksheets of a binary workbook (.xlsb, MS-XLSB) as
// displayed text, by the same rules as the .xlsx reader (see XlsxReader.h).
//
// An .xlsb file is the same zip package as an .xlsx one, located through the
// same relationships, but its workbook, worksheet, shared-string and style
// parts are sequences of binary records instead of XML:
//   * workbook.bin: BrtWbProp (1904 date system), BrtBundleSh (sheets in
//     order, each naming its part through a relationship id);
//   * styles.bin: BrtFmt (custom number formats) and the BrtXF records
//     between BrtBeginCellXFs and BrtEndCellXFs (cell styles → format id);
//   * sharedStrings.bin: BrtSSTItem (rich strings; their runs and phonetic
//     text are formatting, not text);
//   * worksheet parts: BrtRowHdr then the cell records of the row (RK,
//     real, boolean, error, shared-string index, inline and rich strings,
//     and formula cells with their cached results).
// Parts are inflated and read in chunks; a record is held whole only while
// it is decoded, and none may pass the token bound.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "office/WorkbookReader.h"
#include "office/XlsxReader.h"
#include "office/ZipArchive.h"

namespace corrivo::office {

class XlsbReader : public WorkbookReader {
public:
    explicit XlsbReader(XlsxLimits limits = {});
    ~XlsbReader() override;

    OfficeStatus open(const std::string& path, UserPort* port) override;
    // The same from a file image in memory; `bytes` must outlive the reader.
    OfficeStatus openMemory(std::string_view bytes, UserPort* port);

    int sheetCount() const override { return int(sheets_.size()); }
    std::string sheetName(int index) const override;
    OfficeStatus loadSheet(int index, Worksheet& out, UserPort* port) override;

    bool date1904() const { return date1904_; }

private:
    struct Sheet {
        std::string name;
        std::string part;
    };
    OfficeStatus openPackage(UserPort* port);
    OfficeStatus readWorkbook(const std::string& workbookPart, UserPort* port);
    OfficeStatus readStyles(const std::string& part);
    OfficeStatus readSharedStrings(const std::string& part, UserPort* port);

    XlsxLimits limits_;
    std::unique_ptr<ZipArchive> zip_;
    std::unique_ptr<XlsxSharedStrings> strings_;
    std::unique_ptr<XlsxStyles> styles_;
    std::vector<Sheet> sheets_;
    bool date1904_ = false;
};

std::unique_ptr<WorkbookReader> makeXlsbReader();

// True when the zip package at `path` (or in `bytes`) is a binary workbook:
// its main document is a .bin part. Cheap: reads the package relationships.
bool isBinaryWorkbookPackage(const std::string& path);

}  // namespace corrivo::office
