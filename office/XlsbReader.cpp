// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/XlsbReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include "office/BiffRecords.h"
#include "office/Codepage.h"
#include "office/UsedRange.h"
#include "office/XlsxPackage.h"
#include "office/XlsxSharedStrings.h"
#include "office/XlsxStyles.h"

namespace corrivo::office {

namespace {

// Record types (MS-XLSB 2.3) the reader acts on; every other record is
// skipped by its size.
enum XlsbRecord : uint32_t {
    kRowHdr = 0x0000,
    kCellRk = 0x0002,
    kCellError = 0x0003,
    kCellBool = 0x0004,
    kCellReal = 0x0005,
    kCellSt = 0x0006,
    kCellIsst = 0x0007,
    kFmlaString = 0x0008,
    kFmlaNum = 0x0009,
    kFmlaBool = 0x000A,
    kFmlaError = 0x000B,
    kSstItem = 0x0013,
    kFmt = 0x002C,
    kXf = 0x002F,
    kCellRString = 0x003E,
    kBeginSheetData = 0x0091,
    kEndSheetData = 0x0092,
    kWsDim = 0x0094,
    kWbProp = 0x0099,
    kBundleSh = 0x009C,
    kBeginCellXfs = 0x0269,
    kEndCellXfs = 0x026A,
};

// The records of one part, read from its inflating source in chunks. A
// record's data is handed out as a view that stays valid until the next
// call.
class RecordStream {
public:
    // maxRecordBytes caps the declared data size of a single record, so a corrupt size field
    // cannot make fill() grow the buffer without bound. The part name is kept only for status
    // messages.
    RecordStream(ByteSource& source, std::string part, size_t maxRecordBytes)
        : source_(source), part_(std::move(part)), maxRecord_(maxRecordBytes) {}

    // true with the next record; false at the end of the part or on a
    // failure (then status() is not ok).
    bool next(uint32_t& type, std::string_view& data) {
        // The type takes at most two varint bytes and the size at most four. A byte count of 0
        // means the part ended or a failure is already stored in status_.
        const int typeBytes = peekVarint(0, 2, type);
        if (typeBytes == 0) return false;
        uint32_t size = 0;
        // The size varint is peeked right after the type bytes, still relative to begin_, so
        // nothing is consumed until the whole record is available.
        const int sizeBytes = peekVarint(size_t(typeBytes), 4, size);
        if (sizeBytes == 0) return false;
        const size_t header = size_t(typeBytes + sizeBytes);
        // The declared size is checked before fill(), so an oversized record fails with TooLarge
        // without reading its data.
        if (size > maxRecord_) {
            status_ = OfficeStatus::failure(OfficeError::TooLarge, part_ + " 中有一条记录长达 " +
                                                                       std::to_string(size) + " 字节，超过读取上限");
            return false;
        }
        // If the source simply ended, status_ is still ok and the record is marked damaged. If the
        // source failed, its own status is kept.
        if (!fill(header + size)) {
            if (status_.ok()) damaged("在记录中途结束");
            return false;
        }
        // The view points into buffer_. The next fill() may erase or resize buffer_, which is why
        // the view lasts only until the next call.
        data = std::string_view(buffer_).substr(begin_ + header, size);
        // The consumed bytes stay in buffer_ until the next fill() that has to read more compacts
        // them away.
        begin_ += header + size;
        return true;
    }

    const OfficeStatus& status() const { return status_; }
    const std::string& part() const { return part_; }
    void damaged(const std::string& what) {
        status_ = OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：" + part_ + " " + what);
    }

private:
    // A 7-bit-per-byte little-endian number of at most `maxBytes` bytes at
    // `offset` past the current record; its byte count, or 0 at the end.
    int peekVarint(size_t offset, int maxBytes, uint32_t& value) {
        // Example: bytes 0x93 0x01 give 0x13 | (0x01 << 7) = 147 with a return of 2, because the
        // second byte has no 0x80 continuation bit.
        value = 0;
        for (int i = 0; i < maxBytes; ++i) {
            if (!fill(offset + size_t(i) + 1)) {
                // The part may end between records, not inside a header.
                if ((offset > 0 || i > 0) && status_.ok()) damaged("在记录头中途结束");
                return 0;
            }
            const uint8_t b = uint8_t(buffer_[begin_ + offset + size_t(i)]);
            value |= uint32_t(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) return i + 1;
        }
        // All maxBytes bytes carried the continuation bit, so the number is longer than this field
        // allows.
        damaged("的记录头无效");
        return 0;
    }

