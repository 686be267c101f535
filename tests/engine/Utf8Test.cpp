// SPDX-License-Identifier: GPL-3.0-or-later
// The one UTF-8 decoder: which byte sequences are characters, how an invalid
// byte is reported (alone, so the next call reads the byte after it), what a
// sequence cut off by the text's end reports, the valid prefix, and the
// encoder as its inverse.
#include "engine/Utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace corrivo {
namespace {

using namespace std::string_literals;

// Code points (kInvalid for an invalid byte) and lengths of every character
// of `text`, read one after another as the callers do.
struct Read {
    std::vector<uint32_t> codePoints;
    std::vector<int> lengths;
    bool truncated = false;  // some character read was cut off by the end
};
Read readAll(std::string_view text) {
    Read r;
    for (size_t i = 0; i < text.size();) {
        const utf8::Char c = utf8::decode(text, i);
        r.codePoints.push_back(c.codePoint);
        r.lengths.push_back(c.length);
        r.truncated = r.truncated || c.truncated;
        EXPECT_EQ(c.valid(), c.codePoint != utf8::kInvalid);
        i += size_t(c.length);
    }
    return r;
}

constexpr uint32_t X = utf8::kInvalid;

TEST(Utf8, SequencesAndWhatEachReads) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<uint32_t> codePoints;
        bool truncated = false;
    } cases[] = {
        {"ASCII and NUL", "a\0~"s, {'a', 0, '~'}},
        {"two bytes, lowest and highest", "\xC2\x80\xDF\xBF", {0x80, 0x7FF}},
        {"three bytes, lowest, CJK, highest", "\xE0\xA0\x80\xE4\xB8\x80\xEF\xBF\xBF", {0x800, 0x4E00, 0xFFFF}},
        {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}},
        {"four bytes, lowest and highest", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF}},
        // Overlong forms: each byte invalid on its own.
        {"overlong two bytes C0", "\xC0\x80", {X, X}},
        {"overlong two bytes C1", "\xC1\xBF", {X, X}},
        {"overlong three bytes", "\xE0\x80\x80", {X, X, X}},
        {"overlong three bytes, highest", "\xE0\x9F\xBF", {X, X, X}},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", {X, X, X, X}},
        // Surrogates written as UTF-8 (CESU): invalid.
        {"high surrogate", "\xED\xA0\x80", {X, X, X}},
        {"low surrogate", "\xED\xBF\xBF", {X, X, X}},
        // Past U+10FFFF.
        {"U+110000", "\xF4\x90\x80\x80", {X, X, X, X}},
        {"lead F5", "\xF5\x80\x80\x80", {X, X, X, X}},
        {"leads F8 to FF", "\xF8\xFC\xFE\xFF", {X, X, X, X}},
        // Continuation bytes without a lead, and a lead without them: the
        // byte after an invalid one is read afresh.
        {"stray continuations", "a\x80\xBF" "b", {'a', X, X, 'b'}},
        {"lead then ASCII", "\xE4" "A\xE4\xB8" "B", {X, 'A', X, X, 'B'}},
        {"lead then a new lead", "\xE4\xE4\xB8\x80", {X, 0x4E00}},
        {"GBK bytes", "\xD5\xC5\xC8\xFD", {X, X, X, X}},
        // Cut off by the end: invalid, and said to be cut short.
        {"two-byte lead at the end", "a\xC2", {'a', X}, true},
        {"three bytes cut after two", "a\xE4\xB8", {'a', X, X}, true},
        {"four bytes cut after three", "\xF0\x9F\x98", {X, X, X}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readAll(c.bytes);
        EXPECT_EQ(r.codePoints, c.codePoints);
        size_t total = 0;
        for (size_t k = 0; k < r.lengths.size(); ++k) {
            EXPECT_EQ(r.lengths[k] == 1, r.codePoints[k] < 0x80 || r.codePoints[k] == X);
            total += size_t(r.lengths[k]);
        }
        EXPECT_EQ(total, c.bytes.size());
        // Only a lead whose sequence the end cuts says so.
        EXPECT_EQ(r.truncated, c.truncated);
    }
    // A cut is judged on the bytes present only: a lead and continuation
    // bytes that end the text are cut off, a wrong byte before the end is not.
    EXPECT_TRUE(utf8::decode("\xF0\x9F"s, 0).truncated);
    EXPECT_FALSE(utf8::decode("\xF0\x9F" "a"s, 0).truncated);
    EXPECT_FALSE(utf8::decode("\xC0"s, 0).truncated);
}

TEST(Utf8, ValidPrefixEndsAtTheFirstInvalidByte) {
    const std::string ascii(37, 'x');
    const struct {
        std::string text;
        size_t prefix;
    } cases[] = {
        {"", 0},
        {ascii, 37},
        {ascii + "张三", 43},
        {ascii + "张三\xFF" + ascii, 43},
        {"张三" + ascii + "\xE4\xB8", 6 + 37},       // cut off at the end
        {ascii + "\xED\xA0\x80" + "张", 37},         // a surrogate
        {ascii + "\xC0\xAF", 37},                    // overlong '/'
        {"\x80" + ascii, 0},
        {std::string(8, 'a') + "\xF4\x90\x80\x80", 8},  // past U+10FFFF right after a word of ASCII
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8::validPrefix(c.text), c.prefix);
        EXPECT_EQ(utf8::isValid(c.text), c.prefix == c.text.size());
    }
}

// Every code point but the surrogates: encoded, it reads back as itself with
// its length, and the text of all of them is valid.
TEST(Utf8, EncodeIsTheInverseOfDecodeForEveryCodePoint) {
    std::string all;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        char buffer[4];
        const int n = utf8::encode(cp, buffer);
        ASSERT_EQ(n, cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4) << std::hex << uint32_t(cp);
        const utf8::Char c = utf8::decode(buffer, buffer + n);
        ASSERT_EQ(uint32_t(c.codePoint), uint32_t(cp));
        ASSERT_EQ(c.length, n);
        utf8::append(all, cp);
    }
    EXPECT_TRUE(utf8::isValid(all));
}

}  // namespace
}  // namespace corrivo
