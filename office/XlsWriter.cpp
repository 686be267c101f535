// SPDX-License-Identifier: GPL-3.0-or-later
// writeXls: result workbooks in the Excel 97–2003 format (BIFF8 in an OLE2
// compound file), every non-empty cell a text cell formatted "@".
//
// Layout of the workbook stream:
//   globals: BOF, CODEPAGE 1200, WINDOW1, DATEMODE, FONTs, 15 style XFs,
//            the default cell XF, the text cell XF, STYLE, BOUNDSHEETs,
//            SST (+ CONTINUE), EXTSST, EOF
//   per sheet: BOF, DIMENSIONS, LABELSST cells row by row, WINDOW2, EOF
// All strings go to the shared-string table, once each.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string_view>
#include <optional>
#include <unordered_map>
#include <vector>

#include "office/AtomicFile.h"
#include "office/BiffRecords.h"
#include "office/Codepage.h"
#include "office/OleFile.h"
#include "office/WorkbookWriter.h"

namespace corrivo::office {

using namespace biff;

namespace {

constexpr std::string_view kProgressText = "正在写入工作表";
constexpr uint16_t kTextXf = 16;  // the cell XF of every written cell
constexpr size_t kMaxCellUnits = 32767;

// The shared-string table under construction: each distinct text once, in
// order of first use. Open addressing keeps the lookups of a large sheet
// (one per cell) in flat memory.
class SharedStrings {
public:
    std::vector<std::string_view> texts;
    uint32_t references = 0;

    void reserve(size_t cells) {
        size_t capacity = 1024;
        while (capacity < cells * 2) capacity *= 2;
        slots_.assign(capacity, Slot{});
    }

    uint32_t add(std::string_view text) {
        ++references;
        if (texts.size() * 2 >= slots_.size()) grow();
        const uint64_t h = std::hash<std::string_view>{}(text);
        const uint32_t tag = uint32_t(h >> 32);
        size_t mask = slots_.size() - 1;
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.index == 0) {
                texts.push_back(text);
                s = Slot{tag, uint32_t(texts.size())};
                return s.index - 1;
            }
            if (s.tag == tag && texts[s.index - 1] == text) return s.index - 1;
        }
    }

private:
    struct Slot {
        uint32_t tag = 0;
        uint32_t index = 0;  // 1-based; 0 = free
    };

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<size_t>(1024, old.size() * 2), Slot{});
        const size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.index == 0) continue;
            const uint64_t h = std::hash<std::string_view>{}(texts[s.index - 1]);
            size_t i = size_t(h) & mask;
            while (slots_[i].index != 0) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;
};

void writeBof(RecordBuffer& b, uint16_t type) {
    b.begin(kBof);
    b.u16(kBiff8);
    b.u16(type);
    b.u16(0x0DBB);  // build
    b.u16(0x07CC);  // year
    b.u32(0x000100C1);
    b.u32(0x00000406);
    b.end();
}

void writeEof(RecordBuffer& b) {
    b.begin(kEof);
    b.end();
}

// XLUnicodeString body without its length field: option byte, characters.
// `units` holds the UTF-16 form; 8-bit form when every unit is below 256.
bool fitsLatin1(const std::u16string& units) {
    return std::all_of(units.begin(), units.end(), [](char16_t u) { return u < 0x100; });
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

void writeChars(RecordBuffer& b, const std::u16string& units, size_t from, size_t count, bool latin1) {
    for (size_t i = from; i < from + count; ++i) {
        if (latin1)
            b.u8(static_cast<uint8_t>(units[i]));
        else
            b.u16(static_cast<uint16_t>(units[i]));
    }
}

void writeFont(RecordBuffer& b) {
    static const std::u16string name = u"宋体";
    b.begin(kFont);
    b.u16(220);     // 11 pt
    b.u16(0);       // no bold/italic flags
    b.u16(0x7FFF);  // automatic colour
    b.u16(400);     // normal weight
    b.u16(0);       // no super/subscript
    b.u8(0);        // no underline
    b.u8(0);        // family
    b.u8(134);      // GB2312 character set
    b.u8(0);
    b.u8(static_cast<uint8_t>(name.size()));
    b.u8(1);
    writeChars(b, name, 0, name.size(), false);
    b.end();
}

void writeXf(RecordBuffer& b, uint16_t font, uint16_t format, bool style, uint8_t usedAttributes) {
    b.begin(kXf);
    b.u16(font);
    b.u16(format);
    b.u16(style ? 0xFFF5 : 0x0001);  // locked; a style XF has parent 0xFFF
    b.u8(0x20);                      // bottom-aligned, general horizontal alignment
    b.u8(0);
    b.u8(0);
    b.u8(usedAttributes);
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0);  // pattern colours: system foreground and background
    b.end();
}

