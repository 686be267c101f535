// SPDX-License-Identifier: GPL-3.0-or-later
// Number formats: the fixture files of an English-locale number-format
// library (../shared/fixtures/numfmt) where they apply to a zh-CN
// spreadsheet, and our own tables for what they do not cover.
//
// Fixture files and the classes of cases left out:
//
// | file          | used for                          | left out, and why                                  |
// |---------------|-----------------------------------|----------------------------------------------------|
// | general.json  | General                           | rows whose text the 11-character rule of a         |
// |               |                                   | standard-width column shortened (exponent form     |
// |               |                                   | for 1E-9 <= |v| < 1E+21, or digits cut off): our   |
// |               |                                   | General keeps 15 significant digits; those rows    |
// |               |                                   | are checked against that rule instead; booleans    |
// |               |                                   | (the readers show them, not this module)           |
// | implied.json  | built-in ids 1-4, 9-13, 15-21,    | ids 14 and 22 (en-US m/d/yy; ours are yyyy/m/d);   |
// |               |                                   | fraction ids 12 and 13 where ours is nearer (see   |
// |               |                                   | fraction.json below);                              |
// |               | 37-40, 45-48                      | ids 0 and 49 follow the General rule as above;     |
// |               |                                   | date ids for negative or too large values (the     |
// |               |                                   | library shows "", we show General)                 |
// | oddities.json | custom codes                      | rows the library marks as disputed (third field)   |
// |               |                                   | or as invalid codes (no expectation: rendered only |
// |               |                                   | to show they do not fail); the Hijri calendar      |
// |               |                                   | (B2); the sign rules listed at kOddityCaseSkips;   |
// |               |                                   | the built-in General code 0 follows our General    |
// | comma.tsv     | thousands and scaling commas      | none                                               |
// | exp.tsv       | scientific forms                  | none ('|' marks of the library are ignored)        |
// | fraction.json | fractions                         | "# ??/?????????" and "# ?? / ?????????": the       |
// |               |                                   | library stops its continued fraction early and     |
// |               |                                   | pads differently at nine-digit denominators; rows  |
// |               |                                   | where its last convergent is not the nearest       |
// |               |                                   | fraction (ours must then be strictly nearer)       |
// | valid.tsv     | every code parses and renders     | none                                               |
// | is_date.json  | isDate()                          | none                                               |
// | date.json     | 1900 and 1904 serial dates        | none                                               |
#include "office/DateSerial.h"
#include "office/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/JsonValue.h"

