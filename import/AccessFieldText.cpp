// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/AccessFieldText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/Utf8.h"
#include "office/Codepage.h"
#include "office/DateSerial.h"
#include "office/NumberFormat.h"

namespace corrivo::access {

namespace {

// Pairs bytes little-endian into UTF-16 units, so 41 00 gives U+0041; a last odd byte is dropped
// because the loop needs both bytes of a pair.
void appendUnits(std::vector<char16_t>& units, const uint8_t* p, size_t size) {
    for (size_t i = 0; i + 1 < size; i += 2) units.push_back(char16_t(p[i] | (p[i + 1] << 8)));
}

// Puts a decimal point `scale` digits from the right of `digits` and drops
// trailing zeros after it.
std::string placePoint(std::string digits, int scale, bool negative) {
    if (scale > 0) {
        // Pads with zeros so at least one digit stays before the point: "5" with scale 4 becomes
        // "00005", then "0.0005".
        if (int(digits.size()) <= scale) digits.insert(0, size_t(scale + 1 - int(digits.size())), '0');
        digits.insert(digits.size() - size_t(scale), 1, '.');
        while (digits.back() == '0') digits.pop_back();
        if (digits.back() == '.') digits.pop_back();
    }
    // A value whose digits reduce to "0", such as "0.0000" after trimming, never gets a minus
    // sign.
    if (negative && digits != "0") digits.insert(0, 1, '-');
    return digits;
}

std::string unsignedDigits(unsigned __int128 v) {
    // The loop below would leave zero as an empty string.
    if (v == 0) return "0";
    std::string s;
    while (v > 0) {
        // Prepends the lowest digit each time, so the digits come out most significant first.
        s.insert(s.begin(), char('0' + int(v % 10)));
        v /= 10;
    }
    return s;
}

}  // namespace

std::string jet4Text(const uint8_t* bytes, size_t size) {
    std::vector<char16_t> units;
    // Each input byte yields at most one unit, so this reserve is an upper bound.
    units.reserve(size);
    // In the compressed form the first run is one-byte characters, and each 00 byte ends a run and
    // switches the mode.
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bool compressed = true;
        size_t at = 2;
        while (at < size) {
            size_t stop = at;
            while (stop < size && bytes[stop] != 0) ++stop;
            if (compressed) {
                for (size_t i = at; i < stop; ++i) units.push_back(char16_t(bytes[i]));
            } else {
                appendUnits(units, bytes + at, stop - at);
            }
            compressed = !compressed;
            // Steps past the 00 separator, which belongs to neither run.
            at = stop + 1;
        }
    } else {
        appendUnits(units, bytes, size);
    }
    std::string out;
    // A BMP unit takes at most three UTF-8 bytes, and a surrogate pair takes four bytes for two
    // units.
    out.reserve(units.size() * 3);
    office::appendUtf16(out, units.data(), units.size());
    return out;
}

std::string currencyText(const uint8_t* b) {
    uint64_t raw = 0;
    // Reading from b[7] down to b[0] assembles the little-endian value.
    for (int i = 7; i >= 0; --i) raw = raw << 8 | b[i];
    const bool negative = (raw >> 63) != 0;
    // Two's-complement negation in unsigned arithmetic: raw −12345 gives 12345, then "1.2345" and
    // "-1.2345"; 2^63 is still representable.
    const uint64_t magnitude = negative ? ~raw + 1 : raw;
    return placePoint(unsignedDigits(magnitude), 4, negative);
}

std::string decimalText(const uint8_t* b, int scale) {
    unsigned __int128 v = 0;
    for (int word = 0; word < 4; ++word) {
        // b[0] is the sign byte, so the words start at b+1.
        const uint8_t* w = b + 1 + 4 * word;  // most significant word first
        const uint32_t part = uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
        v = v << 32 | part;
    }
    // A scale outside 0…38 shows the digits as a whole number.
    if (scale < 0 || scale > 38) scale = 0;
    return placePoint(unsignedDigits(v), scale, (b[0] & 0x80) != 0);
}

std::string dateText(double serial) {
    // Non-finite values and serials beyond ±3e6 days are shown as plain numbers.
    if (!std::isfinite(serial) || std::fabs(serial) > 3e6) return doubleText(serial);
    long long day = (long long)std::trunc(serial);
    // For a negative serial, trunc moves toward zero and the absolute fraction is the time. For
    // example, −1.25 gives day −1 and 21600 seconds, so "1899/12/29 6:00:00".
    long long seconds = std::llround(std::fabs(serial - double(day)) * 86400.0);
    // Rounding can reach a full day: 0.9999999999 gives 86400 seconds, which becomes day 1 at
    // midnight, "1899/12/31".
    if (seconds >= 86400) {
        seconds -= 86400;
        day += 1;
    }
    const office::CivilDate d = office::civilFromDays(office::daysFromCivil(1899, 12, 30) + day);
    char buf[64];
    if (seconds == 0) {
        std::snprintf(buf, sizeof buf, "%d/%d/%d", d.year, d.month, d.day);
    } else {
        std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d", d.year, d.month, d.day, int(seconds / 3600),
                      int(seconds / 60 % 60), int(seconds % 60));
    }
    return buf;
}

