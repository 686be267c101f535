// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/TextListReader.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/BigBuffer.h"
#include "engine/Utf8.h"
#include "office/DocumentKinds.h"
#include "office/SheetNames.h"

namespace corrivo::office {

namespace {

constexpr size_t kNulWindow = size_t{64} << 10;
constexpr int kYieldRows = 1 << 16;

OfficeStatus notText(std::string why) {
    return OfficeStatus::failure(OfficeError::NotAWorkbook, "不是文本文件：" + std::move(why));
}

// UTF-16 → UTF-8 into `out`. False at an unpaired surrogate or an odd last
// byte, with `at` its byte offset and `out` the text before it.
bool utf16ToUtf8(std::string_view bytes, bool bigEndian, char* const out, size_t& written, size_t& at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t units = bytes.size() / 2;
    char* dst = out;
    auto unit = [&](size_t i) -> uint32_t {
        return bigEndian ? uint32_t(p[2 * i]) << 8 | p[2 * i + 1] : uint32_t(p[2 * i + 1]) << 8 | p[2 * i];
    };
    bool ok = true;
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = unit(i);
        if (u < 0x80) {
            *dst++ = char(u);
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                dst += utf8::encode(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), dst);
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            at = 2 * i;
            ok = false;
            break;
        }
        dst += utf8::encode(u, dst);
    }
    if (ok && bytes.size() % 2 != 0) {
        at = bytes.size() - 1;
        ok = false;
    }
    written = size_t(dst - out);
    return ok;
}

// True when `window`, the start of a file without a byte order mark that
// holds NUL bytes, reads as UTF-16 text: NUL bytes in the high byte of at
// least one unit in 32 (odd offsets for little-endian: the separators, line
// breaks and digits of a list are ASCII) and in the low byte of at most a
// quarter as many (一 is U+4E00), no unit of two NUL bytes and no control
// character but TAB, LF and CR, and a line break, TAB or comma somewhere.
// Binary data fails one of these, and so does 8-bit text with a stray NUL.
bool looksLikeUtf16(std::string_view window, bool& bigEndian) {
    const auto* p = reinterpret_cast<const unsigned char*>(window.data());
    const size_t units = window.size() / 2;
    size_t zerosEven = 0, zerosOdd = 0;
    for (size_t i = 0; i < units; ++i) {
        zerosEven += p[2 * i] == 0;
        zerosOdd += p[2 * i + 1] == 0;
    }
    bigEndian = zerosEven > zerosOdd;
    const size_t high = bigEndian ? zerosEven : zerosOdd, low = bigEndian ? zerosOdd : zerosEven;
    if (high * 32 < units || low * 4 > high) return false;
    bool separator = false;
    for (size_t i = 0; i < units; ++i) {
        const uint32_t u = bigEndian ? uint32_t(p[2 * i]) << 8 | p[2 * i + 1] : uint32_t(p[2 * i + 1]) << 8 | p[2 * i];
        if (u == '\t' || u == '\n' || u == '\r' || u == ',') separator = true;
        else if (u < 0x20) return false;
    }
    return separator;
}

// The two-byte codes of GB18030 (GBK: lead byte 81–FE, trail byte 40–7E or
// 80–FE) as BMP code points, taken from the system's iconv once so that the
// fast path decodes exactly as iconv does; 0 where iconv gives anything but
// one BMP character (those codes go through iconv one by one).
class Gb18030Pairs {
public:
    static constexpr int kTrails = 0xFF - 0x40;
    static int index(unsigned char lead, unsigned char trail) { return (lead - 0x81) * kTrails + (trail - 0x40); }
    static bool isTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

