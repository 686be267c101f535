// SPDX-License-Identifier: GPL-3.0-or-later
// Excel 2.x, 3.0 and 4.0 files (BIFF2, BIFF3, BIFF4): a stand-alone worksheet
// is one stream of records straight in the file, without the OLE2 container
// of later versions; an Excel 4.0 workbook (BIFF4W) is a globals section
// naming its sheets (BUNDLESHEET) followed by one such worksheet stream per
// sheet. Cells are read as displayed text like those of BIFF5/8: numbers
// through their number format, text and formula results as they are.
//
// Every record length is checked against the bytes that are there; a file
// that ends early keeps the cells read so far only when its sheet is
// complete, else it is refused as damaged with the offset.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include "office/BiffRecords.h"
#include "office/Codepage.h"
#include "office/NumberFormat.h"
#include "office/OldBiffReader.h"

namespace corrivo::office {

namespace {

using biff::u16;
double f64(const uint8_t* p) {
    double d;
    std::memcpy(&d, p, 8);
    return d;
}

const char* errorText(uint8_t code) {
    switch (code) {
        case 0x00: return "#NULL!";
        case 0x07: return "#DIV/0!";
        case 0x0F: return "#VALUE!";
        case 0x17: return "#REF!";
        case 0x1D: return "#NAME?";
        case 0x24: return "#NUM!";
        default: return "#N/A";
    }
}

// A record id of this family: the low byte names the record, the high byte
// the version that widened it (0x02xx from BIFF3 on).
enum : uint16_t {
    kBof2 = 0x0009, kBof3 = 0x0209, kBof4 = 0x0409,
    kEof = 0x000A,
    kInteger2 = 0x0002, kNumber2 = 0x0003, kLabel2 = 0x0004, kBoolErr2 = 0x0005, kFormula2 = 0x0006,
    kString2 = 0x0007,
    kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205, kFormula3 = 0x0206, kFormula4 = 0x0406,
    kString = 0x0207, kRk = 0x027E,
    kFormat2 = 0x001E, kFormat4 = 0x041E,
    kXf2 = 0x0043, kXf3 = 0x0243, kXf4 = 0x0443,
    kCodepage = 0x0042, kDateMode = 0x0022, kBundleSheet = 0x008F,
};

constexpr uint32_t kMaxRows = 16384;
constexpr uint32_t kMaxColumns = 256;

struct SheetInfo {
    std::string name;
    size_t offset = 0;  // of its BOF record
};

}  // namespace

struct OldBiffReader::State {
    std::string bytes;
    std::string fileStem;
    int version = 0;  // 2, 3 or 4
    bool workbook = false;
    std::vector<SheetInfo> sheets;
    CodepageConverter codepage{1252};
    bool date1904 = false;
    std::vector<NumberFormat> formats;  // by index, in the order of FORMAT records
    std::vector<uint16_t> xfFormat;     // XF index → format index (BIFF3/4)

    void setCodepage(uint16_t cp) {
        if (cp == 0x8000) cp = 10000;        // Apple Roman
        else if (cp == 0x8001 || cp == 0x04E4 || cp == 0) cp = 1252;  // Windows ANSI
        codepage.setCodepage(cp);
    }
    const NumberFormat& formatAt(size_t index) const {
        static const NumberFormat general;
        return index < formats.size() ? formats[index] : general;
    }
};

OldBiffReader::OldBiffReader() : s_(std::make_unique<State>()) {}
OldBiffReader::~OldBiffReader() = default;

std::string_view oldBiffName(int version, bool workbook) {
    if (workbook) return "Excel 4.0 工作簿";
    switch (version) {
        case 2: return "Excel 2.x 工作表";
        case 3: return "Excel 3.0 工作表";
        default: return "Excel 4.0 工作表";
    }
}

int oldBiffVersion(const unsigned char* head, size_t size) {
    if (size < 8 || head[0] != 0x09 || head[3] != 0) return 0;
    const int len = head[2];
    if (len < 4 || len > 16) return 0;
    switch (head[1]) {
        case 0x00: return 2;
        case 0x02: return 3;
        case 0x04: return 4;
        default: return 0;
    }
}

OfficeStatus OldBiffReader::open(const std::string& path, UserPort* port) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return OfficeStatus::failure(OfficeError::FileMissing, "无法打开文件");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    s_->fileStem = name;
    return openBytes(std::move(bytes), port);
}

