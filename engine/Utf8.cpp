// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Utf8.h"

#include <cstring>

namespace corrivo::utf8 {

size_t validPrefix(std::string_view text) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p < end) {
        // Runs of ASCII eight bytes at a time: the separators, digits and
        // line breaks of a list, most of an XML part.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p >= end) break;
        const auto c0 = static_cast<unsigned char>(*p);
        if (c0 < 0x80) {
            ++p;
            continue;
        }
        // Leads E1–EC, EE and EF (most of the BMP, all of CJK) take any two
        // continuation bytes: no overlong form or surrogate starts with them.
        if (c0 >= 0xE1 && c0 != 0xED && end - p >= 3) {
            const auto c1 = static_cast<unsigned char>(p[1]), c2 = static_cast<unsigned char>(p[2]);
            if (c0 <= 0xEF && (c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80) {
                p += 3;
                continue;
            }
        }
        const Char c = decode(p, end);
        if (!c.valid()) break;
        p += c.length;
    }
    return size_t(p - begin);
}

}  // namespace corrivo::utf8
