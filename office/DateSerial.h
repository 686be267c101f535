// SPDX-License-Identifier: GPL-3.0-or-later
// Serial dates as spreadsheets count them.
//
// 1900 system: serial 1 = 1900-01-01, and the day after 1900-02-28 is the
// fictitious 1900-02-29 (serial 60), kept for compatibility with Lotus 1-2-3;
// serial 0 shows as 1900-01-00. 1904 system: serial 0 = 1904-01-01.
// The fraction of a serial is the time of day.
#pragma once

#include <cstdint>

namespace corrivo::office {

struct CivilDate {
    int year = 1900;
    int month = 1;    // 1..12
    int day = 0;      // 0..31 (0 only for 1900-01-00)
    int weekday = 6;  // 0 = Sunday … 6 = Saturday, as the spreadsheet counts it
};

// Whole days of a serial in the 1900 system (0 … 2958465 = 9999-12-31).
CivilDate civilFromSerial1900(int64_t days);

// The 1900-system day number of a 1904-system one.
constexpr int64_t kDate1904Offset = 1462;

// Last day a spreadsheet can show: 9999-12-31 in the 1900 system.
constexpr int64_t kMaxSerial1900 = 2958465;

// Proleptic Gregorian day count since 1970-01-01 and back.
int64_t daysFromCivil(int year, int month, int day);
CivilDate civilFromDays(int64_t daysSince1970);

}  // namespace corrivo::office