namespace {

// A BIFF4W after its globals (from `pos`): each worksheet stream in turn,
// named by the BUNDLESHEETs in their order. Charts and macro sheets are not
// worksheets. Returns the offset of a record cut off inside a sheet, else 0.
size_t findWorkbookSheets(OldBiffReader::State& s, size_t pos) {
    const auto* data = reinterpret_cast<const uint8_t*>(s.bytes.data());
    const size_t size = s.bytes.size();
    std::vector<SheetInfo> found;
    size_t index = 0;
    while (pos + 8 <= size) {
        const uint16_t id = u16(data + pos), len = u16(data + pos + 2);
        if (pos + 4 + len > size) break;
        if (id == kBof4 && len >= 4) {
            const uint16_t type = u16(data + pos + 6);
            const std::string name = index < s.sheets.size() ? s.sheets[index].name : "Sheet" + std::to_string(index + 1);
            ++index;
            if (type == 0x0010) found.push_back(SheetInfo{name, pos});
            // Skip to its EOF.
            pos += 4 + size_t(len);
            while (pos + 4 <= size) {
                const uint16_t id2 = u16(data + pos), len2 = u16(data + pos + 2);
                if (pos + 4 + len2 > size) return pos;
                pos += 4 + size_t(len2);
                if (id2 == kEof) break;
            }
            continue;
        }
        pos += 4 + size_t(len);
    }
    s.sheets = std::move(found);
    return 0;
}

}  // namespace

OfficeStatus OldBiffReader::openBytes(std::string bytes, UserPort*) {
    State& s = *s_;
    s.bytes = std::move(bytes);
    const auto* data = reinterpret_cast<const uint8_t*>(s.bytes.data());
    const size_t size = s.bytes.size();
    s.version = oldBiffVersion(data, size);
    if (s.version == 0)
        return OfficeStatus::failure(OfficeError::NotAWorkbook, "不是 Excel 2.x–4.0 工作表");
    if (s.fileStem.empty()) s.fileStem = "Sheet1";
    const std::string kind(oldBiffName(s.version, false));
    auto damaged = [&](size_t at) {
        return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：" + kind + "的记录在偏移 " +
                                                               std::to_string(at) + " 处被截断");
    };

    // BOF: version, then the substream type (0x0100 = workbook globals).
    if (s.version == 4 && data[2] >= 4 && u16(data + 6) == 0x0100) s.workbook = true;
    size_t pos = 0;
    // The globals, which for a worksheet file is the sheet itself: code
    // page, date system, formats and XFs (and the sheet list of a BIFF4W).
    bool first = true;
    while (pos + 4 <= size) {
        const uint16_t id = u16(data + pos), len = u16(data + pos + 2);
        if (pos + 4 + len > size) return damaged(pos);
        const uint8_t* d = data + pos + 4;
        if (!first && (id == kBof2 || id == kBof3 || id == kBof4)) break;  // a BIFF4W sheet begins
        first = false;
        pos += 4 + size_t(len);
        switch (id) {
            case kCodepage:
                if (len >= 2) s.setCodepage(u16(d));
                break;
            case kDateMode:
                if (len >= 2) s.date1904 = u16(d) != 0;
                break;
            case kFormat2:
            case kFormat4: {
                const size_t skip = id == kFormat4 ? 2 : 0;
                if (len < skip + 1) break;
                const size_t n = std::min<size_t>(d[skip], len - skip - 1);
                s.formats.push_back(NumberFormat::parse(
                    s.codepage.toUtf8(std::string_view(reinterpret_cast<const char*>(d + skip + 1), n))));
                break;
            }
            case kXf3:
            case kXf4:
                if (len >= 2) s.xfFormat.push_back(d[1]);
                break;
            case kBundleSheet:
                // Offset of the sheet's BOF, flags, then the name.
                if (len >= 7) {
                    const size_t n = std::min<size_t>(d[6], len - 7u);
                    s.sheets.push_back(SheetInfo{
                        s.codepage.toUtf8(std::string_view(reinterpret_cast<const char*>(d + 7), n)), 0});
                }
                break;
            default: break;
        }
        if (id == kEof) break;
    }
    if (!s.workbook) {
        s.sheets = {SheetInfo{s.fileStem, 0}};
        return OfficeStatus::success();
    }
    const size_t truncatedAt = findWorkbookSheets(s, pos);
    if (truncatedAt != 0) return damaged(truncatedAt);
    return OfficeStatus::success();
}

int OldBiffReader::sheetCount() const { return int(s_->sheets.size()); }
std::string OldBiffReader::sheetName(int index) const {
    return index >= 0 && index < sheetCount() ? s_->sheets[size_t(index)].name : std::string();
}
int OldBiffReader::version() const { return s_->version; }
bool OldBiffReader::isWorkbook() const { return s_->workbook; }

namespace {

// One record of a sheet: its id and its `len` data bytes at `d`.
struct OldRecord {
    uint16_t id;
    uint16_t len;
    const uint8_t* d;
};

// One sheet being read, carried from record to record: its cells by
// position, a formula's string result still to come, and (in a BIFF4W, where
// each sheet carries its own) the sheet's formats and XFs. Each kind of
// record has a function of its own.
struct OldSheetLoad {
    explicit OldSheetLoad(OldBiffReader::State& state)
        : s(state), v2(state.version == 2), sheetFormats(state.workbook) {
        if (!sheetFormats) xfFormat = s.xfFormat;
    }

