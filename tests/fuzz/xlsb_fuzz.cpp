// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness of the binary workbook (.xlsb) reader: opens the input
// from memory and loads every worksheet.
//
// Two kinds of input:
//  * a zip file ("PK" first): read as it is (package layer and records);
//  * anything else: the binary parts of a workbook, separated by lines
//    holding "--part--": sheet1.bin, then sharedStrings.bin, styles.bin and
//    workbook.bin (a one-sheet workbook when absent), packed into a stored
//    zip here so that mutations reach the record reader and the cell logic.
// The reader's bounds are lowered to keep every run small.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "StoredZip.h"
#include "office/XlsbReader.h"

namespace {

const char kRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>";
const char kWorkbookRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "worksheet\" Target=\"worksheets/sheet1.bin\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "sharedStrings\" Target=\"sharedStrings.bin\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "styles\" Target=\"styles.bin\"/></Relationships>";
// BrtBundleSh: visible, tab 1, relationship "rId1", name "S".
const char kWorkbook[] =
    "\x9C\x01\x1A" "\0\0\0\0" "\1\0\0\0" "\4\0\0\0" "r\0I\0d\0" "1\0" "\1\0\0\0" "S\0";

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
                      {"xl/_rels/workbook.bin.rels", kWorkbookRels},
                      {"xl/workbook.bin", part(3, std::string_view(kWorkbook, sizeof kWorkbook - 1))},
                      {"xl/worksheets/sheet1.bin", parts[0]},
                      {"xl/sharedStrings.bin", part(1, "")},
                      {"xl/styles.bin", part(2, "")}});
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
    limits.readAheadBytes = size % 8 == 0 ? 0 : ~uint64_t{0};

    XlsbReader reader(limits);
    if (!reader.openMemory(bytes, nullptr)) return 0;
    for (int i = 0; i < reader.sheetCount(); ++i) {
        Worksheet sheet;
        reader.loadSheet(i, sheet, nullptr);
    }
    return 0;
}