    // The table, or null when iconv has no GB18030.
    static const Gb18030Pairs* instance() {
        static const std::unique_ptr<Gb18030Pairs> table = build();
        return table.get();
    }
    char16_t at(int i) const { return units_[size_t(i)]; }

private:
    static std::unique_ptr<Gb18030Pairs> build() {
        iconv_t cd = iconv_open("UTF-32LE", "GB18030");
        if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
        auto table = std::make_unique<Gb18030Pairs>();
        auto one = [&](const char* pair) -> char16_t {
            char* in = const_cast<char*>(pair);
            size_t inLeft = 2;
            uint32_t out[2] = {};
            char* dst = reinterpret_cast<char*>(out);
            size_t outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &in, &inLeft, &dst, &outLeft) == size_t(-1) || outLeft != 4) return 0;
            return out[0] >= 0x80 && out[0] <= 0xFFFF ? char16_t(out[0]) : 0;
        };
        // A lead byte's trails in one call; a row where iconv did not give
        // one character per pair is asked pair by pair.
        char row[2 * kTrails];
        uint32_t units[kTrails + 1];
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            int pairs = 0;
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (!isTrail(uint8_t(trail))) continue;
                row[2 * pairs] = char(lead);
                row[2 * pairs + 1] = char(trail);
                ++pairs;
            }
            char* in = row;
            size_t inLeft = size_t(2 * pairs);
            char* dst = reinterpret_cast<char*>(units);
            size_t outLeft = sizeof units;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const bool whole = iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1) &&
                               sizeof units - outLeft == size_t(pairs) * 4;
            int k = 0;
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (!isTrail(uint8_t(trail))) continue;
                const uint32_t u = units[k];
                table->units_[size_t(index(uint8_t(lead), uint8_t(trail)))] =
                    whole ? (u >= 0x80 && u <= 0xFFFF ? char16_t(u) : 0) : one(row + 2 * k);
                ++k;
            }
        }
        iconv_close(cd);
        return table;
    }

    char16_t units_[(0xFE - 0x81 + 1) * kTrails] = {};
};

// GB18030 → UTF-8 into `out`, decoding exactly as iconv does: ASCII and the
// two-byte codes through the table, every other sequence (four-byte codes,
// codes the table lacks, bytes GB18030 does not have) through iconv alone.
// False at a byte sequence GB18030 does not have (or one the end cuts
// short), with `at` its offset.
template <class Out>
bool gb18030ToUtf8(std::string_view bytes, Out& out, size_t& at, bool& unavailable) {
    const Gb18030Pairs* pairs = Gb18030Pairs::instance();
    iconv_t cd = pairs ? iconv_open("UTF-8", "GB18030") : reinterpret_cast<iconv_t>(-1);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        unavailable = true;
        return false;
    }
    // GB18030 takes at most 4 bytes for a character that UTF-8 writes in 4,
    // and at most 3 UTF-8 bytes for every 2 bytes: 1.5 × the input bounds it.
    size_t capacity = bytes.size() + bytes.size() / 2 + 16;
    char* begin = out.reserve(capacity);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    char* dst = begin;
    bool ok = true;
    while (p < end) {
        // ASCII eight bytes at a time.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
            std::memcpy(dst, &word, 8);
            p += 8, dst += 8;
        }
        if (p >= end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            *dst++ = char(c);
            ++p;
            continue;
        }
        if (c >= 0x81 && c <= 0xFE && end - p >= 2 && Gb18030Pairs::isTrail(p[1])) {
            if (const char16_t u = pairs->at(Gb18030Pairs::index(c, p[1]))) {
                dst += utf8::encode(u, dst);
                p += 2;
                continue;
            }
        }
        // One sequence through iconv: four bytes when the second is a digit
        // (the four-byte form), else two after a lead byte, else one.
        const size_t length = std::min<size_t>(c >= 0x81 && c <= 0xFE ? (end - p >= 2 && p[1] >= 0x30 && p[1] <= 0x39 ? 4 : 2) : 1,
                                               size_t(end - p));
        char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(p));
        size_t inLeft = length;
        size_t outLeft = capacity - size_t(dst - begin);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == size_t(-1) && errno == E2BIG) {
            // More than the bound foresaw: more room, and the sequence again.
            const size_t used = size_t(dst - begin);
            out.setSize(used);
            capacity *= 2;
            begin = out.reserve(capacity);
            dst = begin + used;
            continue;
        }
        if (inLeft != 0) {
            ok = false;
            at = size_t(reinterpret_cast<const char*>(p) - bytes.data());
            break;
        }
        p += length;
        // The bound again for the rest, should iconv have written more.
        const size_t used = size_t(dst - begin), rest = size_t(end - p);
        if (capacity - used < rest + rest / 2 + 16) {
            out.setSize(used);
            capacity = used + rest + rest / 2 + 16;
            begin = out.reserve(capacity);
            dst = begin + used;
        }
    }
    iconv_close(cd);
    out.setSize(size_t(dst - begin));
    return ok;
}

