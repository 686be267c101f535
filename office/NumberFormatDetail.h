// SPDX-License-Identifier: GPL-3.0-or-later
// Internals shared by the number-format sources: decimal digits of a double
// as a spreadsheet sees them, and Chinese numerals. Not for other modules.
#pragma once

#include <string>
#include <string_view>

namespace corrivo::office::detail {

// A non-negative decimal 0.d1 d2 … dn × 10^point, with no leading or trailing
// zero digits; count == 0 means the value zero.
struct Decimal {
    char digits[24];
    int count = 0;
    int point = 0;

    bool isZero() const { return count == 0; }
    // Digit at position `index` counted from the first significant one;
    // '0' outside the stored digits.
    char at(int index) const { return index >= 0 && index < count ? digits[index] : '0'; }
};

// The value as a spreadsheet keeps it for display: rounded to 15 significant
// digits. `a` must be finite and >= 0.
void decompose15(double a, Decimal& d);

// Round half away from zero so that at most `sig` significant digits remain.
void roundToSignificant(Decimal& d, int sig);

// Round half away from zero to `fracDigits` digits after the decimal point
// (negative: to tens, hundreds, …).
void roundToFraction(Decimal& d, int fracDigits);

// Appends the digits of a non-negative whole number below 2^63.
void appendUnsigned(std::string& out, unsigned long long v);
// Appends v zero-padded to at least `width` digits.
void appendPadded(std::string& out, long long v, int width);

// Chinese numeral styles of [DBNum1] … [DBNum3].
enum ChineseStyle { kLowerChinese = 1, kUpperChinese = 2, kFullWidth = 3 };

// A whole number read out with units: 1005 → 一千零五 / 壹仟零伍 / １千零５.
void appendChineseNumber(std::string& out, std::string_view digits, int style);
// Digit by digit: 2013 → 二〇一三 / 贰零壹叁 / ２０１３.
void appendChineseDigits(std::string& out, std::string_view digits, int style);
// A date or time field (0 … 99 or so): 14 → 十四, 5 → 五, 20 → 二十.
void appendChineseField(std::string& out, long long value, int style);
// Rewrites the ASCII digits of a rendered number: a run after '.' or an
// exponent sign digit by digit, any other run read out with units.
void chineseNumerals(std::string& text, int style);

}  // namespace corrivo::office::detail