    // Makes at least `bytes` bytes available from begin_; false when the part
    // ends before (or its source fails).
    bool fill(size_t bytes) {
        // This is the fast path: the bytes are already buffered, so no compaction happens and
        // views handed out earlier remain valid.
        if (buffer_.size() - begin_ >= bytes) return true;
        // Once a failure is recorded, no further reads are attempted.
        if (!status_.ok()) return false;
        // Dropping the consumed prefix keeps only the unread tail, so the buffer stays near one
        // record plus one chunk in size.
        if (begin_ > 0) {
            buffer_.erase(0, begin_);
            begin_ = 0;
        }
        while (buffer_.size() < bytes && !ended_) {
            const size_t have = buffer_.size();
            // Each read asks for at least 64 KiB, or more when one record needs it. Example: with
            // 30 bytes held and 100 needed, it asks for 65536 bytes, not 70.
            const size_t chunk = std::max<size_t>(bytes - have, size_t{64} << 10);
            buffer_.resize(have + chunk);
            const long long got = source_.read(buffer_.data() + have, chunk);
            // A negative count is a read failure. The source's own failure status is used, or a
            // generic damaged status if it reports none.
            if (got < 0) {
                buffer_.resize(have);
                status_ = source_.failure();
                if (status_.ok()) damaged("无法读取");
                return false;
            }
            buffer_.resize(have + size_t(got));
            // A zero-byte read marks the source's end. The loop then stops, and the final
            // comparison says whether enough bytes arrived.
            if (got == 0) ended_ = true;
        }
        return buffer_.size() >= bytes;
    }

    ByteSource& source_;
    std::string part_;
    size_t maxRecord_;
    std::string buffer_;
    size_t begin_ = 0;  // start of the next record in buffer_
    bool ended_ = false;
    OfficeStatus status_;
};

// Reads the fields of one record's data, little-endian; every read fails
// (and keeps failing) once the data is too short.
class Fields {
public:
    explicit Fields(std::string_view data) : data_(data) {}

    bool ok() const { return ok_; }
    bool skip(size_t n) { return take(n) != nullptr; }
    // A failed read returns 0 and leaves ok_ false, so callers can read several fields and check
    // ok() once.
    uint8_t u8() {
        const uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    uint16_t u16() {
        const uint8_t* p = take(2);
        return p ? biff::u16(p) : 0;
    }
    uint32_t u32() {
        const uint8_t* p = take(4);
        return p ? biff::u32(p) : 0;
    }
    double f64() {
        const uint8_t* p = take(8);
        return p ? biff::f64(p) : 0.0;
    }
    // An XLWideString (a 4-byte character count, then UTF-16LE) appended to
    // `out` as UTF-8. `nullable`: the count 0xFFFFFFFF stands for no string.
    bool wideString(std::string& out, bool nullable = false) {
        const uint32_t count = u32();
        if (!ok_) return false;
        if (nullable && count == 0xFFFFFFFFu) return true;
        // The count is compared with the remaining bytes halved before any multiplication or
        // resize. Example: with 10 bytes left, a count of 6 fails because 6 > 5.
        if (count > (data_.size() - at_) / 2) return ok_ = false;
        const uint8_t* p = take(size_t(count) * 2);
        // units_ is a member, so its storage is reused from one string to the next.
        units_.resize(count);
        for (uint32_t i = 0; i < count; ++i) units_[i] = char16_t(biff::u16(p + 2 * i));
        appendUtf16(out, units_.data(), units_.size());
        return true;
    }

private:
    const uint8_t* take(size_t n) {
        // The test is written as size - at_ < n so that at_ + n is never computed and cannot
        // overflow. at_ never exceeds size.
        if (!ok_ || data_.size() - at_ < n) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t* p = reinterpret_cast<const uint8_t*>(data_.data()) + at_;
        at_ += n;
        return p;
    }

    std::string_view data_;
    size_t at_ = 0;
    bool ok_ = true;
    std::u16string units_;
};

// A part of the package opened as a record stream.
struct BinaryPart {
    std::unique_ptr<ByteSource> source;
    // records holds a reference to *source. It is declared after source, so it is destroyed first.
    std::optional<RecordStream> records;