    OldBiffReader::State& s;
    const bool v2;
    const bool sheetFormats;
    std::vector<uint16_t> xfFormat;
    std::vector<NumberFormat> ownFormats;
    std::map<std::pair<uint32_t, uint32_t>, std::string> cells;
    std::optional<std::pair<uint32_t, uint32_t>> pendingString;
    uint16_t pendingFormat = 0;
    // Excel 2.x-4.0 sheets have 16384 rows and 256 columns; a cell beyond
    // them marks a damaged file (and would ask for a table of billions of
    // cells).
    bool outside = false;

    void record(const OldRecord& r);
    void style(const OldRecord& r);
    void number(const OldRecord& r, uint32_t row, uint32_t col);
    void label(const OldRecord& r, uint32_t row, uint32_t col);
    void formula(const OldRecord& r, uint32_t row, uint32_t col);
    void stringResult(const OldRecord& r);
    void finish(Worksheet& out);

    // BIFF2 cells: row, column, three attribute bytes (the second holds the
    // format index); later ones: row, column, XF index.
    size_t head() const { return v2 ? 7 : 6; }
    const NumberFormat& formatOfXf(uint16_t xf) const {
        const size_t f = xf < xfFormat.size() ? xfFormat[xf] : 0;
        if (sheetFormats && f < ownFormats.size()) return ownFormats[f];
        return s.formatAt(f);
    }
    const NumberFormat& formatOfCell(const uint8_t* d) const {
        if (v2) return s.formatAt(d[5] & 0x3F);
        return formatOfXf(u16(d + 4));
    }
    void put(uint32_t row, uint32_t col, std::string text) {
        if (row >= kMaxRows || col >= kMaxColumns) {
            outside = true;
            return;
        }
        if (!text.empty()) cells[{row, col}] = std::move(text);
        else cells.erase({row, col});
    }
    std::string bytesText(const uint8_t* p, size_t n) const {
        return s.codepage.toUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
    }
};

void OldSheetLoad::record(const OldRecord& r) {
    const uint32_t row = r.len >= 4 ? u16(r.d) : 0, col = r.len >= 4 ? u16(r.d + 2) : 0;
    switch (r.id) {
        case kFormat2:
        case kFormat4:
        case kXf3:
        case kXf4: style(r); break;
        case kInteger2:
        case kNumber2:
        case kNumber:
        case kRk: number(r, row, col); break;
        case kLabel2:
        case kLabel: label(r, row, col); break;
        case kBoolErr2:
        case kBoolErr:
            if (r.len >= head() + 2) {
                const uint8_t* v = r.d + head();
                put(row, col, v[1] ? errorText(v[0]) : (v[0] ? "TRUE" : "FALSE"));
            }
            break;
        case kFormula2:
        case kFormula3:
        case kFormula4: formula(r, row, col); break;
        case kString2:
        case kString: stringResult(r); break;
        default: break;
    }
}

// A BIFF4W sheet's own FORMAT and XF records (those of a worksheet file were
// read with its globals).
void OldSheetLoad::style(const OldRecord& r) {
    if (!sheetFormats) return;
    if (r.id == kXf3 || r.id == kXf4) {
        if (r.len >= 2) xfFormat.push_back(r.d[1]);
        return;
    }
    const size_t skip = r.id == kFormat4 ? 2 : 0;
    if (r.len < skip + 1) return;
    const size_t n = std::min<size_t>(r.d[skip], r.len - skip - 1);
    ownFormats.push_back(NumberFormat::parse(bytesText(r.d + skip + 1, n)));
}

void OldSheetLoad::number(const OldRecord& r, uint32_t row, uint32_t col) {
    const uint8_t* d = r.d;
    switch (r.id) {
        case kInteger2:
            if (r.len >= head() + 2) put(row, col, formatOfCell(d).render(u16(d + head()), s.date1904));
            break;
        case kRk:
            if (r.len >= 10) {
                const uint32_t rk = uint32_t(u16(d + 6)) | uint32_t(u16(d + 8)) << 16;
                put(row, col, formatOfCell(d).render(biff::rkValue(rk), s.date1904));
            }
            break;
        default:  // NUMBER, BIFF2 or later
            if (r.len >= head() + 8) put(row, col, formatOfCell(d).render(f64(d + head()), s.date1904));
            break;
    }
}

// Text in the code page: an 8-bit length in BIFF2, a 16-bit one later.
void OldSheetLoad::label(const OldRecord& r, uint32_t row, uint32_t col) {
    const uint8_t* d = r.d;
    const size_t h = head();
    if (r.id == kLabel2) {
        if (r.len < h + 1) return;
        const size_t n = std::min<size_t>(d[h], r.len - h - 1);
        put(row, col, formatOfCell(d).renderText(bytesText(d + h + 1, n)));
    } else {
        if (r.len < h + 2) return;
        const size_t n = std::min<size_t>(u16(d + h), r.len - h - 2);
        put(row, col, formatOfCell(d).renderText(bytesText(d + h + 2, n)));
    }
}

// A formula's cached result: a number, or (marked by 0xFFFF in its top
// bytes) a boolean, an error or a string that follows in a STRING record.
void OldSheetLoad::formula(const OldRecord& r, uint32_t row, uint32_t col) {
    const uint8_t* d = r.d;
    if (r.len < head() + 8) return;
    const uint8_t* v = d + head();
    if (!(v[6] == 0xFF && v[7] == 0xFF)) {
        put(row, col, formatOfCell(d).render(f64(v), s.date1904));
        return;
    }
    switch (v[0]) {
        case 0:  // a string: its text follows in a STRING record
            pendingString = std::make_pair(row, col);
            pendingFormat = v2 ? uint16_t(d[5] & 0x3F) : u16(d + 4);
            break;
        case 1: put(row, col, v[2] ? "TRUE" : "FALSE"); break;
        case 2: put(row, col, errorText(v[2])); break;
        default: break;
    }
}

void OldSheetLoad::stringResult(const OldRecord& r) {
    if (!pendingString) return;
    const auto [row, col] = *pendingString;
    pendingString.reset();
    const uint8_t* d = r.d;
    std::string text;
    if (r.id == kString2 && r.len >= 1) text = bytesText(d + 1, std::min<size_t>(d[0], r.len - 1u));
    if (r.id == kString && r.len >= 2) text = bytesText(d + 2, std::min<size_t>(u16(d), r.len - 2u));
    const NumberFormat& f = v2 ? s.formatAt(pendingFormat) : formatOfXf(pendingFormat);
    put(row, col, f.renderText(text));
}

// The table of the cells read, from the top-left cell with text to the
// bottom-right one.
void OldSheetLoad::finish(Worksheet& out) {
    if (cells.empty()) {
        out.cells = Table(1, 1);
        return;
    }
    uint32_t top = UINT32_MAX, left = UINT32_MAX, bottom = 0, right = 0;
    for (const auto& [rc, text] : cells) {
        top = std::min(top, rc.first);
        bottom = std::max(bottom, rc.first);
        left = std::min(left, rc.second);
        right = std::max(right, rc.second);
    }
    Table t(int(bottom - top + 1), int(right - left + 1));
    for (const auto& [rc, text] : cells) t.setCell(int(rc.first - top), int(rc.second - left), text);
    out.cells = std::move(t);
    out.firstRow = int(top);
    out.firstColumn = int(left);
}

}  // namespace

