// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness of the .xls reader: opens the input as a compound file
// (or, without the compound-file signature, as a bare workbook stream, so
// mutations reach the BIFF records directly) and loads every worksheet.
#include <glib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "office/OleFile.h"
#include "office/XlsReader.h"

namespace {
void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // libgsf warns on every broken container; the noise slows the fuzzer down.
    g_log_set_handler("libgsf:msole", G_LOG_LEVEL_MASK, quiet, nullptr);
    g_log_set_handler("libgsf", G_LOG_LEVEL_MASK, quiet, nullptr);
    g_log_set_handler(nullptr, G_LOG_LEVEL_MASK, quiet, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corrivo::office;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    XlsReader reader;
    const OfficeStatus status = hasOleSignature(bytes) ? reader.openBytes(bytes, nullptr)
                                                       : reader.openStream(std::string(bytes), nullptr);
    if (!status) return 0;
    for (int i = 0; i < reader.sheetCount(); ++i) {
        Worksheet sheet;
        reader.loadSheet(i, sheet, nullptr);
    }
    return 0;
}
