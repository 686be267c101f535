// SPDX-License-Identifier: GPL-3.0-or-later
// The invisible fold at the ends of its character ranges: the format and
// control characters and the other space separators it removes, and their
// neighbours, which it keeps. Both sides of every range boundary are tried,
// so a range end written one character short or long is caught.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/KeyNormalisation.h"

namespace corrivo {
namespace {

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

std::string hex(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    return buf;
}

KeyNormalisation invisibleOnly() {
    KeyNormalisation rules;
    rules.invisible = true;
    return rules;
}

// Removed by the fold: each range's first and last character (and a single
// character where the range is one).
const std::vector<char32_t> kRemoved = {
    0x01,    0x1F,    0x7F,    0x80,    0x9F,    // C0 and C1 controls
    0xA0,                                        // no-break space
    0xAD,                                        // soft hyphen
    0x600,   0x605,   0x61C,   0x6DD,   0x70F,   // Arabic number signs, letter mark
    0x890,   0x891,   0x8E2,                     // Arabic pound and piastre marks, disputed end of ayah
    0x1680,                                      // Ogham space mark
    0x180E,                                      // Mongolian vowel separator
    0x2000,  0x200A,                             // en quad … hair space
    0x200B,  0x200F,                             // zero-width space … right-to-left mark
    0x2028,  0x202E,                             // line separator … right-to-left override
    0x202F,                                      // narrow no-break space
    0x205F,                                      // medium mathematical space
    0x2060,  0x2064,                             // word joiner … invisible plus
    0x2066,  0x206F,                             // left-to-right isolate … nominal digit shapes
    0xFEFF,                                      // byte order mark
    0xFFF9,  0xFFFB,                             // interlinear annotation anchor … terminator
    0x110BD, 0x110CD,                            // Kaithi number signs
    0x13430, 0x1343F,                            // Egyptian hieroglyph format controls
    0x1BCA0, 0x1BCA3,                            // shorthand format controls
    0x1D173, 0x1D17A,                            // musical symbol begin beam … end phrase
    0xE0001,                                     // language tag
    0xE0020, 0xE007F,                            // tag space … cancel tag
};

// Kept: the neighbours just outside the ranges (visible, combining or
// unassigned characters, none of them format, control or space).
const std::vector<char32_t> kKept = {
    0x21,    0x7E,    0xA1,    0xAC,    0xAE,    0x5FF,   0x606,   0x61B,   0x61D,   0x6DC,   0x6DE,
    0x70E,   0x710,   0x88F,   0x892,   0x8E1,   0x8E3,   0x167F,  0x1681,  0x180D,  0x180F,  0x1FFF,
    0x2010,  0x2027,  0x2030,  0x205E,  0x2065,  0x2070,  0xFEFE,  0xFF00,  0xFFF8,  0xFFFC,  0x110BC,
    0x110BE, 0x110CC, 0x110CE, 0x1342F, 0x13440, 0x1BC9F, 0x1BCA4, 0x1D172, 0x1D17B, 0xE0000, 0xE0002,
    0xE001F, 0xE0080,
};

TEST(InvisibleCharacters, EveryRangeEndIsRemovedWithTheFoldOn) {
    for (char32_t c : kRemoved) {
        const std::string text = "甲" + utf8(c) + "乙";
        EXPECT_EQ(keyOf(text, invisibleOnly()), "甲乙") << hex(c);
        EXPECT_EQ(keyOf(text, KeyNormalisation{}), text) << hex(c) << " kept with the fold off";
    }
}

TEST(InvisibleCharacters, NeighboursOfTheRangesAreKept) {
    for (char32_t c : kKept) {
        const std::string text = "甲" + utf8(c) + "乙";
        EXPECT_EQ(keyOf(text, invisibleOnly()), text) << hex(c);
    }
}

// A key that differs from another only by a character at a range end
// matches it with the fold on, and only then.
TEST(InvisibleCharacters, KeysDifferingByARangeEndMatchOnlyWithTheFold) {
    for (char32_t c : {char32_t(0x200F), char32_t(0x2028), char32_t(0x206F), char32_t(0xFFFB), char32_t(0x180E)}) {
        const std::string dirty = "张" + utf8(c) + "三";
        EXPECT_EQ(keyOf(dirty, invisibleOnly()), keyOf("张三", invisibleOnly())) << hex(c);
        EXPECT_NE(keyOf(dirty, KeyNormalisation{}), keyOf("张三", KeyNormalisation{})) << hex(c);
    }
    for (char32_t c : {char32_t(0x2010), char32_t(0x2027), char32_t(0x2065), char32_t(0x2070), char32_t(0xFFFC)}) {
        const std::string other = "张" + utf8(c) + "三";
        EXPECT_NE(keyOf(other, invisibleOnly()), keyOf("张三", invisibleOnly())) << hex(c);
    }
}

}  // namespace
}  // namespace corrivo