// Bytes of `bytes` from `from` on that UTF-8 cannot read, each skipped alone.
size_t invalidUtf8Bytes(std::string_view bytes, size_t from) {
    size_t bad = 0;
    while (from < bytes.size()) {
        from += utf8::validPrefix(bytes.substr(from));
        if (from < bytes.size()) ++bad, ++from;
    }
    return bad;
}

// The same for GB18030; the most there can be when iconv lacks it.
size_t invalidGb18030Bytes(std::string_view bytes, size_t from) {
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) return bytes.size();
    char buffer[16384];
    char* in = const_cast<char*>(bytes.data()) + from;
    size_t inLeft = bytes.size() - from;
    size_t bad = 0;
    while (inLeft > 0) {
        char* dst = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == size_t(-1) && errno != E2BIG) {
            ++bad, ++in, --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return bad;
}

// The line of the byte at `offset`: one more than the line breaks (LF, CR LF,
// lone CR) before it. Line breaks are the same bytes in UTF-8 and GB18030.
size_t lineAt(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
    }
    return line;
}

// A text list with bytes its encoding cannot read: the line and the byte of
// the first of them.
OfficeStatus badBytes(std::string_view encodingSays, size_t line, size_t byte, std::string_view encoding,
                      bool mixedIn) {
    std::string reason = "文本名单中有无效的字节：" + std::string(encodingSays) + "，第 " + std::to_string(line) +
                         " 行（文件的第 " + std::to_string(byte) + " 个字节）起的字节不是有效的 " +
                         std::string(encoding);
    if (mixedIn) reason += "，可能混入了其他编码的文字";
    return OfficeStatus::failure(OfficeError::Damaged, std::move(reason));
}

// The first separator, LF or CR in [p, end), or end: eight bytes at a time
// (a byte equal to one of them is a zero byte of the word XORed with it).
inline const char* findStop(const char* p, const char* const end, char sep) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    const uint64_t s = kOnes * uint8_t(sep), lf = kOnes * uint8_t('\n'), cr = kOnes * uint8_t('\r');
    auto zeroBytes = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        // The lowest flagged byte is always a true match (borrows only run upward).
        if (const uint64_t m = zeroBytes(w ^ s) | zeroBytes(w ^ lf) | zeroBytes(w ^ cr))
            return p + (__builtin_ctzll(m) >> 3);
        p += 8;
    }
    while (p < end && *p != sep && *p != '\n' && *p != '\r') ++p;
    return p;
}

// Splits a decoded text into fields. `onField(column, raw, quoted)` gets each
// field's bytes as they stand in the file (a quoted field from its opening
// quote to the field's end); `onRowEnd(columns)` ends each row. Returns false
// when a callback does. A quote that no later quote closes runs to the end
// of the text; `openQuote`, when given, then points at it.
template <class OnField, class OnRowEnd>
bool scanFields(std::string_view text, char sep, OnField&& onField, OnRowEnd&& onRowEnd,
                const char** openQuote = nullptr) {
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p == end) return true;
    int column = 0;
    for (;;) {
        const char* const start = p;
        const bool quoted = *p == '"';
        if (quoted) {
            ++p;
            for (;;) {
                const char* q = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
                if (!q) {
                    if (openQuote) *openQuote = start;
                    p = end;
                    break;
                }
                if (q + 1 < end && q[1] == '"') {
                    p = q + 2;
                    continue;
                }
                p = q + 1;
                break;
            }
        }
        p = findStop(p, end, sep);
        if (!onField(column, std::string_view(start, size_t(p - start)), quoted)) return false;
        if (p == end) return onRowEnd(column + 1);
        if (*p == sep) {
            ++p;
            ++column;
            if (p == end) {
                // A separator at the very end still opens an empty last field.
                if (!onField(column, std::string_view(), false)) return false;
                return onRowEnd(column + 1);
            }
            continue;
        }
        // A line break: CR LF, LF or CR.
        if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
        ++p;
        if (!onRowEnd(column + 1)) return false;
        column = 0;
        if (p == end) return true;
    }
}

