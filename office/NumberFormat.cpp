// SPDX-License-Identifier: GPL-3.0-or-later
// Number-format codes (ECMA-376 Part 1 §18.8.31, MS-XLS 2.4.126) parsed into
// sections of tokens, and rendered the way a zh-CN spreadsheet shows them.
//
// A code has up to four sections separated by ';': positive, negative, zero
// and text by default, or chosen by conditions such as [>100]. A section is
// one of four kinds:
//   General  – the General rendering with literal text around it;
//   Number   – digit placeholders 0 # ?, '.', thousands ',' and scaling ',',
//              '%', an exponent E+/E-, or a fraction n/d;
//   Date     – year, month, day, hour, minute, second, elapsed [h] [m] [s],
//              AM/PM, fractional seconds;
//   Text     – '@' and literals (the text section).
// Literals: "quoted", \x, characters without a meaning of their own; _x is a
// space the width of x, *x (fill) shows nothing; [Red], [Color10], [ENG] and
// calendar tags show nothing; [$€-407] shows its symbol.
//
// Decisions where the code alone does not settle the text (all covered by
// tests):
//  * Out-of-range date values (negative, or past 9999-12-31) would show as a
//    row of '#'; we show the value as General instead so no data is lost.
//  * A value that no section's condition accepts is shown as General.
//  * The minus sign is left out when the chosen section is the one for
//    negative numbers (the second, or any section whose condition is < 0 or
//    <= 0): that section writes its own sign. Otherwise a negative value gets
//    a leading '-'.
//  * Fractions show the nearest fraction whose denominator fits the
//    placeholders (0.3 and 1.3 in "# ?/?" are 2/7 and 1 2/7; 1234.9 is
//    1234 8/9).
//  * Exponent forms: with only '0' before the point the mantissa gets that
//    many integer digits; with '#' or '?' the exponent is a multiple of the
//    number of integer placeholders (##0.0E+0 gives engineering notation).
//  * Month and day names are English (Jan, Monday) unless the section carries
//    a Chinese locale tag ([$-804], [$-404] …), which gives 1月/一月, 周一/星期一
//    and 上午/下午 for AM/PM; aaa/aaaa always give 一/星期一.
#include "office/NumberFormat.h"

#include "office/DateSerial.h"
#include "office/NumberFormatDetail.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace corrivo::office {

using detail::Decimal;

// ---------------------------------------------------------------------------
// Built-in formats
// ---------------------------------------------------------------------------

std::string_view builtinFormatCode(int id) {
    switch (id) {
        case 0: return "General";
        case 1: return "0";
        case 2: return "0.00";
        case 3: return "#,##0";
        case 4: return "#,##0.00";
        case 5: return "\"￥\"#,##0;\"￥\"\\-#,##0";
        case 6: return "\"￥\"#,##0;[Red]\"￥\"\\-#,##0";
        case 7: return "\"￥\"#,##0.00;\"￥\"\\-#,##0.00";
        case 8: return "\"￥\"#,##0.00;[Red]\"￥\"\\-#,##0.00";
        case 9: return "0%";
        case 10: return "0.00%";
        case 11: return "0.00E+00";
        case 12: return "# ?/?";
        case 13: return "# ?\?/??";
        case 14: return "yyyy/m/d";
        case 15: return "d-mmm-yy";
        case 16: return "d-mmm";
        case 17: return "mmm-yy";
        case 18: return "h:mm AM/PM";
        case 19: return "h:mm:ss AM/PM";
        case 20: return "h:mm";
        case 21: return "h:mm:ss";
        case 22: return "yyyy/m/d h:mm";
        case 27: return "yyyy\"年\"m\"月\"";
        case 28: return "m\"月\"d\"日\"";
        case 29: return "m\"月\"d\"日\"";
        case 30: return "m-d-yy";
        case 31: return "yyyy\"年\"m\"月\"d\"日\"";
        case 32: return "h\"时\"mm\"分\"";
        case 33: return "h\"时\"mm\"分\"ss\"秒\"";
        case 34: return "上午/下午h\"时\"mm\"分\"";
        case 35: return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
        case 36: return "yyyy\"年\"m\"月\"";
        case 37: return "#,##0 ;(#,##0)";
        case 38: return "#,##0 ;[Red](#,##0)";
        case 39: return "#,##0.00;(#,##0.00)";
        case 40: return "#,##0.00;[Red](#,##0.00)";
        case 41: return "_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ";
        case 42: return "_ \"￥\"* #,##0_ ;_ \"￥\"* \\-#,##0_ ;_ \"￥\"* \"-\"_ ;_ @_ ";
        case 43: return "_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ";
        case 44: return "_ \"￥\"* #,##0.00_ ;_ \"￥\"* \\-#,##0.00_ ;_ \"￥\"* \"-\"??_ ;_ @_ ";
        case 45: return "mm:ss";
        case 46: return "[h]:mm:ss";
        case 47: return "mmss.0";
        case 48: return "##0.0E+0";
        case 49: return "@";
        case 50: return "yyyy\"年\"m\"月\"";
        case 51: return "m\"月\"d\"日\"";
        case 52: return "yyyy\"年\"m\"月\"";
        case 53: return "m\"月\"d\"日\"";
        case 54: return "m\"月\"d\"日\"";
        case 55: return "上午/下午h\"时\"mm\"分\"";
        case 56: return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
        case 57: return "yyyy\"年\"m\"月\"";
        case 58: return "m\"月\"d\"日\"";
        default: return "General";
    }
}

// ---------------------------------------------------------------------------
// Parsed form
// ---------------------------------------------------------------------------

