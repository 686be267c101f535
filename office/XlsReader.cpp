// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/XlsReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

#include "office/BiffRecords.h"
#include "office/Codepage.h"
#include "office/NumberFormat.h"
#include "office/OleFile.h"

namespace corrivo::office {

using namespace biff;

namespace {

constexpr std::string_view kProgressText = "正在读取工作表";

std::string hex(size_t offset) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%zX", offset);
    return buf;
}

std::string quoted(std::string_view name) {
    std::string s = "“";
    s.append(name);
    s.append("”");
    return s;
}

OfficeStatus damaged(std::string what) {
    return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：" + std::move(what));
}

// One record of the stream: header at `at`, `len` data bytes at `data`.
struct Record {
    uint16_t id = 0;
    uint16_t len = 0;
    size_t at = 0;
    const uint8_t* data = nullptr;
};

enum class Step { Ok, End, Truncated };

// Reads the record at `pos` and moves `pos` past it. Every call either fails
// or advances by at least the 4-byte header, so loops over it end.
Step nextRecord(std::string_view stream, size_t& pos, Record& r) {
    if (pos >= stream.size()) return Step::End;
    if (stream.size() - pos < 4) return Step::Truncated;
    const auto* p = reinterpret_cast<const uint8_t*>(stream.data()) + pos;
    r.id = u16(p);
    r.len = u16(p + 2);
    r.at = pos;
    if (stream.size() - pos - 4 < r.len) return Step::Truncated;
    r.data = p + 4;
    pos += 4 + size_t(r.len);
    return Step::Ok;
}

// The data of a record and the CONTINUE records after it, read as one
// sequence. Character data split over a record boundary starts again with an
// option byte that says whether the rest is 8-bit or 16-bit.
class ContinuedData {
public:
    struct Segment {
        const uint8_t* p;
        size_t n;
    };

    void add(const uint8_t* p, size_t n) { segs_.push_back({p, n}); }

    bool atEnd() {
        settle();
        return si_ >= segs_.size();
    }

    bool read(void* dst, size_t n) {
        auto* d = static_cast<uint8_t*>(dst);
        while (n > 0) {
            settle();
            if (si_ >= segs_.size()) return false;
            size_t k = std::min(n, segs_[si_].n - pos_);
            std::memcpy(d, segs_[si_].p + pos_, k);
            d += k;
            pos_ += k;
            n -= k;
        }
        return true;
    }
    bool skip(uint64_t n) {
        while (n > 0) {
            settle();
            if (si_ >= segs_.size()) return false;
            size_t k = static_cast<size_t>(std::min<uint64_t>(n, segs_[si_].n - pos_));
            pos_ += k;
            n -= k;
        }
        return true;
    }
    uint16_t readU16(bool& ok) {
        uint8_t b[2];
        ok = ok && read(b, 2);
        return ok ? u16(b) : 0;
    }

    // Appends `cch` characters as UTF-16; `high` says whether the characters
    // in the current segment are 16-bit. False when the data ends first.
    bool readChars(size_t cch, bool high, std::u16string& out) {
        while (cch > 0) {
            if (si_ >= segs_.size()) return false;
            if (pos_ >= segs_[si_].n) {
                // Past the end of a record: the next one opens with an option byte.
                do {
                    ++si_;
                } while (si_ < segs_.size() && segs_[si_].n == 0);
                if (si_ >= segs_.size()) return false;
                high = (segs_[si_].p[0] & 0x01) != 0;
                pos_ = 1;
                continue;
            }
            const Segment& s = segs_[si_];
            const size_t avail = s.n - pos_;
            const size_t k = std::min(cch, high ? avail / 2 : avail);
            if (k == 0) {
                // A lone odd byte where a 16-bit character should be:
                // malformed; drop it and go on in the next record.
                pos_ = s.n;
                continue;
            }
            const uint8_t* c = s.p + pos_;
            if (high) {
                for (size_t i = 0; i < k; ++i) out.push_back(static_cast<char16_t>(u16(c + 2 * i)));
                pos_ += 2 * k;
            } else {
                for (size_t i = 0; i < k; ++i) out.push_back(c[i]);
                pos_ += k;
            }
            cch -= k;
        }
        return true;
    }

