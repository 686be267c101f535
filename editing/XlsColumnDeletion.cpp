// SPDX-License-Identifier: GPL-3.0-or-later
// The .xls engine: the workbook stream of the compound file is rewritten at
// record level (editing/xls/WorkbookStreamEdit); every other stream and
// storage of the file (VBA project, document properties, …) is copied into
// the new compound file byte for byte, with the class ids of its storages.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "editing/ColumnDeletion.h"
#include "editing/xls/WorkbookStreamEdit.h"
#include "engine/TextRules.h"
#include "office/GObjectRef.h"
#include "office/OleFile.h"
#include "office/XlsReader.h"

namespace corrivo::editing {

namespace {

// Deletes keyword columns in an Excel 97-2003 workbook by rewriting only its workbook stream and
// rebuilding the compound file around it. deleteColumnsXls checks the OLE2 signature, finds and
// reads the "Workbook" stream, then has decideColumns read each worksheet's row-1 text through
// XlsReader and build one ColumnMap per BOUNDSHEET entry. xls::deleteColumnsInStream applies those
// maps, and writeCompoundFile copies every other stream and storage into a new file at `output`,
// swapping in the edited stream. When no header matches, the result is Unchanged with no sheets
// listed, and `output` is never created.
constexpr std::string_view kProgressText = "正在删除关键字列";

template <typename T>
using Ref = office::GObjectRef<T>;

// Only ASCII letters are folded, so "WORKBOOK" matches "Workbook", but non-ASCII names must match
// exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) { return asciiLower(a) == asciiLower(b); }

FormatEditResult outcome(FormatEditResult::Status status, std::string reason) {
    FormatEditResult r;
    r.status = status;
    r.reason = std::move(reason);
    return r;
}

// The buffer is sized from the stream's reported size and filled in reads of at most 1 MiB. For
// example, a 2.5 MiB stream takes reads of 1 MiB, 1 MiB and 0.5 MiB. A negative size or any failed
// read returns false and leaves `out` partly filled.
bool readAll(GsfInput* in, std::string& out) {
    const gsf_off_t size = gsf_input_size(in);
    if (size < 0) return false;
    out.resize(size_t(size));
    size_t done = 0;
    while (done < out.size()) {
        const size_t chunk = std::min<size_t>(out.size() - done, 1 << 20);
        if (!gsf_input_read(in, chunk, reinterpret_cast<guint8*>(out.data() + done))) return false;
        done += chunk;
    }
    return true;
}

// Uses the same 1 MiB chunking as readAll; empty data writes nothing and still succeeds.
bool writeAll(GsfOutput* out, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        const size_t chunk = std::min<size_t>(data.size() - done, 1 << 20);
        if (!gsf_output_write(out, chunk, reinterpret_cast<const guint8*>(data.data() + done))) return false;
        done += chunk;
    }
    return true;
}

// A child counts as a storage only when it is an infile reporting a non-negative child count; a
// negative count makes it a plain stream.
bool isStorage(GsfInput* child) {
    return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
}

// Copies the children of `in` into `out`; at the root the stream named
// `replaced` gets `replacement` instead of its own bytes.
bool copyStorage(GsfInfile* in, GsfOutfile* out, const char* replaced, std::string_view replacement) {
    // Children are recreated in index order. The recursive call passes no replacement name, so
    // only a stream directly under the root can be swapped.
    const int n = gsf_infile_num_children(in);
    for (int i = 0; i < n; ++i) {
        const char* name = gsf_infile_name_by_index(in, i);
        Ref<GsfInput> child(gsf_infile_child_by_index(in, i));
        if (!name || !child) return false;
        const bool storage = isStorage(child.get());
        Ref<GsfOutput> target(gsf_outfile_new_child(out, name, storage ? TRUE : FALSE));
        if (!target) return false;
        bool ok = true;
        if (storage) {
            guint8 clsid[16];
            // A class id is carried over only when the child is an MSOLE storage that has one.
            if (GSF_IS_INFILE_MSOLE(child.get()) &&
                gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.get()), clsid))
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(target.get()), clsid);
            ok = copyStorage(GSF_INFILE(child.get()), GSF_OUTFILE(target.get()), nullptr, {});
        } else if (replaced && std::strcmp(name, replaced) == 0) {
            ok = writeAll(target.get(), replacement);
        } else {
            std::string bytes;
            ok = readAll(child.get(), bytes) && writeAll(target.get(), bytes);
        }
        // Each target is closed even after a failed copy, so no child is left open. The first
        // failure then stops the whole copy.
        if (!gsf_output_close(target.get())) ok = false;
        if (!ok) return false;
    }
    return true;
}

