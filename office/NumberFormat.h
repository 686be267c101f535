// SPDX-License-Identifier: GPL-3.0-or-later
// Displayed text of a numeric cell: the value rendered by its number format,
// as a spreadsheet with Simplified-Chinese (zh-CN) defaults shows it, whatever
// the locale of this machine.
//
// Both readers (.xlsx and .xls) render through this one module, so the same
// value and format give the same text whichever file kind they came from.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace corrivo::office {

// The format code of a built-in number format id with zh-CN defaults
// (14 = "yyyy/m/d", 22 = "yyyy/m/d h:mm", 31 = "yyyy\"年\"m\"月\"d\"日\"", …);
// "General" for ids that have none.
std::string_view builtinFormatCode(int id);

// A format code parsed once and rendered many times. Cheap to copy (shared).
class NumberFormat {
public:
    NumberFormat();  // General
    // Never fails: an empty code is General, unknown parts are literal text.
    static NumberFormat parse(std::string_view formatCode);
    static NumberFormat builtin(int id) { return parse(builtinFormatCode(id)); }

    // The text shown for a number. date1904 selects the 1904 date system.
    // A date or time format given a value it cannot show (negative, past
    // 9999-12-31) shows the value as General instead of a row of '#', and
    // so does a conditional format none of whose sections accepts the value.
    // Thread-safe: a parsed format is immutable.
    std::string render(double value, bool date1904 = false) const;
    // Appends instead of returning (hot path of the readers).
    void renderTo(std::string& out, double value, bool date1904 = false) const;
    // The text shown for a text cell (the "@" / fourth section rule); an
    // empty text stays empty.
    std::string renderText(std::string_view text) const;

    bool isGeneral() const;  // exactly General: renderTo is renderGeneral
    bool isDate() const;     // a number section has date or time placeholders

    struct Impl;

private:
    std::shared_ptr<const Impl> impl_;
};

// General as shown by a column wide enough: up to 15 significant digits, no
// thousands separators, plain digits for 1E-9 <= |value| < 1E+21 (so long
// identity and account numbers keep their digits), exponent form with a
// 6-digit mantissa beyond (1.23457E+21, 1.5E-10); "#NUM!" for NaN/inf.
void renderGeneral(std::string& out, double value);

}  // namespace corrivo::office
