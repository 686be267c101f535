// SPDX-License-Identifier: GPL-3.0-or-later
// CellValue: when two cells of a reconciliation hold the same value.
//
// Two cells are equal when
//  * their texts are equal once surrounding spaces are trimmed and the key
//    normalisation folds in force are applied (spaces inside the text count);
//  * or both read as numbers and differ by no more than the tolerance. A
//    number is an optional sign, an optional leading ¥ or ￥, digits with
//    optional thousands separators (groups of three), optional decimals and
//    an optional trailing %. A whole part with a leading zero ("001", "00.5")
//    is a code, not a number: it is compared as text;
//  * or both read as dates (yyyy-m-d, yyyy/m/d, yyyy.m.d, yyyy年m月d日, each
//    with an optional time h:mm or h:mm:ss) naming the same day and time. A
//    date without a time is midnight.
// An empty cell equals only an empty cell.
//
// Numbers are compared as exact decimals (so two long account numbers that
// differ in the last digit never read as equal); a tolerance above 0 is
// applied to their difference in long double.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/KeyNormalisation.h"

namespace corrivo {

// A number as an exact decimal: ±0.digits × 10^exponent, digits without
// leading or trailing zeros ("" and exponent 0 for zero, which has no sign).
struct DecimalValue {
    bool negative = false;
    std::string digits;
    int exponent = 0;
    bool operator==(const DecimalValue&) const = default;
    long double toLongDouble() const;
};

struct DateTimeValue {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const DateTimeValue&) const = default;
};

// `text` already trimmed.
std::optional<DecimalValue> readNumber(std::string_view text);
std::optional<DateTimeValue> readDate(std::string_view text);

// Surrounding spaces (ASCII and ideographic), tabs and line breaks removed.
std::string_view trimCell(std::string_view text);

// The text a cell is compared by: trimmed, and with folds in force each run
// between spaces folded as a key is (an ideographic space reads as a space
// under the width fold).
std::string comparableText(std::string_view text, const KeyNormalisation& rules);

struct CellComparison {
    KeyNormalisation rules;
    double tolerance = 0;  // numbers within it are equal; 0: exactly equal

    bool equal(std::string_view a, std::string_view b) const;
};

}  // namespace corrivo