    // Bytes left in all segments from the current position.
    size_t remaining() const {
        size_t n = 0;
        for (size_t i = si_; i < segs_.size(); ++i) n += segs_[i].n - (i == si_ ? pos_ : 0);
        return n;
    }

private:
    // Moves off exhausted segments (only between whole fields).
    void settle() {
        while (si_ < segs_.size() && pos_ >= segs_[si_].n) {
            ++si_;
            pos_ = 0;
        }
    }

    std::vector<Segment> segs_;
    size_t si_ = 0;
    size_t pos_ = 0;
};

struct SheetEntry {
    std::string name;
    uint32_t offset = 0;
};

// One cell with displayed text, in the order the records came.
struct CellText {
    uint32_t row;
    uint32_t column;
    bool shared;      // text in the shared-string table, else in the sheet's own buffer
    uint32_t length;  // bytes
    size_t offset;
};

}  // namespace

struct XlsReader::State {
    std::string stream;
    std::string streamName;
    int biff = 8;
    bool date1904 = false;
    CodepageConverter codepage{1252};
    std::vector<SheetEntry> sheets;

    // Styles: number format id of every XF, format codes by id, and the
    // parsed formats, each parsed once.
    std::vector<uint16_t> xfFormatId;
    std::unordered_map<int, std::string> formatCodes;
    std::vector<NumberFormat> formats;
    std::vector<char> showsTextAsIs;  // per format: General or "@", text cells unchanged
    std::unordered_map<int, int> formatSlotById;
    std::vector<int> formatSlotByXf;

    // Shared strings, UTF-8, string i = sstText[sstOffsets[i] .. sstOffsets[i+1]).
    std::string sstText;
    std::vector<size_t> sstOffsets{0};

    std::u16string scratch16;

    size_t sstCount() const { return sstOffsets.size() - 1; }

    const NumberFormat& formatOfXf(uint16_t xf) {
        if (formatSlotByXf.size() != xfFormatId.size()) formatSlotByXf.assign(xfFormatId.size(), -1);
        if (xf >= xfFormatId.size()) return formatSlot(0);
        int& slot = formatSlotByXf[xf];
        if (slot < 0) slot = slotOfFormatId(xfFormatId[xf]);
        return formats[static_cast<size_t>(slot)];
    }
    const NumberFormat& formatSlot(int id) { return formats[static_cast<size_t>(slotOfFormatId(id))]; }
    bool textAsIs(uint16_t xf) {
        formatOfXf(xf);
        const int slot = xf < formatSlotByXf.size() ? formatSlotByXf[xf] : slotOfFormatId(0);
        return showsTextAsIs[static_cast<size_t>(slot)] != 0;
    }
    int slotOfFormatId(int id) {
        auto it = formatSlotById.find(id);
        if (it != formatSlotById.end()) return it->second;
        auto found = formatCodes.find(id);
        const std::string_view code = found != formatCodes.end() ? std::string_view(found->second)
                                                                 : builtinFormatCode(id);
        formats.push_back(NumberFormat::parse(code));
        showsTextAsIs.push_back(formats.back().isGeneral() || code == "@");
        int slot = static_cast<int>(formats.size() - 1);
        formatSlotById.emplace(id, slot);
        return slot;
    }

    // A string stored inside one record: BIFF8 Unicode (length field of
    // `lenBytes` bytes, then an option byte) or BIFF5 8-bit in the code page.
    // Takes what is there when the record is shorter than the string claims.
    // Returns the bytes consumed.
    size_t readString(const uint8_t* p, size_t avail, int lenBytes, std::string& out) {
        out.clear();
        if (avail < size_t(lenBytes)) return avail;
        size_t cch = lenBytes == 1 ? p[0] : u16(p);
        size_t at = size_t(lenBytes);
        if (biff >= 8) {
            if (avail < at + 1) return avail;
            uint8_t flags = p[at++];
            bool high = flags & 0x01;
            size_t runs = 0;
            uint32_t ext = 0;
            if (flags & 0x08) {
                if (avail < at + 2) return avail;
                runs = u16(p + at);
                at += 2;
            }
            if (flags & 0x04) {
                if (avail < at + 4) return avail;
                ext = u32(p + at);
                at += 4;
            }
            size_t n = std::min(cch, (avail - at) / (high ? 2 : 1));
            if (high) {
                scratch16.clear();
                for (size_t i = 0; i < n; ++i) scratch16.push_back(static_cast<char16_t>(u16(p + at + 2 * i)));
                appendUtf16(out, scratch16.data(), scratch16.size());
                at += 2 * n;
            } else {
                appendLatin1(out, p + at, n);
                at += n;
            }
            uint64_t tail = uint64_t(runs) * 4 + ext;
            return static_cast<size_t>(std::min<uint64_t>(avail, at + tail));
        }
        size_t n = std::min(cch, avail - at);
        codepage.appendUtf8(out, std::string_view(reinterpret_cast<const char*>(p + at), n));
        return at + n;
    }
};

