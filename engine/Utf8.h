// SPDX-License-Identifier: GPL-3.0-or-later
// The project's one UTF-8 decoder (and encoder), for every floor.
//
// Only well-formed UTF-8 is a character: a lead byte C2–F4 followed by the
// continuation bytes (80–BF) it calls for, giving a code point that is not
// an overlong form, not a surrogate (U+D800–U+DFFF) and not past U+10FFFF.
// Anything else is an invalid byte: decode() reports it alone (length 1) so
// that each caller decides what such a byte is (kept as it stands, counted
// as one unit, replaced by U+FFFD, or a reason to refuse the file) and goes
// on with the byte after it. A sequence whose lead byte and continuation
// bytes are well formed but that the text's end cuts short is reported as
// truncated, for readers that must tell "cut off" from "wrong".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corrivo::utf8 {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// One character read from UTF-8 bytes.
struct Char {
    char32_t codePoint = kInvalid;  // kInvalid for an invalid byte
    int length = 1;                 // bytes taken: 1–4; 1 for an invalid byte
    bool truncated = false;         // invalid only because the text ends inside it
    bool valid() const { return codePoint != kInvalid; }
};

// The character at p (p < end).
inline Char decode(const char* p, const char* end) {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char b0 = s[0];
    if (b0 < 0x80) return Char{b0, 1, false};
    int n;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        return Char{};
    }
    const ptrdiff_t have = end - p;
    for (int i = 1; i < n; ++i) {
        if (i >= have) return Char{kInvalid, 1, true};
        if ((s[i] & 0xC0) != 0x80) return Char{};
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return Char{};
    return Char{cp, n, false};
}

inline Char decode(std::string_view text, size_t at) { return decode(text.data() + at, text.data() + text.size()); }

// Bytes of the longest prefix of `text` that is well-formed UTF-8 (so the
// offset of its first invalid byte, or its size).
size_t validPrefix(std::string_view text);
inline bool isValid(std::string_view text) { return validPrefix(text) == text.size(); }

// Writes the UTF-8 form of `cp` (a code point up to U+10FFFF; surrogates are
// written as they come, for callers that pass UTF-16 units through) at `out`,
// which has room for 4 bytes; returns its length.
inline int encode(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

inline void append(std::string& out, char32_t cp) {
    char buffer[4];
    out.append(buffer, size_t(encode(cp, buffer)));
}

}  // namespace corrivo::utf8