// Which columns of which sheet go: the displayed text of each used column's
// row-1 cell, read by `reader`. Unchanged with the sheets that lose columns
// listed (none: nothing to do), or Refused/Failed.
FormatEditResult decideColumns(const std::string& stream, const HeaderMatcher& matches, UserPort* port,
                               office::XlsReader& reader, std::vector<xls::ColumnMap>& maps) {
    using Status = FormatEditResult::Status;
    // Encryption or an unsupported feature refuses the file with a reason; any other open error is
    // a failure.
    if (office::OfficeStatus st = reader.openStream(stream, nullptr); !st) {
        return outcome(st.error == office::OfficeError::Encrypted || st.error == office::OfficeError::Unsupported
                           ? Status::Refused
                           : Status::Failed,
                       st.reason);
    }
    // Only BIFF8 streams are rewritten; older BIFF versions are refused.
    if (reader.biffVersion() != 8)
        return outcome(Status::Refused, "不能修改 Excel 5.0/95 格式的工作簿，请先另存为 .xls（97-2003）或 .xlsx");
    std::vector<xls::BoundSheet> bound;
    std::string why;
    if (!xls::listBoundSheets(stream, bound, why)) return outcome(Status::Failed, why);
    // Bound sheets of type 0 are the worksheets the reader counts. For example, entries
    // [worksheet, chart, worksheet] give slots [0, 2], so the reader's sheet 1 is BOUNDSHEET entry
    // 2.
    std::vector<size_t> worksheetSlot;  // reader index → BOUNDSHEET index
    for (size_t i = 0; i < bound.size(); ++i)
        if (bound[i].type == 0) worksheetSlot.push_back(i);
    // Mismatched counts would attach column maps to the wrong sheets, so the file is failed
    // instead.
    if (worksheetSlot.size() != size_t(reader.sheetCount()))
        return outcome(Status::Failed, "文件已损坏：工作表目录无法解析");

    FormatEditResult result;
    // One map per BOUNDSHEET entry. Charts and sheets that keep every column keep the default map.
    maps.assign(bound.size(), xls::ColumnMap());
    for (int s = 0; s < reader.sheetCount(); ++s) {
        if (port) port->yield(Progress{kProgressText, s, reader.sheetCount()});
        office::Worksheet ws;
        if (office::OfficeStatus st = reader.loadSheet(s, ws, nullptr); !st)
            return outcome(Status::Failed, st.reason);
        // A used range starting below row 1 means no header cell exists on that sheet.
        if (!ws.hasUsedRange() || ws.firstRow != 0) continue;  // row 1 is empty
        std::vector<int> gone;
        // Right to left over every column up to the last used one; a column
        // goes when its header matches (each column is tested once).
        const int last = ws.firstColumn + ws.cells.columnCount() - 1;
        // Scanning right to left leaves `gone` in descending order. For example, firstColumn 2
        // with 4 columns visits 5, 4, 3, 2. Empty header text never reaches the matcher.
        for (int c = last; c >= ws.firstColumn; --c) {
            const std::string_view text = ws.cells.cell(0, c - ws.firstColumn);
            if (!text.empty() && matches(text)) gone.push_back(c);
        }
        if (gone.empty()) continue;
        maps[worksheetSlot[size_t(s)]] = xls::ColumnMap(gone);
        result.sheets.push_back(SheetDeletion{reader.sheetName(s), int(gone.size())});
    }
    return result;  // Unchanged, with the sheets that lose columns
}

// The new compound file at `output`: every stream and storage of `ole`
// copied, the workbook stream `streamName` replaced by `stream`.
FormatEditResult writeCompoundFile(GsfInfile* ole, const std::string& streamName, const std::string& stream,
                                   const std::string& output) {
    using Status = FormatEditResult::Status;
    // The FILE is handed to gsf with keep_open TRUE, so gsf does not close it; this function
    // closes it on every path.
    FILE* o = std::fopen(output.c_str(), "wb");
    if (!o) return outcome(Status::Failed, std::string("无法写入临时文件：") + std::strerror(errno));
    bool ok = true;
    {
        Ref<GsfOutput> sink(gsf_output_stdio_new_FILE(output.c_str(), o, TRUE));
        if (!sink) {
            std::fclose(o);
            return outcome(Status::Failed, "无法写入临时文件");
        }
        {
            // The MSOLE outfile is closed inside its own scope, before the sink is closed.
            Ref<GsfOutfile> target(gsf_outfile_msole_new(sink.get()));
            if (!target) ok = false;
            if (ok) {
                guint8 clsid[16];
                if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole), clsid))
                    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(target.get()), clsid);
                ok = copyStorage(ole, target.get(), streamName.c_str(), stream);
                if (!gsf_output_close(GSF_OUTPUT(target.get()))) ok = false;
            }
        }
        // Closing the MSOLE outfile may already have closed the sink, so it is closed here only if
        // still open.
        if (!gsf_output_is_closed(sink.get()) && !gsf_output_close(sink.get())) ok = false;
    }
    // The caller flushes the file to disk before renaming it into place.
    if (ok && std::fflush(o) != 0) ok = false;
    if (std::fclose(o) != 0) ok = false;
    if (!ok) return outcome(Status::Failed, "写入新的工作簿失败");
    return outcome(Status::Changed, {});
}

}  // namespace