XlsReader::XlsReader() : s_(std::make_unique<State>()) {}
XlsReader::~XlsReader() = default;

int XlsReader::sheetCount() const { return static_cast<int>(s_->sheets.size()); }

std::string XlsReader::sheetName(int index) const {
    if (index < 0 || index >= sheetCount()) return {};
    return s_->sheets[static_cast<size_t>(index)].name;
}

int XlsReader::biffVersion() const { return s_->biff; }
bool XlsReader::uses1904Dates() const { return s_->date1904; }

namespace {

OfficeStatus fromOle(OleStreamData& ole, std::string& stream, std::string& name) {
    switch (ole.result) {
    case OleReadResult::Ok:
        stream = std::move(ole.data);
        name = std::move(ole.name);
        return OfficeStatus::success();
    case OleReadResult::NotOle:
        return OfficeStatus::failure(OfficeError::NotAWorkbook,
                                     "不是 Excel 97-2003 工作簿（.xls）：文件不是 OLE2 复合文档");
    case OleReadResult::Damaged:
        return damaged("OLE2 复合文档的结构无法解析");
    case OleReadResult::NoStream:
        return OfficeStatus::failure(OfficeError::NotAWorkbook,
                                     "不是 Excel 工作簿：复合文档中没有工作簿数据（可能是 Word 或其他 Office 文档）");
    }
    return damaged("OLE2 复合文档的结构无法解析");
}

}  // namespace

static OfficeStatus parseGlobals(XlsReader::State& s);

OfficeStatus XlsReader::open(const std::string& path, UserPort* port) {
    (void)port;
    s_ = std::make_unique<State>();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == EACCES) return OfficeStatus::failure(OfficeError::NoPermission, "没有读取该文件的权限");
        return OfficeStatus::failure(OfficeError::FileMissing, "文件不存在");
    }
    if (S_ISDIR(st.st_mode))
        return OfficeStatus::failure(OfficeError::NotAWorkbook, "这是一个文件夹，不是工作簿文件");
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (errno == EACCES || errno == EPERM)
            return OfficeStatus::failure(OfficeError::NoPermission, "没有读取该文件的权限");
        if (errno == ENOENT) return OfficeStatus::failure(OfficeError::FileMissing, "文件不存在");
        return OfficeStatus::failure(OfficeError::NoPermission,
                                     std::string("无法打开文件：") + std::strerror(errno));
    }
    OleStreamData ole = readOleStream(f, {"Workbook", "Book"});
    std::fclose(f);
    OfficeStatus status = fromOle(ole, s_->stream, s_->streamName);
    if (!status) return status;
    return parseGlobals(*s_);
}

OfficeStatus XlsReader::openBytes(std::string_view bytes, UserPort* port) {
    (void)port;
    s_ = std::make_unique<State>();
    OleStreamData ole =
        readOleStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {"Workbook", "Book"});
    OfficeStatus status = fromOle(ole, s_->stream, s_->streamName);
    if (!status) return status;
    return parseGlobals(*s_);
}

OfficeStatus XlsReader::openStream(std::string stream, UserPort* port) {
    (void)port;
    s_ = std::make_unique<State>();
    s_->stream = std::move(stream);
    s_->streamName = "Workbook";
    return parseGlobals(*s_);
}

