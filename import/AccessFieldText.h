// SPDX-License-Identifier: GPL-3.0-or-later
// The text of an Access field value, from the bytes the database stores.
//
// The same on any machine and locale, and the same as a workbook cell shows
// where the two overlap: integers as digits, Single at single precision,
// Double by the General rule of the office layer, Currency and Decimal from
// their exact digits without trailing zeros, dates as "yyyy/m/d" (plus
// " h:mm:ss" unless the time is midnight), Yes/No as "TRUE"/"FALSE".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corrivo::access {

// A Jet 4 / ACE text value: UTF-16LE, or "compressed" when it starts with
// FF FE (runs of one-byte characters and UTF-16LE runs, each 00 byte switching
// between the two). Surrogate pairs become one character; an unpaired one
// becomes U+FFFD.
std::string jet4Text(const uint8_t* bytes, size_t size);

// Currency: a 64-bit two's-complement count of ten-thousandths.
std::string currencyText(const uint8_t* bytes8);
// Decimal: a sign byte (0x80 = negative) and a 128-bit magnitude stored as
// four little-endian 32-bit words, the most significant first; `scale`
// digits lie after the decimal point.
std::string decimalText(const uint8_t* bytes17, int scale);
// Date/Time: days since 1899-12-30; for days before it, the whole part counts
// back and the fraction still runs forward from that day's midnight.
std::string dateText(double serial);
std::string singleText(float value);
std::string doubleText(double value);
// Replication ID: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string guidText(const uint8_t* bytes16);
// The 16-byte decimal a calculated field stores: two reserved bytes, the
// scale, the sign byte (0x80 = negative), then the 96-bit magnitude as a
// little-endian 32-bit high word and a little-endian 64-bit low part.
std::string packedDecimalText(const uint8_t* bytes16);
// Extended Date/Time (Access 2016 and later): ASCII
// "DDDDDDDDDDDDDDDDDDD:TTTTTTTTTTTTTTTTTTT:P", days since 0001-01-01 and
// 100-nanosecond ticks since midnight. Shown as "yyyy/m/d" plus
// " h:mm:ss" and the fraction of a second the value has (up to seven
// digits, trailing zeros dropped) unless the time is midnight. "" when
// the bytes are not of that form.
std::string extendedDateText(const uint8_t* bytes, size_t size);

// The text a cell holds: every character as the database stores it, control
// characters (NUL among them) included, so that a key "AA\x01AA" never
// equals "AAAA"; each byte that is not part of well-formed UTF-8 becomes
// U+FFFD. Writers escape what their format cannot hold, the grid shows
// control characters visibly.
std::string cleanCellText(std::string_view text);

}  // namespace corrivo::access
