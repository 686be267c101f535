// SPDX-License-Identifier: GPL-3.0-or-later
// OdsReader: reads the sheets of an OpenDocument spreadsheet (.ods package,
// or a flat .fods XML document) as displayed text.
//
// content.xml (the whole file for .fods) is streamed through XmlScanner;
// nothing builds a tree of it. Sheets come in the document's order, hidden
// ones included (as hidden worksheets of a workbook are).
//
// Displayed text of a cell: its text paragraphs (<text:p>, <text:h>) joined
// with line breaks, the text of every run inside them (spans, links, fields),
// <text:s text:c="n"/> as n spaces, <text:tab/> as TAB, <text:line-break/>
// as a line break; annotations (comments) and frames are not cell text. The
// paragraphs are the text a spreadsheet shows, so numbers, dates and
// currencies appear as formatted by the program that saved the file. A cell
// with a value but no paragraph (written so by some generators) shows its
// value by the default format of its type, number styles not being read:
// float as General (up to 15 significant digits), percentage as value × 100
// in General with "%", currency as #,##0.00 after the currency's symbol (¥,
// $, €, … or the ISO code and a space when unknown), date as YYYY-MM-DD
// (with " hh:mm:ss" when it has a time of day), time as hh:mm:ss with the
// hours of a longer duration going past 24, boolean as TRUE/FALSE, string
// values verbatim; a value that does not parse shows as written.
// Covered cells (the hidden part of a merged area) are empty, whatever they
// hold. Repeated rows and cells (table:number-rows-repeated,
// table:number-columns-repeated) are expanded only where they have content:
// the empty repeats spreadsheets write to the sheet's last row and column
// cost nothing.
//
// Used range as for .xlsx (see XlsxReader.h). Bounds: a sheet's content
// lies within 1,048,576 rows and 16,384 columns, and its used range holds at
// most maxCells cells (and cellsPerFileByte per byte of the file) and
// maxSheetTextBytes bytes of text; zip bounds as for .xlsx. An encrypted (password protected) package is refused as such.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "office/WorkbookReader.h"
#include "office/ZipArchive.h"

namespace corrivo::office {

struct OdsLimits {
    ZipLimits zip;
    size_t maxTokenBytes = size_t{32} << 20;
    uint64_t maxCells = uint64_t{1} << 27;
    // and at most this many cells per byte of the file (repeated rows and
    // cells cost a few bytes however many cells they claim), though a small
    // file may always give minCells.
    uint64_t cellsPerFileByte = 256;
    uint64_t minCells = uint64_t{1} << 22;
    // All cell texts of one sheet together (repeated cells count each time).
    uint64_t maxSheetTextBytes = uint64_t{1} << 30;
    uint64_t readAheadBytes = uint64_t{4} << 20;
};

class OdsReader : public WorkbookReader {
public:
    // `flat`: the file is one XML document (.fods), not a zip package.
    explicit OdsReader(bool flat, OdsLimits limits = {});
    ~OdsReader() override;

    OfficeStatus open(const std::string& path, UserPort* port) override;
    // The same from a file image in memory; `bytes` must outlive the reader.
    OfficeStatus openMemory(std::string_view bytes, UserPort* port);

    int sheetCount() const override { return int(names_.size()); }
    std::string sheetName(int index) const override;
    OfficeStatus loadSheet(int index, Worksheet& out, UserPort* port) override;

private:
    OfficeStatus openContent();
    OfficeStatus startScan();
    OfficeStatus nextTable(bool& found);
    OfficeStatus readTable(Worksheet& out, UserPort* port);

    bool flat_;
    OdsLimits limits_;
    std::string bytes_;       // a flat document read from its file
    std::string_view image_;  // the file image a flat document or openMemory scans
    std::unique_ptr<ZipArchive> zip_;
    std::unique_ptr<ByteSource> source_;
    std::unique_ptr<XmlScanner> xml_;
    int spreadsheetDepth_ = 0;
    int nextIndex_ = 0;  // the table the scanner reaches next
    uint64_t fileBytes_ = 0;
    std::vector<std::string> names_;
};

}  // namespace corrivo::office
