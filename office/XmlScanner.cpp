// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/XmlScanner.h"

#include <algorithm>
#include <cstring>

#include "engine/Utf8.h"
#include "office/Codepage.h"

namespace corrivo::office {

namespace {

// Starting window size: 256 << 10 = 262144 bytes. The constructor shrinks it for small parts, and
// refill doubles it when one token fills the whole window.
constexpr size_t kInitialWindow = size_t{256} << 10;
// Bounds on what one document may ask the scanner to hold. Workbook parts
// stay far below them (a few levels, a few dozen attributes). The failure
// messages spell these numbers out.
constexpr int kMaxDepth = 1000;
// Counted per start tag. The check runs before each push, so the 10001st attribute of one element
// fails.
constexpr size_t kMaxAttributes = 10000;
// Up to this many attributes, duplicates are found pairwise as each attribute is read (at most
// 32·31/2 = 496 comparisons). Past that, one sort at the end of the tag finds them instead.
constexpr size_t kQuadraticAttributes = 32;
// Counts every active namespace binding of all open elements, including the predeclared xml
// binding.
constexpr size_t kMaxBindings = 10000;
// The longest qualified name accepted, in bytes. The fast path of scanName hands longer names to
// the slow path, which fails them.
constexpr size_t kMaxName = 1024;

// Byte classes of character data: kPlain = taken as is, anything else needs
// a look. NUL is kBad: it also marks the end of the window (the sentinel).
enum : uint8_t { kPlain = 0, kLess, kAmp, kCr, kBracket, kHigh, kBad };

// Two lookup tables built once at static initialization, so the hot loops classify a byte with a
// single indexed load.
struct ByteClasses {
    uint8_t text[256];
    // Non-zero for control bytes, bytes >= 0x80, both quote characters, '<' and '&'. The fast loop
    // therefore stops at either quote, and the slow path decides whether that quote closes the
    // value.
    uint8_t attribute[256];  // 0: taken as is inside an attribute value
    ByteClasses() {
        for (int c = 0; c < 256; ++c) attribute[c] = (c < 0x20 || c >= 0x80) ? 1 : 0;
        for (const char c : {'"', '\'', '<', '&'}) attribute[uint8_t(c)] = 1;
        // Bytes >= 0x80 are sent to the UTF-8 check and controls are refused. The significant
        // ASCII bytes are then reclassified below, and tab and newline stay plain.
        for (int c = 0; c < 256; ++c) text[c] = c >= 0x80 ? kHigh : c < 0x20 ? kBad : kPlain;
        text[uint8_t('\t')] = kPlain;
        text[uint8_t('\n')] = kPlain;
        text[uint8_t('\r')] = kCr;
        text[uint8_t('<')] = kLess;
        text[uint8_t('&')] = kAmp;
        text[uint8_t(']')] = kBracket;
    }
};
const ByteClasses kClasses;

// Name characters: 1 = may start a name, 2 = may continue one, 4 = an ASCII
// name character other than ':', 8 = one that may also start a name (4 and 8
// make the fast path of scanName). Bytes of multi-byte UTF-8 sequences count
// as 1 and 2 (the sequence is checked apart).
struct NameClasses {
    uint8_t of[256] = {};
    NameClasses() {
        for (int c = 0; c < 256; ++c) {
            const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                               c == ':' || c >= 0x80;
            const bool more = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
            const bool plain = more && c < 0x80 && c != ':';
            const bool plainStart = start && plain;
            // Example: 'a' gets 1|2|4|8 = 15, '7' gets 2|4 = 6, ':' gets 1|2 = 3, and the lead
            // byte 0xC3 gets 1|2 = 3.
            of[c] = uint8_t((start ? 1 : 0) | (more ? 2 : 0) | (plain ? 4 : 0) | (plainStart ? 8 : 0));
        }
    }
};
const NameClasses kNames;

// Equality of short texts (names) without a call to memcmp.
inline bool sameBytes(std::string_view a, std::string_view b) {
    // Sizes are compared first, so a name that is a prefix of a longer one never matches it.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool isNameStart(unsigned char c) { return kNames.of[c] & 1; }
bool isNameChar(unsigned char c) { return kNames.of[c] & 2; }
// The Char production of XML 1.0. It excludes the other C0 controls, surrogates, U+FFFE and
// U+FFFF.
bool isXmlChar(uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Length of the UTF-8 sequence of a legal XML character at p (lead byte
// >= 0x80); 0 when invalid, -1 when the sequence runs past `end`.
int utf8Sequence(const char* p, const char* end) {
    // truncated marks a sequence cut off by `end`; callers can cure that by reading more. A
    // malformed sequence cannot be cured, and returns 0 instead of -1.
    const utf8::Char c = utf8::decode(p, end);
    if (!c.valid()) return c.truncated ? -1 : 0;
    // U+FFFE/U+FFFF and the other characters XML does not allow.
    return isXmlChar(c.codePoint) ? c.length : 0;
}

// Folds only ASCII A–Z and compares every other byte exactly, so "Utf-8" equals "UTF-8".
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// prefixLength is the offset of the first ':' in qname. Skipping the prefix and the colon gives
// the local name, so "x:row" with prefix length 1 gives "row".
std::string_view localPart(std::string_view qname, uint32_t prefixLength) {
    return prefixLength ? qname.substr(prefixLength + 1) : qname;
}

}  // namespace

// Hands out the remaining bytes in chunks of at most capacity and consumes them. Once empty it
// returns 0, which refill takes as the end of input.
long long MemorySource::read(char* dst, size_t capacity) {
    const size_t n = std::min(capacity, bytes_.size());
    std::memcpy(dst, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return static_cast<long long>(n);
}

// The transitional and the strict URI of one vocabulary map to the same XmlNs value, so callers
// need not care which form a part uses. An empty URI (xmlns="") gives None, and any other unknown
// URI gives Other.
XmlNs classifyNamespace(std::string_view uri) {
    if (uri == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
        uri == "http://purl.oclc.org/ooxml/spreadsheetml/main")
        return XmlNs::Main;
    if (uri == "http://schemas.openxmlformats.org/officeDocument/2006/relationships" ||
        uri == "http://purl.oclc.org/ooxml/officeDocument/relationships")
        return XmlNs::Relationships;
    if (uri == "http://schemas.openxmlformats.org/package/2006/relationships") return XmlNs::Package;
    if (uri == "http://www.w3.org/XML/1998/namespace") return XmlNs::Xml;
    if (uri == "urn:oasis:names:tc:opendocument:xmlns:office:1.0") return XmlNs::OdfOffice;
    if (uri == "urn:oasis:names:tc:opendocument:xmlns:table:1.0") return XmlNs::OdfTable;
    if (uri == "urn:oasis:names:tc:opendocument:xmlns:text:1.0") return XmlNs::OdfText;
    if (uri.empty()) return XmlNs::None;
    return XmlNs::Other;
}

// Expands "_xHHHH_" escapes (four hex digits) into UTF-8 while copying text to out. Example:
// "A_x0042_C" gives "ABC". The surrogate pair "_xD83D__xDE00_" gives U+1F600, computed as 0x10000
// + (0x3D << 10) + 0x200.
void appendUnescapedXstring(std::string& out, std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // The code unit of an escape at i ("_xHHHH_"), or -1.
    auto unitAt = [&](size_t i) -> long {
        // An escape needs seven bytes: '_', 'x', four hex digits and a closing '_'.
        if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_')
            return -1;
        long v = 0;
        for (size_t k = i + 2; k < i + 6; ++k) {
            const int h = hex(text[k]);
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        return v;
    };
    size_t i = 0;
    while (i < text.size()) {
        const size_t at = text.find("_x", i);
        if (at == std::string_view::npos) break;
        const long unit = unitAt(at);
        // Not an escape: copy through the underscore only and search again from the 'x'. An escape
        // that starts right after it is still found.
        if (unit < 0) {
            out.append(text.substr(i, at + 1 - i));
            i = at + 1;
            continue;
        }
        out.append(text.substr(i, at - i));
        // A high surrogate takes its low half from the escape that follows at once. The pair then
        // covers fourteen bytes of input.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long low = unitAt(at + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(low) - 0xDC00));
                i = at + 14;
                continue;
            }
        }
        // Reached only for a low surrogate or an unpaired high surrogate. Neither can be encoded
        // as UTF-8, so the escape text is kept as written.
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out.append(text.substr(at, 7));  // a lone surrogate stays as written
        } else {
            appendUtf8(out, uint32_t(unit));
        }
        i = at + 7;
    }
    // Copies the tail after the last escape, or the whole text when no escape was found.
    out.append(text.substr(i));
}

// maxTokenBytes caps the window, and with it the longest tag or text run the scanner can hold. It
// is clamped to the range 64 bytes to 1 GiB.
XmlScanner::XmlScanner(ByteSource& source, std::string partName, size_t maxTokenBytes, size_t sizeHint)
    : source_(source),
      part_(std::move(partName)),
      maxToken_(std::clamp<size_t>(maxTokenBytes, 64, size_t{1} << 30)) {
    size_t window = kInitialWindow;
    // A small part with a known size gets a window one byte larger than the part, but at least
    // 4096 bytes. A hint of 1000 gives 4096, and a hint of 10 MB gives the 256 KiB default.
    if (sizeHint > 0) window = std::clamp<size_t>(sizeHint + 1, 4096, kInitialWindow);
    capacity_ = std::min(window, maxToken_);
    buf_.reset(new char[capacity_ + 1]);  // + the sentinel
    pos_ = end_ = buf_.get();
    // Even the empty window ends in its NUL sentinel.
    buf_[0] = '\0';
    // The predeclared xml prefix is bound at depth 0. closeElement only pops bindings whose depth
    // is at least that of the closing element (1 or more), so this one is never removed.
    bindings_.push_back(Binding{"xml", XmlNs::Xml, 0});
}

XmlScanner::~XmlScanner() = default;

// Counts the newlines in the window up to the error position, or up to pos_ when there is none. It
// adds the newlines refill counted in bytes it discarded, and returns a 1-based line number.
long long XmlScanner::line() const {
    const char* upTo = errorAt_ ? errorAt_ : pos_;
    long long lines = linesBefore_;
    for (const char* p = buf_.get(); p < upTo;) {
        const void* nl = std::memchr(p, '\n', size_t(upTo - p));
        if (!nl) break;
        ++lines;
        p = static_cast<const char*>(nl) + 1;
    }
    return lines + 1;
}

// The first failure wins. Once the token is Error, later calls keep the earlier status and
// message.
XmlToken XmlScanner::fail(std::string what) {
    if (token_ == XmlToken::Error) return token_;
    token_ = XmlToken::Error;
    status_ = OfficeStatus::failure(OfficeError::Damaged,
                                    "文件已损坏：" + part_ + " 第 " + std::to_string(line()) +
                                        " 行不是合法的 XML（" + what + "）");
    return token_;
}

// Joins the pieces into one reason and records where the error is, so line() reports the line of
// `at` rather than that of pos_.
XmlToken XmlScanner::failAt(const char* at, std::initializer_list<std::string_view> what) {
    errorAt_ = at;
    std::string text;
    for (const std::string_view piece : what) text.append(piece);
    return fail(std::move(text));
}

// Uses the source's own failure status when it has one, and a generic damaged-part error when the
// source reports none.
XmlToken XmlScanner::failSource() {
    token_ = XmlToken::Error;
    status_ = source_.failure();
    if (status_.ok())
        status_ = OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：" + part_ + " 无法读取");
    return token_;
}

// Keeps [keepFrom, end_) and appends more input. False at the end of the
// input or on failure (sourceFailed_ / token_ tell which).
bool XmlScanner::refill(const char* keepFrom) {
    // Once the source has returned 0, it is never asked again.
    if (sourceDone_) return false;
    char* base = buf_.get();
    // Newlines in the bytes about to be dropped are added to linesBefore_ now, so line() stays
    // correct after the shift.
    for (const char* p = base; p < keepFrom;) {
        const void* nl = std::memchr(p, '\n', size_t(keepFrom - p));
        if (!nl) break;
        ++linesBefore_;
        p = static_cast<const char*>(nl) + 1;
    }
    const size_t kept = size_t(end_ - keepFrom);
    // Moves the unfinished token to the start of the window. Pointers and offsets into the old
    // positions become invalid, so callers rescan the token from its start after every refill.
    if (keepFrom != base && kept) std::memmove(base, keepFrom, kept);
    // The whole window is one unfinished token, so grow it by doubling up to maxToken_ (for
    // example 4096 to 8192 under a 1 MiB cap). Once at the cap, the token is refused as too large.
    if (kept == capacity_) {
        if (capacity_ >= maxToken_) {
            token_ = XmlToken::Error;
            status_ = OfficeStatus::failure(
                OfficeError::TooLarge, part_ + " 中有一段超过 " + std::to_string(maxToken_ >> 20) +
                                           " MiB 的 XML 标记或文本，超出读取上限");
            // Set so that callers return the TooLarge status instead of treating the refusal as
            // the end of input.
            sourceFailed_ = true;
            return false;
        }
        const size_t grown = std::min(capacity_ * 2, maxToken_);
        std::unique_ptr<char[]> bigger(new char[grown + 1]);
        std::memcpy(bigger.get(), base, kept);
        buf_ = std::move(bigger);
        capacity_ = grown;
        base = buf_.get();
    }
    pos_ = base;
    end_ = base + kept;
    // The sentinel is rewritten after every change of end_, keeping *end_ == '\0' true at all
    // times.
    base[kept] = '\0';
    while (true) {
        // Makes one read per call and accepts a short read. A scanner that still lacks bytes asks
        // again through NeedMore.
        const long long n = source_.read(base + kept, capacity_ - kept);
        if (n < 0) {
            sourceFailed_ = true;
            failSource();
            return false;
        }
        if (n == 0) {
            sourceDone_ = true;
            return false;
        }
        end_ = base + kept + size_t(n);
        base[kept + size_t(n)] = '\0';
        return true;
    }
}

// Values are stored as offsets, not pointers, so they survive growth of decoded_ while later
// attributes append to it. They stay valid only until the next token is scanned, since that clears
// decoded_ or moves the window.
std::string_view XmlScanner::value(const Attribute& a) const {
    if (a.decoded) return {decoded_.data() + a.valueBegin, a.valueLength};
    return {buf_.get() + a.valueBegin, a.valueLength};
}

// Matches only unprefixed attributes, by their full name. A prefixed attribute with the same local
// name is ignored.
std::string_view XmlScanner::attribute(std::string_view localName, std::string_view fallback) const {
    for (const Attribute& a : attributes_)
        if (a.prefixLength == 0 && sameBytes(qname(a), localName)) return value(a);
    return fallback;
}

// Matches the resolved namespace plus the local name, whatever prefix the document used.
// Unprefixed attributes carry the namespace None.
std::string_view XmlScanner::attribute(XmlNs ns, std::string_view localName,
                                       std::string_view fallback) const {
    for (const Attribute& a : attributes_)
        if (a.ns == ns && sameBytes(localPart(qname(a), a.prefixLength), localName)) return value(a);
    return fallback;
}

// Searches the innermost declarations first, so a redeclared prefix shadows an outer one. An
// undeclared prefix resolves to Other rather than failing.
XmlNs XmlScanner::resolve(std::string_view prefix) const {
    if (prefix.empty()) return defaultNs_;
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
        if (it->prefix == prefix) return it->ns;
    return XmlNs::Other;
}

// The window ends in a NUL sentinel, which every byte class below treats as
// a stop: the fast loops need no bounds check, and a NUL in the input still
// reaches the checks of the slow paths.

inline XmlScanner::Step XmlScanner::scanName(const char*& p, uint32_t& prefixLength) {
    // Fast path: an ASCII name without a prefix.
    const char* q = p;
    // Bit 8 admits only ASCII letters and '_' as the first byte. Digits, '-' and '.' may then
    // continue the name through bit 4.
    if (kNames.of[static_cast<unsigned char>(*q)] & 8) {
        ++q;
        while (kNames.of[static_cast<unsigned char>(*q)] & 4) ++q;
        // The fast path finishes only when the name visibly ends inside the window, within
        // kMaxName, and the stop byte is neither ':' (a prefix) nor a non-ASCII byte. Anything
        // else is rescanned from p by the slow path.
        if (q != end_ && *q != ':' && static_cast<unsigned char>(*q) < 0x80 && size_t(q - p) <= kMaxName) {
            prefixLength = 0;
            p = q;
            return Step::Done;
        }
    }
    return scanNameSlow(p, prefixLength);
}

// Handles prefixes, non-ASCII characters, names that reach the end of the window, and overlong
// names. p moves only on success, so NeedMore leaves the name to be rescanned.
XmlScanner::Step XmlScanner::scanNameSlow(const char*& p, uint32_t& prefixLength) {
    const char* q = p;
    prefixLength = 0;
    if (q == end_) return Step::NeedMore;
    if (!isNameStart(static_cast<unsigned char>(*q))) {
        failAt(q, {"此处应为名称"});
        return Step::Failed;
    }
    while (true) {
        while (kNames.of[static_cast<unsigned char>(*q)] & 4) ++q;
        if (q == end_) return Step::NeedMore;
        const auto c = static_cast<unsigned char>(*q);
        if (c >= 0x80) {
            const int n = utf8Sequence(q, end_);
            // A multi-byte character is cut off by the window end: read more and rescan.
            if (n < 0) return Step::NeedMore;
            if (n == 0) {
                failAt(q, {"名称中有无效的 UTF-8 字节"});
                return Step::Failed;
            }
            q += n;
            continue;
        }
        if (!isNameChar(c)) break;
        // Records only the first colon, and not one in the first position. For "a:b:c" the prefix
        // length is 1.
        if (c == ':' && prefixLength == 0 && q != p) prefixLength = uint32_t(q - p);
        ++q;
    }
    // Checked after the whole name is read, so an overlong name fails even when it is otherwise
    // valid.
    if (size_t(q - p) > kMaxName) {
        failAt(p, {"名称超过 1024 字节"});
        return Step::Failed;
    }
    p = q;
    return Step::Done;
}

// Decodes the reference at p ('&') into `out` and moves p past it. False when
// it did not complete; `step` says whether more input is needed or it failed.
bool XmlScanner::decodeReference(const char*& p, const char* end, std::string& out, Step& step) {
    // Looks at no more than twelve bytes for the ';'. A longer reference stops short of it and is
    // refused as unterminated.
    const char* q = p + 1;
    const char* semi = q;
    while (semi < end && semi < q + 12 && *semi != ';' &&
           (isNameChar(static_cast<unsigned char>(*semi)) || *semi == '#'))
        ++semi;
    // The window ended before a ';' or any other stop byte was seen.
    if (semi == end) {
        step = Step::NeedMore;
        return false;
    }
    if (*semi != ';') {
        failAt(p, {"实体引用没有以分号结束"});
        step = Step::Failed;
        return false;
    }
    const std::string_view name(q, size_t(semi - q));
    // Character references: "&#65;" and "&#x41;" both give 'A'. The range check runs before each
    // multiply, so the value cannot overflow, and anything above 0x10FFFF fails.
    if (!name.empty() && name[0] == '#') {
        uint32_t cp = 0;
        bool ok = name.size() > 1;
        // Only a lowercase 'x' starts a hex reference. "&#X41;" is read as decimal and fails on
        // the 'X'.
        if (ok && name[1] == 'x') {
            ok = name.size() > 2;
            for (size_t i = 2; ok && i < name.size(); ++i) {
                const char c = name[i];
                const int h = (c >= '0' && c <= '9')   ? c - '0'
                              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                       : -1;
                if (h < 0 || cp > 0x10FFFF) ok = false;
                else cp = cp * 16 + uint32_t(h);
            }
        } else {
            for (size_t i = 1; ok && i < name.size(); ++i) {
                const char c = name[i];
                if (c < '0' || c > '9' || cp > 0x10FFFF) ok = false;
                else cp = cp * 10 + uint32_t(c - '0');
            }
        }
        // Also refuses code points XML forbids, such as "&#0;" or the surrogate "&#xD800;".
        if (!ok || !isXmlChar(cp)) {
            failAt(p, {"字符引用 &", name, "; 不是合法的字符"});
            step = Step::Failed;
            return false;
        }
        appendUtf8(out, cp);
    } else if (name == "lt") {
        out.push_back('<');
    } else if (name == "gt") {
        out.push_back('>');
    } else if (name == "amp") {
        out.push_back('&');
    } else if (name == "quot") {
        out.push_back('"');
    } else if (name == "apos") {
        out.push_back('\'');
    } else {
        failAt(p, {"未定义的实体 &", name, ";"});
        step = Step::Failed;
        return false;
    }
    // p moves only on success, so after NeedMore the caller rescans from the same start.
    p = semi + 1;
    return true;
}

// p points just past the opening quote. A value with no reference, no whitespace to normalize, no
// non-ASCII byte and no quote of the other kind is returned as a view into the window.
inline XmlScanner::Step XmlScanner::scanAttributeValue(const char*& p, char quote, Attribute& a) {
    // Fast path: nothing to decode up to the closing quote.
    const char* q = p;
    while (kClasses.attribute[static_cast<unsigned char>(*q)] == 0) ++q;
    // The fast loop stops at the sentinel at the latest. Stopping at end_ means the value may
    // continue in input not read yet.
    if (q != end_ && *q == quote) {
        a.decoded = false;
        a.valueBegin = uint32_t(p - buf_.get());
        a.valueLength = uint32_t(q - p);
        p = q + 1;
        return Step::Done;
    }
    return scanAttributeValueSlow(p, quote, a);
}

// Copies into decoded_ only once something needs to change; until then the value stays a view into
// the window. Tab, LF, CR and CRLF each become one space, as XML attribute normalization requires.
XmlScanner::Step XmlScanner::scanAttributeValueSlow(const char*& p, char quote, Attribute& a) {
    const char* q = p;
    const char* segment = q;
    bool plain = true;
    size_t decodedBegin = decoded_.size();
    // The first call marks where this attribute's text starts in decoded_, which the earlier
    // attributes of the same tag share. Each call copies the unchanged run since `segment`.
    auto toDecoded = [&](const char* upTo) {
        if (plain) {
            plain = false;
            decodedBegin = decoded_.size();
        }
        decoded_.append(segment, size_t(upTo - segment));
    };
    while (true) {
        while (kClasses.attribute[static_cast<unsigned char>(*q)] == 0) ++q;
        if (q == end_) return Step::NeedMore;
        const char c = *q;
        // A quote of the other kind counts as plain text inside the value and is handled by the
        // next check.
        if (c == quote) break;
        const uint8_t k = kClasses.text[static_cast<unsigned char>(c)];
        if (k == kPlain || k == kBracket) {
            // Tab and newline are plain in text but become a space in attribute values.
            if (c == '\t' || c == '\n') {
                toDecoded(q);
                decoded_.push_back(' ');
                segment = ++q;
            } else {
                ++q;
            }
            continue;
        }
        switch (k) {
            case kLess:
                failAt(q, {"属性值中不能有 <"});
                return Step::Failed;
            case kAmp: {
                toDecoded(q);
                Step step = Step::Done;
                if (!decodeReference(q, end_, decoded_, step)) return step;
                segment = q;
                break;
            }
            case kCr:
                // A CR at the window end may be followed by LF. One more byte is needed to know
                // whether to consume one byte or two.
                if (q + 1 == end_) return Step::NeedMore;
                toDecoded(q);
                decoded_.push_back(' ');
                q += q[1] == '\n' ? 2 : 1;
                segment = q;
                break;
            case kHigh: {
                const int n = utf8Sequence(q, end_);
                if (n < 0) return Step::NeedMore;
                if (n == 0) {
                    failAt(q, {"属性值中有无效的 UTF-8 字节或非法字符"});
                    return Step::Failed;
                }
                q += n;
                break;
            }
            default:
                failAt(q, {"属性值中有非法的控制字符"});
                return Step::Failed;
        }
    }
    // Example: a="x&amp;y" clears plain and stores "x&y" in decoded_, while a="xy" stays a window
    // view of length 2.
    if (plain) {
        a.decoded = false;
        a.valueBegin = uint32_t(p - buf_.get());
        a.valueLength = uint32_t(q - p);
    } else {
        decoded_.append(segment, size_t(q - segment));
        a.decoded = true;
        a.valueBegin = uint32_t(decodedBegin);
        a.valueLength = uint32_t(decoded_.size() - decodedBegin);
    }
    p = q + 1;
    return Step::Done;
}

// Reads the whole start tag from '<' and changes no other scanner state than attributes_ and
// decoded_ before the commit. A NeedMore after a refill can therefore restart the tag from
// scratch.
XmlScanner::Step XmlScanner::scanStartTag(const char* p) {
    const char* q = p + 1;
    uint32_t prefixLength = 0;
    if (Step s = scanName(q, prefixLength); s != Step::Done) return s;
    const char* nameBegin = p + 1;
    const uint32_t nameLength = uint32_t(q - nameBegin);
    // Both are rebuilt for every tag, so attribute values of an earlier tag must not be used after
    // the next token.
    attributes_.clear();
    decoded_.clear();
    bool selfClosing = false;
    while (true) {
        // Remembers where whitespace began, so an attribute glued to the previous one, as in
        // a='1'b='2', is refused.
        const char* ws = q;
        while (isSpace(*q)) ++q;
        if (q == end_) return Step::NeedMore;
        if (*q == '>') {
            ++q;
            break;
        }
        if (*q == '/') {
            if (q + 1 == end_) return Step::NeedMore;
            if (q[1] != '>') {
                failAt(q, {"标记中有多余的 /"});
                return Step::Failed;
            }
            q += 2;
            selfClosing = true;
            break;
        }
        if (q == ws) {
            failAt(q, {"属性之间缺少空白"});
            return Step::Failed;
        }
        Attribute a{};
        a.nameBegin = uint32_t(q - buf_.get());
        if (Step s = scanName(q, a.prefixLength); s != Step::Done) return s;
        a.nameLength = uint32_t(q - buf_.get()) - a.nameBegin;
        while (isSpace(*q)) ++q;
        if (q == end_) return Step::NeedMore;
        if (*q != '=') {
            failAt(q, {"属性 ", qname(a), " 缺少 ="});
            return Step::Failed;
        }
        ++q;
        while (isSpace(*q)) ++q;
        if (q == end_) return Step::NeedMore;
        const char quote = *q;
        if (quote != '"' && quote != '\'') {
            failAt(q, {"属性 ", qname(a), " 的值没有加引号"});
            return Step::Failed;
        }
        ++q;
        if (Step s = scanAttributeValue(q, quote, a); s != Step::Done) return s;
        // Duplicates compare qualified names as written. x:a and y:a count as distinct even when
        // both prefixes map to one namespace.
        if (attributes_.size() < kQuadraticAttributes) {
            for (const Attribute& b : attributes_)
                if (sameBytes(qname(b), qname(a))) {
                    failAt(buf_.get() + a.nameBegin, {"属性 ", qname(a), " 重复"});
                    return Step::Failed;
                }
        } else if (attributes_.size() >= kMaxAttributes) {
            failAt(p, {"元素的属性超过 10000 个"});
            return Step::Failed;
        }
        attributes_.push_back(a);
    }
    // Runs only with 33 or more attributes. With 32 or fewer, every pair was already compared
    // while reading.
    if (attributes_.size() > kQuadraticAttributes) {
        // Many attributes: find duplicates by sorting, not pair by pair.
        std::vector<std::string_view> names;
        names.reserve(attributes_.size());
        for (const Attribute& a : attributes_) names.push_back(qname(a));
        std::sort(names.begin(), names.end());
        const auto twin = std::adjacent_find(names.begin(), names.end());
        if (twin != names.end()) {
            failAt(p, {"属性 ", *twin, " 重复"});
            return Step::Failed;
        }
    }
    // Depth 1000 is the deepest allowed, so the 1001st nested start tag fails.
    if (depth_ >= kMaxDepth) {
        failAt(p, {"元素嵌套超过 1000 层"});
        return Step::Failed;
    }

    // The tag is complete: commit.
    if (rootClosed_) {
        failAt(p, {"根元素之后还有元素"});
        return Step::Failed;
    }
    // A second top-level element has failed just above. The first start tag marks the root as
    // seen, which next() needs at the end of input.
    seenRoot_ = true;
    ++depth_;
    const std::string_view qn(nameBegin, nameLength);
    // Open names are copied out of the window into a flat character stack, because refill moves or
    // replaces the window while an element is open. Their lengths and prefix lengths go into
    // parallel vectors, and the stack grows by doubling with at least 256 bytes of headroom.
    if (namesUsed_ + nameLength > namesCapacity_) {
        const size_t grown = std::max(namesCapacity_ * 2, namesUsed_ + nameLength + 256);
        std::unique_ptr<char[]> bigger(new char[grown]);
        if (namesUsed_) std::memcpy(bigger.get(), openNames_.get(), namesUsed_);
        openNames_ = std::move(bigger);
        namesCapacity_ = grown;
    }
    char* to = openNames_.get() + namesUsed_;
    // Short names are copied byte by byte instead of through a memcpy call.
    if (nameLength <= 16) {
        for (uint32_t i = 0; i < nameLength; ++i) to[i] = nameBegin[i];
    } else {
        std::memcpy(to, nameBegin, nameLength);
    }
    namesUsed_ += nameLength;
    openLengths_.push_back(nameLength);
    openPrefixes_.push_back(uint16_t(prefixLength));
    bool defaultChanged = false;
    // Declarations are bound at the element's own depth. They apply to the element's name and
    // attributes, and closeElement pops them when the element closes.
    for (Attribute& a : attributes_) {
        const std::string_view an = qname(a);
        if (a.prefixLength == 0 && sameBytes(an, "xmlns")) {
            bindings_.push_back(Binding{std::string(), classifyNamespace(value(a)), depth_});
            defaultChanged = true;
        } else if (a.prefixLength == 5 && an.substr(0, 5) == "xmlns") {
            bindings_.push_back(Binding{std::string(an.substr(6)), classifyNamespace(value(a)), depth_});
        }
    }
    if (bindings_.size() > kMaxBindings) {
        failAt(p, {"命名空间声明超过 10000 个"});
        return Step::Failed;
    }
    // Only a new default declaration can change defaultNs_, and the innermost unprefixed binding
    // wins. For example, xmlns="" inside a main-namespace element gives None.
    if (defaultChanged) {
        for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
            if (it->prefix.empty()) {
                defaultNs_ = it->ns;
                break;
            }
    }
    // Unprefixed attributes get no namespace, even under a default namespace, as XML namespaces
    // require.
    for (Attribute& a : attributes_)
        a.ns = a.prefixLength ? resolve(qname(a).substr(0, a.prefixLength)) : XmlNs::None;
    elementNs_ = prefixLength ? resolve(qn.substr(0, prefixLength)) : defaultNs_;
    elementName_ = localPart(qn, prefixLength);
    tokenDepth_ = depth_;
    // A self-closing tag reports its StartElement now and its EndElement on the next call, without
    // scanning anything.
    pendingEnd_ = selfClosing;
    token_ = XmlToken::StartElement;
    pos_ = q;
    return Step::Done;
}

// The fast path compares the exact bytes "</" + open name + ">" with the top of the open-name
// stack. End tags with whitespace before '>', tags cut by the window end and mismatches go to the
// full scan below.
XmlScanner::Step XmlScanner::scanEndTag(const char* p) {
    if (!openLengths_.empty()) {
        // The usual case: "</" + the open element's name + ">".
        const std::string_view top = openName();
        // The '>' must lie inside the window. A tag cut off at the window end takes the slow path,
        // which asks for more input.
        if (size_t(end_ - p) > top.size() + 2 && p[top.size() + 2] == '>' &&
            sameBytes(std::string_view(p + 2, top.size()), top)) {
            const uint32_t prefixLength = openPrefixes_.back();
            const std::string_view qn(p + 2, top.size());
            elementNs_ = prefixLength ? resolve(qn.substr(0, prefixLength)) : defaultNs_;
            elementName_ = localPart(qn, prefixLength);
            closeElement();
            pos_ = p + top.size() + 3;
            return Step::Done;
        }
    }
    const char* q = p + 2;
    uint32_t prefixLength = 0;
    if (Step s = scanName(q, prefixLength); s != Step::Done) return s;
    const std::string_view qn(p + 2, size_t(q - (p + 2)));
    while (isSpace(*q)) ++q;
    if (q == end_) return Step::NeedMore;
    if (*q != '>') {
        failAt(q, {"结束标签 </", qn, "> 没有正确结束"});
        return Step::Failed;
    }
    ++q;
    if (openLengths_.empty()) {
        failAt(p, {"多余的结束标签 </", qn, ">"});
        return Step::Failed;
    }
    const std::string_view top = openName();
    if (!sameBytes(top, qn)) {
        failAt(p, {"结束标签 </", qn, "> 与开始标签 <", top, "> 不匹配"});
        return Step::Failed;
    }
    // An empty prefix resolves to defaultNs_, the same rule the fast path uses.
    elementNs_ = resolve(qn.substr(0, prefixLength));
    elementName_ = localPart(qn, prefixLength);
    closeElement();
    pos_ = q;
    return Step::Done;
}

// Pops the top open name and every binding declared on that element (depth >= depth_). It then
// restores the default namespace from the innermost remaining unprefixed binding, or None when
// there is none.
void XmlScanner::closeElement() {
    namesUsed_ -= openLengths_.back();
    openLengths_.pop_back();
    openPrefixes_.pop_back();
    bool defaultChanged = false;
    while (!bindings_.empty() && bindings_.back().depth >= depth_) {
        defaultChanged |= bindings_.back().prefix.empty();
        bindings_.pop_back();
    }
    if (defaultChanged) {
        defaultNs_ = XmlNs::None;
        for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
            if (it->prefix.empty()) {
                defaultNs_ = it->ns;
                break;
            }
    }
    // The end token reports the same depth as its start token, which skipElement relies on.
    tokenDepth_ = depth_;
    --depth_;
    // After this, any further element or non-whitespace text fails as content after the root.
    if (depth_ == 0) rootClosed_ = true;
    token_ = XmlToken::EndElement;
}

// Reads character data up to the next '<'. Unchanged text is returned as a view into the window,
// while references and CR force a copy into decoded_. For example, "a&lt;b\r\nc" gives "a<b\nc".
XmlScanner::Step XmlScanner::scanText(const char* p) {
    const char* q = p;
    const char* segment = q;
    bool plain = true;
    decoded_.clear();
    auto toDecoded = [&](const char* upTo) {
        plain = false;
        decoded_.append(segment, size_t(upTo - segment));
    };
    const uint8_t* classes = kClasses.text;
    while (true) {
        while (classes[static_cast<unsigned char>(*q)] == kPlain) ++q;
        // While more input may follow, the whole run is rescanned after the refill, so one text
        // run must fit in the window.
        if (q == end_) {
            if (!sourceDone_) return Step::NeedMore;
            break;  // character data running to the end of the input
        }
        const char c = *q;
        const uint8_t k = classes[static_cast<unsigned char>(c)];
        if (k == kLess) break;
        switch (k) {
            case kAmp: {
                toDecoded(q);
                Step step = Step::Done;
                if (!decodeReference(q, end_, decoded_, step)) {
                    // At the true end of input, a reference still missing its ';' can never
                    // complete.
                    if (step == Step::NeedMore && sourceDone_) {
                        failAt(q, {"实体引用不完整"});
                        return Step::Failed;
                    }
                    return step;
                }
                segment = q;
                break;
            }
            case kCr:
                // CR becomes LF and CRLF becomes one LF. At the window end the next byte decides
                // which, unless the input is over.
                if (q + 1 == end_ && !sourceDone_) return Step::NeedMore;
                toDecoded(q);
                decoded_.push_back('\n');
                q += (q + 1 < end_ && q[1] == '\n') ? 2 : 1;
                segment = q;
                break;
            case kBracket:
                // "]]>" is forbidden in character data, and up to two more bytes are needed to
                // rule it out.
                if (end_ - q < 3 && !sourceDone_) return Step::NeedMore;
                if (end_ - q >= 3 && q[1] == ']' && q[2] == '>') {
                    failAt(q, {"文本中不能出现 ]]>"});
                    return Step::Failed;
                }
                ++q;
                break;
            case kHigh: {
                const int n = utf8Sequence(q, end_);
                // A truncated sequence can only be cured while input remains. At the end of input
                // it fails like any invalid sequence.
                if (n < 0 && !sourceDone_) return Step::NeedMore;
                if (n <= 0) {
                    failAt(q, {"无效的 UTF-8 字节或非法字符"});
                    return Step::Failed;
                }
                q += n;
                break;
            }
            default:
                failAt(q, {"非法的控制字符"});
                return Step::Failed;
        }
    }
    if (plain) {
        text_ = std::string_view(p, size_t(q - p));
    } else {
        decoded_.append(segment, size_t(q - segment));
        text_ = decoded_;
    }
    // Outside the root only whitespace is allowed. It is reported as an empty Text token, which
    // next() drops.
    if (depth_ == 0) {
        for (char c : text_)
            if (!isSpace(c)) {
                failAt(p, {rootClosed_ ? "根元素之后还有内容" : "根元素之前有文本"});
                return Step::Failed;
            }
        text_ = {};
    }
    pos_ = q;
    token_ = XmlToken::Text;
    return Step::Done;
}

// Comments, CDATA sections and (refused) document type declarations.
XmlScanner::Step XmlScanner::scanMarkupDeclaration(const char* p) {
    // rest views all buffered bytes from the '<'. Each construct needs its terminator inside rest,
    // or the scan returns NeedMore.
    const std::string_view rest(p, size_t(end_ - p));
    auto startsWith = [&](std::string_view s) { return rest.substr(0, s.size()) == s; };
    auto couldStartWith = [&](std::string_view s) {
        return rest.size() < s.size() && s.substr(0, rest.size()) == rest;
    };
    if (startsWith("<!--")) {
        // The first "--" after "<!--" must be followed by '>'. "<!-- a -- b -->" fails at the
        // first "--", while "<!---->" is an empty comment.
        const size_t close = rest.find("--", 4);
        if (close == std::string_view::npos) return Step::NeedMore;
        // A "--" at the very end of the window: the next byte decides between the end of the
        // comment and an error.
        if (close + 2 >= rest.size()) return Step::NeedMore;
        if (rest[close + 2] != '>') {
            failAt(p + close, {"注释中不能出现 --"});
            return Step::Failed;
        }
        if (Step s = checkChars(p + 4, p + close); s != Step::Done) return s;
        pos_ = p + close + 3;
        // A comment yields an empty Text token, which next() skips.
        text_ = {};
        token_ = XmlToken::Text;
        return Step::Done;
    }
    if (startsWith("<![CDATA[")) {
        // A CDATA section before or after the root fails.
        if (depth_ == 0) {
            failAt(p, {"CDATA 段不在元素之内"});
            return Step::Failed;
        }
        const size_t close = rest.find("]]>", 9);
        if (close == std::string_view::npos) return Step::NeedMore;
        const char* b = p + 9;
        const char* e = p + close;
        if (Step s = checkChars(b, e); s != Step::Done) return s;
        const std::string_view body(b, size_t(e - b));
        // Without a CR the body is a view into the window. Otherwise CR and CRLF become LF in
        // decoded_, as in scanText, but references are not decoded here.
        if (body.find('\r') == std::string_view::npos) {
            text_ = body;
        } else {
            decoded_.clear();
            for (size_t i = 0; i < body.size(); ++i) {
                if (body[i] != '\r') {
                    decoded_.push_back(body[i]);
                } else {
                    decoded_.push_back('\n');
                    if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
                }
            }
            text_ = decoded_;
        }
        pos_ = p + close + 3;
        token_ = XmlToken::Text;
        return Step::Done;
    }
    // A DTD could declare entities or external references; the scanner processes none of it and
    // refuses the part.
    if (startsWith("<!DOCTYPE")) {
        failAt(p, {"含有文档类型声明（DTD），不予处理"});
        return Step::Failed;
    }
    // The window ends inside one of the three openers, for example with rest "<![CD". Read more
    // before deciding.
    if (couldStartWith("<!--") || couldStartWith("<![CDATA[") || couldStartWith("<!DOCTYPE"))
        return Step::NeedMore;
    failAt(p, {"无法识别的 <! 标记"});
    return Step::Failed;
}

// Validates a range whose end has already been found in the input. Every non-ASCII byte must start
// a legal XML character that ends before `end`, and controls other than tab, LF and CR fail.
XmlScanner::Step XmlScanner::checkChars(const char* p, const char* end) {
    for (const char* q = p; q < end;) {
        const auto c = static_cast<unsigned char>(*q);
        if (c >= 0x80) {
            const int n = utf8Sequence(q, end);
            // A truncated sequence is an error here too, because `end` is a terminator found in
            // the input rather than the window end.
            if (n <= 0) {
                failAt(q, {"无效的 UTF-8 字节或非法字符"});
                return Step::Failed;
            }
            q += n;
        } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            failAt(q, {"非法的控制字符"});
            return Step::Failed;
        } else {
            ++q;
        }
    }
    return Step::Done;
}

XmlScanner::Step XmlScanner::scanProcessingInstruction(const char* p) {
    const char* q = p + 2;
    uint32_t prefixLength = 0;
    if (Step s = scanName(q, prefixLength); s != Step::Done) return s;
    const std::string_view target(p + 2, size_t(q - (p + 2)));
    const std::string_view rest(q, size_t(end_ - q));
    // The body runs to the first "?>" after the target.
    const size_t close = rest.find("?>");
    if (close == std::string_view::npos) return Step::NeedMore;
    const char* bodyEnd = q + close;
    // "xml" in any letter case is the reserved target. It is accepted only as a declaration, and
    // only as the first token after an optional BOM.
    if (equalsIgnoreCase(target, "xml")) {
        if (!atDocumentStart_) {
            failAt(p, {"XML 声明不在文件开头"});
            return Step::Failed;
        }
        if (Step s = scanXmlDeclaration(q, bodyEnd); s != Step::Done) return s;
    } else {
        // The target must be followed by whitespace or directly by "?>".
        if (q != bodyEnd && !isSpace(*q)) {
            failAt(q, {"处理指令的目标之后缺少空白"});
            return Step::Failed;
        }
        if (Step s = checkChars(q, bodyEnd); s != Step::Done) return s;
    }
    pos_ = bodyEnd + 2;
    text_ = {};
    token_ = XmlToken::Text;
    return Step::Done;
}

// The pseudo-attributes of <?xml ...?>: only the encoding matters here.
XmlScanner::Step XmlScanner::scanXmlDeclaration(const char* p, const char* end) {
    // Looks for "version" anywhere in the body and reads the value after the first "encoding".
    // standalone and any other pseudo-attribute are not examined.
    const std::string_view body(p, size_t(end - p));
    if (Step s = checkChars(p, end); s != Step::Done) return s;
    if (body.find("version") == std::string_view::npos) {
        failAt(p, {"XML 声明缺少 version"});
        return Step::Failed;
    }
    const size_t at = body.find("encoding");
    if (at == std::string_view::npos) return Step::Done;
    size_t i = at + 8;
    while (i < body.size() && isSpace(body[i])) ++i;
    // The '=' is optional here. A quote must follow, and the value runs to the next quote of the
    // same kind.
    if (i < body.size() && body[i] == '=') ++i;
    while (i < body.size() && isSpace(body[i])) ++i;
    if (i >= body.size() || (body[i] != '"' && body[i] != '\'')) {
        failAt(p + at, {"XML 声明中的 encoding 不完整"});
        return Step::Failed;
    }
    const size_t close = body.find(body[i], i + 1);
    if (close == std::string_view::npos) {
        failAt(p + at, {"XML 声明中的 encoding 不完整"});
        return Step::Failed;
    }
    const std::string_view encoding = body.substr(i + 1, close - i - 1);
    // Only UTF-8 is accepted, in any letter case and with or without the hyphen.
    // encoding="ISO-8859-1" yields Unsupported rather than Damaged.
    if (!equalsIgnoreCase(encoding, "UTF-8") && !equalsIgnoreCase(encoding, "UTF8")) {
        token_ = XmlToken::Error;
        status_ = OfficeStatus::failure(OfficeError::Unsupported,
                                        "不支持：" + part_ + " 使用 " + std::string(encoding) +
                                            " 编码，只能读取 UTF-8 编码的 XML");
        return Step::Failed;
    }
    return Step::Done;
}

// Returns the next token. EndOfDocument and Error are final and are returned again on every later
// call. The name, text and attribute views of a token stay valid only until the following call.
XmlToken XmlScanner::next() {
    if (token_ == XmlToken::EndOfDocument || token_ == XmlToken::Error) return token_;
    if (pendingEnd_) {
        // The window has not moved since the start tag: its name and
        // namespace stand for the end tag too.
        pendingEnd_ = false;
        closeElement();
        return token_;
    }
    // First call only: buffer at least four bytes, unless the input is shorter, so a byte order
    // mark can be inspected.
    if (!started_) {
        while (end_ - pos_ < 4 && !sourceDone_) {
            if (!refill(pos_)) {
                if (sourceFailed_) return token_ == XmlToken::Error ? token_ : failSource();
                break;
            }
        }
        const auto* u = reinterpret_cast<const unsigned char*>(pos_);
        const ptrdiff_t n = end_ - pos_;
        // A UTF-16 byte order mark in either byte order is refused, and a UTF-8 one is skipped
        // below.
        if (n >= 2 && ((u[0] == 0xFE && u[1] == 0xFF) || (u[0] == 0xFF && u[1] == 0xFE))) {
            token_ = XmlToken::Error;
            status_ = OfficeStatus::failure(OfficeError::Unsupported,
                                            "不支持：" + part_ + " 使用 UTF-16 编码，只能读取 UTF-8 编码的 XML");
            return token_;
        }
        if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) pos_ += 3;
        started_ = true;
        // Lets an XML declaration through as the very first token only. The flag is cleared after
        // the first token of any kind, including tokens that are skipped.
        atDocumentStart_ = true;
    }
    bool retried = false;
    while (true) {
        // The window is used up: read more. At the end of input, decide between a complete
        // document and a truncated or empty one.
        if (pos_ == end_ && !refill(pos_)) {
            if (sourceFailed_) return token_;
            if (!seenRoot_) return failAt(pos_, {"没有根元素"});
            if (depth_ > 0) {
                return failAt(pos_, {"文件在元素 <", openName(), "> 结束之前中断"});
            }
            token_ = XmlToken::EndOfDocument;
            return token_;
        }
        Step step;
        const char* p = pos_;
        // Dispatches on the first one or two bytes: text, end tag, processing instruction,
        // comment/CDATA/DOCTYPE, or start tag.
        if (*p != '<') {
            step = scanText(p);
        } else if (end_ - p < 2) {
            step = Step::NeedMore;
        } else if (p[1] == '/') {
            step = scanEndTag(p);
        } else if (p[1] == '?') {
            step = scanProcessingInstruction(p);
        } else if (p[1] == '!') {
            step = scanMarkupDeclaration(p);
        } else {
            step = scanStartTag(p);
        }
        if (step == Step::Done) {
            atDocumentStart_ = false;
            // Comments, processing instructions and whitespace outside the
            // root give empty Text tokens: not worth reporting.
            if (token_ == XmlToken::Text && text_.empty()) continue;
            return token_;
        }
        // Scanners that set Error themselves keep their own status; any other failure gets a
        // generic message.
        if (step == Step::Failed) return token_ == XmlToken::Error ? token_ : fail("格式错误");
        // NeedMore: keep the token's start and read on. At the end of the
        // input the token is scanned once more, knowing nothing follows.
        if (!refill(p)) {
            if (sourceFailed_) return token_;
            if (!retried) {
                retried = true;
                continue;
            }
            // A second NeedMore after the end of input means the markup is cut off, and the error
            // is placed at the end of the buffered input.
            errorAt_ = end_;
            return fail("文件在标记中间意外结束");
        }
    }
}

// A shortcut right after a StartElement. When the window already holds plain text followed by the
// element's own end tag, it returns the text in text_, closes the element and leaves EndElement as
// the current token. It returns false without changing state when anything needs the general path:
// references, CR, ']', child markup, or an end tag beyond the window.
bool XmlScanner::takeSimpleContent() {
    if (token_ != XmlToken::StartElement) return false;
    // A self-closing element has empty content.
    if (pendingEnd_) {
        pendingEnd_ = false;
        closeElement();
        text_ = {};
        return true;
    }
    const char* q = pos_;
    const uint8_t* classes = kClasses.text;
    while (true) {
        while (classes[static_cast<unsigned char>(*q)] == kPlain) ++q;
        // The sentinel, '<', '&', CR, ']' and controls all stop here. Only non-ASCII bytes are
        // validated and skipped.
        if (static_cast<unsigned char>(*q) < 0x80) break;
        const int n = utf8Sequence(q, end_);
        // Invalid bytes are left for next(), which rescans the same text from pos_.
        if (n <= 0) return false;  // the general path reports it or reads on
        q += n;
    }
    const std::string_view top = openName();
    // Example: after <v>, a window holding "12</v>" gives the text "12", while "1&amp;2</v>"
    // returns false because the '&' stops the scan.
    if (*q != '<' || size_t(end_ - q) <= top.size() + 2 || q[1] != '/' || q[top.size() + 2] != '>' ||
        !sameBytes(std::string_view(q + 2, top.size()), top))
        return false;
    text_ = std::string_view(pos_, size_t(q - pos_));
    closeElement();
    pos_ = q + top.size() + 3;
    return true;
}

// Consumes tokens up to and including the end tag that matches the current start tag. tokenDepth_
// - 1 is the depth reached after that end tag. Returns true when the current token is not a start
// tag (nothing to skip) unless it is Error, and false on an error or a premature end.
bool XmlScanner::skipElement() {
    const int target = tokenDepth_ - 1;
    if (token_ != XmlToken::StartElement) return token_ != XmlToken::Error;
    while (true) {
        const XmlToken t = next();
        if (t == XmlToken::Error) return false;
        if (t == XmlToken::EndOfDocument) return false;
        // Nested elements end at a greater depth and do not stop the loop, even when they share
        // the name of the skipped element.
        if (t == XmlToken::EndElement && depth_ == target) return true;
    }
}

}  // namespace corrivo::office