namespace {

// zh-CN system long date and long time, what [$-F800] and [$-F400] stand for.
constexpr std::string_view kLongDate = "yyyy\"年\"m\"月\"d\"日\"";
constexpr std::string_view kLongTime = "h:mm:ss";

enum class T : uint8_t {
    Lit,        // text lits[off, off+len)
    General,
    Text,       // @
    Digit,      // placeholder, ch = '0' '#' '?'  (role decided per kind)
    Point,
    Comma,
    Percent,
    Slash,
    Exp,        // E+ / E- ; ch = 'E' or 'e', plus = '+' shown
    // number roles assigned by layout
    IntDigit,
    DecDigit,
    ExpDigit,
    NumDigit,   // fraction numerator
    DenDigit,   // fraction denominator placeholder
    DenFixed,   // fixed denominator, printed once (first token of it)
    Nothing,    // consumed token (grouping comma, scaling comma, part of a fixed denominator)
    // date and time
    Year,       // w = 2 or 4
    BuddhistYear,
    Month,      // w = 1 … 5
    Day,        // w = 1 … 4 (3, 4 = weekday names)
    CnWeekday,  // aaa (w=3), aaaa (w=4)
    Hour,       // w = 1, 2
    Minute,     // w = 1, 2
    Second,     // w = 1, 2
    ElapsedH,   // w = width
    ElapsedM,
    ElapsedS,
    SubSecond,  // w = digits
    AmPm,
    AP,         // ch = 'A' or 'a'
    CnAmPm,
    Era,
};

struct Tok {
    T t;
    uint8_t w = 0;
    char ch = 0;
    bool plus = false;
    uint32_t off = 0;
    uint32_t len = 0;
};

enum class Kind : uint8_t { Number, General, Date, Text };

enum class Op : uint8_t { None, Lt, Le, Gt, Ge, Eq, Ne };

struct Section {
    std::vector<Tok> toks;
    std::string lits;
    Kind kind = Kind::Number;
    Op op = Op::None;
    double bound = 0;
    int dbnum = 0;
    bool chinese = false;
    bool hasText = false;       // contains '@'
    bool empty = true;          // no tokens at all
    // Number layout
    int intCount = 0;
    int decCount = 0;
    bool grouping = false;
    int shift = 0;              // decimal exponent applied: +2 per '%', -3 per scaling ','
    bool hasPoint = false;
    bool exponent = false;
    int expCount = 0;
    bool engineering = false;
    bool fraction = false;
    bool mixed = false;         // fraction with an integer part
    int numCount = 0;
    int denCount = 0;
    long long denFixed = 0;
    // Date layout
    bool ampm = false;
    int subDigits = 0;