// A quoted field's text: the quotes removed, doubled quotes made single,
// CR LF inside the quotes made LF; whatever follows the closing quote is
// kept as written.
void unquote(std::string_view raw, std::string& out) {
    out.clear();
    size_t i = 1;
    for (; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            if (i + 1 < raw.size() && raw[i + 1] == '"') {
                out.push_back('"');
                ++i;
                continue;
            }
            ++i;
            break;
        }
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        out.push_back(c);
    }
    if (i < raw.size()) out.append(raw.substr(i));
}

bool emptyField(std::string_view raw, bool quoted) { return quoted ? raw == "\"\"" : raw.empty(); }

// Where a quoted field's closing quote ends (the field's size when the quote
// stays open).
size_t afterClosingQuote(std::string_view raw) {
    for (size_t i = 1; i < raw.size(); ++i) {
        if (raw[i] != '"') continue;
        if (i + 1 < raw.size() && raw[i + 1] == '"') {
            ++i;
            continue;
        }
        return i + 1;
    }
    return raw.size();
}

// The first line holds a TAB and no comma outside quotes.
bool firstLineTabbed(std::string_view text) {
    bool tab = false, comma = false;
    scanFields(
        text, ',',
        [&](int column, std::string_view raw, bool quoted) {
            if (column > 0) comma = true;
            const std::string_view outside = quoted ? raw.substr(afterClosingQuote(raw)) : raw;
            if (outside.find('\t') != std::string_view::npos) tab = true;
            return !comma;
        },
        [](int) { return false; });
    return tab && !comma;
}

}  // namespace

std::string textListSheetName(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    // Cut at a character boundary within 31 UTF-16 units.
    size_t cut = 0, units = 0;
    while (cut < name.size()) {
        const unsigned char c = uint8_t(name[cut]);
        size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        length = std::min(length, name.size() - cut);
        const size_t add = length == 4 ? 2 : 1;
        if (units + add > size_t(kMaxSheetNameLength)) break;
        units += add;
        cut += length;
    }
    std::string out(name.substr(0, cut));
    return out.empty() ? "Sheet1" : out;
}

TextListReader::TextListReader(TextListLimits limits) : limits_(limits) {}
TextListReader::~TextListReader() = default;

char* TextListReader::Bytes::reserve(size_t capacity) {
    if (capacity <= capacity_) return data_;
    const size_t bytes = bigCapacity(capacity);
    data_ = static_cast<char*>(data_ ? bigReallocate(data_, capacity_, bytes) : bigAllocate(bytes, false));
    capacity_ = bytes;
    return data_;
}

