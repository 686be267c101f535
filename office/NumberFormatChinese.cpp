// SPDX-License-Identifier: GPL-3.0-or-later
// Chinese numerals of the [DBNum1] … [DBNum3] format modifiers, as a zh-CN
// spreadsheet shows them:
//   [DBNum1] 一百二十三, digits 〇一二三…, a gap of zeros inside a number 零;
//   [DBNum2] 壹佰贰拾叁, digits 零壹贰叁…;
//   [DBNum3] １百２十３: full-width digits with the units of [DBNum1].
// Numbers are read in groups of four digits (万, 亿, 万亿, 亿亿 …); a ten at
// the head of a number keeps its 一 (10 → 一十, 12 → 一十二), as the
// spreadsheet writes it. Date and time fields drop that 一 (14日 → 十四日).
#include "office/NumberFormatDetail.h"

namespace corrivo::office::detail {

namespace {

const char* const kLowerDigits[10] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
const char* const kUpperDigits[10] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
const char* const kWideDigits[10] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};

const char* digitOf(int style, int d) {
    switch (style) {
        case kUpperChinese: return kUpperDigits[d];
        case kFullWidth: return kWideDigits[d];
        default: return kLowerDigits[d];
    }
}

// 十 百 千 of a style (index 1 … 3).
const char* smallUnit(int style, int i) {
    static const char* const lower[4] = {"", "十", "百", "千"};
    static const char* const upper[4] = {"", "拾", "佰", "仟"};
    return style == kUpperChinese ? upper[i] : lower[i];
}

const char* zeroGap() { return "零"; }

// Reads a group of at most four digits that starts with a non-zero digit:
// 1005 → 一千零五, 1500 → 一千五百.
void readGroup(std::string& out, std::string_view g, int style) {
    bool pendingZero = false;
    const int n = static_cast<int>(g.size());
    for (int i = 0; i < n; ++i) {
        const int d = g[i] - '0';
        if (d == 0) {
            pendingZero = true;
            continue;
        }
        if (pendingZero) out += zeroGap();
        pendingZero = false;
        out += digitOf(style, d);
        out += smallUnit(style, n - 1 - i);
    }
}

// Reads `digits` (starting with a non-zero digit) with units, splitting off
// groups of eight digits (亿) and then of four (万).
void readNumber(std::string& out, std::string_view digits, int style) {
    const size_t n = digits.size();
    if (n <= 4) {
        readGroup(out, digits, style);
        return;
    }
    const size_t lowSize = n > 8 ? 8 : 4;
    const std::string_view high = digits.substr(0, n - lowSize);
    const std::string_view low = digits.substr(n - lowSize);
    readNumber(out, high, style);
    out += lowSize == 8 ? "亿" : "万";
    const size_t firstNonZero = low.find_first_not_of('0');
    if (firstNonZero == std::string_view::npos) return;
    if (firstNonZero > 0) out += zeroGap();
    readNumber(out, low.substr(firstNonZero), style);
}

}  // namespace

void appendChineseDigits(std::string& out, std::string_view digits, int style) {
    for (char c : digits) {
        if (c >= '0' && c <= '9') out += digitOf(style, c - '0');
        else out += c;
    }
}

void appendChineseNumber(std::string& out, std::string_view digits, int style) {
    // Leading zeros (from "000" placeholders) stay digits.
    size_t i = 0;
    while (i + 1 < digits.size() && digits[i] == '0') out += digitOf(style, 0), ++i;
    digits.remove_prefix(i);
    if (digits.empty()) return;
    if (digits == "0") {
        out += digitOf(style, 0);
        return;
    }
    readNumber(out, digits, style);
}

void appendChineseField(std::string& out, long long value, int style) {
    if (value < 0) {
        out += '-';
        value = -value;
    }
    std::string digits;
    appendUnsigned(digits, static_cast<unsigned long long>(value));
    if (value >= 10 && value < 20 && style != kUpperChinese) {
        out += smallUnit(style, 1);
        if (value > 10) out += digitOf(style, static_cast<int>(value - 10));
        return;
    }
    appendChineseNumber(out, digits, style);
}

void chineseNumerals(std::string& text, int style) {
    std::string out;
    out.reserve(text.size() * 3);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            out += c;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        const std::string_view run(text.data() + i, j - i);
        // Digits after a decimal point or in an exponent are read one by one.
        const char before = i > 0 ? text[i - 1] : '\0';
        const bool exponent = (before == '+' || before == '-') && i >= 2 && (text[i - 2] == 'E' || text[i - 2] == 'e');
        if (before == '.' || exponent) appendChineseDigits(out, run, style);
        else appendChineseNumber(out, run, style);
        i = j;
    }
    text.swap(out);
}

}  // namespace corrivo::office::detail
