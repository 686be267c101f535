// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/DateSerial.h"

namespace corrivo::office {

// Howard Hinnant's civil-calendar algorithms (public domain), proleptic
// Gregorian calendar, day 0 = 1970-01-01.
int64_t daysFromCivil(int year, int month, int day) {
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CivilDate d;
    d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2 ? 1 : 0));
    // 1970-01-01 was a Thursday.
    const int64_t w = (z - 719468 + 4) % 7;
    d.weekday = static_cast<int>(w < 0 ? w + 7 : w);
    return d;
}

CivilDate civilFromSerial1900(int64_t days) {
    // The spreadsheet's weekday: serial 1 is a Sunday (it believes 1900 was
    // a leap year, so it is right from 1900-03-01 on).
    const int weekday = static_cast<int>(((days % 7) + 6) % 7);
    CivilDate d;
    if (days <= 0) {
        d = CivilDate{1900, 1, 0, weekday};
    } else if (days < 60) {
        d = civilFromDays(daysFromCivil(1900, 1, 1) + days - 1);
    } else if (days == 60) {
        d = CivilDate{1900, 2, 29, weekday};
    } else {
        // Serial 61 is 1900-03-01: one day less than a true count from 1899-12-31.
        d = civilFromDays(daysFromCivil(1899, 12, 31) + days - 1);
    }
    d.weekday = weekday;
    return d;
}

}  // namespace corrivo::office