    OfficeStatus open(ZipArchive& zip, const std::string& name, const XlsxLimits& limits) {
        OfficeStatus status;
        source = zip.openPart(name, status);
        if (!source) return status;
        // Parts whose zip-reported size reaches limits.readAheadBytes are wrapped in a
        // ReadAheadSource with a 256 KiB argument. Smaller parts are read from the zip source
        // directly.
        if (zip.partSize(name) >= limits.readAheadBytes)
            source = std::make_unique<ReadAheadSource>(std::move(source), size_t{256} << 10);
        // limits.maxTokenBytes serves as the per-record size cap for every part opened this way.
        records.emplace(*source, name, limits.maxTokenBytes);
        return {};
    }
};

bool endsWithBin(std::string_view part) {
    if (part.size() < 4) return false;
    const std::string_view tail = part.substr(part.size() - 4);
    // OR-ing with 0x20 lower-cases ASCII letters, so "WORKBOOK.BIN" and "x.Bin" both match. The
    // dot is compared exactly.
    return tail[0] == '.' && (tail[1] | 0x20) == 'b' && (tail[2] | 0x20) == 'i' && (tail[3] | 0x20) == 'n';
}

// The package's main document part, "" when the relationships name none.
std::string mainDocumentPart(ZipArchive& zip, const XlsxLimits& limits, OfficeStatus& status) {
    std::vector<Relationship> rels;
    // The empty part name asks for the package-level relationships.
    status = readRelationships(zip, "", limits, rels);
    if (!status) return {};
    for (const Relationship& r : rels)
        if (r.type == "officeDocument" && !r.external) return r.target;
    if (zip.contains("xl/workbook.bin")) return "xl/workbook.bin";
    return {};
}

// Loads the cells of one worksheet part.
class SheetRecords {
public:
    SheetRecords(RecordStream& records, XlsxStyles& styles, const XlsxSharedStrings& strings, bool date1904,
                 Table& table, uint64_t maxCells)
        : records_(records), styles_(styles), strings_(strings), date1904_(date1904), used_(table, maxCells),
          maxCells_(maxCells) {}

    OfficeStatus run(UserPort* port, uint64_t partSize) {
        std::optional<YieldTicker> ticker;
        // The ticker is created only when a port is given. It ticks once per row header, and a
        // false tick stops the load with a stopped status.
        if (port) ticker.emplace(*port, "正在读取工作表", 0, 2048);
        long long rows = 0;
        uint32_t type = 0;
        std::string_view data;
        while (records_.next(type, data)) {
            switch (type) {
                case kRowHdr: {
                    Fields f(data);
                    const uint32_t row = f.u32();
                    if (!f.ok() || row >= uint32_t(kMaxRows)) return damaged("的行号无效");
                    // row_ is the row of every cell record until the next row header.
                    row_ = int(row);
                    if (ticker && !ticker->tick(++rows)) return OfficeStatus::stopped();
                    break;
                }
                case kWsDim: {
                    Fields f(data);
                    const uint32_t first = f.u32(), last = f.u32();
                    // A cell record takes at least 9 bytes.
                    if (f.ok() && last >= first && last < uint32_t(kMaxRows))
                        used_.hintRows(int(last - first + 1), partSize / 9);
                    break;
                }
                case kCellRk: case kCellError: case kCellBool: case kCellReal: case kCellSt:
                case kCellIsst: case kFmlaString: case kFmlaNum: case kFmlaBool: case kFmlaError:
                case kCellRString:
                    if (OfficeStatus s = cell(type, data); !s) return s;
                    break;
                default:
                    break;
            }
        }
        // At a clean end of the part this is ok. Otherwise it carries the stream's failure.
        return records_.status();
    }

    void finish(Worksheet& out) { used_.finish(out); }

private:
    OfficeStatus damaged(const std::string& what) {
        return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：" + records_.part() + what);
    }

