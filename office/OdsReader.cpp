// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/OdsReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "office/DateSerial.h"
#include "office/NumberFormat.h"
#include "office/UsedRange.h"

namespace corrivo::office {

namespace {

// The part of a package that holds the spreadsheet body; openContent checks that the zip has it,
// and startScan opens it again for each new scan.
constexpr const char* kContent = "content.xml";
// Rows written between progress reports in readTable; a repeated row counts once per copy, so one
// row repeated 10,000 times yields twice when a port is given.
constexpr int kYieldRows = 4096;

// Builds a Damaged failure whose reason starts with the shared user-facing prefix, so callers only
// name what broke.
OfficeStatus damaged(std::string what) {
    return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：" + std::move(what));
}

// A repeat count attribute: 1 when absent, at least 1, at most `cap`.
long long repeatCount(std::string_view text, long long cap) {
    if (text.empty()) return 1;
    long long n = 0;
    // from_chars accepts a leading minus but not a plus or spaces, and the whole text must be
    // consumed: with cap 16385, "20000" gives 16385, "3x", "0" or "-2" give 1, and digits beyond
    // the range of long long give the cap.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc::result_out_of_range) return cap;
    if (ec != std::errc() || end != text.data() + text.size() || n < 1) return 1;
    return std::min(n, cap);
}

// Matches a start tag by namespace and local name together, so an element with the same name in
// another namespace does not match.
bool is(const XmlScanner& x, XmlNs ns, std::string_view name) { return x.ns() == ns && x.name() == name; }

// Reads the text of the paragraph whose start tag was just read, appending
// it to `out`. Annotations and notes inside are not text.
OfficeStatus readParagraph(XmlScanner& x, std::string& out, size_t maxBytes) {
    // When the scanner reports the content as simple, its text is taken in one piece; otherwise
    // the child tokens are walked until the paragraph's own end tag.
    if (x.takeSimpleContent()) {
        out.append(x.text());
    } else {
        // An end tag reported at this depth closes the paragraph; deeper end tags close spans or
        // links whose text was already appended, so the loop just goes on.
        const int depth = x.depth();
        for (;;) {
            const XmlToken t = x.next();
            if (t == XmlToken::Error) return x.status();
            if (t == XmlToken::EndOfDocument) return damaged("content.xml 在段落中结束");
            if (t == XmlToken::EndElement) {
                if (x.depth() == depth) break;
                continue;
            }
            if (t == XmlToken::Text) {
                out.append(x.text());
            } else if (x.ns() == XmlNs::OdfText && x.name() == "s") {
                // At most the longest text a cell can hold.
                out.append(size_t(repeatCount(x.attribute(XmlNs::OdfText, "c"), 32767)), ' ');
            } else if (x.ns() == XmlNs::OdfText && x.name() == "tab") {
                out.push_back('\t');
            } else if (x.ns() == XmlNs::OdfText && x.name() == "line-break") {
                out.push_back('\n');
            } else if (is(x, XmlNs::OdfOffice, "annotation") || is(x, XmlNs::OdfText, "note") ||
                       is(x, XmlNs::OdfText, "ruby-text")) {
                // Annotations, notes and ruby text are skipped whole, so their nested paragraphs
                // never reach the output; other elements such as spans are not skipped, and their
                // text arrives as later Text tokens of this loop.
                if (!x.skipElement()) return x.status();
            }
            // Checked after every token, so a long text or a run of up to 32767 spaces per text:s
            // fails with TooLarge instead of growing without bound.
            if (out.size() > maxBytes)
                return OfficeStatus::failure(OfficeError::TooLarge, "单元格的文字超出了能读取的长度");
        }
    }
    return OfficeStatus::success();
}

// The displayed text of the cell whose start tag was just read: its
// paragraphs joined with line breaks. `paragraphs` says whether it had any.
OfficeStatus readCell(XmlScanner& x, std::string& out, size_t maxBytes, bool& paragraphs) {
    out.clear();
    paragraphs = false;
    const int depth = x.depth();
    for (;;) {
        const XmlToken t = x.next();
        if (t == XmlToken::Error) return x.status();
        if (t == XmlToken::EndOfDocument) return damaged("content.xml 在单元格中结束");
        // Only an end tag at the cell's own depth ends it; other end tags are passed over by the
        // StartElement test below.
        if (t == XmlToken::EndElement && x.depth() == depth) return OfficeStatus::success();
        if (t != XmlToken::StartElement) continue;
        // Each paragraph or heading after the first starts a new line: two text:p holding "a" and
        // "b" give "a\nb". Any other child, such as an annotation or frame, is skipped whole.
        if (x.ns() == XmlNs::OdfText && (x.name() == "p" || x.name() == "h")) {
            if (paragraphs) out.push_back('\n');
            paragraphs = true;
            if (OfficeStatus s = readParagraph(x, out, maxBytes); !s) return s;
        } else if (!x.skipElement()) {
            return x.status();
        }
    }
}

// A number attribute read whole, or false.
bool parseNumber(std::string_view text, double& value) {
    // The plus is dropped first because from_chars rejects it. The text must parse entirely and be
    // finite: "+1.5" gives 1.5, while "1.5e" and "inf" give false.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Digits [p, p + n) as a number, or -1.
int digitsAt(std::string_view text, size_t p, size_t n) {
    // The bounds test comes first, so a short text gives -1 instead of reading past its end.
    if (p + n > text.size()) return -1;
    int v = 0;
    for (size_t i = p; i < p + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        // Plain decimal accumulation with at most four digits, so "0417" at 0 with n 4 gives 417.
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

std::string twoDigits(long long v) {
    char buffer[24];
    // %02lld pads to two digits but never cuts: 5 gives "05" and 125 gives "125", which lets a
    // duration's hours go past 99.
    std::snprintf(buffer, sizeof buffer, "%02lld", v);
    return buffer;
}

// "YYYY-MM-DD" or "YYYY-MM-DDThh:mm:ss[.f]" (a zone after it ignored) as
// "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss", seconds rounded; false otherwise.
bool renderDate(std::string_view v, std::string& out) {
    // The day read needs at least ten characters, so a shorter text fails the range tests before
    // v[4] or v[7] is indexed.
    const int year = digitsAt(v, 0, 4), month = digitsAt(v, 5, 2), day = digitsAt(v, 8, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || v[4] != '-' || v[7] != '-') return false;
    // The date becomes a day count so that seconds rounding up past midnight can move it:
    // "T23:59:59.6" rounds to 86400 seconds, days gains one, and only the next date is printed.
    int64_t days = daysFromCivil(year, month, day);
    long long seconds = 0;
    if (v.size() > 10) {
        const int h = digitsAt(v, 11, 2), m = digitsAt(v, 14, 2), sec = digitsAt(v, 17, 2);
        // The seconds read needs nineteen characters and fails before v[13] or v[16] is indexed on
        // a shorter text; a second of 60 is accepted.
        if (v[10] != 'T' || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 60 || v[13] != ':' || v[16] != ':')
            return false;
        size_t end = 19;
        double fraction = 0;
        if (end < v.size() && v[end] == '.') {
            size_t digits = end + 1;
            while (digits < v.size() && v[digits] >= '0' && v[digits] <= '9') ++digits;
            // The fraction digits are parsed with a leading zero, so ".75" is read as "0.75".
            if (!parseNumber(std::string("0") + std::string(v.substr(end, digits - end)), fraction)) return false;
            end = digits;
        }
        const std::string_view zone = v.substr(end);
        // The zone may be empty, "Z", or a sign and five more characters such as "+08:00"; its
        // contents are not checked and no offset is applied, so the written time of day is shown.
        if (!(zone.empty() || zone == "Z" || ((zone[0] == '+' || zone[0] == '-') && zone.size() == 6))) return false;
        seconds = h * 3600LL + m * 60LL + sec + std::llround(fraction);
        days += seconds / 86400;
        seconds %= 86400;
    }
    const CivilDate d = civilFromDays(days);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
    out += buffer;
    // A time of exactly midnight prints as a date alone, the same as a date-only value.
    if (seconds != 0)
        out += " " + twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
    return true;
}

// An ISO 8601 duration ("PT13H45M00S", "P1DT2H", "-PT0.5S") as hh:mm:ss, the
// hours going past 24 as a duration's do, seconds rounded; false otherwise.
bool renderTime(std::string_view v, std::string& out) {
    bool negative = false;
    // The sign is remembered and removed; what remains must be "P" and at least one more
    // character.
    if (!v.empty() && v[0] == '-') negative = true, v.remove_prefix(1);
    if (v.size() < 2 || v[0] != 'P') return false;
    v.remove_prefix(1);
    double total = 0;
    bool inTime = false, any = false;
    while (!v.empty()) {
        // Only the first T switches to time units; a second T reaches the number parse with n 0
        // and fails.
        if (v[0] == 'T' && !inTime) {
            inTime = true;
            v.remove_prefix(1);
            continue;
        }
        // Digits and dots are gathered as one number; parseNumber later rejects forms such as
        // "1.2.3".
        size_t n = 0;
        while (n < v.size() && ((v[n] >= '0' && v[n] <= '9') || v[n] == '.')) ++n;
        double amount = 0;
        // n equal to the remaining size means a number with no unit letter after it, as in "PT5".
        if (n == 0 || n == v.size() || !parseNumber(v.substr(0, n), amount)) return false;
        const char unit = v[n];
        // D counts only before T, and H, M and S only after it: "P1DT2H" gives 86400 + 7200 =
        // 93600 seconds.
        if (!inTime && unit == 'D') total += amount * 86400;
        else if (inTime && unit == 'H') total += amount * 3600;
        else if (inTime && unit == 'M') total += amount * 60;
        else if (inTime && unit == 'S') total += amount;
        else return false;  // years and months have no fixed length
        any = true;
        v.remove_prefix(n + 1);
    }
    // The upper bound keeps llround within the range of long long.
    if (!any || total > 1e15) return false;
    const long long seconds = std::llround(total);
    // A negative duration that rounds to zero prints without a sign: "-PT0.4S" gives "00:00:00".
    if (negative && seconds != 0) out.push_back('-');
    // 93600 seconds gives 26, 0 and 0, printed "26:00:00"; hours are not folded into days.
    out += twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
    return true;
}

// The symbol a spreadsheet shows for an ISO 4217 code, or "".
std::string_view currencySymbol(std::string_view code) {
    // A linear search of a short table; matching is exact and case-sensitive, and CNY, RMB and JPY
    // share one symbol.
    static constexpr std::pair<std::string_view, std::string_view> kSymbols[] = {
        {"CNY", "¥"}, {"RMB", "¥"}, {"JPY", "¥"}, {"USD", "$"},   {"EUR", "€"},   {"GBP", "£"},
        {"HKD", "HK$"}, {"TWD", "NT$"}, {"MOP", "MOP$"}, {"KRW", "₩"}, {"SGD", "S$"}, {"INR", "₹"},
    };
    for (const auto& [c, symbol] : kSymbols)
        if (c == code) return symbol;
    // Empty when the code is unknown; render then writes the code itself followed by a space.
    return {};
}

// The value attributes of a cell, kept from its start tag until its content
// shows whether it has paragraphs of its own.
struct CellValue {
    std::string type;      // office:value-type
    std::string value;     // the attribute that type keeps its value in
    std::string currency;  // office:currency

    // Reads the attributes of the scanner's current start tag, so it must run before readCell
    // moves past that tag; each call clears what the previous cell left.
    void read(const XmlScanner& x) {
        type.assign(x.attribute(XmlNs::OdfOffice, "value-type"));
        value.clear();
        currency.clear();
        // Without a value type, office:value is tried before office:string-value; with neither,
        // type stays empty and the value stays empty, so render shows nothing.
        if (type.empty()) {
            // No type: a plain number or text, if the cell holds one.
            if (std::string_view v = x.attribute(XmlNs::OdfOffice, "value"); !v.empty()) {
                type = "float";
                value.assign(v);
            } else if (std::string_view t = x.attribute(XmlNs::OdfOffice, "string-value"); !t.empty()) {
                type = "string";
                value.assign(t);
            }
            return;
        }
        // Each known type keeps its value in its own attribute; float, percentage, currency and
        // unknown types use office:value.
        const char* attribute = type == "date"      ? "date-value"
                                : type == "time"    ? "time-value"
                                : type == "boolean" ? "boolean-value"
                                : type == "string"  ? "string-value"
                                                    : "value";
        value.assign(x.attribute(XmlNs::OdfOffice, attribute));
        if (type == "currency") currency.assign(x.attribute(XmlNs::OdfOffice, "currency"));
    }

    // The text a cell without paragraphs shows for its value: as a
    // spreadsheet's default format of the type shows it (number styles are
    // not read). A value that does not parse is shown as written.
    void render(std::string& out) const {
        out.clear();
        // An empty value gives empty text, so a cell with neither paragraphs nor a value adds
        // nothing to its row.
        if (value.empty()) return;
        double number = 0;
        if (type == "float" || type == "percentage" || type == "currency") {
            if (!parseNumber(value, number)) {
                out = value;
            } else if (type == "float") {
                renderGeneral(out, number);
            } else if (type == "percentage") {
                renderGeneral(out, number * 100);
                out.push_back('%');
            } else {
                // Parsed once, on first use, and shared by every currency cell.
                static const NumberFormat kAmount = NumberFormat::parse("#,##0.00");
                // The minus is written only when the rounded amount is not "0.00", so -0.004 shows
                // no sign; it goes before the symbol, and the amount itself is rendered from the
                // absolute value.
                if (std::signbit(number) && kAmount.render(-number) != "0.00") out.push_back('-');
                // A code missing from the table, such as "CHF", is written before the amount
                // followed by a space.
                const std::string_view symbol = currencySymbol(currency);
                if (!symbol.empty()) out += symbol;
                else if (!currency.empty()) out += currency + " ";
                kAmount.renderTo(out, std::fabs(number));
            }
        } else if (type == "date") {
            if (!renderDate(value, out)) out = value;
        } else if (type == "time") {
            if (!renderTime(value, out)) out = value;
        } else if (type == "boolean") {
            // "true" and "1" show as TRUE, "false" and "0" as FALSE; any other text shows as
            // written.
            out = value == "true" || value == "1" ? "TRUE" : value == "false" || value == "0" ? "FALSE" : value;
        } else {
            out = value;  // string, and types this reader does not know
        }
    }
};

// ENOENT and ENOTDIR mean the path leads to no file; every other errno is reported as NoPermission
// together with the system's message.
OfficeStatus openFailure(int e) {
    if (e == ENOENT || e == ENOTDIR) return OfficeStatus::failure(OfficeError::FileMissing, "文件不存在");
    return OfficeStatus::failure(OfficeError::NoPermission, std::string("无法打开文件（") + std::strerror(e) + "）");
}

}  // namespace

OdsReader::OdsReader(bool flat, OdsLimits limits) : flat_(flat), limits_(limits) {}
OdsReader::~OdsReader() = default;

OfficeStatus OdsReader::open(const std::string& path, UserPort* port) {
    if (flat_) {
        bytes_.clear();
        // bytes_ is a member, so the view that openMemory keeps in image_ stays valid while the
        // reader lives.
        if (OfficeStatus s = readWholeFile(path, bytes_); !s) return s;
        return openMemory(bytes_, port);
    }
    // O_CLOEXEC keeps the descriptor out of any child process started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return openFailure(errno);
    struct stat st {};
    // Directories, pipes and devices are refused before the zip reader sees them.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return OfficeStatus::failure(OfficeError::NotAWorkbook, "这不是一个普通文件，不是工作簿");
    }
    // The file size feeds readTable's bound on cells per byte of the file.
    fileBytes_ = uint64_t(st.st_size);
    auto zip = std::make_unique<ZipArchive>();
    if (OfficeStatus s = zip->openDescriptor(fd, uint64_t(st.st_size), limits_.zip); !s) return s;
    zip_ = std::move(zip);
    return openContent();
}

OfficeStatus OdsReader::openMemory(std::string_view bytes, UserPort*) {
    // Clears all state from an earlier open, so a reader can be opened again; bytes is kept as a
    // view, not copied.
    names_.clear();
    xml_.reset();
    source_.reset();
    zip_.reset();
    fileBytes_ = bytes.size();
    if (flat_) {
        image_ = bytes;
        return openContent();
    }
    auto zip = std::make_unique<ZipArchive>();
    if (OfficeStatus s = zip->openMemory(bytes, limits_.zip); !s) return s;
    zip_ = std::move(zip);
    return openContent();
}

// Checks for encryption, then reads the sheet names in one pass.
OfficeStatus OdsReader::openContent() {
    // A flat document has no package, hence no manifest to check for encryption.
    if (zip_) {
        // An encrypted package lists its encrypted parts in the manifest.
        if (zip_->contains("META-INF/manifest.xml")) {
            OfficeStatus status;
            std::unique_ptr<ByteSource> manifest = zip_->openPart("META-INF/manifest.xml", status);
            if (!manifest) return status;
            XmlScanner x(*manifest, "META-INF/manifest.xml", limits_.maxTokenBytes);
            for (XmlToken t = x.next(); t != XmlToken::EndOfDocument; t = x.next()) {
                if (t == XmlToken::Error) return x.status();
                // Matched by local name only, in any namespace; one such element is enough to
                // refuse the file.
                if (t == XmlToken::StartElement && x.name() == "encryption-data")
                    return OfficeStatus::failure(OfficeError::Encrypted,
                                                 "表格设有打开密码，请先在保存它的程序中取消密码再使用");
            }
        }
        if (!zip_->contains(kContent)) return damaged("OpenDocument 包中没有 content.xml");
    }
    if (OfficeStatus s = startScan(); !s) return s;
    // A single pass: each table's name comes from its start tag, then the table is skipped whole,
    // so no cells are parsed while listing; nextIndex_ counts the tables passed.
    for (;;) {
        bool found = false;
        if (OfficeStatus s = nextTable(found); !s) return s;
        if (!found) break;
        std::string name(xml_->attribute(XmlNs::OdfTable, "name"));
        // An unnamed table is named after its 1-based position, so the third one becomes "Sheet3";
        // duplicate names are kept as they are.
        if (name.empty()) name = "Sheet" + std::to_string(names_.size() + 1);
        names_.push_back(std::move(name));
        if (!xml_->skipElement()) return xml_->status();
        ++nextIndex_;
    }
    // The scanner is dropped after listing, so the first loadSheet starts a new scan.
    xml_.reset();
    source_.reset();
    return OfficeStatus::success();
}

// Positions a new scan of the content just inside <office:spreadsheet>.
OfficeStatus OdsReader::startScan() {
    xml_.reset();
    source_.reset();
    nextIndex_ = 0;
    size_t sizeHint = image_.size();
    if (zip_) {
        OfficeStatus status;
        source_ = zip_->openPart(kContent, status);
        if (!source_) return status;
        const uint64_t size = zip_->partSize(kContent);
        sizeHint = size_t(size);
        // Parts of at least readAheadBytes get a read-ahead buffer of a quarter of their size,
        // clamped to 4 KiB through 256 KiB; with the default 4 MiB threshold, every buffered part
        // gets 256 KiB.
        if (size >= limits_.readAheadBytes)
            source_ = std::make_unique<ReadAheadSource>(
                std::move(source_), size_t(std::clamp<uint64_t>(size / 4, 4096, uint64_t{256} << 10)));
    } else {
        source_ = std::make_unique<MemorySource>(image_);
    }
    // The name the scanner and the messages below use for what is being read.
    const std::string part = zip_ ? kContent : "文档";
    xml_ = std::make_unique<XmlScanner>(*source_, part, limits_.maxTokenBytes, sizeHint);
    XmlScanner& x = *xml_;
    // office:document-content (or office:document) > office:body > office:spreadsheet.
    int want = 1;
    for (;;) {
        const XmlToken t = x.next();
        if (t == XmlToken::Error) return x.status();
        if (t == XmlToken::EndOfDocument)
            return OfficeStatus::failure(OfficeError::NotAWorkbook, "不是 OpenDocument 表格：" + part + " 中没有表格");
        if (t != XmlToken::StartElement) continue;
        if (want == 1) {
            // A package's content.xml has office:document-content as its root, a flat document has
            // office:document.
            if (!(x.ns() == XmlNs::OdfOffice && (x.name() == "document-content" || x.name() == "document")))
                return OfficeStatus::failure(OfficeError::NotAWorkbook,
                                             "不是 OpenDocument 表格：" + part + " 的根元素是 <" +
                                                 std::string(x.name()) + ">");
            want = 2;
        } else if (want == 2 && is(x, XmlNs::OdfOffice, "body")) {
            want = 3;
        } else if (want == 3 && is(x, XmlNs::OdfOffice, "spreadsheet")) {
            // Saved so nextTable can tell the spreadsheet's own end tag from those of its
            // children.
            spreadsheetDepth_ = x.depth();
            return OfficeStatus::success();
        } else if (want == 3) {
            return OfficeStatus::failure(OfficeError::NotAWorkbook, "这是 OpenDocument 文档，但不是表格");
        } else if (!x.skipElement()) {
            return x.status();
        }
    }
}

// Moves to the start tag of the next <table:table> of the spreadsheet.
OfficeStatus OdsReader::nextTable(bool& found) {
    found = false;
    XmlScanner& x = *xml_;
    for (;;) {
        const XmlToken t = x.next();
        if (t == XmlToken::Error) return x.status();
        if (t == XmlToken::EndOfDocument) return damaged("content.xml 不完整");
        // The spreadsheet's end tag: no more tables, reported as success with found left false.
        if (t == XmlToken::EndElement && x.depth() == spreadsheetDepth_) return OfficeStatus::success();
        if (t != XmlToken::StartElement) continue;
        if (is(x, XmlNs::OdfTable, "table")) {
            found = true;
            return OfficeStatus::success();
        }
        // Other children of the spreadsheet, such as named ranges, are skipped whole.
        if (!x.skipElement()) return x.status();
    }
}

std::string OdsReader::sheetName(int index) const {
    // An index out of range gives an empty name, not a failure.
    return index >= 0 && index < sheetCount() ? names_[size_t(index)] : std::string();
}

OfficeStatus OdsReader::loadSheet(int index, Worksheet& out, UserPort* port) {
    if (index < 0 || index >= sheetCount())
        return OfficeStatus::failure(OfficeError::Unsupported, "没有第 " + std::to_string(index + 1) + " 张表");
    // Loading in ascending order continues one scan, so loading sheet 0 and then 2 only skips
    // table 1; a lower index, or a scanner dropped after listing or a failure, restarts from the
    // top.
    if (!xml_ || index < nextIndex_) {
        if (OfficeStatus s = startScan(); !s) return s;
    }
    for (;;) {
        bool found = false;
        if (OfficeStatus s = nextTable(found); !s) return s;
        // The table count has fallen below the one found by openContent.
        if (!found) return damaged("content.xml 中的表格比第一次读到的少");
        if (nextIndex_ == index) break;
        if (!xml_->skipElement()) return xml_->status();
        ++nextIndex_;
    }
    out.name = names_[size_t(index)];
    // Advanced before reading, so after a success nextIndex_ names the table after this one.
    ++nextIndex_;
    OfficeStatus status = readTable(out, port);
    // Dropping the scanner makes the next loadSheet start a new scan.
    if (!status) xml_.reset();  // a failed scan cannot go on
    return status;
}

// Reads the table whose start tag was just read.
OfficeStatus OdsReader::readTable(Worksheet& out, UserPort* port) {
    XmlScanner& x = *xml_;
    const int tableDepth = x.depth();
    // Repeats let a few bytes claim many cells: the table stays within a
    // multiple of the file's size as well as the fixed bound.
    const uint64_t maxCells =
        std::min(limits_.maxCells, std::max(limits_.minCells, limits_.cellsPerFileByte * fileBytes_));
    out.cells = Table();
    // With the defaults, a 100,000-byte file allows 256 × 100,000 = 25,600,000 cells, and a
    // 1,000-byte file gets 256,000, raised to minCells 4,194,304; maxCells 134,217,728 caps both.
    UsedRange used(out.cells, maxCells);
    long long row = 0;
    long long rowsSinceYield = 0;
    std::string text;
    CellValue value;
    std::vector<std::pair<int, std::string>> cells;  // content of the current row
    const std::string tooLarge = "表格“" + out.name + "”超出了能载入的大小（" +
                                 std::to_string(maxCells) + " 个单元格）";
    // Repeats multiply a cell's text: the sheet's texts together stay bounded.
    uint64_t textBytes = 0;

    for (;;) {
        const XmlToken t = x.next();
        if (t == XmlToken::Error) return x.status();
        if (t == XmlToken::EndOfDocument) return damaged("content.xml 在表格中结束");
        if (t == XmlToken::EndElement) {
            // The table's own end tag ends the sheet; end tags of row groups fall through to the
            // next token.
            if (x.depth() == tableDepth) break;
            continue;  // the end of a row group
        }
        if (t != XmlToken::StartElement) continue;
        if (x.ns() == XmlNs::OdfTable &&
            (x.name() == "table-row-group" || x.name() == "table-header-rows" || x.name() == "table-rows")) {
            // Continuing without a skip lets the group's rows be read as if they sat directly in
            // the table.
            continue;  // containers of rows: go inside
        }
        if (!is(x, XmlNs::OdfTable, "table-row")) {
            if (!x.skipElement()) return x.status();
            continue;
        }
        // Capped one past the sheet's edge, so that content repeated beyond it is seen.
        const long long repeat = repeatCount(x.attribute(XmlNs::OdfTable, "number-rows-repeated"), kMaxRows + 1LL);
        // The row's end tag is recognised by this depth.
        const int rowDepth = x.depth();
        cells.clear();
        long long column = 0;
        for (;;) {
            const XmlToken c = x.next();
            if (c == XmlToken::Error) return x.status();
            if (c == XmlToken::EndOfDocument) return damaged("content.xml 在表格行中结束");
            if (c == XmlToken::EndElement && x.depth() == rowDepth) break;
            if (c != XmlToken::StartElement) continue;
            const bool cell = is(x, XmlNs::OdfTable, "table-cell");
            if (!cell && !is(x, XmlNs::OdfTable, "covered-table-cell")) {
                if (!x.skipElement()) return x.status();
                continue;
            }
            // Capped one past the last column so that content repeated beyond the edge is seen and
            // refused.
            const long long span =
                repeatCount(x.attribute(XmlNs::OdfTable, "number-columns-repeated"), kMaxColumns + 1LL);
            if (cell) {
                value.read(x);
                bool paragraphs = false;
                // A cell's text is bounded by the same limit as one XML token.
                if (OfficeStatus s = readCell(x, text, limits_.maxTokenBytes, paragraphs); !s) return s;
                // The value is rendered only when the cell had no paragraph; a cell with an empty
                // paragraph shows nothing, even when it has a value.
                if (!paragraphs) value.render(text);
            } else {
                // The hidden part of a merged area shows nothing.
                text.clear();
                if (!x.skipElement()) return x.status();
            }
            // Empty cells only move the column, so trailing empty repeats across thousands of
            // columns cost nothing.
            if (!text.empty()) {
                // The column limit applies only to cells with content, so 16384 is the last column
                // that may hold text.
                if (column + span > kMaxColumns)
                    return OfficeStatus::failure(OfficeError::TooLarge,
                                                 "表格“" + out.name + "”的单元格超出了第 16384 列");
                // Checked before the row's list grows, so one large span cannot expand beyond the
                // sheet's cell bound.
                if (uint64_t(span) * (cells.size() + 1) > maxCells)
                    return OfficeStatus::failure(OfficeError::TooLarge, tooLarge);
                // The span expands into one entry per column, each holding its own copy of the
                // text.
                for (long long k = 0; k < span; ++k) cells.emplace_back(int(column + k), text);
            }
            // The column is capped one past the edge, so the sum cannot overflow after many large
            // spans, and any later content fails the check above.
            column = std::min<long long>(column + span, kMaxColumns + 1LL);
        }
        // Rows with no content only move the row counter, however often they repeat.
        if (!cells.empty()) {
            if (row + repeat > kMaxRows)
                return OfficeStatus::failure(OfficeError::TooLarge,
                                             "表格“" + out.name + "”的内容超出了第 1048576 行");
            // Each copy of a repeated row adds every cell again and counts its text again: a
            // 10-byte cell repeated over 1,000 rows adds 10,000 bytes.
            for (long long r = row; r < row + repeat; ++r) {
                for (const auto& [col, value] : cells) {
                    textBytes += value.size();
                    if (textBytes > limits_.maxSheetTextBytes || !used.add(int(r), col, value))
                        return OfficeStatus::failure(OfficeError::TooLarge, tooLarge);
                }
                // Progress carries the current row; a stop request is noticed only at these
                // reports.
                if (port && ++rowsSinceYield >= kYieldRows) {
                    rowsSinceYield = 0;
                    port->yield(Progress{"正在读取工作表", r, 0});
                    if (port->stopRequested()) return OfficeStatus::stopped();
                }
            }
        }
        // Capped one past the last row, as the column is, so later content beyond the edge is
        // refused instead of overflowing.
        row = std::min<long long>(row + repeat, kMaxRows + 1LL);
    }
    // Hands the collected cells to the worksheet once the table's end tag has been read.
    used.finish(out);
    return OfficeStatus::success();
}

// Readers for zip packages; makeFlatOdsReader below gives readers for flat XML documents.
std::unique_ptr<WorkbookReader> makeOdsReader() { return std::make_unique<OdsReader>(false); }
std::unique_ptr<WorkbookReader> makeFlatOdsReader() { return std::make_unique<OdsReader>(true); }

}  // namespace corrivo::office