// The shared-string table: the SST record at `r` and the CONTINUE records
// after it (`pos` moves past them).
static OfficeStatus readSharedStrings(XlsReader::State& s, std::string_view stream, size_t& pos, const Record& r) {
    ContinuedData cd;
    cd.add(r.data, r.len);
    size_t p2 = pos;
    Record c;
    while (nextRecord(stream, p2, c) == Step::Ok && c.id == kContinue) {
        cd.add(c.data, c.len);
        pos = p2;
    }
    uint8_t head[8];
    if (!cd.read(head, 8)) return damaged("共享字符串表的记录头不完整");
    const uint32_t unique = u32(head + 4);
    // Each string takes at least 3 bytes: never reserve beyond that.
    s.sstOffsets.reserve(1 + std::min<size_t>(unique, cd.remaining() / 3));
    // Strings beyond the declared count are read as well (some
    // writers count wrong); a broken one there ends the table quietly.
    for (uint64_t i = 0; !cd.atEnd(); ++i) {
        const bool declared = i < unique;
        uint8_t h[3];
        if (!cd.read(h, 3)) {
            if (!declared) break;
            return damaged("共享字符串表在第 " + std::to_string(i + 1) + " 个字符串处被截断");
        }
        const size_t cch = u16(h);
        const uint8_t flags = h[2];
        bool ok = true;
        uint16_t runs = 0;
        uint32_t ext = 0;
        if (flags & 0x08) runs = cd.readU16(ok);
        if (flags & 0x04) {
            uint8_t b[4];
            ok = ok && cd.read(b, 4);
            ext = ok ? u32(b) : 0;
        }
        s.scratch16.clear();
        if (!ok || !cd.readChars(cch, flags & 0x01, s.scratch16)) {
            if (!declared) break;
            return damaged("共享字符串表在第 " + std::to_string(i + 1) + " 个字符串处被截断");
        }
        appendUtf16(s.sstText, s.scratch16.data(), s.scratch16.size());
        s.sstOffsets.push_back(s.sstText.size());
        // Formatting runs and phonetic data are not shown; a table
        // that ends inside them has lost nothing we read.
        if (!cd.skip(uint64_t(runs) * 4 + ext)) break;
    }
    return OfficeStatus::success();
}

// The workbook globals: from the first BOF to its EOF.
static OfficeStatus parseGlobals(XlsReader::State& s) {
    const std::string_view stream(s.stream);

    size_t pos = 0;
    Record r;
    Step step = nextRecord(stream, pos, r);
    if (step != Step::Ok) return damaged("工作簿数据流为空或被截断");
    if (r.id == 0x0009 || r.id == 0x0209 || r.id == 0x0409)
        return OfficeStatus::failure(OfficeError::Unsupported,
                                     "不支持 Excel 2.x–4.x 格式的工作簿，请先用电子表格程序另存为 .xls 或 .xlsx");
    if (r.id != kBof || r.len < 4) return damaged("工作簿数据流不以文件头记录开始");
    const uint16_t version = u16(r.data);
    if (version == kBiff8)
        s.biff = 8;
    else if (version == kBiff5)
        s.biff = 5;
    else if (version == 0x0400 || version == 0x0300 || version == 0x0200)
        return OfficeStatus::failure(OfficeError::Unsupported,
                                     "不支持 Excel 2.x–4.x 格式的工作簿，请先用电子表格程序另存为 .xls 或 .xlsx");
    else
        s.biff = (s.streamName.size() == 4) ? 5 : 8;  // "Book" is the BIFF5 stream name

    std::string text;
    while (true) {
        step = nextRecord(stream, pos, r);
        if (step == Step::End) break;  // no EOF: the sheets' own checks report what is missing
        if (step == Step::Truncated) return damaged("工作簿全局记录在偏移 " + hex(r.at) + " 处被截断");
        if (r.id == kEof) break;
        switch (r.id) {
        case kFilePass:
            return OfficeStatus::failure(OfficeError::Encrypted, "工作簿设有密码保护，无法读取");
        case kCodepage:
            if (r.len >= 2 && s.biff < 8) s.codepage.setCodepage(u16(r.data));
            break;
        case kDateMode:
            if (r.len >= 2) s.date1904 = u16(r.data) != 0;
            break;
        case kFormat:
            if (r.len >= 3) {
                const int id = u16(r.data);
                s.readString(r.data + 2, r.len - 2u, s.biff >= 8 ? 2 : 1, text);
                s.formatCodes[id] = text;
            }
            break;
        case kXf:
            if (r.len >= 4) s.xfFormatId.push_back(u16(r.data + 2));
            break;
        case kBoundSheet:
            if (r.len >= 7) {
                SheetEntry e;
                e.offset = u32(r.data);
                const uint8_t type = r.data[5];
                s.readString(r.data + 6, r.len - 6u, 1, e.name);
                if (type == 0) s.sheets.push_back(std::move(e));
            }
            break;
        case kSst:
            if (s.biff < 8) break;
            if (OfficeStatus status = readSharedStrings(s, stream, pos, r); !status) return status;
            break;
        default:
            break;
        }
    }
    // Sheet names, format codes and shared strings are read; the stream's
    // remaining bytes are walked sheet by sheet on demand.
    return OfficeStatus::success();
}