FormatEditResult deleteColumnsXls(const std::string& source, const std::string& output,
                                  const HeaderMatcher& matches, UserPort* port) {
    using Status = FormatEditResult::Status;
    // call_once runs gsf_init exactly once per process, even when several threads call this
    // function.
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });

    FILE* f = std::fopen(source.c_str(), "rb");
    if (!f) return outcome(Status::Failed, std::string("无法打开文件：") + std::strerror(errno));
    char signature[8] = {};
    const size_t got = std::fread(signature, 1, 8, f);
    // Files shorter than 8 bytes or without the OLE2 signature fail before libgsf sees them.
    // rewind then lets gsf read from offset 0.
    if (got < 8 || !office::hasOleSignature(std::string_view(signature, 8))) {
        std::fclose(f);
        return outcome(Status::Failed, "不是 Excel 97-2003 工作簿（.xls）：文件不是 OLE2 复合文档");
    }
    std::rewind(f);
    Ref<GsfInput> input(gsf_input_stdio_new_FILE(source.c_str(), f, TRUE));
    if (!input) {
        std::fclose(f);
        return outcome(Status::Failed, "无法读取文件");
    }
    // Because the input keeps `f` open, Closer closes it on every return after this point.
    struct Closer {
        FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};
    GError* err = nullptr;
    Ref<GsfInfile> ole(gsf_infile_msole_new(input.get(), &err));
    // The error detail is dropped; a null `ole` is what signals failure.
    if (err) g_error_free(err);
    if (!ole) return outcome(Status::Failed, "文件已损坏：OLE2 复合文档的结构无法解析");

    // The workbook stream; "Book" is the Excel 5.0/95 one.
    std::string streamName;
    bool oldFormat = false;
    // The first "Workbook" ends the search. A "Book" stream marks the file as old only when no
    // "Workbook" stream is found.
    for (int i = 0; i < gsf_infile_num_children(ole.get()); ++i) {
        const char* name = gsf_infile_name_by_index(ole.get(), i);
        if (!name) continue;
        if (equalsIgnoringCase(name, "Workbook")) {
            streamName = name;
            break;
        }
        if (equalsIgnoringCase(name, "Book")) oldFormat = true;
    }
    if (streamName.empty())
        return oldFormat ? outcome(Status::Refused, "不能修改 Excel 5.0/95 格式的工作簿，请先另存为 .xls（97-2003）或 .xlsx")
                         : outcome(Status::Failed, "不是 Excel 工作簿：复合文档中没有工作簿数据");
    std::string stream;
    {
        Ref<GsfInput> s(gsf_infile_child_by_name(ole.get(), streamName.c_str()));
        const gsf_off_t total = gsf_input_size(input.get());
        // A "Workbook" storage, or a stream claiming to be larger than the whole file, is rejected
        // before any buffer is allocated.
        if (!s || isStorage(s.get()) || gsf_input_size(s.get()) > total || !readAll(s.get(), stream))
            return outcome(Status::Failed, "文件已损坏：工作簿数据流无法读取");
    }

    // Which columns go: the displayed text of each used column's row-1 cell.
    office::XlsReader reader;
    std::vector<xls::ColumnMap> maps;
    FormatEditResult result = decideColumns(stream, matches, port, reader, maps);
    // Failed, Refused, or nothing to delete all return here, before any output is written.
    if (result.status != Status::Unchanged || result.sheets.empty()) return result;

    xls::StreamEdit edit = xls::deleteColumnsInStream(stream, maps);
    // The original stream is released before the new compound file is built, so the two copies are
    // not held together during the write.
    stream.clear();
    stream.shrink_to_fit();
    if (edit.status != xls::StreamEdit::Status::Ok) {
        result.status = edit.status == xls::StreamEdit::Status::Refused ? Status::Refused : Status::Failed;
        result.reason = edit.reason;
        return result;
    }

    // A write failure returns that result, which carries no sheet list.
    if (FormatEditResult written = writeCompoundFile(ole.get(), streamName, edit.stream, output);
        written.status != Status::Changed)
        return written;
    result.status = Status::Changed;
    // Reports the final step as sheetCount of sheetCount, completing the per-sheet progress from
    // decideColumns.
    if (port) port->yield(Progress{kProgressText, reader.sheetCount(), reader.sheetCount()});
    return result;
}

}  // namespace corrivo::editing
