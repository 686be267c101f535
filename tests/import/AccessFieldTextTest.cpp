// SPDX-License-Identifier: GPL-3.0-or-later
// Field values of Access databases as text, from their stored bytes.
#include "import/AccessFieldText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace corrivo::access {
namespace {

std::vector<uint8_t> le64(int64_t v) {
    std::vector<uint8_t> b(8);
    for (int i = 0; i < 8; ++i) b[size_t(i)] = uint8_t(uint64_t(v) >> (8 * i));
    return b;
}

// Sign byte, then the 128-bit magnitude as four little-endian words, most
// significant first.
std::vector<uint8_t> decimal(bool negative, unsigned __int128 magnitude) {
    std::vector<uint8_t> b(17);
    b[0] = negative ? 0x80 : 0;
    for (int word = 0; word < 4; ++word) {
        const uint32_t part = uint32_t(magnitude >> (32 * (3 - word)));
        for (int i = 0; i < 4; ++i) b[size_t(1 + 4 * word + i)] = uint8_t(part >> (8 * i));
    }
    return b;
}

std::string text(const std::vector<uint8_t>& b) { return jet4Text(b.data(), b.size()); }

TEST(AccessFieldText, CurrencyKeepsItsExactDigitsWithoutTrailingZeros) {
    const std::pair<int64_t, const char*> cases[] = {
        {35000, "3.5"},         {0, "0"},           {-35000, "-3.5"},      {1, "0.0001"},
        {-1, "-0.0001"},        {123456789, "12345.6789"}, {10000, "1"},
        {INT64_MAX, "922337203685477.5807"}, {INT64_MIN, "-922337203685477.5808"},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(currencyText(le64(raw).data()), expected) << raw;
}

TEST(AccessFieldText, DecimalUsesItsScaleAndAllTwentyEightDigits) {
    const unsigned __int128 big = (unsigned __int128)(10000000000000000000ull) * 1000000000ull + 123456789;  // 28 digits
    struct Case {
        bool negative;
        unsigned __int128 magnitude;
        int scale;
        const char* expected;
    } cases[] = {
        {false, 35000, 4, "3.5"},  {true, 1, 18, "-0.000000000000000001"}, {false, 0, 2, "0"},
        {true, 0, 2, "0"},         {false, 120, 0, "120"},                  {false, 5, 3, "0.005"},
        {false, big, 0, "10000000000000000000123456789"},
        {true, big, 10, "-1000000000000000000.0123456789"},
    };
    for (const Case& c : cases) EXPECT_EQ(decimalText(decimal(c.negative, c.magnitude).data(), c.scale), c.expected);
}

TEST(AccessFieldText, DatesShowTheTimeOnlyWhenItIsNotMidnight) {
    const std::pair<double, const char*> cases[] = {
        {27293.0, "1974/9/21"},
        {0.0, "1899/12/30"},
        {1.0, "1899/12/31"},
        {2.0, "1900/1/1"},  // no fictitious 1900-02-29 in Access
        {61.0, "1900/3/1"},
        {45000.5, "2023/3/15 12:00:00"},
        {45000.0 + 1.0 / 86400, "2023/3/15 0:00:01"},
        {45000.999999999, "2023/3/16"},  // rounds to the next midnight
        {-1.25, "1899/12/29 6:00:00"},   // before 1899-12-30 the time still runs forward
        {2958465.0, "9999/12/31"},
    };
    for (const auto& [serial, expected] : cases) EXPECT_EQ(dateText(serial), expected) << serial;
}

TEST(AccessFieldText, SingleAtSinglePrecisionDoubleByTheGeneralRule) {
    EXPECT_EQ(singleText(1.1f), "1.1");
    EXPECT_EQ(singleText(444.555f), "444.555");
    EXPECT_EQ(singleText(-0.1f), "-0.1");
    EXPECT_EQ(singleText(16777216.0f), "16777216");
    EXPECT_EQ(singleText(3.4028235e38f), "3.40282E+38");
    EXPECT_EQ(doubleText(444.555), "444.555");
    EXPECT_EQ(doubleText(13800138000.0), "13800138000");
    EXPECT_EQ(doubleText(0.1 + 0.2), "0.3");
    EXPECT_EQ(doubleText(1e-20), "1E-20");
}

TEST(AccessFieldText, Jet4TextPlainCompressedAndBeyondTheBasicPlane) {
    // "Ab" as UTF-16LE.
    EXPECT_EQ(text({'A', 0, 'b', 0}), "Ab");
    // Compressed: FF FE, then one byte per Latin-1 character.
    EXPECT_EQ(text({0xFF, 0xFE, 'a', 0xE9, 'z'}), "aéz");
    // Compressed run, 00, UTF-16 run (名), 00, compressed run again.
    EXPECT_EQ(text({0xFF, 0xFE, 'x', 0x00, 0x0D, 0x54, 0x00, 'y'}), "x名y");
    // A surrogate pair: U+1F3FE, and U+20B9F (a rare CJK character).
    EXPECT_EQ(text({0x3C, 0xD8, 0xFE, 0xDF, 0x42, 0xD8, 0x9F, 0xDF}), "\U0001F3FE\U00020B9F");
    // An unpaired surrogate and an odd trailing byte do no harm.
    EXPECT_EQ(text({0x3C, 0xD8, 'a', 0, 'b'}), "\uFFFDa");
    EXPECT_EQ(text({}), "");
}

TEST(AccessFieldText, GuidInBraces) {
    const uint8_t g[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(guidText(g), "{12345678-9ABC-DEF0-0102-030405060708}");
}

// A calculated field's decimal result: reserved word, scale, sign, then a
// 32-bit high and a 64-bit low part of the magnitude.
std::vector<uint8_t> packedDecimal(int scale, bool negative, uint32_t high, uint64_t low) {
    std::vector<uint8_t> b(16);
    b[0] = 0x0E;  // what Access leaves in the reserved word
    b[2] = uint8_t(scale);
    b[3] = negative ? 0x80 : 0;
    for (int i = 0; i < 4; ++i) b[size_t(4 + i)] = uint8_t(high >> (8 * i));
    for (int i = 0; i < 8; ++i) b[size_t(8 + i)] = uint8_t(low >> (8 * i));
    return b;
}

TEST(AccessFieldText, PackedDecimalOfCalculatedFields) {
    struct Case {
        int scale;
        bool negative;
        uint32_t high;
        uint64_t low;
        const char* expected;
    } cases[] = {
        {10, false, 0, 192307692307692ull, "19230.7692307692"},  // 1000000 / 52
        {6, true, 0, 36222200, "-36.2222"},
        {0, false, 0, 0, "0"},
        {8, true, 0, 0, "0"},                       // no "-0"
        {0, false, 1, 0, "18446744073709551616"},  // the high word counts
        {28, false, 0, 1, "0.0000000000000000000000000001"},
        {29, false, 0, 5, "5"},  // a scale no decimal has: the digits as they are
    };
    for (const Case& c : cases)
        EXPECT_EQ(packedDecimalText(packedDecimal(c.scale, c.negative, c.high, c.low).data()), c.expected)
            << c.expected;
}

TEST(AccessFieldText, ExtendedDateTimeWithTheFractionItHas) {
    const std::pair<const char*, const char*> cases[] = {
        {"0000000000000737592:0000000000000000000:7", "2020/6/17"},
        {"0000000000000737954:0000000459000000000:7", "2021/6/14 12:45:00"},
        {"0000000000000737954:0000000819123456789:7", "2021/6/14 22:45:12.3456789"},
        {"0000000000000036323:0000000459001234567:7", "100/6/14 12:45:00.1234567"},
        {"0000000000000000000:0000000000005000000:7", "1/1/1 0:00:00.5"},
        {"0000000000003652058:0000000863999999999:7", "9999/12/31 23:59:59.9999999"},
        // Not of that form: nothing rather than a wrong date.
        {"0000000000003652059:0000000000000000000:7", ""},
        {"0000000000000737592:0000000864000000000:7", ""},
        {"00000000000007375x2:0000000000000000000:7", ""},
        {"0000000000000737592-0000000000000000000:7", ""},
        {"000000000000073759", ""},
    };
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(extendedDateText(reinterpret_cast<const uint8_t*>(stored), std::strlen(stored)), expected)
            << stored;
}

TEST(AccessFieldText, CellsKeepEveryCharacterButNoUndecodedBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"Wayne, Bruce", "Wayne, Bruce"},
        {"行一\r\n行二\t列", "行一\r\n行二\t列"},  // line breaks and TAB stay
        {"AA\x01" "AA", "AA\x01" "AA"},                    // control characters too
        {std::string("\0\0a\x01\x1F\x7F", 6) + "b", std::string("\0\0a\x01\x1F\x7F", 6) + "b"},
        {"x\u0085y\u009Fz", "x\u0085y\u009Fz"},         // C1 controls
        {"\xFF\xFE" "ab", "\uFFFD\uFFFDab"},                // bytes that are not UTF-8
        {"\xC0\x80", "\uFFFD\uFFFD"},                    // an overlong NUL
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},          // a surrogate
        {"\xE5\x90", "\uFFFD\uFFFD"},                    // cut short
        {"✔️🏾𠮟", "✔️🏾𠮟"},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(cleanCellText(raw), expected) << raw;
}

}  // namespace
}  // namespace corrivo::access