namespace {

// A FORMULA whose result is a string: the text follows in a STRING record.
struct PendingString {
    bool active = false;
    uint32_t row = 0, column = 0;
    uint16_t xf = 0;
};

// Row, column and XF index: the head of every cell record.
struct CellHead {
    uint32_t row;
    uint32_t column;
    uint16_t xf;
};

// One sheet being read, carried from record to record: the cells with text in
// the order they came, the texts not in the shared-string table, and a
// formula's string result still to come. Each record kind has a function of
// its own; one that returns false has put the reason in `failure`.
struct SheetLoad {
    SheetLoad(XlsReader::State& state, std::string name) : s(state), stream(state.stream), who(std::move(name)) {}

    XlsReader::State& s;
    std::string_view stream;
    std::string who;
    size_t pos = 0;  // of the next record
    std::vector<CellText> cells;
    std::string own;  // texts of cells not in the shared-string table
    size_t textBytes = 0;
    std::string text;
    PendingString pendingString;
    uint32_t lastRow = 0;
    OfficeStatus failure;

    OfficeStatus begin(uint32_t offset);
    OfficeStatus readRecords(UserPort* port);
    OfficeStatus finish(Worksheet& out, UserPort* port);

    bool record(const Record& r);
    bool stringResult(const Record& r);
    bool cell(const Record& r);
    bool labelSst(const Record& r, const CellHead& c);
    bool mulRk(const Record& r, const CellHead& c);
    bool boolErr(const Record& r, const CellHead& c);
    bool formula(const Record& r, const CellHead& c);

    bool fail(OfficeStatus status) {
        failure = std::move(status);
        return false;
    }
    bool tooLarge() {
        return fail(OfficeStatus::failure(OfficeError::TooLarge,
                                          who + "的文字内容超过 1 GB，超出了能够读取的范围"));
    }
    bool tooShort(const Record& r) { return fail(damaged(who + "在偏移 " + hex(r.at) + " 处的单元格记录过短")); }
    bool columnError(uint32_t column, size_t at) {
        return fail(damaged(who + "在偏移 " + hex(at) + " 处的单元格列号 " + std::to_string(column + 1) +
                            " 超出了 256 列"));
    }