// The shared-string table, split over CONTINUE records where it outgrows
// one record: a string's 3-byte header never splits, nor does a surrogate
// pair, and where its characters do, the CONTINUE record restates the
// option byte. Then EXTSST,
// the index of every dsst-th string's position.
void writeSst(RecordBuffer& b, const SharedStrings& sst) {
    const size_t n = sst.texts.size();
    const size_t perBucket = std::max<size_t>(8, (n + 127) / 128);
    std::vector<std::pair<uint32_t, uint16_t>> buckets;

    b.begin(kSst);
    b.u32(sst.references);
    b.u32(static_cast<uint32_t>(n));
    std::u16string units;
    for (size_t i = 0; i < n; ++i) {
        units.clear();
        utf8ToUtf16(units, sst.texts[i]);
        const bool latin1 = fitsLatin1(units);
        const size_t unit = latin1 ? 1 : 2;
        // The header never splits, and at least the first character (both
        // halves of a surrogate pair) goes with it.
        const size_t first = units.empty() ? 0 : (isHighSurrogate(units[0]) && units.size() > 1 ? 2 : 1);
        const size_t need = 3 + first * unit;
        if (b.openLength() + need > kMaxRecordData) {
            b.end();
            b.begin(kContinue);
        }
        if (i % perBucket == 0)
            buckets.emplace_back(static_cast<uint32_t>(b.size()),
                                 static_cast<uint16_t>(b.size() - b.openStart()));
        b.u16(static_cast<uint16_t>(units.size()));
        b.u8(latin1 ? 0 : 1);
        size_t done = 0;
        while (done < units.size()) {
            size_t k = std::min((kMaxRecordData - b.openLength()) / unit, units.size() - done);
            // A surrogate pair never splits: readers that decode each
            // record's characters on their own cannot join its halves.
            if (k > 0 && done + k < units.size() && isHighSurrogate(units[done + k - 1])) --k;
            if (k == 0) {
                b.end();
                b.begin(kContinue);
                b.u8(latin1 ? 0 : 1);
                continue;
            }
            writeChars(b, units, done, k, latin1);
            done += k;
        }
    }
    b.end();

    b.begin(kExtSst);
    b.u16(static_cast<uint16_t>(perBucket));
    for (auto [position, offset] : buckets) {
        b.u32(position);
        b.u16(offset);
        b.u16(0);
    }
    b.end();
}

// Counts UTF-16 units of a UTF-8 text (4-byte sequences take two).
size_t utf16Length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++n;
        if (c >= 0xF0) ++n;
    }
    return n;
}

}  // namespace

