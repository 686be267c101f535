// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/TextListReader.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "office/Codepage.h"
#include "office/DocumentKinds.h"
#include "office/SheetNames.h"

namespace corrivo::office {

namespace {

constexpr size_t kNulWindow = size_t{64} << 10;
constexpr int kYieldRows = 1 << 16;

OfficeStatus notText(std::string why) {
    return OfficeStatus::failure(OfficeError::NotAWorkbook, "不是文本文件：" + std::move(why));
}

// Length of the valid UTF-8 prefix of [p, end).
size_t validUtf8Prefix(const unsigned char* const begin, const unsigned char* const end) {
    const unsigned char* p = begin;
    while (p < end) {
        // Eight ASCII bytes at a time.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p >= end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) length = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) length = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) length = 4, cp = c & 0x07;
        else return size_t(p - begin);
        if (end - p < length) return size_t(p - begin);
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return size_t(p - begin);
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return size_t(p - begin);
        p += length;
    }
    return size_t(p - begin);
}

size_t validUtf8Prefix(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return validUtf8Prefix(p, p + bytes.size());
}

// UTF-16 (after its BOM) → UTF-8. False at an odd byte count or an unpaired
// surrogate, with `at` the byte offset.
bool utf16ToUtf8(std::string_view bytes, bool bigEndian, std::string& out, size_t& at) {
    if (bytes.size() % 2 != 0) {
        at = bytes.size() - 1;
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t units = bytes.size() / 2;
    out.reserve(bytes.size() * 3 / 2);
    auto unit = [&](size_t i) -> uint32_t {
        return bigEndian ? uint32_t(p[2 * i]) << 8 | p[2 * i + 1] : uint32_t(p[2 * i + 1]) << 8 | p[2 * i];
    };
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = unit(i);
        if (u < 0x80) {
            out.push_back(char(u));
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            at = 2 * i;
            return false;
        }
        appendUtf8(out, u);
    }
    return true;
}

// GB18030 → UTF-8 through iconv. False at a byte sequence GB18030 does not
// have, with `at` its offset.
bool gb18030ToUtf8(std::string_view bytes, std::string& out, size_t& at, bool& unavailable) {
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        unavailable = true;
        return false;
    }
    // GB18030 takes at most 4 bytes for a character that UTF-8 writes in 4,
    // and at most 3 UTF-8 bytes for every 2 bytes: 1.5 × the input bounds it.
    out.resize(bytes.size() + bytes.size() / 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == size_t(-1)) {
            if (errno == E2BIG) {
                const size_t used = size_t(dst - out.data());
                out.resize(out.size() * 2);
                dst = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            ok = false;
            at = size_t(in - bytes.data());
            break;
        }
    }
    iconv_close(cd);
    out.resize(size_t(dst - out.data()));
    return ok;
}

// Splits a decoded text into fields. `onField(column, raw, quoted)` gets each
// field's bytes as they stand in the file (a quoted field from its opening
// quote to the field's end); `onRowEnd(columns)` ends each row. Returns false
// when a callback does.
template <class OnField, class OnRowEnd>
bool scanFields(std::string_view text, char sep, OnField&& onField, OnRowEnd&& onRowEnd) {
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p == end) return true;
    bool isStop[256] = {};
    isStop[uint8_t(sep)] = isStop[uint8_t('\n')] = isStop[uint8_t('\r')] = true;
    int column = 0;
    for (;;) {
        const char* const start = p;
        const bool quoted = *p == '"';
        if (quoted) {
            ++p;
            for (;;) {
                const char* q = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
                if (!q) {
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
        while (p < end && !isStop[uint8_t(*p)]) ++p;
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

bool isValidUtf8(std::string_view bytes) { return validUtf8Prefix(bytes) == bytes.size(); }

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

OfficeStatus TextListReader::open(const std::string& path, UserPort*) {
    std::string bytes;
    OfficeStatus status = readWholeFile(path, bytes);
    if (!status) return status;
    return openMemory(std::move(bytes), textListSheetName(path), lowerExtension(path) == ".csv");
}

OfficeStatus TextListReader::openMemory(std::string bytes, std::string sheetName, bool csv) {
    bytes_ = std::move(bytes);
    decoded_.clear();
    name_ = std::move(sheetName);
    csv_ = csv;
    OfficeStatus status = decode();
    if (!status) return status;
    separator_ = csv_ && !firstLineTabbed(text_) ? ',' : '\t';
    return status;
}

OfficeStatus TextListReader::decode() {
    const std::string_view all(bytes_);
    auto startsWith = [&](std::string_view bom) { return all.substr(0, bom.size()) == bom; };
    static constexpr const char* kBinary = "开头 64 KiB 中含有空字符（NUL），这是二进制文件";
    if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        const bool big = all[0] == '\xFE';
        encoding_ = big ? TextEncoding::Utf16Be : TextEncoding::Utf16Le;
        size_t at = 0;
        if (!utf16ToUtf8(all.substr(2), big, decoded_, at))
            return notText("文件以 UTF-16 标记开头，但第 " + std::to_string(at + 3) +
                           " 个字节起不是有效的 UTF-16 文本");
        text_ = decoded_;
        // Text never holds NUL; binary data nearly always does early on.
        if (text_.substr(0, kNulWindow / 2).find('\0') != std::string_view::npos) return notText(kBinary);
        return OfficeStatus::success();
    }
    if (all.substr(0, kNulWindow).find('\0') != std::string_view::npos) return notText(kBinary);
    if (startsWith("\xEF\xBB\xBF")) {
        encoding_ = TextEncoding::Utf8Bom;
        text_ = all.substr(3);
        if (const size_t valid = validUtf8Prefix(text_); valid != text_.size())
            return notText("文件以 UTF-8 标记开头，但第 " + std::to_string(valid + 4) +
                           " 个字节起不是有效的 UTF-8 文本");
        return OfficeStatus::success();
    }
    if (validUtf8Prefix(all) == all.size()) {
        encoding_ = TextEncoding::Utf8;
        text_ = all;
        return OfficeStatus::success();
    }
    encoding_ = TextEncoding::Gb18030;
    size_t at = 0;
    bool unavailable = false;
    if (!gb18030ToUtf8(all, decoded_, at, unavailable)) {
        if (unavailable)
            return OfficeStatus::failure(OfficeError::Unsupported, "系统缺少 GB18030 编码转换，无法读取");
        return notText("内容既不是有效的 UTF-8，也不是有效的 GB18030（GBK）文本（第 " + std::to_string(at + 1) +
                       " 个字节）");
    }
    text_ = decoded_;
    return OfficeStatus::success();
}

std::string TextListReader::sheetName(int index) const { return index == 0 ? name_ : std::string(); }

OfficeStatus TextListReader::loadSheet(int index, Worksheet& out, UserPort* port) {
    if (index != 0) return OfficeStatus::failure(OfficeError::Unsupported, "文本名单只有一张表");
    out.name = name_;
    // Pass 1: the rows and columns of the content.
    int row = 0;
    int top = -1, bottom = -1, left = -1, right = -1;
    OfficeStatus failure;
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
            if (top < 0) top = row;
            bottom = row;
            left = left < 0 ? column : std::min(left, column);
            right = std::max(right, column);
            return true;
        },
        [&](int) {
            ++row;
            return true;
        });
    if (!scanned) return failure;
    if (top < 0) {
        out.cells = Table(1, 1);
        out.firstRow = out.firstColumn = -1;
        return OfficeStatus::success();
    }
    const uint64_t rows = uint64_t(bottom - top + 1), columns = uint64_t(right - left + 1);
    const uint64_t bound =
        std::min(limits_.maxCells, std::max(limits_.minCells, limits_.cellsPerByte * uint64_t(bytes_.size())));
    if (rows * columns > bound)
        return OfficeStatus::failure(OfficeError::TooLarge,
                                     "文本名单的 " + std::to_string(rows) + " 行 × " + std::to_string(columns) +
                                         " 列超出了能载入的大小（" + std::to_string(bound) + " 个单元格）");

    // Pass 2: the cells.
    Table table(static_cast<int>(rows), static_cast<int>(columns));
    std::string scratch;
    row = 0;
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
