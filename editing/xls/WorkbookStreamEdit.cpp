// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook stream as a whole: its records read, the workbook globals
// (sheets, EXTERNSHEET, defined names) understood and rewritten, each sheet
// handed to a SheetEmitter, and the BOUNDSHEET offsets that move fixed up.
#include "editing/xls/WorkbookStreamEdit.h"

#include <algorithm>
#include <map>

#include "editing/xls/SheetEmitter.h"
#include "editing/xls/StreamRecords.h"
#include "office/BiffRecords.h"
#include "office/Codepage.h"

namespace corrivo::editing::xls {

using office::biff::put32;
using office::biff::u16;
using office::biff::u32;

namespace {

// Serves one call of run() or sheetsOnly(): parsing appends to s_.recs and s_.sheets, so a second
// parse would list every record and sheet twice. Each step records its first refusal or failure in
// verdict_ and returns false, which stops the steps after it.
class Editor {
public:
    // columns_ is kept by reference, so the vector passed in must outlive the Editor;
    // listBoundSheets hands it a static empty one.
    Editor(std::string_view in, const std::vector<ColumnMap>& columns) : columns_(columns) { s_.in = in; }

    StreamEdit run();
    // Only the sheet list of the globals.
    bool sheetsOnly(std::vector<BoundSheet>& out, std::string& reason) {
        if (!parseRecords() || !parseGlobals()) {
            reason = verdict_.reason;
            return false;
        }
        out = s_.sheets;
        return true;
    }

private:
    bool parseRecords();
    bool parseGlobals();
    bool readBoundSheet(const Rec& r);
    void readExternSheet(const std::string& externSheet);
    void readFilterRanges();

    // A sheet index past the end of columns_, or whose ColumnMap reports empty(), gives null,
    // which every caller reads as a sheet that keeps all its columns.
    const ColumnMap* mapOfSheet(size_t i) const {
        return i < columns_.size() && !columns_[i].empty() ? &columns_[i] : nullptr;
    }
    const ColumnMap* sheetOf(uint16_t ixti, bool& ambiguous) const;
    FormulaContext context(const ColumnMap* host) const {
        FormulaContext ctx;
        ctx.host = host;
        ctx.sheetOf = [this](uint16_t ixti, bool& ambiguous) { return sheetOf(ixti, ambiguous); };
        return ctx;
    }

    bool emitGlobals();
    bool emitName(const Rec& r, size_t at);
    bool emitSheets(std::vector<size_t>& newOffset);
    bool fixBoundSheets(const std::vector<size_t>& newOffset);