    // Adds the text just appended to `own` from `start`; false when the
    // sheet's text grows past the limit.
    bool addOwn(uint32_t row, uint32_t column, size_t start) {
        const size_t len = own.size() - start;
        if (len == 0) return true;
        textBytes += len;
        if (textBytes > XlsReader::kMaxSheetTextBytes) return false;
        cells.push_back(CellText{row, column, false, static_cast<uint32_t>(len), start});
        lastRow = row;
        return true;
    }
    bool addNumber(uint32_t row, uint32_t column, uint16_t xf, double value) {
        const size_t start = own.size();
        s.formatOfXf(xf).renderTo(own, value, s.date1904);
        return addOwn(row, column, start);
    }
    bool addText(uint32_t row, uint32_t column, uint16_t xf, std::string_view t) {
        const size_t start = own.size();
        if (s.textAsIs(xf))
            own.append(t);
        else
            own.append(s.formatOfXf(xf).renderText(t));
        return addOwn(row, column, start);
    }
};

// The sheet's BOF at `offset`.
OfficeStatus SheetLoad::begin(uint32_t offset) {
    pos = offset;
    if (pos >= stream.size())
        return damaged(who + "的起始位置（偏移 " + hex(pos) + "）超出了工作簿数据流");
    Record r;
    if (nextRecord(stream, pos, r) != Step::Ok || r.id != kBof)
        return damaged(who + "的起始位置（偏移 " + hex(offset) + "）不是工作表的文件头记录");
    return OfficeStatus::success();
}

// The records up to the sheet's EOF; those of an embedded chart (BOF … EOF
// inside the sheet) are not cells.
OfficeStatus SheetLoad::readRecords(UserPort* port) {
    std::optional<YieldTicker> ticker;
    if (port) ticker.emplace(*port, kProgressText, 0, 4096);
    int depth = 1;
    Record r;
    while (true) {
        const Step step = nextRecord(stream, pos, r);
        if (step == Step::End)
            return damaged(who + "没有结束记录：工作簿数据流在偏移 " + hex(stream.size()) + " 处提前结束");
        if (step == Step::Truncated)
            return damaged(who + "的记录在偏移 " + hex(r.at) + " 处被截断");
        if (r.id == kBof) {
            ++depth;
            continue;
        }
        if (r.id == kEof) {
            if (--depth == 0) return OfficeStatus::success();
            continue;
        }
        if (depth > 1) continue;
        if (ticker && !ticker->tick(lastRow)) return OfficeStatus::stopped();
        if (!record(r)) return std::move(failure);
    }
}

bool SheetLoad::record(const Record& r) {
    if (r.id == kString && pendingString.active) return stringResult(r);
    switch (r.id) {
    case kLabelSst:
    case kLabel:
    case kRString:
    case kNumber:
    case kRk:
    case kBoolErr:
    case kFormula:
    case kMulRk:
        return cell(r);
    default:
        return true;
    }
}

// The STRING record after a formula with a string result, and the CONTINUE
// records its text goes on in.
bool SheetLoad::stringResult(const Record& r) {
    pendingString.active = false;
    ContinuedData cd;
    cd.add(r.data, r.len);
    size_t p2 = pos;
    Record c;
    while (nextRecord(stream, p2, c) == Step::Ok && c.id == kContinue) {
        cd.add(c.data, c.len);
        pos = p2;
    }
    text.clear();
    if (s.biff >= 8) {
        uint8_t h[3];
        if (cd.read(h, 3)) {
            s.scratch16.clear();
            cd.readChars(u16(h), h[2] & 0x01, s.scratch16);  // keeps what is there
            appendUtf16(text, s.scratch16.data(), s.scratch16.size());
        }
    } else {
        s.readString(r.data, r.len, 2, text);
    }
    return addText(pendingString.row, pendingString.column, pendingString.xf, text) || tooLarge();
}

bool SheetLoad::cell(const Record& r) {
    pendingString.active = false;
    if (r.len < 6) return tooShort(r);
    const uint8_t* d = r.data;
    const CellHead c{u16(d), u16(d + 2), u16(d + 4)};
    if (c.column >= kMaxColumnsBiff8) return columnError(c.column, r.at);

    switch (r.id) {
    case kLabelSst:
        return labelSst(r, c);
    case kLabel:
    case kRString:
        s.readString(d + 6, r.len - 6u, 2, text);
        return addText(c.row, c.column, c.xf, text) || tooLarge();
    case kNumber:
        if (r.len < 14) return tooShort(r);
        return addNumber(c.row, c.column, c.xf, f64(d + 6)) || tooLarge();
    case kRk:
        if (r.len < 10) return tooShort(r);
        return addNumber(c.row, c.column, c.xf, rkValue(u32(d + 6))) || tooLarge();
    case kMulRk:
        return mulRk(r, c);
    case kBoolErr:
        return boolErr(r, c);
    case kFormula:
        return formula(r, c);
    default:
        return true;
    }
}

// A cell of the shared-string table: shown as it is stored unless its
// number format changes text.
bool SheetLoad::labelSst(const Record& r, const CellHead& c) {
    if (r.len < 10) return tooShort(r);
    const uint32_t i = u32(r.data + 6);
    if (i >= s.sstCount())
        return fail(damaged(who + "在偏移 " + hex(r.at) + " 处引用了不存在的共享字符串（第 " +
                            std::to_string(uint64_t(i) + 1) + " 个，共 " + std::to_string(s.sstCount()) + " 个）"));
    const size_t off = s.sstOffsets[i];
    const size_t n = s.sstOffsets[i + 1] - off;
    if (n == 0) return true;
    if (!s.textAsIs(c.xf))
        return addText(c.row, c.column, c.xf, std::string_view(s.sstText).substr(off, n)) || tooLarge();
    textBytes += n;
    if (textBytes > XlsReader::kMaxSheetTextBytes) return tooLarge();
    cells.push_back(CellText{c.row, c.column, true, static_cast<uint32_t>(n), off});
    lastRow = c.row;
    return true;
}

// Several RK numbers side by side in one row, each with its own XF.
bool SheetLoad::mulRk(const Record& r, const CellHead& c) {
    const size_t n = (r.len - 6u) / 6;
    if (c.column + n > kMaxColumnsBiff8) return columnError(uint32_t(c.column + n - 1), r.at);
    for (size_t k = 0; k < n; ++k) {
        const uint8_t* e = r.data + 4 + 6 * k;
        if (!addNumber(c.row, uint32_t(c.column + k), u16(e), rkValue(u32(e + 2)))) return tooLarge();
    }
    return true;
}

bool SheetLoad::boolErr(const Record& r, const CellHead& c) {
    if (r.len < 8) return tooShort(r);
    const uint8_t* d = r.data;
    const size_t start = own.size();
    if (d[7] == 0)
        own.append(d[6] ? "TRUE" : "FALSE");
    else
        own.append(biff::errorText(d[6]));
    return addOwn(c.row, c.column, start) || tooLarge();
}

// A formula's cached result: a number, or (marked by 0xFFFF in its top
// bytes) a boolean, an error, an empty string or a string still to come.
bool SheetLoad::formula(const Record& r, const CellHead& c) {
    if (r.len < 14) return tooShort(r);
    const uint8_t* v = r.data + 6;
    if (!(v[6] == 0xFF && v[7] == 0xFF)) return addNumber(c.row, c.column, c.xf, f64(v)) || tooLarge();
    const size_t start = own.size();
    switch (v[0]) {
    case 0:  // a string result: its text follows in a STRING record
        pendingString = PendingString{true, c.row, c.column, c.xf};
        break;
    case 1:
        own.append(v[2] ? "TRUE" : "FALSE");
        break;
    case 2:
        own.append(biff::errorText(v[2]));
        break;
    default:  // 3: an empty string
        break;
    }
    return addOwn(c.row, c.column, start) || tooLarge();
}

// The table of the cells read, from the top-left cell with text to the
// bottom-right one.
OfficeStatus SheetLoad::finish(Worksheet& out, UserPort* port) {
    if (cells.empty()) {
        out.cells = Table(1, 1);
        return OfficeStatus::success();
    }
    uint32_t top = UINT32_MAX, left = UINT32_MAX, bottom = 0, right = 0;
    for (const CellText& c : cells) {
        top = std::min(top, c.row);
        left = std::min(left, c.column);
        bottom = std::max(bottom, c.row);
        right = std::max(right, c.column);
    }
    const int rows = int(bottom - top + 1);
    const int columns = int(right - left + 1);
    Table t(rows, columns);
    std::optional<YieldTicker> fill;
    if (port) fill.emplace(*port, kProgressText, rows, 1 << 16);
    for (const CellText& c : cells) {
        const std::string& base = c.shared ? s.sstText : own;
        t.setCell(int(c.row - top), int(c.column - left), std::string_view(base).substr(c.offset, c.length));
        if (fill && !fill->tick(int(c.row - top))) return OfficeStatus::stopped();
    }
    if (port) {
        port->yield(Progress{kProgressText, rows, rows});
        if (port->stopRequested()) return OfficeStatus::stopped();
    }
    out.cells = std::move(t);
    out.firstRow = int(top);
    out.firstColumn = int(left);
    return OfficeStatus::success();
}

}  // namespace

OfficeStatus XlsReader::loadSheet(int index, Worksheet& out, UserPort* port) {
    if (index < 0 || index >= sheetCount())
        return OfficeStatus::failure(OfficeError::Unsupported, "没有第 " + std::to_string(index + 1) + " 张工作表");
    State& s = *s_;
    const SheetEntry& sheet = s.sheets[static_cast<size_t>(index)];
    out.name = sheet.name;
    out.firstRow = -1;
    out.firstColumn = -1;

    SheetLoad load(s, "工作表" + quoted(sheet.name));
    if (OfficeStatus status = load.begin(sheet.offset); !status) return status;
    if (OfficeStatus status = load.readRecords(port); !status) return status;
    return load.finish(out, port);
}

std::unique_ptr<WorkbookReader> makeXlsReader() { return std::make_unique<XlsReader>(); }

}  // namespace corrivo::office
