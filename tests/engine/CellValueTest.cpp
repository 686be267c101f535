// SPDX-License-Identifier: GPL-3.0-or-later
// Cells of a reconciliation equal by value: text after trimming and folds,
// numbers (separators, %, ¥, tolerance, codes with leading zeros), dates in
// four forms with an optional time, empty cells.
#include <gtest/gtest.h>

#include "engine/CellValue.h"

namespace corrivo {
namespace {

TEST(CellValue, EqualByValue) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        // Text: surrounding spaces trimmed, inner spaces and case count.
        {"北京", "北京", true},
        {"  北京\u3000", "北京", true},
        {"北 京", "北京", false},
        {"abc", "ABC", false},
        // Empty equals only empty.
        {"", "", true},
        {"", "  ", true},
        {"", "0", false},
        {"0", "", false},
        // Numbers: thousands separators, decimals, sign, %, ¥ and ￥.
        {"1234.5", "1,234.50", true},
        {"1,234,567", "1234567", true},
        {"-1,234", "-1234.00", true},
        {"+5", "5", true},
        {"0", "-0.00", true},
        {"12%", "0.12", true},
        {"0.3%", "0.003", true},
        {"¥1,200", "1200", true},
        {"￥1200.00", "¥1,200", true},
        {"-¥5", "¥-5", true},
        {"1234.5", "1234.51", false},
        {"12%", "12", false},
        // Badly grouped separators are text.
        {"1,23", "123", false},
        {"12,3456", "123456", false},
        // A leading zero makes a code: compared as text.
        {"001", "1", false},
        {"007", "7.0", false},
        {"001", "001", true},
        {"0.5", "0.50", true},
        // Long account numbers compare digit by digit.
        {"6222021234567890123", "6222021234567890124", false},
        {"6222021234567890123", "6,222,021,234,567,890,123", true},
        // Dates in four forms, with an optional time.
        {"2024-1-5", "2024/01/05", true},
        {"2024.1.5", "2024年1月5日", true},
        {"2024年01月05日", "2024-01-05 00:00", true},
        {"2024-1-5 8:30", "2024/1/5 08:30:00", true},
        {"2024年1月5日 8:30", "2024-01-05 08:30", true},
        {"2024-1-5 8:30", "2024-1-5 8:31", false},
        {"2024-1-5", "2024-1-6", false},
        {"2024-2-30", "2024-3-1", false},  // no such day: text
        {"2024-1/5", "2024-1-5", false},   // mixed separators: text
        {"2024-1-5", "20240105", false},
    };
    const CellComparison plain;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(plain.equal(c.a, c.b), c.equal);
        EXPECT_EQ(plain.equal(c.b, c.a), c.equal);
    }
}

TEST(CellValue, Tolerance) {
    const struct {
        double tolerance;
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {0, "10.1", "10.10", true},   {0, "10.1", "10.2", false},  {0.1, "10.1", "10.2", true},
        {0.1, "10.1", "10.21", false}, {0.5, "¥1,000", "1000.5", true}, {0.01, "1%", "0.0105", true},
        {1, "001", "1", false},  // a code stays text whatever the tolerance
        {1, "2024-1-5", "2024-1-6", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b + " ± " + std::to_string(c.tolerance));
        CellComparison cmp;
        cmp.tolerance = c.tolerance;
        EXPECT_EQ(cmp.equal(c.a, c.b), c.equal);
    }
}

TEST(CellValue, NormalisationFoldsTextOnlyWhenOn) {
    const struct {
        const char* a;
        const char* b;
        bool off;
        bool on;
    } cases[] = {
        {"ABC", "abc", false, true},
        {"ＡＢ１", "AB1", false, true},
        {"張三", "张三", false, true},
        {"张\u200B三", "张三", false, true},
        {"张 三", "張 三", false, true},  // spaces inside stay, runs fold
        {"张 三", "张三", false, false},
        {"北京\u3000路", "北京 路", false, true},  // the width fold makes the ideographic space a space
        // Numbers and dates are read from the folded texts.
        {"１，０００．５", "1000.50", false, true},
        {"１，０００", "1000", false, true},
        {"２０２４年１月５日", "2024-01-05", false, true},
    };
    CellComparison off, on;
    on.rules = KeyNormalisation::all();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(off.equal(c.a, c.b), c.off);
        EXPECT_EQ(on.equal(c.a, c.b), c.on);
    }
}

TEST(CellValue, ReadsNumbersAsExactDecimals) {
    EXPECT_EQ(readNumber("1,234.50"), readNumber("1234.5"));
    EXPECT_FALSE(readNumber("1."));
    EXPECT_FALSE(readNumber(".5"));
    EXPECT_FALSE(readNumber("1e5"));
    EXPECT_FALSE(readNumber("¥5%"));
    EXPECT_FALSE(readNumber("--5"));
    ASSERT_TRUE(readNumber("-0.5"));
    EXPECT_DOUBLE_EQ(double(readNumber("-0.5")->toLongDouble()), -0.5);
    EXPECT_DOUBLE_EQ(double(readNumber("12.5%")->toLongDouble()), 0.125);
}

}  // namespace
}  // namespace corrivo