    const std::vector<ColumnMap>& columns_;
    ParsedStream s_;
    Verdict verdict_;
    bool anyDeletion_ = false;
    std::string out_;
};

bool Editor::parseRecords() {
    const std::string_view in = s_.in;
    size_t pos = 0;
    while (pos < in.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(in.data()) + pos;
        // The second comparison runs only once at least 4 bytes remain, so in.size() - pos - 4
        // cannot wrap; together the two require the 4-byte header and the whole body to lie inside
        // the input.
        const bool fits = in.size() - pos >= 4 && in.size() - pos - 4 >= u16(p + 2);
        // Padding is looked for after a record that does not fit or an all-zero header right after
        // an EOF. If every remaining byte is zero, tail marks where they start and reading stops.
        // Otherwise a misfit fails, while a zero header is kept as a record with id 0 and length
        // 0.
        if (!fits || (u16(p) == 0 && u16(p + 2) == 0 && !s_.recs.empty() && s_.recs.back().id == rEof)) {
            // Some writers pad the stream after the last EOF; anything else is damage.
            bool padding = true;
            for (size_t i = pos; i < in.size() && padding; ++i) padding = in[i] == 0;
            if (padding) {
                s_.tail = pos;
                break;
            }
            if (!fits) return verdict_.fail("工作簿数据流在偏移 " + std::to_string(pos) + " 处被截断");
        }
        s_.recs.push_back(Rec{u16(p), u16(p + 2), pos});
        pos += 4 + size_t(s_.recs.back().len);
    }
    return true;
}

bool Editor::readBoundSheet(const Rec& r) {
    const uint8_t* d = s_.data(r);
    if (r.len < 8) return verdict_.fail("工作表目录记录过短");
    BoundSheet s;
    s.offset = u32(d);
    s.type = d[5];
    s.recordAt = r.at;
    const size_t cch = d[6];
    const bool high = d[7] & 0x01;
    // The declared length is clamped to what the record holds: length 12 with 16-bit characters
    // allows (12 - 8) / 2 = 2 characters even if d[6] says 5.
    const size_t n = std::min(cch, (size_t(r.len) - 8) / (high ? 2 : 1));
    if (high) {
        std::u16string u;
        for (size_t k = 0; k < n; ++k) u.push_back(char16_t(u16(d + 8 + 2 * k)));
        office::appendUtf16(s.name, u.data(), u.size());
    } else {
        office::appendLatin1(s.name, d + 8, n);
    }
    s_.sheets.push_back(std::move(s));
    return true;
}

bool Editor::parseGlobals() {
    const auto& recs = s_.recs;
    if (recs.empty() || recs[0].id != rBof || recs[0].len < 4 || u16(s_.data(recs[0])) != 0x0600)
        return verdict_.refuse("只能修改 Excel 97-2003（BIFF8）格式的工作簿，不能修改更早版本格式的工作簿");
    size_t i = 1;
    std::string externSheet;
    bool inExternSheet = false;
    for (; i < recs.size() && recs[i].id != rEof; ++i) {
        const Rec& r = recs[i];
        const uint8_t* d = s_.data(r);
        // Any record other than CONTINUE closes the EXTERNSHEET, so only CONTINUE records directly
        // after it are appended to its bytes.
        if (r.id != rContinue) inExternSheet = false;
        switch (r.id) {
        case rFilePass:
            return verdict_.refuse("工作簿设有密码保护，无法修改");
        case rBof:
            return verdict_.fail("工作簿全局记录没有结束记录");
        case rBoundSheet:
            if (!readBoundSheet(r)) return false;
            break;
        case rSupBook:
            // Only the first SUPBOOK with 0x0401 in its second field is taken; its index is the
            // number of SUPBOOK records before it in the globals, so after two other SUPBOOKs it
            // gets index 2.
            if (r.len >= 4 && u16(d + 2) == 0x0401 && s_.selfSupBook < 0) {
                // Count SUPBOOKs up to here to know the index of the own one.
                int index = 0;
                for (size_t k = 1; k < i; ++k) index += recs[k].id == rSupBook;
                s_.selfSupBook = index;
            }
            break;
        case rExternSheet:
            externSheet.assign(reinterpret_cast<const char*>(d), r.len);
            inExternSheet = true;
            break;
        case rContinue:
            if (inExternSheet) externSheet.append(reinterpret_cast<const char*>(d), r.len);
            break;
        case rSxStreamId:
            s_.pivotCaches = true;
            break;
        default:
            break;
        }
    }
    if (i >= recs.size()) return verdict_.fail("工作簿全局记录没有结束记录");
    s_.globalsEnd = i;
    readExternSheet(externSheet);
    readFilterRanges();
    return true;
}

void Editor::readExternSheet(const std::string& externSheet) {
    if (externSheet.size() < 2) return;
    const auto* d = reinterpret_cast<const uint8_t*>(externSheet.data());
    // Entries are 6 bytes after a 2-byte count, and the count is clamped to the bytes present: 14
    // bytes allow at most 2 entries whatever the count says.
    const size_t n = std::min<size_t>(u16(d), (externSheet.size() - 2) / 6);
    for (size_t k = 0; k < n; ++k) {
        const uint8_t* e = d + 2 + 6 * k;
        s_.xti.push_back(Xti{u16(e), u16(e + 2), u16(e + 4)});
    }
}

// The auto-filter range of each sheet: the built-in name _FilterDatabase.
void Editor::readFilterRanges() {
    // Each NAME of the globals is read with its option flags at 0 (0x0020 built-in), name length
    // at 3, formula size at 4 and a 1-based sheet index at 8, of which 0 is skipped; at 14 a flag
    // byte, whose bit 0 picks 16-bit characters, precedes the name.
    for (size_t k = 1; k < s_.globalsEnd; ++k) {
        const Rec& r = s_.recs[k];
        if (r.id != rName || r.len < 15) continue;
        const uint8_t* d = s_.data(r);
        const bool builtin = u16(d) & 0x0020;
        const size_t cch = d[3];
        const size_t cce = u16(d + 4);
        const size_t itab = u16(d + 8);
        const size_t nameBytes = 1 + cch * ((d[14] & 0x01) ? 2 : 1);
        if (!builtin || cch != 1 || d[15] != 0x0D || itab == 0) continue;
        const size_t at = 14 + nameBytes;
        // The formula must hold at least 11 bytes inside the record, and its first byte, masked,
        // must give 0x3B, which 0x1B, 0x3B, 0x5B and 0x7B all do. The 16-bit field 7 bytes in,
        // without its two top bits, is stored under sheet itab - 1; a later name for the same
        // sheet overwrites it.
        if (cce >= 11 && at + 11 <= r.len && ((d[at] & 0x1F) | 0x20) == 0x3B)
            s_.filterStart[itab - 1] = u16(d + at + 7) & 0x3FFF;
    }
}

const ColumnMap* Editor::sheetOf(uint16_t ixti, bool& ambiguous) const {
    if (ixti >= s_.xti.size()) return nullptr;
    const Xti& x = s_.xti[ixti];
    if (s_.selfSupBook < 0 || x.supBook != s_.selfSupBook) return nullptr;
    if (x.first >= 0xFFFE || x.last >= 0xFFFE) return nullptr;
    const ColumnMap* found = nullptr;
    bool any = false;
    // The range is walked only up to the last sheet that exists. found is the first sheet's map,
    // and ambiguous is set, never cleared, when a later sheet differs in having a map or in its
    // content: sheets 0 to 2, with 0 and 2 losing the same columns and 1 none, give sheet 0's map
    // and ambiguous true.
    for (size_t t = x.first; t <= x.last && t < s_.sheets.size(); ++t) {
        const ColumnMap* m = mapOfSheet(t);
        if (m) any = true;
        if (t == x.first) found = m;
        else if ((m == nullptr) != (found == nullptr) || (m && !(*m == *found))) ambiguous = true;
    }
    // When only later sheets of the range lose columns, found is null while any is true, so null
    // comes back with ambiguous set.
    return any ? found : nullptr;
}

bool Editor::emitGlobals() {
    for (size_t i = 0; i <= s_.globalsEnd; ++i) {
        const Rec& r = s_.recs[i];
        const size_t at = out_.size();
        out_.append(s_.bytes(r));
        if (r.id == rName && r.len >= 15 && !emitName(r, at)) return false;
    }
    return true;
}

// NAME: its formula (at `at` in the output) shifted; plain references
// cannot occur in a name.
bool Editor::emitName(const Rec& r, size_t at) {
    // d points into out_, which gets nothing appended before shiftFormula returns, so the pointer
    // stays valid for this call.
    auto* d = reinterpret_cast<uint8_t*>(out_.data()) + at + 4;
    const size_t cch = d[3];
    const size_t cce = u16(d + 4);
    // The formula follows the 14 fixed bytes, the flag byte and the name: a 3-character 8-bit name
    // puts it at 14 + 1 + 3 = 18.
    const size_t start = 14 + 1 + cch * ((d[14] & 0x01) ? 2 : 1);
    if (start + cce > r.len) return verdict_.fail("名称记录过短");
    FormulaContext ctx = context(nullptr);
    ctx.plainAllowed = false;
    FormulaOutcome outcome;
    std::string why;
    if (shiftFormula(d + start, cce, ctx, outcome, why)) return true;
    std::string name;
    if (u16(d) & 0x0020) name = "内置名称";
    else office::appendLatin1(name, d + 15, (d[14] & 0x01) ? 0 : cch);
    return verdict_.refuse("定义的名称" + quoted(name) + "无法安全地移动：" + why);
}

// The sheets in stream order; records outside any sheet are kept.
bool Editor::emitSheets(std::vector<size_t>& newOffset) {
    std::map<size_t, size_t> sheetAt;  // stream position → sheet
    for (size_t i = 0; i < s_.sheets.size(); ++i) sheetAt[s_.sheets[i].offset] = i;
    newOffset.assign(s_.sheets.size(), SIZE_MAX);
    size_t i = s_.globalsEnd + 1;
    while (i < s_.recs.size()) {
        const auto s = sheetAt.find(s_.recs[i].at);
        if (s == sheetAt.end() || s_.recs[i].id != rBof) {
            out_.append(s_.bytes(s_.recs[i++]));
            continue;
        }
        const size_t k = s->second;
        newOffset[k] = out_.size();
        // Only the BOF of a chart or macro sheet or module is copied here; its later records sit
        // at positions not in sheetAt and pass through the first branch unchanged.
        if (s_.sheets[k].type != 0) {
            // Chart sheets, macro sheets, modules: kept, but their
            // references cannot be checked.
            if (anyDeletion_)
                return verdict_.refuse("工作表" + quoted(s_.sheets[k].name) +
                                       "是图表工作表或宏表，其中的引用无法安全地移动");
            out_.append(s_.bytes(s_.recs[i++]));
            continue;
        }
        SheetEmitter sheet(s_, verdict_, k, mapOfSheet(k), context(mapOfSheet(k)), anyDeletion_);
        size_t end = 0;
        // check() finds end, the index of the sheet's last record, and must succeed before emit()
        // writes anything; scanning resumes after end.
        if (!sheet.check(i, end) || !sheet.emit(i, end, out_)) return false;
        i = end + 1;
    }
    return true;
}

// The globals keep their size, so each BOUNDSHEET stays where it was; its
// offset gets the sheet's new place.
bool Editor::fixBoundSheets(const std::vector<size_t>& newOffset) {
    for (size_t k = 0; k < s_.sheets.size(); ++k) {
        if (newOffset[k] == SIZE_MAX)
            return verdict_.fail("工作表" + quoted(s_.sheets[k].name) + "的起始位置不是工作表的文件头记录");
        if (mapOfSheet(k) && s_.sheets[k].type != 0)
            return verdict_.refuse("工作表" + quoted(s_.sheets[k].name) + "不是普通工作表");
        // The offset is the 4 bytes after the record header; recordAt is valid in out_ because the
        // globals were copied at their input positions.
        put32(reinterpret_cast<uint8_t*>(out_.data()) + s_.sheets[k].recordAt + 4, uint32_t(newOffset[k]));
    }
    return true;
}

StreamEdit Editor::run() {
    StreamEdit result;
    // The stream is handed over only when the verdict is Ok, so a refused or failed edit returns a
    // status and reason with no stream.
    auto finish = [&]() {
        result.status = verdict_.status;
        result.reason = verdict_.reason;
        if (verdict_.ok()) result.stream = std::move(out_);
        return result;
    };
    if (!parseRecords() || !parseGlobals()) return finish();
    for (size_t i = 0; i < s_.sheets.size(); ++i) anyDeletion_ = anyDeletion_ || mapOfSheet(i);
    if (anyDeletion_ && s_.pivotCaches) {
        verdict_.refuse("工作簿含有数据透视表，无法安全地删除列");
        return finish();
    }
    out_.reserve(s_.in.size() + s_.in.size() / 8);
    std::vector<size_t> newOffset;
    if (!emitGlobals() || !emitSheets(newOffset) || !fixBoundSheets(newOffset)) return finish();
    if (s_.tail != SIZE_MAX) out_.append(s_.in.substr(s_.tail));
    // BOUNDSHEET offsets are written as 32 bits, so a stream longer than 0xFFFFFFFF bytes is
    // refused.
    if (out_.size() > 0xFFFFFFFFu) verdict_.refuse("删除列后的工作簿超出了 .xls 格式的大小上限");
    return finish();
}

}  // namespace

bool listBoundSheets(std::string_view stream, std::vector<BoundSheet>& sheets, std::string& reason) {
    static const std::vector<ColumnMap> none;
    Editor e(stream, none);
    return e.sheetsOnly(sheets, reason);
}

StreamEdit deleteColumnsInStream(std::string_view stream, const std::vector<ColumnMap>& columns) {
    Editor e(stream, columns);
    return e.run();
}

}  // namespace corrivo::editing::xls