    // The text a text cell shows: itself, or its format's text section.
    std::string_view shown(std::string_view text, size_t style) {
        // With textAsIs, the input view is returned unchanged. Otherwise the text is rendered into
        // display_, so the result lasts until the next shown() or number() call.
        const XlsxStyles::Format& format = styles_.format(style);
        if (format.textAsIs) return text;
        display_ = format.format.renderText(text);
        return display_;
    }
    std::string_view number(double value, size_t style) {
        display_.clear();
        // date1904_ is passed so that date formats count from the workbook's date system.
        styles_.format(style).format.renderTo(display_, value, date1904_);
        return display_;
    }

    OfficeStatus cell(uint32_t type, std::string_view data) {
        // A cell record before any row header has no row, so it is treated as damage.
        if (row_ < 0) return damaged("的单元格不在任何一行中");
        Fields f(data);
        const uint32_t column = f.u32();
        // Only the low 24 bits of the second field are used as the style index.
        const size_t style = f.u32() & 0x00FFFFFFu;
        if (!f.ok() || column >= uint32_t(kMaxColumns)) return damaged("的单元格列号无效");
        std::string_view text;
        switch (type) {
            case kCellRk: text = number(biff::rkValue(f.u32()), style); break;
            case kCellReal:
            case kFmlaNum: {
                const double v = f.f64();
                // NaN and infinities are not formatted; they show as "#NUM!".
                text = std::isfinite(v) ? number(v, style) : std::string_view("#NUM!");
                break;
            }
            case kCellBool:
            case kFmlaBool: text = f.u8() ? "TRUE" : "FALSE"; break;
            case kCellError:
            case kFmlaError: text = biff::errorText(f.u8()); break;
            case kCellIsst: {
                const uint32_t index = f.u32();
                // The index is range-checked only when it was read in full. A short record falls
                // through to the incomplete-record check below.
                if (f.ok() && index >= strings_.size())
                    return damaged("的单元格引用了不存在的共享字符串 " + std::to_string(index));
                if (f.ok()) text = shown(strings_.at(index), style);
                break;
            }
            case kCellRString:
                // The flags byte is read and discarded. Only the plain string that follows is
                // used, so rich-text runs and phonetic data are never parsed.
                f.u8();  // flags: runs and phonetic text follow the string
                [[fallthrough]];
            case kCellSt:
            case kFmlaString:
                raw_.clear();
                if (f.wideString(raw_)) text = shown(raw_, style);
                break;
            default: break;
        }
        // A single check after the switch catches a short read in any of the cases above.
        if (!f.ok()) return damaged("的单元格记录不完整");
        // Cells whose shown text is empty are not added to the used range.
        if (text.empty()) return {};
        if (!used_.add(row_, int(column), text)) {
            // sizeIfAdded reports the range this cell would have produced, so the error names the
            // size that exceeded maxCells_.
            const auto [rows, columns] = used_.sizeIfAdded(row_, int(column));
            return OfficeStatus::failure(OfficeError::TooLarge,
                                         records_.part() + " 的使用区域过大（" + std::to_string(rows) + " 行 × " +
                                             std::to_string(columns) + " 列），超过读取上限 " +
                                             std::to_string(maxCells_) + " 个单元格");
        }
        return {};
    }

