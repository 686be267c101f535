// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness of the .xlsx reader: opens the input from memory and
// loads every worksheet.
//
// Two kinds of input:
//  * a zip file ("PK" first): read as it is, which exercises the package
//    layer (zip structure, relationships, bounds);
//  * anything else: the XML parts of a workbook, separated by lines holding
//    "--part--": sheet1.xml, then sharedStrings.xml, styles.xml and
//    workbook.xml (a default workbook when absent). They are packed into a
//    stored zip here, so mutations reach the XML scanner and the cell logic
//    instead of breaking deflate data.
// The reader's bounds are lowered to keep every run small.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "office/XlsxReader.h"
#include "StoredZip.h"

namespace {

const char kRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
const char kWorkbookRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "styles\" Target=\"styles.xml\"/></Relationships>";
const char kWorkbook[] =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char kSst[] = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";
const char kStyles[] = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";

std::string packParts(std::string_view input) {
    std::vector<std::string_view> parts;
    const std::string_view separator = "\n--part--\n";
    while (parts.size() < 3) {
        const size_t at = input.find(separator);
        if (at == std::string_view::npos) break;
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + separator.size());
    }
    parts.push_back(input);
    auto part = [&](size_t i, std::string_view fallback) { return i < parts.size() ? parts[i] : fallback; };
    return storedZip({{"_rels/.rels", kRels},
                      {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                      {"xl/workbook.xml", part(3, kWorkbook)},
                      {"xl/worksheets/sheet1.xml", parts[0]},
                      {"xl/sharedStrings.xml", part(1, kSst)},
                      {"xl/styles.xml", part(2, kStyles)}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corrivo::office;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string bytes = input.substr(0, 2) == "PK" ? std::string(input) : packParts(input);

    XlsxLimits limits;
    limits.maxCells = uint64_t{1} << 20;
    limits.maxTokenBytes = size_t{1} << 20;
    limits.zip.maxPartBytes = uint64_t{64} << 20;
    limits.zip.minTotalBytes = uint64_t{128} << 20;
    limits.zip.totalPerArchiveByte = 100;
    // The worker-thread path for one input in eight: threads are slow to fuzz.
    limits.readAheadBytes = size % 8 == 0 ? 0 : ~uint64_t{0};

    XlsxReader reader(limits);
    if (!reader.openMemory(bytes, nullptr)) return 0;
    for (int i = 0; i < reader.sheetCount(); ++i) {
        Worksheet sheet;
        reader.loadSheet(i, sheet, nullptr);
    }
    return 0;
}
