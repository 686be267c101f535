// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/OleFile.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <mutex>

#include "office/GObjectRef.h"
#include "office/LibraryOutput.h"

namespace corrivo::office {
namespace {

// Every public entry point calls this first, so `gsf_init` runs once per process even when several
// threads read or write at the same time.
void initGsf() {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// Folds only ASCII A–Z, so bytes of multi-byte UTF-8 characters must match exactly; "Workbook"
// equals "WORKBOOK", and names of different byte length are rejected at once.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

template <typename T>
using Ref = GObjectRef<T>;

// Checks the 8-byte signature, opens the compound file and picks a stream by name priority, not by
// directory order. For names {"Workbook", "Book"} in a file holding both, "Workbook" wins wherever
// it sits. Then it copies the whole stream into memory.
OleStreamData readFrom(GsfInput* input, std::initializer_list<std::string_view> names) {
    OleStreamData out;
    const gsf_off_t total = gsf_input_size(input);
    guint8 signature[8];
    if (total < 8 || !gsf_input_read(input, 8, signature) ||
        !hasOleSignature(std::string_view(reinterpret_cast<const char*>(signature), 8))) {
        out.result = OleReadResult::NotOle;
        return out;
    }
    // Reading the signature moved the input forward, and the compound-file parser must start from
    // offset 0.
    gsf_input_seek(input, 0, G_SEEK_SET);
    GError* err = nullptr;
    Ref<GsfInfile> ole(gsf_infile_msole_new(input, &err));
    // The error detail is dropped; only whether `ole` came back null decides Damaged.
    if (err) g_error_free(err);
    if (!ole) {
        out.result = OleReadResult::Damaged;
        return out;
    }
    const int count = gsf_infile_num_children(ole.get());
    int found = -1;
    for (std::string_view wanted : names) {
        // The `found < 0` condition stops at the first child matching the current name, so a later
        // match cannot replace it.
        for (int i = 0; i < count && found < 0; ++i) {
            const char* name = gsf_infile_name_by_index(ole.get(), i);
            if (name && equalsIgnoringCase(name, wanted)) found = i;
        }
        if (found >= 0) break;
    }
    if (found < 0) {
        out.result = OleReadResult::NoStream;
        return out;
    }
    out.name = gsf_infile_name_by_index(ole.get(), found);
    Ref<GsfInput> stream(gsf_infile_child_by_index(ole.get(), found));
    if (!stream) {
        out.result = OleReadResult::Damaged;
        return out;
    }
    const gsf_off_t size = gsf_input_size(stream.get());
    // A stream can never be larger than the file that holds it.
    if (size < 0 || size > total) {
        out.result = OleReadResult::Damaged;
        return out;
    }
    out.data.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < out.data.size()) {
        // Reads at most 1 << 20 = 1048576 bytes per call, so a 3 MiB stream takes three reads. A
        // failed read clears what was copied, so a caller never gets part of a stream.
        size_t chunk = std::min<size_t>(out.data.size() - done, 1 << 20);
        if (!gsf_input_read(stream.get(), chunk, reinterpret_cast<guint8*>(out.data.data() + done))) {
            out.data.clear();
            out.result = OleReadResult::Damaged;
            return out;
        }
        done += chunk;
    }
    out.result = OleReadResult::Ok;
    return out;
}

}  // namespace

// Input shorter than 8 bytes is never a compound file; longer input is judged by its first 8 bytes
// only.
bool hasOleSignature(std::string_view b) {
    static const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return b.size() >= 8 && std::equal(sig, sig + 8, reinterpret_cast<const unsigned char*>(b.data()));
}

OleStreamData readOleStream(FILE* file, std::initializer_list<std::string_view> names) {
    initGsf();
    const QuietGsf quiet;  // a damaged file makes libgsf log; we report it ourselves
    // Reading starts from the file's beginning whatever position the caller left it at.
    std::rewind(file);
    GError* err = nullptr;
    // TRUE is libgsf's keep-open flag, which leaves the FILE open for the caller as the header
    // promises.
    Ref<GsfInput> input(gsf_input_stdio_new_FILE("workbook", file, TRUE));
    if (err) g_error_free(err);
    if (!input) return OleStreamData{OleReadResult::Damaged, {}, {}};
    return readFrom(input.get(), names);
}

OleStreamData readOleStream(const uint8_t* bytes, size_t size,
                            std::initializer_list<std::string_view> names) {
    initGsf();
    const QuietGsf quiet;  // a damaged file makes libgsf log; we report it ourselves
    static const guint8 empty = 0;
    // A null `bytes` is replaced by a pointer to a static byte so libgsf never gets null. With
    // size 0, `readFrom` then reports NotOle because `total` < 8. FALSE means libgsf does not take
    // ownership of the block.
    Ref<GsfInput> input(gsf_input_memory_new(bytes ? bytes : &empty, static_cast<gsf_off_t>(size), FALSE));
    if (!input) return OleStreamData{OleReadResult::NotOle, {}, {}};
    return readFrom(input.get(), names);
}

// Writes each stream as a root child in 1 MiB chunks, in the order given. It stops at the first
// child that cannot be created or written, yet still closes the compound file and its sink so both
// are finished either way.
bool writeOleStreams(FILE* file, const std::vector<OleStream>& streams, std::string& error) {
    initGsf();
    const QuietGsf quiet;  // a damaged file makes libgsf log; we report it ourselves
    Ref<GsfOutput> sink(gsf_output_stdio_new_FILE("workbook", file, TRUE));
    if (!sink) {
        error = "无法创建输出";
        return false;
    }
    bool ok = true;
    {
        Ref<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
        if (!ole) {
            error = "无法创建复合文档";
            return false;
        }
        for (const OleStream& s : streams) {
            // FALSE makes the child a stream, not a storage.
            Ref<GsfOutput> child(gsf_outfile_new_child(ole.get(), s.name.c_str(), FALSE));
            if (!child) {
                ok = false;
                break;
            }
            size_t done = 0;
            while (ok && done < s.data.size()) {
                size_t chunk = std::min<size_t>(s.data.size() - done, 1 << 20);
                ok = gsf_output_write(child.get(), chunk,
                                      reinterpret_cast<const guint8*>(s.data.data() + done));
                done += chunk;
            }
            // A child is closed even after a failed write, and a failing close also fails the
            // whole write.
            if (!gsf_output_close(child.get())) ok = false;
            if (!ok) break;
        }
        // The compound file is closed even when a stream failed. The inner block ends `ole`'s
        // scope before the sink is checked.
        if (!gsf_output_close(GSF_OUTPUT(ole.get()))) ok = false;
    }
    // Closing the compound file closes its sink as well.
    if (!gsf_output_is_closed(sink.get()) && !gsf_output_close(sink.get())) ok = false;
    // Any stream, child or close failure gives this one message.
    if (!ok) error = "写入复合文档失败";
    return ok;
}

}  // namespace corrivo::office