OfficeStatus writeXls(const std::string& path, const std::vector<SheetToWrite>& sheetsIn, UserPort* port) {
    std::vector<SheetToWrite> sheets = sheetsIn;
    static const Table kEmpty(0, 0);
    if (sheets.empty()) sheets.push_back(SheetToWrite{"空表1", &kEmpty});

    // Shared strings and the sheets' cell records.
    SharedStrings sst;
    size_t cellCount = 0;
    for (const SheetToWrite& s : sheets)
        if (s.cells) cellCount += size_t(s.cells->rowCount()) * size_t(s.cells->columnCount());
    sst.reserve(std::min<size_t>(cellCount, size_t(1) << 24));
    std::vector<RecordBuffer> sheetStreams(sheets.size());
    std::optional<YieldTicker> ticker;
    long long totalRows = 0;
    for (const SheetToWrite& s : sheets) totalRows += s.cells ? s.cells->rowCount() : 0;
    if (port) ticker.emplace(*port, kProgressText, totalRows, 1024);
    long long rowsDone = 0;

    for (size_t si = 0; si < sheets.size(); ++si) {
        const Table& t = sheets[si].cells ? *sheets[si].cells : kEmpty;
        RecordBuffer& b = sheetStreams[si];
        writeBof(b, kBofWorksheet);

        // Used extent: the rectangle from A1 to the last non-empty cell. Only
        // cells with text must fit the format's 65,536 rows and 256 columns.
        int lastRow = -1, lastColumn = -1;
        for (int r = 0; r < t.rowCount(); ++r) {
            for (int c = 0; c < t.columnCount(); ++c) {
                if (!t.cell(r, c).empty()) {
                    lastRow = r;
                    lastColumn = std::max(lastColumn, c);
                }
            }
        }
        if (size_t(lastRow + 1) > kMaxRowsBiff8 || size_t(lastColumn + 1) > kMaxColumnsBiff8)
            return OfficeStatus::failure(OfficeError::TooLarge, "工作表“" + sheets[si].name +
                                                                    "”超出了 .xls 格式的上限（65536 行、256 列）");
        b.begin(kDimensions);
        b.u32(0);
        b.u32(static_cast<uint32_t>(lastRow + 1));
        b.u16(0);
        b.u16(static_cast<uint16_t>(lastColumn + 1));
        b.u16(0);
        b.end();

        for (int r = 0; r <= lastRow; ++r) {
            for (int c = 0; c <= lastColumn; ++c) {
                std::string_view text = t.cell(r, c);
                if (text.empty()) continue;
                if (text.size() > kMaxCellUnits && utf16Length(text) > kMaxCellUnits)
                    return OfficeStatus::failure(
                        OfficeError::TooLarge, "工作表“" + sheets[si].name + "”的单元格 " +
                                                   std::to_string(r + 1) + " 行 " + std::to_string(c + 1) +
                                                   " 列超过 32767 个字符");
                b.begin(kLabelSst);
                b.u16(static_cast<uint16_t>(r));
                b.u16(static_cast<uint16_t>(c));
                b.u16(kTextXf);
                b.u32(sst.add(text));
                b.end();
            }
            if (ticker && !ticker->tick(++rowsDone)) return OfficeStatus::stopped();
        }
        rowsDone += std::max(0, t.rowCount() - (lastRow + 1));

        b.begin(kWindow2);
        b.u16(si == 0 ? 0x06B6 : 0x00B6);  // grid, headers, zeros, outline; first sheet selected
        b.u16(0);
        b.u16(0);
        b.u32(64);  // automatic grid-line colour
        b.u16(0);
        b.u16(0);
        b.u32(0);
        b.end();
        writeEof(b);
    }

    // Globals.
    RecordBuffer g;
    writeBof(g, kBofGlobals);
    g.begin(kCodepage);
    g.u16(1200);
    g.end();
    g.begin(kWindow1);
    g.u16(360);
    g.u16(270);
    g.u16(14940);
    g.u16(9150);
    g.u16(0x0038);  // scroll bars and sheet tabs shown
    g.u16(0);       // active sheet
    g.u16(0);       // first visible tab
    g.u16(1);       // selected sheets
    g.u16(600);     // tab bar width ratio
    g.end();
    g.begin(kDateMode);
    g.u16(0);
    g.end();
    for (int i = 0; i < 4; ++i) writeFont(g);  // font 4 does not exist in BIFF; 0–3 are written
    writeXf(g, 0, 0, true, 0x00);              // Normal style
    for (int i = 1; i < 15; ++i) writeXf(g, i <= 2 ? 1 : (i <= 4 ? 2 : 0), 0, true, 0xF4);
    writeXf(g, 0, 0, false, 0x00);     // 15: default cell XF
    writeXf(g, 0, 49, false, 0x04);    // 16: text "@"
    g.begin(kStyle);
    g.u16(0x8000);  // built-in style on XF 0
    g.u8(0);        // "Normal"
    g.u8(0xFF);
    g.end();

    std::vector<size_t> sheetOffsetAt;
    std::u16string units;
    for (const SheetToWrite& s : sheets) {
        g.begin(kBoundSheet);
        sheetOffsetAt.push_back(g.size());
        g.u32(0);  // patched below
        g.u8(0);   // visible
        g.u8(0);   // worksheet
        units.clear();
        utf8ToUtf16(units, s.name);
        if (units.size() > 255) units.resize(255);
        const bool latin1 = fitsLatin1(units);
        g.u8(static_cast<uint8_t>(units.size()));
        g.u8(latin1 ? 0 : 1);
        writeChars(g, units, 0, units.size(), latin1);
        g.end();
    }
    writeSst(g, sst);
    writeEof(g);

    size_t offset = g.size();
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (offset > UINT32_MAX)
            return OfficeStatus::failure(OfficeError::TooLarge, "工作簿超过了 .xls 格式 4 GB 的上限");
        g.patchU32(sheetOffsetAt[i], static_cast<uint32_t>(offset));
        offset += sheetStreams[i].size();
    }

    // One stream: globals then the sheets, written to a temporary file beside
    // the target and renamed into place.
    std::string stream = std::move(g.bytes());
    stream.reserve(offset);
    for (RecordBuffer& b : sheetStreams) {
        stream += b.bytes();
        b.bytes().clear();
        b.bytes().shrink_to_fit();
    }

    AtomicFile file(path);
    if (OfficeStatus s = file.create(); !s) return s;
    FILE* f = std::fopen(file.tempPath().c_str(), "wb");
    if (!f) return writeFailure(errno, "无法写入临时文件");
    std::string error;
    const bool written = writeOleStreams(f, {OleStream{"Workbook", stream}}, error);
    const int flushError = (std::fflush(f) != 0) ? errno : 0;
    const bool closed = std::fclose(f) == 0;
    if (!written || flushError || !closed) {
        const int e = flushError ? flushError : errno;
        file.discard();
        if (e == ENOSPC || e == EDQUOT || e == EIO) return writeFailure(e, "无法写入文件");
        return OfficeStatus::failure(OfficeError::WriteFailed, "无法写入文件：" + error);
    }
    if (port) {
        port->yield(Progress{kProgressText, totalRows, totalRows});
        if (port->stopRequested()) {
            file.discard();
            return OfficeStatus::stopped();
        }
    }
    return file.commit();
}

}  // namespace corrivo::office
