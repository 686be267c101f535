// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness of the text-list reader: the input is read as a .csv
// (even length) or as a TAB list (odd length) and its table loaded.
#include <cstdint>
#include <string>

#include "office/TextListReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corrivo::office;
    TextListLimits limits;
    limits.maxCells = uint64_t{1} << 20;
    TextListReader reader(limits);
    if (!reader.openMemory(std::string(reinterpret_cast<const char*>(data), size), "t", size % 2 == 0))
        return 0;
    Worksheet sheet;
    reader.loadSheet(0, sheet, nullptr);
    return 0;
}