    RecordStream& records_;
    XlsxStyles& styles_;
    const XlsxSharedStrings& strings_;
    bool date1904_;
    UsedRange used_;
    uint64_t maxCells_;
    int row_ = -1;
    std::string display_, raw_;
};

}  // namespace

XlsbReader::XlsbReader(XlsxLimits limits) : limits_(limits) {}
XlsbReader::~XlsbReader() = default;

std::string XlsbReader::sheetName(int index) const {
    // An out-of-range index yields an empty name rather than an error.
    if (index < 0 || index >= sheetCount()) return {};
    return sheets_[size_t(index)].name;
}

OfficeStatus XlsbReader::open(const std::string& path, UserPort* port) {
    // State is cleared first, so a failed open never leaves an earlier workbook readable.
    zip_.reset();
    sheets_.clear();
    int fd = -1;
    uint64_t size = 0;
    if (OfficeStatus s = openPackageFile(path, fd, size); !s) return s;
    if (size == 0) {
        ::close(fd);
        return OfficeStatus::failure(OfficeError::NotAWorkbook, "文件是空的，不是 Excel 工作簿");
    }
    auto zip = std::make_unique<ZipArchive>();
    if (OfficeStatus s = zip->openDescriptor(fd, size, limits_.zip); !s) return s;
    zip_ = std::move(zip);
    return openPackage(port);
}

OfficeStatus XlsbReader::openMemory(std::string_view bytes, UserPort* port) {
    zip_.reset();
    sheets_.clear();
    auto zip = std::make_unique<ZipArchive>();
    if (OfficeStatus s = zip->openMemory(bytes, limits_.zip); !s) return s;
    zip_ = std::move(zip);
    return openPackage(port);
}

OfficeStatus XlsbReader::openPackage(UserPort* port) {
    OfficeStatus status = [&]() -> OfficeStatus {
        OfficeStatus found;
        const std::string workbookPart = mainDocumentPart(*zip_, limits_, found);
        if (!found) return found;
        // A main part that does not end in .bin is reported as not a workbook, not as damaged.
        if (workbookPart.empty() || !endsWithBin(workbookPart))
            return OfficeStatus::failure(OfficeError::NotAWorkbook, "不是二进制工作簿（.xlsb）：zip 包中没有 workbook.bin");
        if (!zip_->contains(workbookPart))
            return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：缺少 " + workbookPart);
        return readWorkbook(workbookPart, port);
    }();
    // On any failure the zip and sheet list are dropped together, so sheetCount() reports no
    // sheets after a failed open.
    if (!status) {
        zip_.reset();
        sheets_.clear();
    }
    return status;
}

OfficeStatus XlsbReader::readWorkbook(const std::string& workbookPart, UserPort* port) {
    struct Entry {
        std::string name, relId;
    };
    std::vector<Entry> entries;
    date1904_ = false;
    {
        BinaryPart part;
        if (OfficeStatus s = part.open(*zip_, workbookPart, limits_); !s) return s;
        uint32_t type = 0;
        std::string_view data;
        while (part.records->next(type, data)) {
            if (type == kWbProp) {
                Fields f(data);
                const uint32_t flags = f.u32();
                // Bit 0 of the workbook properties selects the 1904 date system. Without the
                // record, or with a short one, it stays false.
                if (f.ok()) date1904_ = flags & 0x01;
            } else if (type == kBundleSh) {
                Fields f(data);
                f.skip(8);  // visibility and tab id
                Entry e;
                // The relationship id is nullable. For a null id, e.relId stays empty and must
                // still match a relationship id below.
                f.wideString(e.relId, true);
                f.wideString(e.name);
                if (!f.ok()) return OfficeStatus::failure(OfficeError::Damaged,
                                                          "文件已损坏：" + workbookPart + " 中的工作表记录不完整");
                entries.push_back(std::move(e));
            }
        }
        // A stream failure only shows after the loop ends, because next() returns false both at
        // the end and on error.
        if (!part.records->status()) return part.records->status();
    }

    std::vector<Relationship> rels;
    if (OfficeStatus s = readRelationships(*zip_, workbookPart, limits_, rels); !s) return s;
    auto byType = [&](std::string_view type) -> const Relationship* {
        for (const Relationship& r : rels)
            if (r.type == type && !r.external) return &r;
        return nullptr;
    };
    for (const Entry& e : entries) {
        const Relationship* r = nullptr;
        for (const Relationship& candidate : rels)
            if (candidate.id == e.relId) r = &candidate;
        if (!r)
            return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：工作表“" + e.name + "”在 " +
                                                                   relationshipsPartOf(workbookPart) +
                                                                   " 中没有对应的关系");
        // Chart sheets, dialog sheets and macro sheets are not worksheets.
        if (r->type != "worksheet") continue;
        // Only internal, non-empty targets that exist in the zip are accepted as sheet parts.
        if (r->external || r->target.empty() || !zip_->contains(r->target))
            return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：缺少工作表“" + e.name +
                                                                   "”的部件 " + r->target);
        sheets_.push_back(Sheet{e.name, r->target});
    }

    // styles_ and strings_ are always recreated, empty when their parts are absent, so loadSheet
    // can dereference them unconditionally.
    styles_ = std::make_unique<XlsxStyles>();
    if (const Relationship* r = byType("styles"); r && zip_->contains(r->target))
        if (OfficeStatus s = readStyles(r->target); !s) return s;
    strings_ = std::make_unique<XlsxSharedStrings>();
    if (const Relationship* r = byType("sharedStrings"); r && zip_->contains(r->target))
        if (OfficeStatus s = readSharedStrings(r->target, port); !s) return s;
    return {};
}

