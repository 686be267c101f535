// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness of the OpenDocument reader: a zip input ("PK" first) is
// read as an .ods package, anything else as a flat .fods document, and every
// sheet is loaded. Bounds are lowered to keep every run small.
#include <cstdint>
#include <string>

#include "office/OdsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corrivo::office;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    OdsLimits limits;
    limits.maxCells = uint64_t{1} << 20;
    limits.minCells = uint64_t{1} << 16;
    limits.maxTokenBytes = size_t{1} << 20;
    limits.maxSheetTextBytes = uint64_t{64} << 20;
    limits.zip.maxPartBytes = uint64_t{64} << 20;
    limits.zip.minTotalBytes = uint64_t{128} << 20;
    limits.zip.totalPerArchiveByte = 100;
    limits.readAheadBytes = ~uint64_t{0};
    OdsReader reader(bytes.compare(0, 2, "PK") != 0, limits);
    if (!reader.openMemory(bytes, nullptr)) return 0;
    for (int i = 0; i < reader.sheetCount(); ++i) {
        Worksheet sheet;
        reader.loadSheet(i, sheet, nullptr);
    }
    return 0;
}
