// SPDX-License-Identifier: GPL-3.0-or-later
// General format and the decimal digits every other format starts from.
//
// A spreadsheet keeps 15 significant digits of a number for display; a
// double needs up to 17 to be told apart from its neighbours. decompose15
// takes the shortest decimal that reads back as the same double and rounds
// it half away from zero to 15 digits (so 2.675, stored as
// 2.67499999999999982…, shows as 2.68 in "0.00", and 0.1 + 0.2 = 0.30000000000000004
// shows as 0.3).
//
// General, as shown by a column wide enough (our rule):
//  * up to 15 significant digits, trailing zeros dropped, no thousands
//    separators;
//  * plain decimal notation for 1E-9 <= |v| < 1E+21 after rounding to 15
//    digits, so 12- to 15-digit phone and account numbers keep every digit
//    and an 18-digit identity number stored as a number shows its first 15
//    digits and zeros (110101199001011000) rather than 1.10101E+17;
//  * outside that range the exponent form a spreadsheet writes: a mantissa of
//    at most 6 significant digits, "E", the exponent's sign and at least two
//    exponent digits (1.23457E+21, 1E-10, -1.2E+25);
//  * "#NUM!" for NaN and infinities, which a sheet never stores; -0 is "0".
#include "office/NumberFormat.h"
#include "office/NumberFormatDetail.h"

#include <charconv>
#include <cmath>

namespace corrivo::office {
namespace detail {

namespace {

void stripTrailingZeros(Decimal& d) {
    while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
    if (d.count == 0) d.point = 0;
}

// Reads the output of to_chars(…, scientific): "d[.ddd]e±xx".
void parseScientific(const char* p, const char* end, Decimal& d) {
    d.count = 0;
    int exponent = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && d.count < static_cast<int>(sizeof d.digits)) d.digits[d.count++] = *p;
    }
    if (p < end) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
        for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    d.point = exponent + 1;
    stripTrailingZeros(d);
}

}  // namespace

void roundToSignificant(Decimal& d, int sig) {
    if (sig < 0) sig = 0;
    if (d.count <= sig) return;
    const bool up = d.digits[sig] >= '5';
    d.count = sig;
    if (up) {
        int i = sig - 1;
        while (i >= 0 && d.digits[i] == '9') --i;
        if (i < 0) {
            d.digits[0] = '1';
            d.count = 1;
            ++d.point;
            return;
        }
        ++d.digits[i];
        d.count = i + 1;
    }
    stripTrailingZeros(d);
}

void roundToFraction(Decimal& d, int fracDigits) {
    if (d.count == 0) return;
    const int keep = d.point + fracDigits;
    if (keep >= d.count) return;
    if (keep < 0) {
        d.count = 0;
        d.point = 0;
        return;
    }
    if (keep == 0) {
        if (d.digits[0] >= '5') {
            d.digits[0] = '1';
            d.count = 1;
            d.point = 1 - fracDigits;
        } else {
            d.count = 0;
            d.point = 0;
        }
        return;
    }
    roundToSignificant(d, keep);
}

void decompose15(double a, Decimal& d) {
    d.count = 0;
    d.point = 0;
    if (!(a > 0)) return;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    parseScientific(buf, r.ptr, d);
    roundToSignificant(d, 15);
}

void appendUnsigned(std::string& out, unsigned long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendPadded(std::string& out, long long v, int width) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v < 0 ? -v : v);
    if (v < 0) out += '-';
    for (int n = static_cast<int>(r.ptr - buf); n < width; ++n) out += '0';
    out.append(buf, r.ptr);
}

}  // namespace detail

void renderGeneral(std::string& out, double value) {
    using detail::Decimal;
    if (!std::isfinite(value)) {
        out += "#NUM!";
        return;
    }
    if (value == 0) {
        out += '0';
        return;
    }
    const double a = std::fabs(value);
    if (value < 0) out += '-';
    if (a < 1e15 && a == std::floor(a)) {
        detail::appendUnsigned(out, static_cast<unsigned long long>(a));
        return;
    }
    Decimal d;
    detail::decompose15(a, d);
    const int exponent = d.point - 1;
    if (exponent >= 21 || exponent < -9) {
        detail::roundToSignificant(d, 6);
        const int x = d.point - 1;
        out += d.digits[0];
        if (d.count > 1) {
            out += '.';
            out.append(d.digits + 1, d.count - 1);
        }
        out += 'E';
        out += x < 0 ? '-' : '+';
        detail::appendPadded(out, x < 0 ? -x : x, 2);
        return;
    }
    if (d.point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-d.point), '0');
        out.append(d.digits, d.count);
        return;
    }
    for (int i = 0; i < d.point; ++i) out += d.at(i);
    if (d.count > d.point) {
        out += '.';
        out.append(d.digits + d.point, d.count - d.point);
    }
}

}  // namespace corrivo::office