OfficeStatus OldBiffReader::loadSheet(int index, Worksheet& out, UserPort* port) {
    State& s = *s_;
    if (index < 0 || index >= sheetCount())
        return OfficeStatus::failure(OfficeError::Damaged, "没有这张工作表");
    out.name = s.sheets[size_t(index)].name;
    const auto* data = reinterpret_cast<const uint8_t*>(s.bytes.data());
    const size_t size = s.bytes.size();
    const std::string who = std::string(oldBiffName(s.version, s.workbook)) + "中的工作表“" + out.name + "”";

    OldSheetLoad load(s);
    size_t pos = s.sheets[size_t(index)].offset;
    bool ended = false;
    bool first = true;
    while (pos + 4 <= size) {
        const OldRecord r{u16(data + pos), u16(data + pos + 2), data + pos + 4};
        if (pos + 4 + r.len > size)
            return OfficeStatus::failure(OfficeError::Damaged,
                                         "文件已损坏：" + who + "的记录在偏移 " + std::to_string(pos) + " 处被截断");
        if (load.outside)
            return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：" + who + "在偏移 " +
                                                                   std::to_string(pos) + " 之前的单元格位置超出了 16384 行、256 列");
        pos += 4 + size_t(r.len);
        if (!first && (r.id == kBof2 || r.id == kBof3 || r.id == kBof4)) break;
        first = false;
        if (r.id == kEof) {
            ended = true;
            break;
        }
        load.record(r);
    }
    if (load.outside)
        return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：" + who + "的单元格位置超出了 16384 行、256 列");
    if (!ended)
        return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：" + who + "没有结束记录");
    if (port) port->yield(Progress{"正在读取工作表", 1, 1});
    load.finish(out);
    return OfficeStatus::success();
}

std::unique_ptr<WorkbookReader> makeOldBiffReader() { return std::make_unique<OldBiffReader>(); }

}  // namespace corrivo::office
