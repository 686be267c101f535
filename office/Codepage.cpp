// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/Codepage.h"

#include <iconv.h>

#include <cerrno>

#include "engine/Utf8.h"

namespace corrivo::office {

// Maps a Windows code page number to the name handed to iconv_open. Both 10000 and 32768 give
// "MACINTOSH". An unknown number gives "", which setCodepage replaces with CP1252.
std::string_view codepageName(int codepage) {
    switch (codepage) {
    case 367: return "ASCII";
    case 437: return "CP437";
    case 720: return "CP720";
    case 737: return "CP737";
    case 775: return "CP775";
    case 850: return "CP850";
    case 852: return "CP852";
    case 855: return "CP855";
    case 857: return "CP857";
    case 858: return "CP858";
    case 860: return "CP860";
    case 861: return "CP861";
    case 862: return "CP862";
    case 863: return "CP863";
    case 864: return "CP864";
    case 865: return "CP865";
    case 866: return "CP866";
    case 869: return "CP869";
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 1361: return "JOHAB";
    case 10000: return "MACINTOSH";
    case 32768: return "MACINTOSH";  // Apple Roman as BIFF names it
    case 32769: return "CP1252";     // ANSI Latin I as BIFF2–4 name it
    default: return "";
    }
}

CodepageConverter::CodepageConverter(int codepage) { setCodepage(codepage); }

CodepageConverter::~CodepageConverter() { close(); }

void CodepageConverter::close() {
    if (cd_) iconv_close(static_cast<iconv_t>(cd_));
    cd_ = nullptr;
}

// Returns early only when a descriptor is already open for the same page, so a page whose open
// failed is tried again on every call. If 936 cannot be opened as CP936, it is retried under the
// name "GBK". A failed open leaves cd_ null, and appendUtf8 then falls back to Latin-1.
void CodepageConverter::setCodepage(int codepage) {
    if (cd_ && codepage == codepage_) return;
    close();
    codepage_ = codepage;
    std::string name(codepageName(codepage));
    if (name.empty()) name = "CP1252";  // what a spreadsheet assumes for an unknown page
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1) && codepage == 936) cd = iconv_open("UTF-8", "GBK");
    cd_ = cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

void CodepageConverter::appendUtf8(std::string& out, std::string_view bytes) {
    // Input made only of bytes below 0x80 is appended unchanged, without calling iconv.
    if (bytes.empty()) return;
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        out.append(bytes);
        return;
    }
    if (!cd_) {
        appendLatin1(out, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        return;
    }
    iconv_t cd = static_cast<iconv_t>(cd_);
    // Resets the descriptor's conversion state, so shift state left by an earlier call does not
    // carry into this text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    // Output is appended after every iconv call, including what was converted before an error. For
    // example, with three bytes whose middle one the page does not map, the first byte's text is
    // appended, then U+FFFD, and the next pass converts the third byte.
    char buffer[1024];
    while (inLeft > 0) {
        char* o = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means the buffer filled up. iconv has already advanced in and inLeft, so
            // the loop goes on with an empty buffer.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (a lead byte at the end): one replacement
            // character for the offending byte, then go on after it.
            office::appendUtf8(out, 0xFFFD);
            ++in;
            --inLeft;
            // Clears any state the failed byte left before conversion goes on from the next byte.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

void appendUtf8(std::string& out, uint32_t cp) { utf8::append(out, cp); }

// Each byte is taken as the code point of the same value; bytes from 0x80 up become two UTF-8
// bytes, e.g. 0xE9 becomes 0xC3 0xA9.
void appendLatin1(std::string& out, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
}

void appendUtf16(std::string& out, const char16_t* units, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        // A high surrogate followed by a low one forms one code point. For example, 0xD83D 0xDE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i consumes the low unit.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            appendUtf8(out, cp);
            ++i;
            continue;
        }
        // Reached by a lone low surrogate, or by a high surrogate with no low one after it,
        // including one in the last unit.
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        appendUtf8(out, u);
    }
}

// Advances by the length utf8::decode reports, and writes one U+FFFD for each sequence it marks
// invalid.
void utf8ToUtf16(std::u16string& out, std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const utf8::Char c = utf8::decode(s, i);
        i += size_t(c.length);
        if (!c.valid()) {
            out.push_back(0xFFFD);
        } else if (c.codePoint >= 0x10000) {
            // Splits the code point into a surrogate pair. For example, 0x1F600 gives v = 0xF600,
            // then 0xD83D and 0xDE00.
            const char32_t v = c.codePoint - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c.codePoint));
        }
    }
}

}  // namespace corrivo::office