OfficeStatus XlsbReader::readStyles(const std::string& name) {
    BinaryPart part;
    if (OfficeStatus s = part.open(*zip_, name, limits_); !s) return s;
    bool inCellXfs = false;
    uint32_t type = 0;
    std::string_view data;
    std::string code;
    while (part.records->next(type, data)) {
        if (type == kBeginCellXfs) {
            inCellXfs = true;
        } else if (type == kEndCellXfs) {
            inCellXfs = false;
        } else if (type == kXf && inCellXfs) {
            Fields f(data);
            f.u16();  // parent style
            const uint16_t format = f.u16();
            // An incomplete Xf still gets a slot, with format 0, so later style indexes keep their
            // positions.
            styles_->addCellStyle(f.ok() ? format : 0);
        } else if (type == kFmt) {
            Fields f(data);
            const uint16_t id = f.u16();
            code.clear();
            // A format whose string is incomplete is skipped silently rather than failing the
            // load.
            if (f.wideString(code)) styles_->addNumberFormat(id, code);
        }
    }
    return part.records->status();
}

OfficeStatus XlsbReader::readSharedStrings(const std::string& name, UserPort* port) {
    BinaryPart part;
    if (OfficeStatus s = part.open(*zip_, name, limits_); !s) return s;
    std::optional<YieldTicker> ticker;
    if (port) ticker.emplace(*port, "正在读取共享字符串", 0, 8192);
    long long count = 0;
    uint32_t type = 0;
    std::string_view data;
    std::string text;
    while (part.records->next(type, data)) {
        // Shared strings are added in record order, and that order gives the index used by
        // kCellIsst cells.
        if (type != kSstItem) continue;
        Fields f(data);
        f.u8();  // flags: runs and phonetic text follow the string
        text.clear();
        if (!f.wideString(text))
            return OfficeStatus::failure(OfficeError::Damaged,
                                         "文件已损坏：" + name + " 的第 " + std::to_string(count + 1) + " 个共享字符串不完整");
        strings_->add(text);
        if (ticker && !ticker->tick(++count)) return OfficeStatus::stopped();
    }
    return part.records->status();
}

OfficeStatus XlsbReader::loadSheet(int index, Worksheet& out, UserPort* port) {
    if (!zip_) return OfficeStatus::failure(OfficeError::NotAWorkbook, "工作簿没有打开");
    if (index < 0 || index >= sheetCount())
        return OfficeStatus::failure(OfficeError::Unsupported,
                                     "工作簿中没有第 " + std::to_string(index + 1) + " 张工作表");
    const Sheet& sheet = sheets_[size_t(index)];
    BinaryPart part;
    if (OfficeStatus s = part.open(*zip_, sheet.part, limits_); !s) return s;
    Table table;
    SheetRecords records(*part.records, *styles_, *strings_, date1904_, table, limits_.maxCells);
    // The part's compressed-archive size feeds the cell-count hint in the kWsDim handling.
    if (OfficeStatus s = records.run(port, zip_->partSize(sheet.part)); !s) return s;
    // The sheet is built in a local, so out stays untouched when any earlier step fails.
    Worksheet loaded;
    loaded.name = sheet.name;
    // finish() runs before the table is moved out, because the used range was built on that table.
    records.finish(loaded);
    loaded.cells = std::move(table);
    out = std::move(loaded);
    return {};
}

std::unique_ptr<WorkbookReader> makeXlsbReader() { return std::make_unique<XlsbReader>(); }

bool isBinaryWorkbookPackage(const std::string& path) {
    int fd = -1;
    uint64_t size = 0;
    if (!openPackageFile(path, fd, size)) return false;
    // Default limits are used, since no reader instance is involved.
    const XlsxLimits limits;
    ZipArchive zip;
    if (!zip.openDescriptor(fd, size, limits.zip)) return false;
    OfficeStatus status;
    const std::string part = mainDocumentPart(zip, limits, status);
    // This only checks that the root relationships can be read and that the main part name ends in
    // .bin. It does not check that the part exists in the zip.
    return status.ok() && endsWithBin(part);
}

}  // namespace corrivo::office
