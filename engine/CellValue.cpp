// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/CellValue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace corrivo {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool consume(std::string_view& s, std::string_view prefix) {
    if (s.substr(0, prefix.size()) != prefix) return false;
    s.remove_prefix(prefix.size());
    return true;
}

// Reads 1 … maxDigits digits as a number; false when there are none.
bool readDigits(std::string_view& s, int minDigits, int maxDigits, int& value) {
    int n = 0;
    value = 0;
    while (n < int(s.size()) && n < maxDigits && isDigit(s[size_t(n)])) value = value * 10 + (s[size_t(n++)] - '0');
    if (n < minDigits) return false;
    // A longer run of digits is not this field.
    if (n < int(s.size()) && isDigit(s[size_t(n)])) return false;
    s.remove_prefix(size_t(n));
    return true;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return days[month - 1];
}

bool isSpace(std::string_view s, size_t i, size_t& length) {
    if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n') {
        length = 1;
        return true;
    }
    if (s.substr(i, 3) == "\u3000") {
        length = 3;
        return true;
    }
    return false;
}

}  // namespace

long double DecimalValue::toLongDouble() const {
    if (digits.empty()) return 0;
    const std::string text = (negative ? "-0." : "0.") + digits + "e" + std::to_string(exponent);
    return std::strtold(text.c_str(), nullptr);
}

std::string_view trimCell(std::string_view text) {
    size_t length = 0;
    while (!text.empty() && isSpace(text, 0, length)) text.remove_prefix(length);
    while (!text.empty()) {
        if (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n') {
            text.remove_suffix(1);
        } else if (text.size() >= 3 && text.substr(text.size() - 3) == "\u3000") {
            text.remove_suffix(3);
        } else {
            break;
        }
    }
    return text;
}

std::optional<DecimalValue> readNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = false, signed_ = false, currency = false;
    auto readSign = [&] {
        if (!signed_ && !s.empty() && (s[0] == '+' || s[0] == '-')) {
            negative = s[0] == '-';
            signed_ = true;
            s.remove_prefix(1);
        }
    };
    readSign();
    if (consume(s, "\u00A5") || consume(s, "\uFFE5")) currency = true;
    readSign();
    if (s.empty() || !isDigit(s[0])) return std::nullopt;
    // A leading zero followed by more of the whole part makes a code.
    if (s[0] == '0' && s.size() > 1 && (isDigit(s[1]) || s[1] == ',')) return std::nullopt;

    std::string whole, fraction;
    size_t i = 0;
    int group = 0;          // digits in the current group
    bool grouped = false;   // a thousands separator was seen
    while (i < s.size() && (isDigit(s[i]) || s[i] == ',')) {
        if (s[i] == ',') {
            if (group == 0 || (grouped ? group != 3 : group > 3)) return std::nullopt;
            grouped = true;
            group = 0;
        } else {
            whole.push_back(s[i]);
            ++group;
        }
        ++i;
    }
    if (grouped && group != 3) return std::nullopt;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) fraction.push_back(s[i++]);
        if (fraction.empty()) return std::nullopt;
    }
    bool percent = false;
    if (i < s.size() && s[i] == '%') {
        if (currency) return std::nullopt;
        percent = true;
        ++i;
    }
    if (i != s.size()) return std::nullopt;

    DecimalValue v;
    v.digits = whole + fraction;
    v.exponent = int(whole.size()) - (percent ? 2 : 0);
    size_t lead = 0;
    while (lead < v.digits.size() && v.digits[lead] == '0') ++lead;
    v.digits.erase(0, lead);
    v.exponent -= int(lead);
    while (!v.digits.empty() && v.digits.back() == '0') v.digits.pop_back();
    if (v.digits.empty()) {
        v.exponent = 0;
        return v;  // zero: no sign
    }
    v.negative = negative;
    return v;
}

std::optional<DateTimeValue> readDate(std::string_view s) {
    DateTimeValue d;
    if (!readDigits(s, 4, 4, d.year)) return std::nullopt;
    bool chinese = false;
    if (consume(s, "年")) {
        chinese = true;
        if (!readDigits(s, 1, 2, d.month) || !consume(s, "月") || !readDigits(s, 1, 2, d.day) || !consume(s, "日"))
            return std::nullopt;
    } else {
        if (s.empty() || (s[0] != '-' && s[0] != '/' && s[0] != '.')) return std::nullopt;
        const char sep = s[0];
        s.remove_prefix(1);
        if (!readDigits(s, 1, 2, d.month) || s.empty() || s[0] != sep) return std::nullopt;
        s.remove_prefix(1);
        if (!readDigits(s, 1, 2, d.day)) return std::nullopt;
    }
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month)) return std::nullopt;
    if (s.empty()) return d;
    size_t spaces = 0, length = 0;
    while (!s.empty() && isSpace(s, 0, length)) {
        s.remove_prefix(length);
        ++spaces;
    }
    if (spaces == 0 && !chinese) return std::nullopt;
    if (!readDigits(s, 1, 2, d.hour) || !consume(s, ":") || !readDigits(s, 2, 2, d.minute)) return std::nullopt;
    if (consume(s, ":") && !readDigits(s, 2, 2, d.second)) return std::nullopt;
    if (!s.empty() || d.hour > 23 || d.minute > 59 || d.second > 59) return std::nullopt;
    return d;
}

std::string comparableText(std::string_view text, const KeyNormalisation& rules) {
    text = trimCell(text);
    if (!rules.any()) return std::string(text);
    // Folded run by run, so the spaces inside the text stay as they are.
    std::string out;
    out.reserve(text.size());
    size_t start = 0, i = 0;
    while (i < text.size()) {
        size_t length = 0;
        const bool ascii = text[i] == ' ';
        const bool ideographic = !ascii && text.substr(i, 3) == "\u3000";
        if (!ascii && !ideographic) {
            ++i;
            continue;
        }
        length = ascii ? 1 : 3;
        appendKey(out, text.substr(start, i - start), rules);
        if (ascii || rules.width)
            out.push_back(' ');
        else
            out += "\u3000";
        i += length;
        start = i;
    }
    appendKey(out, text.substr(start), rules);
    return out;
}

bool CellComparison::equal(std::string_view a, std::string_view b) const {
    a = trimCell(a);
    b = trimCell(b);
    if (a == b) return true;
    if (a.empty() || b.empty()) return false;
    // With folds on, numbers and dates are read from the folded texts too
    // (full-width digits under the width fold).
    std::string foldedA, foldedB;
    if (rules.any()) {
        foldedA = comparableText(a, rules);
        foldedB = comparableText(b, rules);
        if (foldedA == foldedB) return true;
        a = foldedA;
        b = foldedB;
    }
    if (const auto x = readNumber(a)) {
        const auto y = readNumber(b);
        if (!y) return false;
        if (*x == *y) return true;
        if (tolerance <= 0) return false;
        // The difference of two decimals read in binary: a hair of slack so
        // that 10.2 and 10.1 stay within a tolerance of 0.1.
        const long double u = x->toLongDouble(), v = y->toLongDouble();
        const long double slack = std::max(std::fabs(u), std::fabs(v)) * 1e-15L;
        return std::fabs(u - v) <= (long double)tolerance + slack;
    }
    if (const auto x = readDate(a)) {
        const auto y = readDate(b);
        return y && *x == *y;
    }
    return false;
}

}  // namespace corrivo
