// SPDX-License-Identifier: GPL-3.0-or-later
// XlsxReader: reads the worksheets of an Office Open XML workbook (.xlsx,
// .xlsm; transitional or ISO 29500 strict) as displayed text.
//
// The package is located through its relationships (_rels/.rels →
// officeDocument → workbook → worksheets, shared strings, styles), never by
// assumed part names. Every part is inflated in chunks and scanned as a
// stream by XmlScanner, so memory holds the cells kept and a bounded window,
// whatever the size of a part. Large parts are inflated on a worker thread
// while the calling thread scans them; only the calling thread calls the
// UserPort.
//
// Displayed text of a cell:
//   * shared and inline strings: the text of the string's runs concatenated
//     (phonetic runs <rPh> are not text), _xHHHH_ escapes decoded,
//     whitespace kept as written; shown through the cell's format's text
//     section when it has one (e.g. "@" shows the text as is);
//   * numbers, and ISO 8601 dates (t="d", turned into a serial in the
//     workbook's date system): rendered by the cell's number format (cellXfs →
//     numFmtId → the workbook's own <numFmts> or the built-in code);
//   * booleans "TRUE" / "FALSE"; error values ("#N/A", "#DIV/0!", …) as
//     written; formula cells their cached result, "" when none is cached;
//   * a value that does not parse as its type claims (e.g. a number cell
//     holding "abc") is shown as written rather than dropped.
//
// Used range: the smallest rectangle holding every cell whose displayed text
// is not empty. A cell with only a style, an empty string, a formula without
// a cached result or a value its format hides (";;;") is not content. The
// file's own <dimension> is not consulted. A merged area's text stays in its
// top-left cell, as the file stores it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "office/WorkbookReader.h"
#include "office/ZipArchive.h"

namespace corrivo::office {

struct XlsxLimits {
    ZipLimits zip;
    // Longest single tag or run of character data in a part, and longest
    // text of one cell or shared string (a spreadsheet allows 32,767
    // characters).
    size_t maxTokenBytes = size_t{32} << 20;
    // Largest table a worksheet may load into, in cells (rows × columns of its
    // used range): 2^27 cells are 1 GiB of cell words before any text, room
    // for a million rows of 128 columns.
    uint64_t maxCells = uint64_t{1} << 27;
    // Parts at least this large are inflated on a worker thread.
    uint64_t readAheadBytes = uint64_t{4} << 20;
};

class XlsxSharedStrings;
class XlsxStyles;

class XlsxReader : public WorkbookReader {
public:
    explicit XlsxReader(XlsxLimits limits = {});
    ~XlsxReader() override;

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

    XlsxLimits limits_;
    std::unique_ptr<ZipArchive> zip_;
    std::unique_ptr<XlsxSharedStrings> strings_;
    std::unique_ptr<XlsxStyles> styles_;
    std::vector<Sheet> sheets_;
    bool date1904_ = false;
};

}  // namespace corrivo::office