namespace {

using corrivo::office::NumberFormat;
using corrivo::office::renderGeneral;

using Json = corrivo::testing::JsonValue;

std::string readFixture(const std::string& name) {
    const std::string path = std::string(CORRIVO_FIXTURES) + "/numfmt/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Json readJson(const std::string& name) { return corrivo::testing::parseJson(readFixture(name)); }

std::vector<std::vector<std::string>> readTsv(const std::string& name) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(readFixture(name));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> cells;
        size_t start = 0;
        for (;;) {
            const size_t tab = line.find('\t', start);
            cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::string render(std::string_view code, double v, bool date1904 = false) {
    return NumberFormat::parse(code).render(v, date1904);
}

std::string general(double v) {
    std::string out;
    renderGeneral(out, v);
    return out;
}

// Our General rule, checked independently of the renderer: no exponent for
// 1E-9 <= |v| < 1E+21, and the text reads back as the value to 15
// significant digits.
void expectGeneralKeepsDigits(double v, const std::string& text) {
    SCOPED_TRACE(text);
    const double a = std::fabs(v);
    if (a >= 1e-9 && a < 1e21) {
        EXPECT_EQ(text.find('E'), std::string::npos);
        EXPECT_EQ(text.find(','), std::string::npos);
    }
    const double back = std::strtod(text.c_str(), nullptr);
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
}

// True when the text of the 11-character rule is what our General shows as
// well: it shows every digit of the value and uses exponent form only where
// ours does.
bool elevenCharacterTextApplies(double v, const std::string& text) {
    const double a = std::fabs(v);
    const bool exponentForm = text.find('E') != std::string::npos;
    if (exponentForm) return a < 1e-9 || a >= 1e21;
    return std::strtod(text.c_str(), nullptr) == v;
}

// ---------------------------------------------------------------------------
// Fixture files
// ---------------------------------------------------------------------------

TEST(NumberFormatFixtures, GeneralWhereTheElevenCharacterRuleAgrees) {
    const Json rows = readJson("general.json");
    int compared = 0, ownRule = 0;
    for (const Json& row : rows.items) {
        const Json& value = row[0];
        const std::string& expected = row[2].text;
        if (value.kind == Json::Bool) continue;  // booleans are not numbers: the readers show them
        if (value.kind == Json::String) {
            EXPECT_EQ(NumberFormat::builtin(0).renderText(value.text), expected);
            continue;
        }
        const std::string text = general(value.number());
        if (elevenCharacterTextApplies(value.number(), expected)) {
            EXPECT_EQ(text, expected) << "value " << value.number();
            ++compared;
        } else {
            expectGeneralKeepsDigits(value.number(), text);
            ++ownRule;
        }
    }
    // Both kinds of row exist, so both branches above were exercised.
    EXPECT_GT(compared, 0);
    EXPECT_GT(ownRule, 0);
}

// The value a rendered fraction stands for ("-12 2/7", " 9/10", "6    "),
// or NaN when the text is not one.
double fractionValue(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return std::nan("");
    const bool negative = words[0][0] == '-';
    if (negative) words[0].erase(0, 1);
    if (words[0].empty()) words.erase(words.begin());
    double whole = 0, fraction = 0;
    for (const std::string& w : words) {
        const size_t slash = w.find('/');
        if (slash == std::string::npos) whole = std::stod(w);
        else fraction = std::stod(w.substr(0, slash)) / std::stod(w.substr(slash + 1));
    }
    return (negative ? -1 : 1) * (whole + fraction);
}

TEST(NumberFormatFixtures, ImpliedBuiltinIds) {
    const Json rows = readJson("implied.json");
    const std::set<int> enUsDates = {14, 22};
    const std::set<int> dateIds = {14, 15, 16, 17, 18, 19, 20, 21, 22, 45, 46, 47};
    for (const Json& row : rows.items) {
        // Rows are [value, [[id, text], …]], or [value, id, text].
        std::vector<std::pair<int, std::string>> cases;
        if (row.size() == 3) cases.emplace_back(static_cast<int>(row[1].number()), row[2].text);
        else
            for (const Json& c : row[1].items) cases.emplace_back(static_cast<int>(c[0].number()), c[1].text);
        const double v = row[0].number();
        for (const auto& [id, expected] : cases) {
            SCOPED_TRACE("id " + std::to_string(id) + " value " + std::to_string(v));
            if (enUsDates.count(id)) continue;
            const std::string text = NumberFormat::builtin(id).render(v);
            if (id == 0 || id == 49) {
                if (elevenCharacterTextApplies(v, expected)) EXPECT_EQ(text, expected);
                else expectGeneralKeepsDigits(v, text);
            } else if (dateIds.count(id) && expected.empty()) {
                EXPECT_EQ(text, general(v));  // out of the date range
            } else if ((id == 12 || id == 13) && text != expected) {
                // Fractions: where the library's last convergent is not the
                // nearest fraction, ours must be strictly nearer.
                EXPECT_LT(std::fabs(fractionValue(text) - v), std::fabs(fractionValue(expected) - v))
                    << text << " / " << expected;
            } else {
                EXPECT_EQ(text, expected);
            }
        }
    }
}

// Codes of oddities.json whose expectations we do not share, with the reason.
const std::map<std::string, std::string> kOdditySkips = {
    {"B2yyyymmdd", "Hijri calendar: shown in the Gregorian calendar"},
};

// Single cases of oddities.json we do not share: code, value.
//  * A negative value under a one-section code without placeholders: we
//    write the '-' (as the library itself expects for the code "r").
//  * General in the section for negative numbers: that section writes its own
//    sign ("[Red]General;[Red]-General" is the usual way to keep it).
const std::set<std::pair<std::string, double>> kOddityCaseSkips = {
    {"A\"TODO\"", -1},
    {"\\r", -1},
    {"[Red]General ;[Blue]General\\ ;[Green]Generalp;[Yellow]General'", -25},
};

TEST(NumberFormatFixtures, Oddities) {
    const Json rows = readJson("oddities.json");
    for (const Json& row : rows.items) {
        std::string code;
        bool builtinGeneral = false;
        if (row[0].kind == Json::Number) builtinGeneral = true;
        else code = row[0].text;
        const NumberFormat f = builtinGeneral ? NumberFormat::builtin(static_cast<int>(row[0].number()))
                                              : NumberFormat::parse(code);
        SCOPED_TRACE("code " + code);
        for (size_t i = 1; i < row.size(); ++i) {
            const Json& c = row[i];
            // One field: an invalid code (the library throws) – it must only not crash.
            if (c.size() == 1) {
                if (c[0].kind == Json::Number) (void)f.render(c[0].number());
                else (void)f.renderText(c[0].text);
                continue;
            }
            if (c.size() > 2) continue;  // disputed by the library itself
            if (kOdditySkips.count(code)) continue;
            const std::string& expected = c[1].text;
            if (c[0].kind == Json::String) {
                EXPECT_EQ(f.renderText(c[0].text), expected);
                continue;
            }
            const double v = c[0].number();
            if (kOddityCaseSkips.count({code, v})) continue;
            if (builtinGeneral) {
                if (elevenCharacterTextApplies(v, expected)) EXPECT_EQ(f.render(v), expected);
                else expectGeneralKeepsDigits(v, f.render(v));
                continue;
            }
            EXPECT_EQ(f.render(v), expected) << "value " << v;
        }
    }
}

TEST(NumberFormatFixtures, CommaTable) {
    const auto rows = readTsv("comma.tsv");
    ASSERT_GT(rows.size(), 1u);
    const auto& header = rows[0];
    for (size_t r = 1; r < rows.size(); ++r) {
        const double v = std::strtod(rows[r][0].c_str(), nullptr);
        for (size_t c = 1; c < header.size() && c < rows[r].size(); ++c)
            EXPECT_EQ(render(header[c], v), rows[r][c]) << header[c] << " value " << rows[r][0];
    }
}

TEST(NumberFormatFixtures, ExponentTable) {
    const auto rows = readTsv("exp.tsv");
    ASSERT_GT(rows.size(), 1u);
    const auto& header = rows[0];
    for (size_t r = 1; r < rows.size(); ++r) {
        const double v = std::strtod(rows[r][0].c_str(), nullptr);
        for (size_t c = 1; c < header.size() && c < rows[r].size(); ++c) {
            std::string expected = rows[r][c];
            if (!expected.empty() && expected[0] == '|') expected.erase(0, 1);
            EXPECT_EQ(render(header[c], v), expected) << header[c] << " value " << rows[r][0];
        }
    }
}

TEST(NumberFormatFixtures, Fractions) {
    const Json rows = readJson("fraction.json");
    const std::set<std::string> skipped = {"# ?\?/?????????", "# ?? / ?????????"};
    int nearer = 0;
    for (const Json& row : rows.items) {
        const std::string& code = row[1].text;
        if (skipped.count(code)) continue;
        const double v = row[0].number();
        const std::string ours = render(code, v);
        if (ours == row[2].text) continue;
        // The library keeps the last continued-fraction convergent that
        // fits; where that is not the nearest fraction ours differs, and
        // must then be strictly nearer the value and laid out alike.
        EXPECT_LT(std::fabs(fractionValue(ours) - v), std::fabs(fractionValue(row[2].text) - v))
            << code << " value " << v << ": ours " << ours << ", library " << row[2].text;
        EXPECT_EQ(ours.size(), row[2].text.size()) << code << " value " << v;
        ++nearer;
    }
    EXPECT_GT(nearer, 0);  // 12.3 in "# ?/?" is 12 2/7, the library says 12 1/3
}

// A fraction format shows the nearest fraction of the allowed denominators,
// also when the value's fractional part lies just above a fraction that the
// denominators cannot show (the fraction of 1234.9 is 0.900000000000091).
TEST(NumberFormatFractions, NearestFractionOfTheAllowedDenominators) {
    const struct {
        const char* code;
        double value;
        const char* text;
    } cases[] = {
        {"# ?/?", 1234.9, "1234 8/9"},          // just above 9/10
        {"# ?/?", 1234.1, "1234 1/9"},          // just below 1/10
        {"# ?/?", -1234.9, "-1234 8/9"},
        {"# ?/?", 12.3, "12 2/7"},
        {"# ?/?", 1.3, "1 2/7"},
        {"# ?/?", 5.95, "6    "},               // 1/1 is nearer than 8/9: the next whole
        {"# ?/?", 2.999, "3    "},
        {"# ?/?", 1000000000.5, "1000000000 1/2"},
        {"# ?\?/?\?", 1234.9, "1234  9/10"},      // 9/10 fits two digits
        {"# ?\?/?\?", 98765.123456, "98765 10/81"},
        {"# ?\?/?\?", 3.14159265, "3 14/99"},
        {"# ?\?/?\?", 123456.7, "123456  7/10"},  // just below 7/10
        {"# ?\?/?\?", -7.5, "-7  1/2 "},
        {"?/?", 1.3, "9/7"},
        {"?/8", 0.3, "2/8"},
        {"?/8", 1.3, "10/8"},
        {"?/8", -0.3, "-2/8"},
    };
    for (const auto& c : cases) EXPECT_EQ(render(c.code, c.value), c.text) << c.code << " " << c.value;
}

TEST(NumberFormatFixtures, ValidCodesParseAndRender) {
    const auto rows = readTsv("valid.tsv");
    ASSERT_GT(rows.size(), 400u);
    const double values[] = {0,     1,      -1,   0.5,  -0.25, 12345.6789, 41408.5452,
                             1e-12, 1e300, -1e300, 2958466, 1e15, std::numeric_limits<double>::quiet_NaN()};
    for (const auto& row : rows) {
        const NumberFormat f = NumberFormat::parse(row[0]);
        for (double v : values) (void)f.render(v);
        (void)f.renderText("文本");
    }
}

TEST(NumberFormatFixtures, IsDate) {
    const Json rows = readJson("is_date.json");
    for (const Json& row : rows.items)
        EXPECT_EQ(NumberFormat::parse(row[0].text).isDate(), row[1].flag) << row[0].text;
}

TEST(NumberFormatFixtures, SerialDatesInBothSystems) {
    // Rows: [date as the library's test wrote it, expected text, 1904 system].
    using corrivo::office::daysFromCivil;
    const Json rows = readJson("date.json");
    for (const Json& row : rows.items) {
        const std::string& text = row[1].text;
        const int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(5, 2)), d = std::stoi(text.substr(8, 2));
        const bool date1904 = row[2].flag;
        // Serial numbers counted by hand: 1900 system from 1899-12-31 (one
        // more from March 1900 on, for the fictitious 1900-02-29), 1904
        // system from 1904-01-01.
        long long serial = date1904 ? daysFromCivil(y, m, d) - daysFromCivil(1904, 1, 1)
                                    : daysFromCivil(y, m, d) - daysFromCivil(1899, 12, 31);
        if (!date1904 && (y > 1900 || m > 2)) ++serial;
        EXPECT_EQ(render("yyyy-mm-dd hh:mm:ss", static_cast<double>(serial), date1904), text) << row[0].text;
    }
}

// ---------------------------------------------------------------------------
// Our own tables
// ---------------------------------------------------------------------------

struct Case {
    std::string_view code;
    double value;
    std::string_view text;
};

void expectCases(const std::vector<Case>& cases, bool date1904 = false) {
    for (const Case& c : cases)
        EXPECT_EQ(render(c.code, c.value, date1904), c.text) << "code " << c.code << " value " << c.value;
}

// 2013-05-14 (a Tuesday), and 13:05:09 on that day.
constexpr double kDay = 41408;
constexpr double kAfternoon = 41408 + (13 * 3600 + 5 * 60 + 9) / 86400.0;
constexpr double kMorning = 41408 + (9 * 3600 + 30 * 60) / 86400.0;

TEST(NumberFormatBuiltins, ZhCnDefaults) {
    struct IdCase {
        int id;
        double value;
        std::string_view text;
    };
    const IdCase cases[] = {
        {14, kDay, "2013/5/14"},
        {22, kAfternoon, "2013/5/14 13:05"},
        {27, kDay, "2013年5月"},
        {28, kDay, "5月14日"},
        {29, kDay, "5月14日"},
        {30, kDay, "5-14-13"},
        {31, kDay, "2013年5月14日"},
        {32, kAfternoon, "13时05分"},
        {33, kAfternoon, "13时05分09秒"},
        {34, kAfternoon, "下午1时05分"},
        {34, kMorning, "上午9时30分"},
        {35, kAfternoon, "下午1时05分09秒"},
        {36, kDay, "2013年5月"},
        {50, kDay, "2013年5月"},
        {51, kDay, "5月14日"},
        {52, kDay, "2013年5月"},
        {53, kDay, "5月14日"},
        {54, kDay, "5月14日"},
        {55, kMorning, "上午9时30分"},
        {56, kAfternoon, "下午1时05分09秒"},
        {57, kDay, "2013年5月"},
        {58, kDay, "5月14日"},
        {15, kDay, "14-May-13"},
        {16, kDay, "14-May"},
        {17, kDay, "May-13"},
        {18, kAfternoon, "1:05 PM"},
        {19, kAfternoon, "1:05:09 PM"},
        {20, kAfternoon, "13:05"},
        {21, kAfternoon, "13:05:09"},
        {45, kAfternoon, "05:09"},
        {46, kAfternoon, "993805:05:09"},
        {5, 1234.5, "￥1,235"},
        {5, -1234.5, "￥-1,235"},
        {7, 1234.5, "￥1,234.50"},
        {8, -0.5, "￥-0.50"},
        {41, 1234, " 1,234 "},
        {41, -1234, " -1,234 "},
        {41, 0, " - "},
        {43, 0, " -   "},
        {44, 1234.5, " ￥1,234.50 "},
        {4, 1234.5, "1,234.50"},
        {10, 0.12345, "12.35%"},
        {11, 1234.5, "1.23E+03"},
        {49, 13800138000, "13800138000"},
        {23, 1.5, "1.5"},   // ids without a code are General
        {200, 1.5, "1.5"},
    };
    for (const IdCase& c : cases)
        EXPECT_EQ(NumberFormat::builtin(c.id).render(c.value), c.text) << "id " << c.id << " value " << c.value;
    EXPECT_EQ(NumberFormat::builtin(41).renderText("abc"), " abc ");
    EXPECT_EQ(NumberFormat::builtin(49).renderText("001"), "001");
    EXPECT_EQ(NumberFormat::builtin(31).renderText("无"), "无");
}

TEST(NumberFormatGeneral, KeepsTwelveToFifteenDigitsAndDecidesTheExponentForm) {
    const std::pair<double, std::string_view> cases[] = {
        {13800138000, "13800138000"},
        {123456789012, "123456789012"},
        {1234567890123, "1234567890123"},
        {12345678901234, "12345678901234"},
        {123456789012345, "123456789012345"},
        {-123456789012345, "-123456789012345"},
        {1234567890.12345, "1234567890.12345"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {-1234.5, "-1234.5"},
        {110101199001011234.0, "110101199001011000"},  // 18-digit identity number stored as a number
        {6222021234567890123.0, "6222021234567890000"},
        {999999999999999.9, "1000000000000000"},
        {1e21, "1E+21"},
        {-1.234567e25, "-1.23457E+25"},
        {1e-9, "0.000000001"},
        {0.00001234567, "0.00001234567"},
        {1.5e-10, "1.5E-10"},
        {1.234567e-14, "1.23457E-14"},
        {0.0, "0"},
        {-0.0, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "#NUM!"},
        {std::numeric_limits<double>::infinity(), "#NUM!"},
        {-std::numeric_limits<double>::infinity(), "#NUM!"},
    };
    for (const auto& [v, text] : cases) {
        EXPECT_EQ(general(v), text) << v;
        EXPECT_EQ(NumberFormat().render(v), text) << v;
    }
    // Appends, never replaces.
    std::string out = "x=";
    NumberFormat().renderTo(out, 42);
    EXPECT_EQ(out, "x=42");
}

TEST(NumberFormatGeneral, RecognisedAsGeneral) {
    EXPECT_TRUE(NumberFormat().isGeneral());
    EXPECT_TRUE(NumberFormat::builtin(0).isGeneral());
    EXPECT_TRUE(NumberFormat::parse("").isGeneral());
    EXPECT_TRUE(NumberFormat::parse("general").isGeneral());
    EXPECT_FALSE(NumberFormat::parse("0").isGeneral());
    EXPECT_FALSE(NumberFormat::parse("General;-General").isGeneral());
    EXPECT_FALSE(NumberFormat::parse("General\\ \\k\\g").isGeneral());
    EXPECT_EQ(render("General\\ \\k\\g", 3.5), "3.5 kg");
    EXPECT_EQ(render("G/通用格式", 12.5), "12.5");
}

TEST(NumberFormatRounding, HalfAwayFromZeroOnTheDigitsShown) {
    expectCases({
        {"0.00", 2.675, "2.68"},       // stored as 2.67499999999999982…
        {"0.00", 1.005, "1.01"},
        {"0.00", -2.675, "-2.68"},
        {"0", 0.5, "1"},
        {"0", 1.5, "2"},
        {"0", 2.5, "3"},
        {"0", -0.5, "-1"},
        {"0.00", -0.001, "-0.00"},     // the sign of the value, as the spreadsheet shows it
        {"0.00", -0.0, "0.00"},
        {"0.0", 0.05, "0.1"},
        {"0.00", 0.1 + 0.2, "0.30"},
        {"0.000000000000000000", 0.1 + 0.2, "0.300000000000000000"},
        {"#,##0", 123456789012345678.0, "123,456,789,012,346,000"},
        {"0.00%", 0.12345, "12.35%"},
        {"0.0E+00", 9.96, "1.0E+01"},  // the mantissa carries into the exponent
        {"0.00E+00", 0, "0.00E+00"},
        {"0.00E+00", -0.000123, "-1.23E-04"},
        {"0.00E+00", 1e100, "1.00E+100"},
        {"00.00E+00", 12345, "12.35E+03"},
        {"#,##0.00", std::numeric_limits<double>::quiet_NaN(), "#NUM!"},
    });
}

TEST(NumberFormatSections, ChosenBySignConditionOrText) {
    const NumberFormat f = NumberFormat::parse("0.00;[Red](0.00);\"zero\";\"text:\"@");
    EXPECT_EQ(f.render(1.5), "1.50");
    EXPECT_EQ(f.render(-1.5), "(1.50)");
    EXPECT_EQ(f.render(0), "zero");
    EXPECT_EQ(f.renderText("abc"), "text:abc");
    EXPECT_EQ(f.renderText(""), "");

    expectCases({
        {"[>=100]\"big\";[<0]\"neg\";0", 150, "big"},
        {"[>=100]\"big\";[<0]\"neg\";0", -3, "neg"},
        {"[>=100]\"big\";[<0]\"neg\";0", 5, "5"},
        {"[<0]\"minus \"0;0", -7, "minus 7"},   // a "< 0" section writes its own sign
        {"[<=-5]0;0.0", -7, "-7"},               // any other bound keeps the sign
        {"[<=-5]0;0.0", -2, "-2.0"},
        {"[>100]0;[<-100]0", 50, "50"},          // no section accepts 50: General
        {"0;-0;;@", 0, ""},
        {"0;-0;;@", -3, "-3"},
        {"0;0", -1.1, "1"},
        {"0", -1.1, "-1"},
        {"\"pos\";\"neg\"", 0, "pos"},
        {"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)", 1234, " 1,234 "},
        {"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)", -1234, " (1,234)"},
        {"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)", 0, " - "},
        {"**0", 5, "5"},
        {"@", 42, "42"},
        {"[Color10]0.0;[Magenta]-0.0", -2, "-2.0"},
    });
    EXPECT_EQ(NumberFormat::parse("0.00").renderText("abc"), "abc");   // no text section: as is
    EXPECT_EQ(NumberFormat::parse("\"(\"@\")\"").renderText("abc"), "(abc)");
    EXPECT_EQ(NumberFormat::parse("@\"-\"@").renderText("ab"), "ab-ab");
}

TEST(NumberFormatNumbers, PlaceholdersLiteralsAndCurrencyTags) {
    expectCases({
        {"[$€-407]#,##0.00", 1234.5, "€1,234.50"},
        {"#,##0.00\\ [$€-407]", 1234.5, "1,234.50 €"},
        {"[$¥-804]#,##0", 1234.5, "¥1,235"},
        {"[$USD]\\ 0", 3, "USD 3"},
        {"[$-409]#,##0", 1234, "1,234"},
        {"#,##0,\"K\"", 1234567, "1,235K"},
        {"0.0,,\"M\"", 123456789, "123.5M"},
        {"000000", 42, "000042"},
        {"###", 0, ""},
        {"?.??", 1.5, "1.5 "},
        {"0.00\"元\"", 12, "12.00元"},
        {"\"电话：\"0", 13800138000, "电话：13800138000"},
        {"0%", 0.5, "50%"},
        {"0.0%%", 0.5, "5000.0%%"},
        {"?/8", 0.3, "2/8"},
        {"# ?/8", 0.3, " 2/8"},
        {"0 ?/?", 0.3, "0 2/7"},
        {"# ?/?", 0.99, "1    "},
        {"# ?/?", -0.5, "- 1/2"},
        {"?\?/??", 0, " 0/1 "},
    });
}

TEST(NumberFormatChineseNumerals, DBNumForNumbers) {
    expectCases({
        {"[DBNum1][$-804]General", 0, "〇"},
        {"[DBNum1][$-804]General", 5, "五"},
        {"[DBNum1][$-804]General", 10, "一十"},
        {"[DBNum1][$-804]General", 12, "一十二"},
        {"[DBNum1][$-804]General", 20, "二十"},
        {"[DBNum1][$-804]General", 105, "一百零五"},
        {"[DBNum1][$-804]General", 110, "一百一十"},
        {"[DBNum1][$-804]General", 1005, "一千零五"},
        {"[DBNum1][$-804]General", 10010, "一万零一十"},
        {"[DBNum1][$-804]General", 120000, "一十二万"},
        {"[DBNum1][$-804]General", 100000001, "一亿零一"},
        {"[DBNum1][$-804]General", 123456789, "一亿二千三百四十五万六千七百八十九"},
        {"[DBNum1][$-804]General", 300000000000, "三千亿"},
        {"[DBNum1][$-804]General", 12.34, "一十二.三四"},
        {"[DBNum1][$-804]General", -5, "-五"},
        {"[DBNum1]0", 2023, "二千零二十三"},
        {"[DBNum2][$-804]General", 123, "壹佰贰拾叁"},
        {"[DBNum2][$-804]General", 0, "零"},
        {"[DBNum2][$-804]General", 10, "壹拾"},
        {"[DBNum2][$-804]General", 1005, "壹仟零伍"},
        {"[DBNum2][$-804]General", 20000, "贰万"},
        {"[DBNum2]0.00\"元\"", 12.5, "壹拾贰.伍零元"},
        {"[DBNum3][$-804]General", 123, "１百２十３"},
        {"[DBNum3][$-804]General", 0, "０"},
        {"[DBNum3][$-804]0.0", 12.5, "１十２.５"},
    });
}

TEST(NumberFormatChineseNumerals, DBNumForDatesAndTimes) {
    expectCases({
        {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", kDay, "二〇一三年五月十四日"},
        {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", 44124, "二〇二〇年十月二十日"},
        {"[DBNum1][$-804]h\"时\"mm\"分\"", kAfternoon, "十三时五分"},
        {"[DBNum1][$-804]上午/下午h\"时\"mm\"分\";@", kAfternoon, "下午一时五分"},
        {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", kDay, "贰零壹叁年伍月壹拾肆日"},
        {"[DBNum3][$-804]yyyy\"年\"m\"月\"d\"日\"", kDay, "２０１３年５月１４日"},
        {"[DBNum3][$-804]yyyy\"年\"mm\"月\"", kDay, "２０１３年０５月"},
    });
}

TEST(NumberFormatLocale, SystemLongDateTimeAndLocaleTags) {
    expectCases({
        {"[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", kDay, "2013年5月14日"},
        {"[$-F400]h:mm:ss\\ AM/PM", kAfternoon, "13:05:09"},
        {"[$-F400]h:mm:ss\\ AM/PM", kMorning, "9:30:00"},
        {"[$-409]mmm\\-yy;@", kDay, "May-13"},
        {"[$-409]dddd", kDay, "Tuesday"},
        {"dddd mmmm d", kDay, "Tuesday May 14"},
        {"ddd mmmmm", kDay, "Tue M"},
        {"[$-804]mmmm", kDay, "五月"},
        {"[$-804]mmm", kDay, "5月"},
        {"[$-804]dddd", kDay, "星期二"},
        {"[$-804]ddd", kDay, "周二"},
        {"[$-zh-CN]dddd", kDay, "星期二"},
        {"aaaa", kDay, "星期二"},
        {"aaa", kDay, "二"},
        {"[$-804]h:mm AM/PM", kAfternoon, "1:05 下午"},
        {"[$-404]yyyy/m/d", kDay, "2013/5/14"},
        {"[ENG][$-409]d\\-mmm\\-yyyy;@", kDay, "14-May-2013"},
    });
}

TEST(NumberFormatDates, LeapYearQuirkOf1900) {
    const std::string_view code = "yyyy-mm-dd dddd";
    expectCases({
        {code, 0, "1900-01-00 Saturday"},
        {code, 1, "1900-01-01 Sunday"},
        {code, 59, "1900-02-28 Tuesday"},
        {code, 60, "1900-02-29 Wednesday"},
        {code, 61, "1900-03-01 Thursday"},
        {code, 2958465, "9999-12-31 Friday"},
        {"yyyy/m/d", 2958466, "2958466"},   // past 9999-12-31: the value as General
        {"yyyy/m/d", -1, "-1"},
        {"[h]:mm:ss", -0.5, "-0.5"},
        {"yyyy/m/d", 36526, "2000/1/1"},
        {"yyyy/m/d", 36585, "2000/2/29"},
    });
}

TEST(NumberFormatDates, Date1904System) {
    expectCases(
        {
            {"yyyy-mm-dd dddd", 0, "1904-01-01 Friday"},
            {"yyyy-mm-dd", 1, "1904-01-02"},
            {"yyyy/m/d", kDay - 1462, "2013/5/14"},
            {"yyyy/m/d h:mm", kAfternoon - 1462, "2013/5/14 13:05"},
            {"yyyy-mm-dd", 2957003, "9999-12-31"},
            {"yyyy-mm-dd", 2957004, "2957004"},
            {"[h]:mm", 1.5, "36:00"},  // elapsed time does not depend on the date system
        },
        true);
    EXPECT_EQ(render("yyyy/m/d", kDay, false), "2013/5/14");
    EXPECT_EQ(render("yyyy/m/d", kDay, true), "2017/5/15");
}

TEST(NumberFormatDates, TimeRoundsToWhatIsShown) {
    expectCases({
        {"h:mm:ss", 0.99999999, "0:00:00"},
        {"yyyy/m/d h:mm:ss", kDay + 0.99999999, "2013/5/15 0:00:00"},
        {"h:mm", 0.99999, "23:59"},                 // 23:59:59.1: seconds round, minutes do not
        {"h:mm:ss", 0.99999, "23:59:59"},
        {"h:mm:ss.00", 0.99999, "23:59:59.14"},
        {"hh:mm:ss.000", 0.70707, "16:58:10.848"},
        {"[h]:mm:ss", 1.5, "36:00:00"},
        {"[mm]:ss", 0.0625, "90:00"},
        {"[ss]", 0.001, "86"},
        {"[hh]", 0.25, "06"},
        {"mm:ss.0", 1.0 / 86400, "00:01.0"},
        {"h AM/PM", 0, "12 AM"},
        {"h AM/PM", 0.5, "12 PM"},
        {"h a/p", 0.75, "6 p"},
        {"上午/下午h:mm", 0.25, "上午6:00"},
        {"m/d h:mm", kAfternoon, "5/14 13:05"},     // m after h is the minute, before it the month
        {"yy.m.d", kDay, "13.5.14"},
    });
}

TEST(NumberFormatParsing, OddCodesNeverFail) {
    const std::string_view codes[] = {"[", "\"unterminated", "0;0;0;0;0", "\\", "_", "*", "[>]0", "[$",
                                      "0.0.0", "E+0", "#,", ",0", "/", "0/", "y\"", "[DBNum9]0",
                                      "0.0000000000000000000000000000000000000000000000000000000000"};
    for (std::string_view code : codes) {
        const NumberFormat f = NumberFormat::parse(code);
        (void)f.render(1234.5678);
        (void)f.render(-1);
        (void)f.render(0);
        (void)f.renderText("x");
    }
    EXPECT_EQ(render("E+0", 5), "E+5");  // no placeholder before E+: text
}

}  // namespace