    // Appends literal text, joined to a literal just before it unless
    // `separate` (digits stay single tokens: they may form a denominator).
    void lit(std::string_view s, bool separate = false) {
        if (!separate && !toks.empty() && toks.back().t == T::Lit && !toks.back().ch &&
            toks.back().off + toks.back().len == lits.size()) {
            toks.back().len += static_cast<uint32_t>(s.size());
        } else {
            Tok k{T::Lit};
            k.off = static_cast<uint32_t>(lits.size());
            k.len = static_cast<uint32_t>(s.size());
            k.ch = separate ? s[0] : 0;
            toks.push_back(k);
        }
        lits.append(s);
    }
    std::string_view text(const Tok& k) const { return std::string_view(lits).substr(k.off, k.len); }
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithCI(std::string_view s, size_t i, std::string_view word) {
    if (s.size() - i < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (lower(s[i + k]) != word[k]) return false;
    return true;
}

size_t utf8Length(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return std::min(n, s.size() - i);
}

size_t runOf(std::string_view s, size_t i, char lc) {
    size_t j = i;
    while (j < s.size() && lower(s[j]) == lc) ++j;
    return j - i;
}

struct Pending {
    bool longDate = false;
    bool longTime = false;
};

void parseBracket(std::string_view raw, Section& sec, Pending& pending) {
    std::string b;
    for (char c : raw) b += lower(c);
    if (b.empty()) return;
    const char first = b[0];
    if (first == '<' || first == '>' || first == '=') {
        size_t i = 0;
        Op op = Op::None;
        if (b.compare(0, 2, "<=") == 0) op = Op::Le, i = 2;
        else if (b.compare(0, 2, ">=") == 0) op = Op::Ge, i = 2;
        else if (b.compare(0, 2, "<>") == 0) op = Op::Ne, i = 2;
        else if (first == '<') op = Op::Lt, i = 1;
        else if (first == '>') op = Op::Gt, i = 1;
        else op = Op::Eq, i = 1;
        while (i < b.size() && b[i] == ' ') ++i;
        double v = 0;
        auto r = std::from_chars(b.data() + i, b.data() + b.size(), v);
        if (r.ec == std::errc()) {
            sec.op = op;
            sec.bound = v;
        }
        return;
    }
    if (first == '$') {
        // [$symbol-locale], [$symbol] or [$-locale]
        std::string_view body = raw.substr(1);
        std::string_view symbol, locale;
        if (!body.empty() && body[0] == '-') {
            locale = body.substr(1);
        } else {
            const size_t dash = body.rfind('-');
            if (dash == std::string_view::npos) symbol = body;
            else symbol = body.substr(0, dash), locale = body.substr(dash + 1);
        }
        if (!symbol.empty()) sec.lit(symbol);
        if (!locale.empty()) {
            unsigned long lcid = 0;
            auto r = std::from_chars(locale.data(), locale.data() + locale.size(), lcid, 16);
            if (r.ec == std::errc() && r.ptr == locale.data() + locale.size()) {
                const unsigned long lang = lcid & 0xFFFF;
                if (lang == 0xF800) pending.longDate = true;
                else if (lang == 0xF400) pending.longTime = true;
                else if ((lang & 0x3FF) == 0x04) sec.chinese = true;
            } else if (locale.size() >= 2 && lower(locale[0]) == 'z' && lower(locale[1]) == 'h') {
                sec.chinese = true;
            }
        }
        return;
    }
    if (b.size() == 6 && b.compare(0, 5, "dbnum") == 0 && b[5] >= '1' && b[5] <= '3') {
        sec.dbnum = b[5] - '0';
        return;
    }
    if (first == 'h' || first == 'm' || first == 's') {
        if (b.find_first_not_of(first) == std::string::npos) {
            Tok k{first == 'h' ? T::ElapsedH : first == 'm' ? T::ElapsedM : T::ElapsedS};
            k.w = static_cast<uint8_t>(std::min<size_t>(b.size(), 10));
            sec.toks.push_back(k);
            return;
        }
    }
    // Colours ([Red], [Color10]), [ENG], [JPN], [NatNum…] and other tags
    // change nothing we show.
}

// Reads a section's code token by token: each step takes what starts at `i`
// and moves past it.
struct Tokenizer {
    std::string_view s;
    Section& sec;
    Pending& pending;
    size_t i = 0;

    void add(T t, uint8_t w = 0, char ch = 0) {
        Tok k{t};
        k.w = w;
        k.ch = ch;
        sec.toks.push_back(k);
    }
    bool quoted(char c);
    bool word(char c);
    bool dateLetter(char c);
    void numberOrLiteral(char c);
};

// "text", \x, _x (a space as wide as x), *x (repeat x: nothing shown) and
// [bracketed] tags.
bool Tokenizer::quoted(char c) {
    if (c == '"') {
        size_t j = s.find('"', i + 1);
        if (j == std::string_view::npos) j = s.size();
        sec.lit(s.substr(i + 1, j - i - 1));
        i = j + 1;
        return true;
    }
    if (c == '\\' || c == '_' || c == '*') {
        if (i + 1 >= s.size()) {
            ++i;
            return true;
        }
        const size_t n = utf8Length(s, i + 1);
        if (c == '\\') sec.lit(s.substr(i + 1, n));
        else if (c == '_') sec.lit(" ");
        i += 1 + n;
        return true;
    }
    if (c == '[') {
        const size_t j = s.find(']', i + 1);
        if (j == std::string_view::npos) {
            sec.lit("[");
            ++i;
            return true;
        }
        parseBracket(s.substr(i + 1, j - i - 1), sec, pending);
        i = j + 1;
        return true;
    }
    return false;
}

// Whole words: General (and its Chinese name), AM/PM, A/P, 上午/下午.
bool Tokenizer::word(char c) {
    if (startsWithCI(s, i, "general")) {
        add(T::General);
        i += 7;
        return true;
    }
    if (s.substr(i).starts_with("G/通用格式")) {
        add(T::General);
        i += std::string_view("G/通用格式").size();
        return true;
    }
    if (startsWithCI(s, i, "am/pm")) {
        add(T::AmPm);
        i += 5;
        return true;
    }
    if (startsWithCI(s, i, "a/p")) {
        add(T::AP, 0, c);
        i += 3;
        return true;
    }
    if (s.substr(i).starts_with("上午/下午")) {
        add(T::CnAmPm);
        i += std::string_view("上午/下午").size();
        return true;
    }
    return false;
}

// Runs of a date or time letter (y m d h s e b g aaa), and E+ / E-.
bool Tokenizer::dateLetter(char c) {
    const char lc = lower(c);
    switch (lc) {
        case 'y':
        case 'm':
        case 'd':
        case 'h':
        case 's':
        case 'g': {
            const size_t n = runOf(s, i, lc);
            if (lc == 'y') add(T::Year, n <= 2 ? 2 : 4);
            else if (lc == 'm') add(T::Month, static_cast<uint8_t>(std::min<size_t>(n, 5)));
            else if (lc == 'd') add(T::Day, static_cast<uint8_t>(std::min<size_t>(n, 4)));
            else if (lc == 'h') add(T::Hour, n >= 2 ? 2 : 1);
            else if (lc == 's') add(T::Second, n >= 2 ? 2 : 1);
            else add(T::Era, static_cast<uint8_t>(std::min<size_t>(n, 3)));
            i += n;
            return true;
        }
        case 'e':
            if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
                Tok k{T::Exp};
                k.ch = c;
                k.plus = s[i + 1] == '+';
                sec.toks.push_back(k);
                i += 2;
            } else {
                const size_t n = runOf(s, i, 'e');
                add(T::Year, 4);
                i += n;
            }
            return true;
        case 'b':
            if (i + 1 < s.size() && (s[i + 1] == '1' || s[i + 1] == '2')) {
                i += 2;  // calendar switch (B1 Gregorian, B2 Hijri): shown as Gregorian
            } else {
                const size_t n = runOf(s, i, 'b');
                add(T::BuddhistYear, n <= 2 ? 2 : 4);
                i += n;
            }
            return true;
        case 'a': {
            const size_t n = runOf(s, i, 'a');
            if (n >= 3) add(T::CnWeekday, n >= 4 ? 4 : 3);
            else sec.lit(s.substr(i, n));
            i += n;
            return true;
        }
        default: return false;
    }
}

// Digit placeholders and number punctuation; anything else is shown as it is.
void Tokenizer::numberOrLiteral(char c) {
    switch (c) {
        case '0':
        case '#':
        case '?': add(T::Digit, 0, c); break;
        case '.': add(T::Point); break;
        case ',': add(T::Comma); break;
        case '%': add(T::Percent); break;
        case '/': add(T::Slash); break;
        case '@': add(T::Text); break;
        default: {
            const size_t n = utf8Length(s, i);
            sec.lit(s.substr(i, n), c >= '1' && c <= '9');
            i += n;
            return;
        }
    }
    ++i;
}

void tokenize(std::string_view s, Section& sec, Pending& pending) {
    Tokenizer t{s, sec, pending};
    while (t.i < s.size()) {
        const char c = s[t.i];
        if (t.quoted(c) || t.word(c) || t.dateLetter(c)) continue;
        t.numberOrLiteral(c);
    }
}

bool isDateToken(T t) {
    switch (t) {
        case T::Year:
        case T::BuddhistYear:
        case T::Month:
        case T::Day:
        case T::CnWeekday:
        case T::Hour:
        case T::Second:
        case T::ElapsedH:
        case T::ElapsedM:
        case T::ElapsedS:
        case T::AmPm:
        case T::AP:
        case T::CnAmPm: return true;
        default: return false;
    }
}

// Turns a token back into literal text (a character that has no meaning in
// the section's kind).
void toLiteral(Section& sec, size_t i, std::string_view text) {
    Tok& k = sec.toks[i];
    k.t = T::Lit;
    k.off = static_cast<uint32_t>(sec.lits.size());
    k.len = static_cast<uint32_t>(text.size());
    sec.lits.append(text);
}

void layoutDate(Section& sec) {
    auto& toks = sec.toks;
    const size_t n = toks.size();
    for (size_t i = 0; i < n; ++i) {
        Tok& k = toks[i];
        switch (k.t) {
            case T::Month:
                if (k.w <= 2) {
                    // m / mm is the minute right after an hour or right before a second.
                    bool minute = false;
                    for (size_t j = i; j-- > 0;) {
                        if (toks[j].t == T::Lit) continue;
                        if (!isDateToken(toks[j].t)) continue;
                        minute = toks[j].t == T::Hour || toks[j].t == T::ElapsedH;
                        break;
                    }
                    if (!minute) {
                        for (size_t j = i + 1; j < n; ++j) {
                            if (toks[j].t == T::Lit) continue;
                            if (!isDateToken(toks[j].t)) continue;
                            minute = toks[j].t == T::Second || toks[j].t == T::ElapsedS;
                            break;
                        }
                    }
                    if (minute) k.t = T::Minute;
                }
                break;
            case T::AmPm:
            case T::AP:
            case T::CnAmPm: sec.ampm = true; break;
            case T::Point: {
                size_t j = i + 1;
                while (j < n && toks[j].t == T::Digit && toks[j].ch == '0') ++j;
                if (j > i + 1) {
                    k.t = T::SubSecond;
                    k.w = static_cast<uint8_t>(std::min<size_t>(j - i - 1, 3));
                    sec.subDigits = std::max<int>(sec.subDigits, k.w);
                    for (size_t m = i + 1; m < j; ++m) toks[m].t = T::Nothing;
                    // Digits past the third show as zeros.
                    for (size_t m = i + 4; m < j; ++m) toLiteral(sec, m, "0");
                } else {
                    toLiteral(sec, i, ".");
                }
                break;
            }
            case T::Digit: toLiteral(sec, i, std::string_view(&k.ch, 1)); break;
            case T::Comma: toLiteral(sec, i, ","); break;
            case T::Percent: toLiteral(sec, i, "%"); break;
            case T::Slash: toLiteral(sec, i, "/"); break;
            case T::Exp: {
                const char text[2] = {k.ch, k.plus ? '+' : '-'};
                toLiteral(sec, i, std::string_view(text, 2));
                break;
            }
            case T::General: toLiteral(sec, i, "General"); break;
            default: break;
        }
    }
}

bool isLiteralDigit(const Section& sec, const Tok& k) {
    if (k.t != T::Lit) return false;
    const std::string_view s = sec.text(k);
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isSpaceLiteral(const Section& sec, const Tok& k) {
    if (k.t != T::Lit) return false;
    const std::string_view s = sec.text(k);
    return !s.empty() && s.find_first_not_of(' ') == std::string_view::npos;
}

bool layoutFraction(Section& sec) {
    auto& toks = sec.toks;
    const size_t n = toks.size();
    size_t slash = n;
    for (size_t i = 0; i < n && slash == n; ++i) {
        if (toks[i].t != T::Slash) continue;
        bool before = false;
        for (size_t j = 0; j < i; ++j) before = before || toks[j].t == T::Digit;
        size_t j = i + 1;
        while (j < n && isSpaceLiteral(sec, toks[j])) ++j;
        const bool after = j < n && (toks[j].t == T::Digit || isLiteralDigit(sec, toks[j]));
        if (before && after) slash = i;
    }
    if (slash == n) return false;
    sec.fraction = true;

    // Denominator: placeholders, or a number written out (?/8, ??/16, ?/10).
    size_t d = slash + 1;
    while (d < n && isSpaceLiteral(sec, toks[d])) ++d;
    const size_t denBegin = d;
    bool fixed = false;
    std::string fixedDigits;
    while (d < n && (toks[d].t == T::Digit || isLiteralDigit(sec, toks[d]))) {
        if (toks[d].t == T::Lit) {
            fixed = true;
            fixedDigits += sec.text(toks[d]);
        } else {
            fixedDigits += toks[d].ch == '0' ? '0' : '?';
        }
        ++d;
    }
    if (fixed) {
        // Placeholders inside a written number stand for zeros (?/10).
        long long den = 0;
        for (char c : fixedDigits) den = std::min<long long>(den * 10 + (c == '?' ? 0 : c - '0'), 1000000000000LL);
        sec.denFixed = den > 0 ? den : 1;
        toks[denBegin].t = T::DenFixed;
        toks[denBegin].w = static_cast<uint8_t>(std::min<size_t>(fixedDigits.size(), 255));
        for (size_t i = denBegin + 1; i < d; ++i) toks[i].t = T::Nothing;
    } else {
        for (size_t i = denBegin; i < d; ++i) toks[i].t = T::DenDigit;
        sec.denCount = static_cast<int>(d - denBegin);
    }

    // Numerator: the run of placeholders nearest before the slash.
    size_t e = slash;
    while (e > 0 && toks[e - 1].t != T::Digit) --e;
    size_t b = e;
    while (b > 0 && toks[b - 1].t == T::Digit) --b;
    for (size_t i = b; i < e; ++i) toks[i].t = T::NumDigit;
    sec.numCount = static_cast<int>(e - b);
    // Integer part: any placeholders before that.
    for (size_t i = 0; i < b; ++i) {
        if (toks[i].t == T::Digit) {
            toks[i].t = T::IntDigit;
            ++sec.intCount;
        }
    }
    sec.mixed = sec.intCount > 0;
    // Everything else that has no meaning in a fraction is literal.
    for (size_t i = 0; i < n; ++i) {
        switch (toks[i].t) {
            case T::Digit: toLiteral(sec, i, std::string_view(&toks[i].ch, 1)); break;
            case T::Point: toLiteral(sec, i, "."); break;
            case T::Comma: toLiteral(sec, i, ","); break;
            case T::Percent: sec.shift += 2; break;
            case T::Slash:
                if (i != slash) toLiteral(sec, i, "/");
                break;
            case T::Exp: {
                const char text[2] = {toks[i].ch, toks[i].plus ? '+' : '-'};
                toLiteral(sec, i, std::string_view(text, 2));
                break;
            }
            default: break;
        }
    }
    return true;
}

void layoutNumber(Section& sec) {
    if (layoutFraction(sec)) return;
    auto& toks = sec.toks;
    const size_t n = toks.size();
    size_t point = n, exp = n;
    for (size_t i = 0; i < n; ++i) {
        if (toks[i].t == T::Exp && exp == n) exp = i;
        else if (toks[i].t == T::Exp) {
            const char text[2] = {toks[i].ch, toks[i].plus ? '+' : '-'};
            toLiteral(sec, i, std::string_view(text, 2));
        }
    }
    // An exponent needs a placeholder before it; otherwise E+ is text.
    if (exp < n) {
        bool digitBefore = false;
        for (size_t i = 0; i < exp; ++i) digitBefore = digitBefore || toks[i].t == T::Digit;
        if (!digitBefore) {
            const char text[2] = {toks[exp].ch, toks[exp].plus ? '+' : '-'};
            toLiteral(sec, exp, std::string_view(text, 2));
            exp = n;
        }
    }
    for (size_t i = 0; i < exp; ++i) {
        if (toks[i].t != T::Point) continue;
        if (point == n) point = i;
        else toLiteral(sec, i, ".");
    }
    sec.hasPoint = point < n;
    sec.exponent = exp < n;
    const size_t mantissaEnd = std::min(point, exp);
    for (size_t i = 0; i < n; ++i) {
        Tok& k = toks[i];
        if (k.t == T::Digit) {
            if (i < mantissaEnd) k.t = T::IntDigit, ++sec.intCount;
            else if (i < exp) k.t = T::DecDigit, ++sec.decCount;
            else k.t = T::ExpDigit, ++sec.expCount;
        } else if (k.t == T::Point && i > exp) {
            toLiteral(sec, i, ".");
        }
    }
    // Commas: between integer placeholders they group thousands; right after
    // the last placeholder (before the point or the end) each divides by 1000.
    for (size_t i = 0; i < n; ++i) {
        if (toks[i].t != T::Comma) continue;
        size_t p = i;
        while (p > 0 && toks[p - 1].t == T::Comma) --p;
        const bool afterDigit = p > 0 && (toks[p - 1].t == T::IntDigit || toks[p - 1].t == T::DecDigit ||
                                          toks[p - 1].t == T::Nothing);
        bool intDigitAfter = false;
        for (size_t j = i + 1; j < mantissaEnd; ++j) intDigitAfter = intDigitAfter || toks[j].t == T::IntDigit;
        bool digitBeforeInt = false;
        for (size_t j = 0; j < i && j < mantissaEnd; ++j) digitBeforeInt = digitBeforeInt || toks[j].t == T::IntDigit;
        if (i < mantissaEnd && digitBeforeInt && intDigitAfter) {
            sec.grouping = true;
            toks[i].t = T::Nothing;
            continue;
        }
        size_t q = i + 1;
        while (q < n && toks[q].t == T::Comma) ++q;
        const bool digitNext = q < n && (toks[q].t == T::IntDigit || toks[q].t == T::DecDigit);
        if (afterDigit && !digitNext && i < exp) {
            sec.shift -= 3;
            toks[i].t = T::Nothing;
            continue;
        }
        toLiteral(sec, i, ",");
    }
    for (const Tok& k : toks)
        if (k.t == T::Percent) sec.shift += 2;
    if (sec.exponent) {
        for (size_t i = 0; i < mantissaEnd; ++i)
            if (toks[i].t == T::IntDigit && toks[i].ch != '0') sec.engineering = true;
        sec.engineering = sec.engineering && sec.intCount > 1;
    }
    for (size_t i = 0; i < n; ++i)
        if (toks[i].t == T::Slash) toLiteral(sec, i, "/");
}

void classify(Section& sec) {
    bool date = false, general = false, digits = false;
    for (const Tok& k : sec.toks) {
        date = date || isDateToken(k.t);
        general = general || k.t == T::General;
        digits = digits || k.t == T::Digit;
        sec.hasText = sec.hasText || k.t == T::Text;
    }
    sec.empty = sec.toks.empty();
    // Era letters mean something only beside other date parts.
    if (!date) {
        for (size_t i = 0; i < sec.toks.size(); ++i) {
            if (sec.toks[i].t == T::Era) toLiteral(sec, i, std::string(sec.toks[i].w, 'g'));
        }
    }
    if (date) {
        sec.kind = Kind::Date;
        layoutDate(sec);
    } else if (general) {
        sec.kind = Kind::General;
        for (size_t i = 0; i < sec.toks.size(); ++i) {
            const Tok& k = sec.toks[i];
            switch (k.t) {
                case T::Digit: toLiteral(sec, i, std::string_view(&k.ch, 1)); break;
                case T::Point: toLiteral(sec, i, "."); break;
                case T::Comma: toLiteral(sec, i, ","); break;
                case T::Percent: toLiteral(sec, i, "%"); break;
                case T::Slash: toLiteral(sec, i, "/"); break;
                default: break;
            }
        }
    } else if (sec.hasText && !digits) {
        sec.kind = Kind::Text;
    } else {
        sec.kind = Kind::Number;
        layoutNumber(sec);
    }
}

Section parseSection(std::string_view s) {
    Section sec;
    Pending pending;
    tokenize(s, sec, pending);
    if (pending.longDate || pending.longTime) {
        // The system long date / time replaces whatever the section spells.
        Section sys;
        Pending ignored;
        tokenize(pending.longDate ? kLongDate : kLongTime, sys, ignored);
        sys.op = sec.op;
        sys.bound = sec.bound;
        sys.dbnum = sec.dbnum;
        sys.chinese = true;
        sec = std::move(sys);
    }
    classify(sec);
    return sec;
}

std::vector<std::string_view> splitSections(std::string_view code) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    bool quoted = false, bracket = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            if (c == '"') quoted = false;
            continue;
        }
        if (bracket) {
            if (c == ']') bracket = false;
            continue;
        }
        if (c == '"') quoted = true;
        else if (c == '[') bracket = code.find(']', i + 1) != std::string_view::npos;
        else if (c == '\\' || c == '_' || c == '*') {
            if (i + 1 < code.size()) i += utf8Length(code, i + 1);
        } else if (c == ';') {
            parts.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(code.substr(start));
    return parts;
}

}  // namespace

struct NumberFormat::Impl {
    std::vector<Section> sections;
    int numberSections = 0;   // sections used for numbers (0: General)
    int textSection = -1;     // section used for text, -1: text shows as is
    bool general = false;     // exactly "General"
    bool date = false;
    bool conditional = false;
};

// ---------------------------------------------------------------------------
// Rendering
// ---------------------------------------------------------------------------

namespace {

const char* const kMonthAbbr[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthFull[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
const char* const kDayAbbr[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDayFull[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kCnMonthFull[12] = {"一月", "二月", "三月", "四月", "五月", "六月",
                                      "七月", "八月", "九月", "十月", "十一月", "十二月"};
const char* const kCnMonthLetter[12] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十", "十"};
const char* const kCnDay[7] = {"日", "一", "二", "三", "四", "五", "六"};

bool matches(Op op, double bound, double v) {
    switch (op) {
        case Op::Lt: return v < bound;
        case Op::Le: return v <= bound;
        case Op::Gt: return v > bound;
        case Op::Ge: return v >= bound;
        case Op::Eq: return v == bound;
        case Op::Ne: return v != bound;
        case Op::None: return true;
    }
    return true;
}

// A section chosen for negative numbers writes its own sign.
bool writesOwnSign(Op op, double bound) { return (op == Op::Lt || op == Op::Le) && bound == 0; }

void appendLiteral(std::string& out, const Section& sec, const Tok& k) { out.append(sec.lits, k.off, k.len); }

// Digits of the integer part of d (may be empty for zero).
struct IntDigits {
    char buf[400];
    int len = 0;
    void fill(const Decimal& d) {
        len = 0;
        const int n = std::min<int>(std::max(d.point, 0), static_cast<int>(sizeof buf));
        for (int i = 0; i < n; ++i) buf[len++] = d.at(i);
    }
    void fill(long long v) {
        len = 0;
        if (v <= 0) return;
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        len = static_cast<int>(r.ptr - buf);
    }
};

// Emits the placeholder `j` (0 = leftmost) of `count` integer placeholders
// right-aligned over `digits`. The leftmost one also takes any extra digits.
// `forceZero` shows a 0 in the units place even for '#'.
void emitIntPlaceholder(std::string& out, char ph, int j, int count, const IntDigits& digits, bool grouping,
                        bool forceZero = false) {
    const int len = digits.len;
    auto separator = [&](int pos) {
        if (grouping && pos > 0 && pos % 3 == 0) out += ',';
    };
    if (j == 0 && len > count) {
        for (int k = 0; k < len - count; ++k) {
            out += digits.buf[k];
            separator(len - 1 - k);
        }
    }
    const int pos = count - 1 - j;
    if (pos < len) {
        out += digits.buf[len - 1 - pos];
        separator(pos);
    } else if (ph == '0' || (forceZero && pos == 0)) {
        out += '0';
        separator(pos);
    } else if (ph == '?') {
        out += ' ';
        if (grouping && pos > 0 && pos % 3 == 0) out += ' ';
    }
}

void renderNumberSection(std::string& out, const Section& sec, double a) {
    Decimal d;
    detail::decompose15(a, d);
    if (!d.isZero()) d.point += sec.shift;

    int exponent = 0;
    if (sec.exponent && !d.isZero()) {
        const int k = std::max(sec.intCount, 1);
        for (int attempt = 0; attempt < 2; ++attempt) {
            Decimal m = d;
            const int x = m.point - 1;
            if (sec.engineering) {
                exponent = (x >= 0 ? x / k : -((-x + k - 1) / k)) * k;
            } else {
                exponent = sec.intCount == 0 ? x + 1 : x - (k - 1);
            }
            m.point -= exponent;
            detail::roundToFraction(m, sec.decCount);
            const int intDigits = std::max(m.point, 0);
            const int allowed = sec.engineering ? k : std::max(sec.intCount, 0);
            if (intDigits > allowed && attempt == 0 && !m.isZero()) {
                // Rounding carried into a new digit (9.99 → 10.0): take the next exponent.
                d = m;
                d.point += exponent;
                continue;
            }
            d = m;
            break;
        }
    } else {
        detail::roundToFraction(d, sec.decCount);
    }

    IntDigits ints;
    ints.fill(d);
    int lastFracNonZero = -1;
    for (int k = 0; k < sec.decCount; ++k)
        if (d.at(d.point + k) != '0') lastFracNonZero = k;

    int intIndex = 0, decIndex = 0, expIndex = 0;
    IntDigits expDigits;
    expDigits.fill(static_cast<long long>(exponent < 0 ? -exponent : exponent));
    for (const Tok& k : sec.toks) {
        switch (k.t) {
            case T::Lit: appendLiteral(out, sec, k); break;
            case T::IntDigit:
                emitIntPlaceholder(out, k.ch, intIndex++, sec.intCount, ints, sec.grouping);
                break;
            case T::Point:
                if (sec.intCount == 0 && ints.len > 0) out.append(ints.buf, ints.len);
                out += '.';
                break;
            case T::DecDigit: {
                const int idx = decIndex++;
                if (idx <= lastFracNonZero) out += d.at(d.point + idx);
                else if (k.ch == '0') out += '0';
                else if (k.ch == '?') out += ' ';
                break;
            }
            case T::Percent: out += '%'; break;
            case T::Exp:
                if (sec.intCount == 0 && !sec.hasPoint && ints.len > 0) out.append(ints.buf, ints.len);
                out += k.ch;
                if (exponent < 0) out += '-';
                else if (k.plus) out += '+';
                break;
            case T::ExpDigit: emitIntPlaceholder(out, k.ch, expIndex++, sec.expCount, expDigits, false); break;
            default: break;
        }
    }
}

// The fraction nearest to x whose denominator is at most maxDen: the last
// continued-fraction convergent that fits, or the best semiconvergent past
// it when that lies closer. 0.9000000000000909 (the fraction of 1234.9) with
// denominators up to 9 is 8/9, not 1/1: the next convergent, 9/10, does not
// fit, and the last one that does is far from the value.
void approximate(double x, long long maxDen, double& num, double& den) {
    double h0 = 0, k0 = 1, h1 = 1, k1 = 0;
    num = std::floor(x);
    den = 1;
    double r = x;
    for (int iter = 0; iter < 64; ++iter) {
        const double a = std::floor(r);
        if (a > 1e15) break;
        const double h2 = a * h1 + h0;
        const double k2 = a * k1 + k0;
        if (k2 > static_cast<double>(maxDen)) {
            // Semiconvergents (h0 + t·h1)/(k0 + t·k1), t < a, approach x
            // from the other side; the largest t that fits is the nearest.
            if (k1 > 0) {
                const double t = std::floor((static_cast<double>(maxDen) - k0) / k1);
                if (t >= 1) {
                    const double sh = h0 + t * h1, sk = k0 + t * k1;
                    if (std::fabs(x - sh / sk) < std::fabs(x - num / den)) {
                        num = sh;
                        den = sk;
                    }
                }
            }
            break;
        }
        num = h2;
        den = k2;
        const double f = r - a;
        if (f < 5e-8) break;
        r = 1 / f;
        h0 = h1, k0 = k1, h1 = h2, k1 = k2;
    }
}

void renderFractionSection(std::string& out, const Section& sec, double a) {
    if (sec.shift != 0) a *= std::pow(10.0, sec.shift);
    double whole = 0, num = 0, den = 1;
    const double x = sec.mixed ? a - std::floor(a) : a;
    if (sec.mixed) whole = std::floor(a);
    if (sec.denFixed > 0) {
        den = static_cast<double>(sec.denFixed);
        num = std::floor(x * den + 0.5);
    } else {
        long long maxDen = 1;
        for (int i = 0; i < std::min(sec.denCount, 15); ++i) maxDen *= 10;
        approximate(x, std::max(maxDen - 1, 1LL), num, den);
    }
    if (sec.mixed && num >= den) {
        whole += 1;
        num -= den;
    }
    const bool blank = sec.mixed && num == 0;

    IntDigits wholeDigits, numDigits, denDigits;
    {
        Decimal w;
        detail::decompose15(whole, w);
        wholeDigits.fill(w);
        Decimal nd;
        detail::decompose15(num, nd);
        numDigits.fill(nd);
        if (!sec.mixed && numDigits.len == 0) numDigits.buf[numDigits.len++] = '0';
        denDigits.fill(static_cast<long long>(den));
    }
    int intIndex = 0, numIndex = 0, denIndex = 0;
    bool inFraction = false;  // between the first numerator placeholder and the denominator's end
    for (const Tok& k : sec.toks) {
        switch (k.t) {
            case T::Lit:
                if (blank && inFraction) out.append(sec.text(k).size(), ' ');
                else appendLiteral(out, sec, k);
                break;
            case T::IntDigit:
                emitIntPlaceholder(out, k.ch, intIndex++, sec.intCount, wholeDigits, false, blank);
                break;
            case T::NumDigit:
                inFraction = true;
                if (blank) out += ' ';
                else emitIntPlaceholder(out, k.ch, numIndex++, sec.numCount, numDigits, false);
                break;
            case T::Slash: out += blank ? ' ' : '/'; break;
            case T::DenDigit: {
                const int idx = denIndex++;
                if (blank) out += ' ';
                else if (idx < denDigits.len) {
                    out += denDigits.buf[idx];
                    if (idx == sec.denCount - 1 && denDigits.len > sec.denCount)
                        out.append(denDigits.buf + idx + 1, denDigits.len - idx - 1);
                } else if (k.ch != '#') out += ' ';
                if (idx == sec.denCount - 1) inFraction = false;
                break;
            }
            case T::DenFixed:
                if (blank) out.append(k.w, ' ');
                else detail::appendUnsigned(out, static_cast<unsigned long long>(sec.denFixed));
                inFraction = false;
                break;
            case T::Percent: out += '%'; break;
            default: break;
        }
    }
}

struct DateParts {
    CivilDate date;
    long long hour = 0, minute = 0, second = 0;  // of the day
    long long sub = 0;                           // fraction of a second in units of 10^-subDigits
    long long totalHours = 0, totalMinutes = 0, totalSeconds = 0;
};

// Splits a serial into date and time, rounding the time to the precision
// the section shows (whole seconds or 1 to 3 decimals). False: out of range.
bool splitSerial(double v, bool date1904, int subDigits, DateParts& p) {
    if (!(v >= 0)) return false;
    const long long offset = date1904 ? kDate1904Offset : 0;
    if (v + static_cast<double>(offset) >= static_cast<double>(kMaxSerial1900 + 1)) return false;
    long long unitsPerSecond = 1;
    for (int i = 0; i < subDigits; ++i) unitsPerSecond *= 10;
    const long long unitsPerDay = 86400 * unitsPerSecond;
    const long long units = static_cast<long long>(std::floor(v * static_cast<double>(unitsPerDay) + 0.5));
    long long days = units / unitsPerDay;
    const long long rest = units % unitsPerDay;
    if (days + offset > kMaxSerial1900) return false;
    p.sub = rest % unitsPerSecond;
    const long long secs = rest / unitsPerSecond;
    p.hour = secs / 3600;
    p.minute = secs / 60 % 60;
    p.second = secs % 60;
    p.totalSeconds = days * 86400 + secs;
    p.totalMinutes = p.totalSeconds / 60;
    p.totalHours = p.totalSeconds / 3600;
    p.date = civilFromSerial1900(days + offset);
    return true;
}

// A date field, through the section's Chinese numerals if any.
void emitField(std::string& out, const Section& sec, long long v, int width) {
    if (sec.dbnum == 0) {
        detail::appendPadded(out, v, width);
    } else if (sec.dbnum == detail::kFullWidth) {
        std::string plain;
        detail::appendPadded(plain, v, width);
        detail::appendChineseDigits(out, plain, sec.dbnum);
    } else {
        detail::appendChineseField(out, v, sec.dbnum);
    }
}

void emitYear(std::string& out, const Section& sec, int year, int width) {
    std::string plain;
    detail::appendPadded(plain, width == 2 ? year % 100 : year, width);
    if (sec.dbnum == 0) out += plain;
    else detail::appendChineseDigits(out, plain, sec.dbnum);
}

void renderDateSection(std::string& out, const Section& sec, const DateParts& p) {
    const CivilDate& d = p.date;
    for (const Tok& k : sec.toks) {
        switch (k.t) {
            case T::Lit: appendLiteral(out, sec, k); break;
            case T::Year: emitYear(out, sec, d.year, k.w); break;
            case T::BuddhistYear: emitYear(out, sec, d.year + 543, k.w); break;
            case T::Month:
                if (k.w <= 2) emitField(out, sec, d.month, k.w);
                else if (sec.chinese) {
                    if (k.w == 3) {
                        emitField(out, sec, d.month, 1);
                        out += "月";
                    } else if (k.w == 4) {
                        out += kCnMonthFull[d.month - 1];
                    } else {
                        out += kCnMonthLetter[d.month - 1];
                    }
                } else if (k.w == 3) out += kMonthAbbr[d.month - 1];
                else if (k.w == 4) out += kMonthFull[d.month - 1];
                else out += kMonthAbbr[d.month - 1][0];
                break;
            case T::Day:
                if (k.w <= 2) emitField(out, sec, d.day, k.w);
                else if (sec.chinese) {
                    out += k.w == 3 ? "周" : "星期";
                    out += kCnDay[d.weekday];
                } else out += k.w == 3 ? kDayAbbr[d.weekday] : kDayFull[d.weekday];
                break;
            case T::CnWeekday:
                if (k.w == 4) out += "星期";
                out += kCnDay[d.weekday];
                break;
            case T::Hour: {
                long long h = p.hour;
                if (sec.ampm) {
                    h %= 12;
                    if (h == 0) h = 12;
                }
                emitField(out, sec, h, k.w);
                break;
            }
            case T::Minute: emitField(out, sec, p.minute, k.w); break;
            case T::Second: emitField(out, sec, p.second, k.w); break;
            case T::ElapsedH: emitField(out, sec, p.totalHours, k.w); break;
            case T::ElapsedM: emitField(out, sec, p.totalMinutes, k.w); break;
            case T::ElapsedS: emitField(out, sec, p.totalSeconds, k.w); break;
            case T::SubSecond: {
                out += '.';
                long long sub = p.sub;
                for (int i = k.w; i < sec.subDigits; ++i) sub /= 10;
                std::string plain;
                detail::appendPadded(plain, sub, k.w);
                if (sec.dbnum == 0) out += plain;
                else detail::appendChineseDigits(out, plain, sec.dbnum);
                break;
            }
            case T::AmPm:
                if (sec.chinese) out += p.hour < 12 ? "上午" : "下午";
                else out += p.hour < 12 ? "AM" : "PM";
                break;
            case T::AP:
                if (k.ch == 'a') out += p.hour < 12 ? 'a' : 'p';
                else out += p.hour < 12 ? 'A' : 'P';
                break;
            case T::CnAmPm: out += p.hour < 12 ? "上午" : "下午"; break;
            default: break;
        }
    }
}

void renderGeneralSection(std::string& out, const Section& sec, double v) {
    for (const Tok& k : sec.toks) {
        if (k.t == T::Lit) appendLiteral(out, sec, k);
        else if (k.t == T::General) renderGeneral(out, v);
    }
}

void renderTextSection(std::string& out, const Section& sec, std::string_view text) {
    for (const Tok& k : sec.toks) {
        if (k.t == T::Lit) appendLiteral(out, sec, k);
        else if (k.t == T::Text || k.t == T::General) out += text;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// NumberFormat
// ---------------------------------------------------------------------------

namespace {

std::shared_ptr<const NumberFormat::Impl> makeGeneral() {
    auto impl = std::make_shared<NumberFormat::Impl>();
    impl->general = true;
    return impl;
}

const std::shared_ptr<const NumberFormat::Impl>& sharedGeneral() {
    static const std::shared_ptr<const NumberFormat::Impl> general = makeGeneral();
    return general;
}

}  // namespace

NumberFormat::NumberFormat() : impl_(sharedGeneral()) {}

NumberFormat NumberFormat::parse(std::string_view code) {
    NumberFormat f;
    if (code.empty()) return f;
    auto impl = std::make_shared<Impl>();
    const auto parts = splitSections(code);
    for (size_t i = 0; i < parts.size() && i < 4; ++i) impl->sections.push_back(parseSection(parts[i]));
    auto& secs = impl->sections;
    const int n = static_cast<int>(secs.size());
    if (n == 4) {
        impl->textSection = 3;
        impl->numberSections = 3;
    } else if (n > 1 && secs[n - 1].hasText) {
        // A last section holding '@' is the text section ("0;@").
        impl->textSection = n - 1;
        impl->numberSections = n - 1;
    } else if (n == 1 && secs[0].hasText) {
        impl->textSection = 0;
        impl->numberSections = secs[0].kind == Kind::Text ? 0 : 1;
    } else {
        impl->numberSections = n;
    }
    for (int i = 0; i < impl->numberSections; ++i) impl->conditional = impl->conditional || secs[i].op != Op::None;
    impl->general = impl->numberSections == 1 && !impl->conditional && secs[0].kind == Kind::General &&
                    secs[0].toks.size() == 1 && secs[0].dbnum == 0 && impl->textSection < 0;
    for (int i = 0; i < impl->numberSections; ++i) impl->date = impl->date || secs[i].kind == Kind::Date;
    f.impl_ = std::move(impl);
    return f;
}

bool NumberFormat::isGeneral() const { return impl_->general; }

bool NumberFormat::isDate() const { return impl_->date; }

std::string NumberFormat::render(double value, bool date1904) const {
    std::string out;
    renderTo(out, value, date1904);
    return out;
}

void NumberFormat::renderTo(std::string& out, double value, bool date1904) const {
    const Impl& f = *impl_;
    if (f.general || f.numberSections == 0 || !std::isfinite(value)) {
        renderGeneral(out, value);
        return;
    }
    if (value == 0) value = 0;  // no negative zero

    // Choose the section.
    const int n = f.numberSections;
    int chosen = -1;
    Op effective = Op::None;
    double bound = 0;
    if (!f.conditional) {
        if (n == 1 || value > 0 || (n == 2 && value == 0)) chosen = 0;
        else if (value < 0) chosen = 1, effective = Op::Lt;
        else chosen = 2;
    } else {
        for (int i = 0; i < n && chosen < 0; ++i) {
            const Section& s = f.sections[i];
            Op op = s.op;
            double b = s.bound;
            if (op == Op::None) {
                // A section without a condition beside conditional ones: the
                // first stands for positive numbers (and zero when there is no
                // third section), any later one for whatever is left.
                if (i == 0) op = n >= 3 ? Op::Gt : Op::Ge, b = 0;
            }
            if (matches(op, b, value)) chosen = i, effective = op, bound = b;
        }
    }
    if (chosen < 0) {
        renderGeneral(out, value);
        return;
    }
    const Section& sec = f.sections[chosen];
    const bool negative = value < 0;
    const bool showSign = negative && !writesOwnSign(effective, bound);
    const double a = std::fabs(value);

    if (sec.kind == Kind::Date) {
        DateParts parts;
        if (!splitSerial(value, date1904, sec.subDigits, parts)) {
            renderGeneral(out, value);
            return;
        }
        renderDateSection(out, sec, parts);
        return;
    }
    if (sec.empty) return;
    const size_t start = out.size();
    if (sec.kind == Kind::General) {
        renderGeneralSection(out, sec, showSign ? value : a);
    } else if (sec.kind == Kind::Text) {
        if (showSign) out += '-';
        for (const Tok& k : sec.toks)
            if (k.t == T::Lit) appendLiteral(out, sec, k);
    } else {
        if (showSign) out += '-';
        if (sec.fraction) renderFractionSection(out, sec, a);
        else renderNumberSection(out, sec, a);
    }
    if (sec.dbnum != 0) {
        std::string tail = out.substr(start);
        detail::chineseNumerals(tail, sec.dbnum);
        out.resize(start);
        out += tail;
    }
}

std::string NumberFormat::renderText(std::string_view text) const {
    const Impl& f = *impl_;
    if (f.textSection < 0 || text.empty()) return std::string(text);
    std::string out;
    renderTextSection(out, f.sections[f.textSection], text);
    return out;
}

}  // namespace corrivo::office