void TextListReader::Bytes::clear() {
    bigFree(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

OfficeStatus TextListReader::open(const std::string& path, UserPort*) {
    decoded_.clear();
    bytes_.clear();
    size_t size = 0;
    OfficeStatus status = readWholeFile(path, [&](size_t capacity) { return bytes_.reserve(capacity); }, size);
    if (!status) {
        bytes_.clear();
        return status;
    }
    bytes_.setSize(size);
    return openBytes(textListSheetName(path), lowerExtension(path) == ".csv");
}

OfficeStatus TextListReader::openMemory(std::string bytes, std::string sheetName, bool csv) {
    decoded_.clear();
    bytes_.clear();
    if (!bytes.empty()) std::memcpy(bytes_.reserve(bytes.size()), bytes.data(), bytes.size());
    bytes_.setSize(bytes.size());
    return openBytes(std::move(sheetName), csv);
}

OfficeStatus TextListReader::openBytes(std::string sheetName, bool csv) {
    fileSize_ = bytes_.size();
    name_ = std::move(sheetName);
    csv_ = csv;
    OfficeStatus status = decode();
    // A decoded copy replaces the file's bytes.
    if (!status || text_.data() == decoded_.data()) bytes_.clear();
    if (!status) return status;
    separator_ = csv_ && !firstLineTabbed(text_) ? ',' : '\t';
    return measure();
}

OfficeStatus TextListReader::decode() {
    text_ = {};
    const std::string_view all = bytes_.view();
    auto startsWith = [&](std::string_view bom) { return all.substr(0, bom.size()) == bom; };
    static constexpr const char* kBinary = "开头 64 KiB 中含有空字符（NUL），这是二进制文件";
    const std::string_view window = all.substr(0, kNulWindow);
    const bool bom16 = startsWith("\xFF\xFE") || startsWith("\xFE\xFF");
    bool big = bom16 && all[0] == '\xFE';
    const bool hasNul = window.find('\0') != std::string_view::npos;
    if (bom16 || (hasNul && looksLikeUtf16(window, big))) {
        encoding_ = big ? TextEncoding::Utf16Be : TextEncoding::Utf16Le;
        const size_t skip = bom16 ? 2 : 0;
        size_t at = 0, written = 0;
        // Each unit of two bytes gives at most 3 bytes of UTF-8.
        const std::string_view units = all.substr(skip);
        const bool ok = utf16ToUtf8(units, big, decoded_.reserve(units.size() / 2 * 3 + 4), written, at);
        decoded_.setSize(written);
        if (!ok)
            return badBytes(bom16 ? "文件以 UTF-16 标记开头"
                                  : big ? "文件是没有标记的 UTF-16（BE）文本" : "文件是没有标记的 UTF-16（LE）文本",
                            lineAt(decoded_.view(), written), skip + at + 1, "UTF-16", false);
        text_ = decoded_.view();
        // Text never holds NUL; binary data nearly always does early on.
        if (text_.substr(0, kNulWindow / 2).find('\0') != std::string_view::npos) return notText(kBinary);
        return OfficeStatus::success();
    }
    if (hasNul) return notText(kBinary);
    if (startsWith("\xEF\xBB\xBF")) {
        encoding_ = TextEncoding::Utf8Bom;
        const std::string_view text = all.substr(3);
        if (const size_t valid = utf8::validPrefix(text); valid != text.size())
            return badBytes("文件以 UTF-8 标记开头", lineAt(all, valid + 3), valid + 4, "UTF-8", true);
        text_ = text;
        return OfficeStatus::success();
    }
    // The whole file is judged: a list whose first Chinese text comes late
    // is still read in the encoding of that text.
    const size_t utf8Valid = utf8::validPrefix(all);
    if (utf8Valid == all.size()) {
        encoding_ = TextEncoding::Utf8;
        text_ = all;
        return OfficeStatus::success();
    }
    encoding_ = TextEncoding::Gb18030;
    size_t at = 0;
    bool unavailable = false;
    if (!gb18030ToUtf8(all, decoded_, at, unavailable)) {
        decoded_.clear();
        if (unavailable)
            return OfficeStatus::failure(OfficeError::Unsupported, "系统缺少 GB18030 编码转换，无法读取");
        // Valid in neither: the encoding with fewer bytes it cannot read is
        // the file's, and its first fault is named (a GBK row in a UTF-8
        // list, a UTF-8 row in a GBK one).
        if (invalidUtf8Bytes(all, utf8Valid) <= invalidGb18030Bytes(all, at))
            return badBytes("文件大体按 UTF-8 编码", lineAt(all, utf8Valid), utf8Valid + 1, "UTF-8", true);
        return badBytes("文件大体按 GB18030（GBK）编码", lineAt(all, at), at + 1, "GB18030", true);
    }
    text_ = decoded_.view();
    return OfficeStatus::success();
}

std::string TextListReader::sheetName(int index) const { return index == 0 ? name_ : std::string(); }

// Pass 1: the rows and columns of the content, and a quote left open.
OfficeStatus TextListReader::measure() {
    int row = 0;
    top_ = bottom_ = left_ = right_ = -1;
    OfficeStatus failure;
    const char* openQuote = nullptr;
    const bool scanned = scanFields(
        text_, separator_,
        [&](int column, std::string_view raw, bool quoted) {
            if (emptyField(raw, quoted)) return true;
            if (row >= limits_.maxRows) {
                failure = OfficeStatus::failure(OfficeError::TooLarge, "文本名单超过了 " +
                                                    std::to_string(limits_.maxRows) + " 行");
                return false;
            }
            if (column >= limits_.maxColumns) {
                failure = OfficeStatus::failure(OfficeError::TooLarge, "文本名单第 " + std::to_string(row + 1) +
                                                    " 行超过了 " + std::to_string(limits_.maxColumns) + " 列");
                return false;
            }
            if (top_ < 0) top_ = row;
            bottom_ = row;
            left_ = left_ < 0 ? column : std::min(left_, column);
            right_ = std::max(right_, column);
            return true;
        },
        [&](int) {
            ++row;
            return true;
        },
        &openQuote);
    if (!scanned) return failure;
    if (openQuote) {
        // Everything after it would be one cell: the list is damaged or cut
        // short, and reading on would hide its rows.
        const size_t line = lineAt(text_, size_t(openQuote - text_.data()));
        const size_t last = lineAt(text_, text_.size() - 1);
        std::string reason = "文本名单已损坏或不完整：第 " + std::to_string(line) + " 行的引号没有结束，";
        reason += last > line ? "直到文件末尾（第 " + std::to_string(last) + " 行）都没有与它配对的引号"
                              : "到文件末尾都没有与它配对的引号";
        return OfficeStatus::failure(OfficeError::Damaged, std::move(reason));
    }
    if (top_ < 0) return OfficeStatus::success();
    const uint64_t rows = uint64_t(bottom_ - top_ + 1), columns = uint64_t(right_ - left_ + 1);
    const uint64_t bound =
        std::min(limits_.maxCells, std::max(limits_.minCells, limits_.cellsPerByte * uint64_t(fileSize_)));
    if (rows * columns > bound)
        return OfficeStatus::failure(OfficeError::TooLarge,
                                     "文本名单的 " + std::to_string(rows) + " 行 × " + std::to_string(columns) +
                                         " 列超出了能载入的大小（" + std::to_string(bound) + " 个单元格）");
    return OfficeStatus::success();
}

OfficeStatus TextListReader::loadSheet(int index, Worksheet& out, UserPort* port) {
    if (index != 0) return OfficeStatus::failure(OfficeError::Unsupported, "文本名单只有一张表");
    out.name = name_;
    const int top = top_, bottom = bottom_, left = left_;
    if (top < 0) {
        out.cells = Table(1, 1);
        out.firstRow = out.firstColumn = -1;
        return OfficeStatus::success();
    }
    const int rows = bottom - top + 1, columns = right_ - left + 1;

    // Pass 2: the cells.
    Table table(rows, columns);
    std::string scratch;
    int row = 0;
    bool stopped = false;
    scanFields(
        text_, separator_,
        [&](int column, std::string_view raw, bool quoted) {
            if (row < top || row > bottom || emptyField(raw, quoted)) return true;
            if (quoted) {
                unquote(raw, scratch);
                table.setCell(row - top, column - left, scratch);
            } else {
                table.setCell(row - top, column - left, raw);
            }
            return true;
        },
        [&](int) {
            ++row;
            if (row > bottom) return false;
            if (port && (row & (kYieldRows - 1)) == 0) {
                port->yield(Progress{"正在读取文本名单", row - top, static_cast<long long>(rows)});
                if (port->stopRequested()) {
                    stopped = true;
                    return false;
                }
            }
            return true;
        });
    if (stopped) return OfficeStatus::stopped();
    out.cells = std::move(table);
    out.firstRow = top;
    out.firstColumn = left;
    return OfficeStatus::success();
}

std::unique_ptr<WorkbookReader> makeTextListReader() { return std::make_unique<TextListReader>(); }

}  // namespace corrivo::office