std::string singleText(float value) {
    if (!std::isfinite(value)) return doubleText(double(value));
    // The shortest decimal that reads back as the same float, then the
    // General rule on it: 1.1f shows "1.1", not "1.10000002384186".
    char buf[64];
    // One byte is kept free for the terminator that to_chars does not write.
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, value);
    *r.ptr = '\0';
    return doubleText(std::strtod(buf, nullptr));
}

std::string doubleText(double value) {
    std::string out;
    office::renderGeneral(out, value);
    return out;
}

std::string guidText(const uint8_t* k) {
    char buf[40];
    // The first three groups reverse their stored bytes; the last eight bytes keep their stored
    // order.
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", k[3], k[2],
                  k[1], k[0], k[5], k[4], k[7], k[6], k[8], k[9], k[10], k[11], k[12], k[13], k[14], k[15]);
    return buf;
}

std::string packedDecimalText(const uint8_t* b) {
    uint64_t low = 0;
    for (int i = 15; i >= 8; --i) low = low << 8 | b[i];
    const uint32_t high = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    const unsigned __int128 v = (unsigned __int128)high << 64 | low;
    // A scale byte above 28 shows the digits as a whole number.
    const int scale = b[2] <= 28 ? b[2] : 0;
    return placePoint(unsignedDigits(v), scale, (b[3] & 0x80) != 0);
}

std::string extendedDateText(const uint8_t* bytes, size_t size) {
    // Two runs of 19 digits, each followed by ':'.
    auto number = [&](size_t from, uint64_t& value) {
        // Each number is 19 digits plus ':', so it needs 20 bytes; 19 digits always fit in
        // uint64_t.
        if (from + 20 > size || bytes[from + 19] != ':') return false;
        value = 0;
        for (size_t i = from; i < from + 19; ++i) {
            if (bytes[i] < '0' || bytes[i] > '9') return false;
            value = value * 10 + uint64_t(bytes[i] - '0');
        }
        return true;
    };
    uint64_t days = 0, ticks = 0;
    constexpr uint64_t kTicksPerSecond = 10000000;
    constexpr uint64_t kTicksPerDay = 86400 * kTicksPerSecond;
    // Days 0…3652058 cover 0001-01-01 through 9999-12-31, and ticks must fall within one day.
    if (!number(0, days) || !number(20, ticks) || ticks >= kTicksPerDay || days > 3652058) return {};
    const office::CivilDate d = office::civilFromDays(office::daysFromCivil(1, 1, 1) + int64_t(days));
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%d/%d/%d", d.year, d.month, d.day);
    if (ticks > 0) {
        const uint64_t seconds = ticks / kTicksPerSecond;
        // n accumulates the length written so far, so the time is appended after the date.
        n += std::snprintf(buf + n, sizeof buf - size_t(n), " %d:%02d:%02d", int(seconds / 3600),
                           int(seconds / 60 % 60), int(seconds % 60));
        if (const uint64_t fraction = ticks % kTicksPerSecond; fraction > 0) {
            char digits[16];
            // Zero-padding to seven digits keeps leading zeros: 1200 ticks gives "0001200",
            // trimmed to ".00012".
            std::snprintf(digits, sizeof digits, "%07llu", (unsigned long long)fraction);
            std::string f = digits;
            while (f.back() == '0') f.pop_back();
            std::snprintf(buf + n, sizeof buf - size_t(n), ".%s", f.c_str());
        }
    }
    return buf;
}

std::string cleanCellText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const uint8_t c = p[i];
        // ASCII bytes, control characters and NUL among them, pass through unchanged.
        if (c < 0x80) {
            out.push_back(char(c));
            ++i;
            continue;
        }
        // One well-formed UTF-8 sequence (no overlong forms, no surrogates).
        const utf8::Char ch = utf8::decode(text, i);
        if (!ch.valid()) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            // Advancing one byte lets the next byte start a new sequence, so one bad byte costs
            // one replacement.
            ++i;
            continue;
        }
        const size_t len = size_t(ch.length);
        // The original bytes of a valid sequence are copied as they are, not re-encoded.
        out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace corrivo::access
