// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness of the Excel 2.x-4.0 reader: the input is the file's
// bytes; every worksheet is loaded.
#include <cstdint>
#include <string>

#include "office/OldBiffReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corrivo::office;
    OldBiffReader reader;
    if (!reader.openBytes(std::string(reinterpret_cast<const char*>(data), size), nullptr)) return 0;
    for (int i = 0; i < reader.sheetCount(); ++i) {
        Worksheet sheet;
        reader.loadSheet(i, sheet, nullptr);
    }
    return 0;
}
