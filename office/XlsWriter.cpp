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
//
// A sheet written with its styles (SheetToWrite::styled) adds, in the same
// places: a FONT per text colour and an XF per pair of text colour and fill
// after the fixed ones, a PALETTE holding the colours, BLANK records for
// filled cells without text, and its cells' notes as comments (the drawing
// group after the BOUNDSHEETs, the sheet's drawing, OBJ, TXO and NOTE
// records before its WINDOW2; see XlsNotes.h). Sheets without styles come
// out byte for byte as before.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <string_view>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "office/AtomicFile.h"
#include "office/BiffRecords.h"
#include "office/Codepage.h"
#include "office/OleFile.h"
#include "office/WorkbookWriter.h"
#include "office/XlsNotes.h"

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

// `colour`: a palette index, 0x7FFF for the automatic colour.
void writeFont(RecordBuffer& b, uint16_t colour = 0x7FFF) {
    static const std::u16string name = u"宋体";
    b.begin(kFont);
    b.u16(220);     // 11 pt
    b.u16(0);       // no bold/italic flags
    b.u16(colour);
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

// `fill`: the palette index of a solid fill, or -1 for none.
void writeXf(RecordBuffer& b, uint16_t font, uint16_t format, bool style, uint8_t usedAttributes,
             int fill = -1) {
    b.begin(kXf);
    b.u16(font);
    b.u16(format);
    b.u16(style ? 0xFFF5 : 0x0001);  // locked; a style XF has parent 0xFFF
    b.u8(0x20);                      // bottom-aligned, general horizontal alignment
    b.u8(0);
    b.u8(0);
    b.u8(usedAttributes);
    b.u32(0);
    if (fill >= 0) {
        b.u32(1u << 26);                                 // solid pattern
        b.u16(static_cast<uint16_t>(fill | 0x41 << 7));  // fill colour on the system background
    } else {
        b.u32(0);
        b.u16(0x20C0);  // pattern colours: system foreground and background
    }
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

// The colours of BIFF8's default palette, indices 8 to 63.
constexpr uint32_t kDefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};
constexpr uint16_t kFirstPaletteIndex = 8;
constexpr uint16_t kRecordPalette = 0x0092;
// Fonts 0–3 are the fixed ones; BIFF has no font 4, so added fonts start at 5.
constexpr uint16_t kFirstAddedFont = 5;
// The fixed XFs end with the text XF; added ones follow. BIFF8 readers take
// about 4,000 XFs; pairs beyond that keep the plain text XF.
constexpr size_t kMaxAddedXfs = 4000;

// The cell formats of styled sheets: a FONT per text colour, an XF per pair
// of text colour and fill, and the palette that holds their colours: each
// colour of the default palette where it is there, the others in entries
// taken from the end of the palette (63 downwards) that no wanted colour
// uses. More than 56 colours fall back to the nearest one.
class CellFormats {
public:
    uint16_t xf(std::optional<Rgb> text, std::optional<Rgb> fill) {
        if (!text && !fill) return kTextXf;
        const auto key = std::make_pair(text ? int64_t(text->value) : -1, fill ? int64_t(fill->value) : -1);
        if (const auto it = xfs_.find(key); it != xfs_.end()) return it->second;
        if (order_.size() >= kMaxAddedXfs) return kTextXf;
        if (text) use(*text);
        if (fill) use(*fill);
        if (text && !fonts_.count(text->value)) {
            const auto font = static_cast<uint16_t>(kFirstAddedFont + fontOrder_.size());
            fonts_.emplace(text->value, font);
            fontOrder_.push_back(*text);
        }
        const auto index = static_cast<uint16_t>(kTextXf + 1 + order_.size());
        xfs_.emplace(key, index);
        order_.push_back({text, fill});
        return index;
    }
    bool empty() const { return order_.empty(); }

    // The added FONT records (after fonts 0–3).
    void writeFonts(RecordBuffer& b) const {
        for (const Rgb& colour : fontOrder_) writeFont(b, paletteIndex(colour));
    }
    // The added XF records (after the text XF).
    void writeXfs(RecordBuffer& b) const {
        for (const auto& [text, fill] : order_) {
            const uint16_t font = text ? fonts_.at(text->value) : 0;
            const int fillIndex = fill ? int(paletteIndex(*fill)) : -1;
            const auto used = static_cast<uint8_t>(0x04 | (text ? 0x08 : 0) | (fill ? 0x40 : 0));
            writeXf(b, font, 49, false, used, fillIndex);
        }
    }
    void writePalette(RecordBuffer& b) const {
        b.begin(kRecordPalette);
        b.u16(56);
        for (uint32_t rgb : palette_) {
            b.u8(static_cast<uint8_t>(rgb >> 16));
            b.u8(static_cast<uint8_t>(rgb >> 8));
            b.u8(static_cast<uint8_t>(rgb));
            b.u8(0);
        }
        b.end();
    }

private:
    // Gives `colour` a palette entry when it has none and one is free.
    void use(Rgb colour) {
        if (!wanted_.insert(colour.value).second) return;
        if (std::find(palette_.begin(), palette_.end(), colour.value) != palette_.end()) return;
        while (nextFree_ >= 0 && wanted_.count(palette_[size_t(nextFree_)])) --nextFree_;
        if (nextFree_ < 0) return;  // palette full: the nearest colour stands in
        palette_[size_t(nextFree_--)] = colour.value;
    }
    uint16_t paletteIndex(Rgb colour) const {
        size_t best = 0;
        long bestDistance = -1;
        for (size_t i = 0; i < 56; ++i) {
            const auto channel = [](uint32_t v, int shift) { return long((v >> shift) & 0xFF); };
            long d = 0;
            for (int shift : {0, 8, 16}) {
                const long x = channel(palette_[i], shift) - channel(colour.value, shift);
                d += x * x;
            }
            if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
            if (d == 0) break;
        }
        return static_cast<uint16_t>(kFirstPaletteIndex + best);
    }

    std::map<std::pair<int64_t, int64_t>, uint16_t> xfs_;
    std::vector<std::pair<std::optional<Rgb>, std::optional<Rgb>>> order_;
    std::map<uint32_t, uint16_t> fonts_;
    std::vector<Rgb> fontOrder_;
    std::set<uint32_t> wanted_;
    std::array<uint32_t, 56> palette_ = std::to_array(kDefaultPalette);
    int nextFree_ = 55;
};

// --- Globals ---------------------------------------------------------------

void writeWorkbookSettings(RecordBuffer& g) {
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
}

// Fonts, XFs, the Normal style and, for styled sheets, the palette.
void writeStyles(RecordBuffer& g, const CellFormats& formats) {
    for (int i = 0; i < 4; ++i) writeFont(g);  // font 4 does not exist in BIFF; 0–3 are written
    formats.writeFonts(g);
    writeXf(g, 0, 0, true, 0x00);  // Normal style
    for (int i = 1; i < 15; ++i) writeXf(g, i <= 2 ? 1 : (i <= 4 ? 2 : 0), 0, true, 0xF4);
    writeXf(g, 0, 0, false, 0x00);   // 15: default cell XF
    writeXf(g, 0, 49, false, 0x04);  // 16: text "@"
    formats.writeXfs(g);
    g.begin(kStyle);
    g.u16(0x8000);  // built-in style on XF 0
    g.u8(0);        // "Normal"
    g.u8(0xFF);
    g.end();
    if (!formats.empty()) formats.writePalette(g);
}

// One BOUNDSHEET per sheet; returns where each one's stream offset goes.
std::vector<size_t> writeBoundSheets(RecordBuffer& g, const std::vector<SheetToWrite>& sheets) {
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
    return sheetOffsetAt;
}

// --- Sheets ----------------------------------------------------------------

struct Extent {
    int lastRow = -1;
    int lastColumn = -1;
};

// The rectangle from A1 to the last cell holding text (or, on a styled
// sheet, a fill or a note) within the format's limits.
Extent usedExtent(const Table& t, bool styled) {
    Extent e;
    for (int r = 0; r < t.rowCount(); ++r) {
        for (int c = 0; c < t.columnCount(); ++c) {
            if (!t.cell(r, c).empty()) {
                e.lastRow = r;
                e.lastColumn = std::max(e.lastColumn, c);
            }
        }
    }
    if (!styled) return e;
    const int rows = std::min(t.rowCount(), int(kMaxRowsBiff8));
    const int columns = std::min(t.columnCount(), int(kMaxColumnsBiff8));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (t.backgroundColour(r, c) || (t.hasNotes() && !t.note(r, c).empty())) {
                e.lastRow = std::max(e.lastRow, r);
                e.lastColumn = std::max(e.lastColumn, c);
            }
    return e;
}

void writeDimensions(RecordBuffer& b, const Extent& e) {
    b.begin(kDimensions);
    b.u32(0);
    b.u32(static_cast<uint32_t>(e.lastRow + 1));
    b.u16(0);
    b.u16(static_cast<uint16_t>(e.lastColumn + 1));
    b.u16(0);
    b.end();
}

void writeWindow2(RecordBuffer& b, bool firstSheet) {
    b.begin(kWindow2);
    b.u16(firstSheet ? 0x06B6 : 0x00B6);  // grid, headers, zeros, outline; first sheet selected
    b.u16(0);
    b.u16(0);
    b.u32(64);  // automatic grid-line colour
    b.u16(0);
    b.u16(0);
    b.u32(0);
    b.end();
}

// What the sheets' cell loops share: the shared strings, the formats and
// the progress over all sheets.
struct CellWriting {
    SharedStrings sst;
    CellFormats formats;
    std::optional<YieldTicker> ticker;
    long long rowsDone = 0;
};

// One cell: LABELSST for text, BLANK for a filled cell of a styled sheet
// without text; its note (styled sheets) goes to `notes`.
OfficeStatus writeCell(RecordBuffer& b, const SheetToWrite& sheet, int r, int c, CellWriting& w,
                       std::vector<CellNote>& notes) {
    const Table& t = *sheet.cells;
    const std::string_view text = t.cell(r, c);
    uint16_t xf = kTextXf;
    if (sheet.styled) {
        xf = w.formats.xf(t.textColour(r, c), t.backgroundColour(r, c));
        if (t.hasNotes())
            if (const std::string_view note = t.note(r, c); !note.empty()) notes.push_back({r, c, note});
    }
    if (text.empty()) {
        if (xf == kTextXf || !t.backgroundColour(r, c)) return OfficeStatus::success();
        b.begin(kBlank);
        b.u16(static_cast<uint16_t>(r));
        b.u16(static_cast<uint16_t>(c));
        b.u16(xf);
        b.end();
        return OfficeStatus::success();
    }
    if (text.size() > kMaxCellUnits && utf16Length(text) > kMaxCellUnits)
        return OfficeStatus::failure(OfficeError::TooLarge, "工作表“" + sheet.name + "”的单元格 " +
                                                                std::to_string(r + 1) + " 行 " +
                                                                std::to_string(c + 1) + " 列超过 32767 个字符");
    b.begin(kLabelSst);
    b.u16(static_cast<uint16_t>(r));
    b.u16(static_cast<uint16_t>(c));
    b.u16(xf);
    b.u32(w.sst.add(text));
    b.end();
    return OfficeStatus::success();
}

// The substream of one sheet, from BOF to EOF. `notes` gets the sheet's
// notes; they are written by writeSheetEnd once every sheet's count is known.
OfficeStatus writeSheetCells(RecordBuffer& b, const SheetToWrite& sheet, CellWriting& w,
                             std::vector<CellNote>& notes) {
    const Table& t = *sheet.cells;
    writeBof(b, kBofWorksheet);
    // Only cells with text must fit the format's 65,536 rows and 256 columns.
    const Extent e = usedExtent(t, sheet.styled);
    if (size_t(e.lastRow + 1) > kMaxRowsBiff8 || size_t(e.lastColumn + 1) > kMaxColumnsBiff8)
        return OfficeStatus::failure(OfficeError::TooLarge,
                                     "工作表“" + sheet.name + "”超出了 .xls 格式的上限（65536 行、256 列）");
    writeDimensions(b, e);
    for (int r = 0; r <= e.lastRow; ++r) {
        for (int c = 0; c <= e.lastColumn; ++c)
            if (OfficeStatus s = writeCell(b, sheet, r, c, w, notes); !s) return s;
        if (w.ticker && !w.ticker->tick(++w.rowsDone)) return OfficeStatus::stopped();
    }
    w.rowsDone += std::max(0, t.rowCount() - (e.lastRow + 1));
    return OfficeStatus::success();
}

void writeSheetEnd(RecordBuffer& b, bool firstSheet) {
    writeWindow2(b, firstSheet);
    writeEof(b);
}

// --- The file --------------------------------------------------------------

// Writes the workbook stream into an OLE2 file beside `path` and renames it
// into place, after a last chance to stop.
OfficeStatus saveWorkbookStream(const std::string& path, const std::string& stream, UserPort* port,
                                long long totalRows) {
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

// Globals then the sheets, each BOUNDSHEET pointing at its sheet.
OfficeStatus joinStreams(RecordBuffer& g, const std::vector<size_t>& sheetOffsetAt,
                         std::vector<RecordBuffer>& sheetStreams, std::string& stream) {
    size_t offset = g.size();
    for (size_t i = 0; i < sheetStreams.size(); ++i) {
        if (offset > UINT32_MAX)
            return OfficeStatus::failure(OfficeError::TooLarge, "工作簿超过了 .xls 格式 4 GB 的上限");
        g.patchU32(sheetOffsetAt[i], static_cast<uint32_t>(offset));
        offset += sheetStreams[i].size();
    }
    stream = std::move(g.bytes());
    stream.reserve(offset);
    for (RecordBuffer& b : sheetStreams) {
        stream += b.bytes();
        b.bytes().clear();
        b.bytes().shrink_to_fit();
    }
    return OfficeStatus::success();
}

}  // namespace

OfficeStatus writeXls(const std::string& path, const std::vector<SheetToWrite>& sheetsIn, UserPort* port) {
    static const Table kEmpty(0, 0);
    std::vector<SheetToWrite> sheets = sheetsIn;
    if (sheets.empty()) sheets.push_back(SheetToWrite{"空表1", &kEmpty});
    for (SheetToWrite& s : sheets)
        if (!s.cells) s.cells = &kEmpty;

    CellWriting w;
    size_t cellCount = 0;
    long long totalRows = 0;
    for (const SheetToWrite& s : sheets) {
        cellCount += size_t(s.cells->rowCount()) * size_t(s.cells->columnCount());
        totalRows += s.cells->rowCount();
    }
    w.sst.reserve(std::min<size_t>(cellCount, size_t(1) << 24));
    if (port) w.ticker.emplace(*port, kProgressText, totalRows, 1024);

    std::vector<RecordBuffer> sheetStreams(sheets.size());
    std::vector<std::vector<CellNote>> notes(sheets.size());
    for (size_t si = 0; si < sheets.size(); ++si)
        if (OfficeStatus s = writeSheetCells(sheetStreams[si], sheets[si], w, notes[si]); !s) return s;
    const NoteDrawings drawings(notes);
    for (size_t si = 0; si < sheets.size(); ++si) {
        drawings.writeSheetNotes(sheetStreams[si], si, notes[si]);
        writeSheetEnd(sheetStreams[si], si == 0);
    }

    RecordBuffer g;
    writeBof(g, kBofGlobals);
    writeWorkbookSettings(g);
    writeStyles(g, w.formats);
    const std::vector<size_t> sheetOffsetAt = writeBoundSheets(g, sheets);
    drawings.writeDrawingGroup(g);
    writeSst(g, w.sst);
    writeEof(g);

    std::string stream;
    if (OfficeStatus s = joinStreams(g, sheetOffsetAt, sheetStreams, stream); !s) return s;
    return saveWorkbookStream(path, stream, port, totalRows);
}

}  // namespace corrivo::office
