// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/XlsxSheetLoader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "office/DateSerial.h"
#include "office/UsedRange.h"
#include "office/XlsxPackage.h"
#include "office/XlsxSharedStrings.h"
#include "office/XlsxStyles.h"

namespace corrivo::office {

namespace {


// "B12" → row 11, column 1 (0-based). False unless letters then digits
// within A1:XFD1048576.
bool parseCellRef(std::string_view ref, int& row, int& column) {
    const char* p = ref.data();
    const char* const end = p + ref.size();
    int col = 0;
    int letters = 0;
    for (; p < end && letters < 4; ++p, ++letters) {
        // Masking with 0xDF clears the lower-case bit, so "b12" reads like "B12"; bytes outside
        // the letters do not land in A–Z and end the letter run.
        const unsigned char c = static_cast<unsigned char>(*p) & 0xDF;  // upper case
        if (c < 'A' || c > 'Z') break;
        // Letters read as base-26 digits with A = 1: "XFD" gives 24·676 + 6·26 + 4 = 16384.
        col = col * 26 + (c - 'A' + 1);
    }
    // Requires at least one letter and a row part after it. Refuses a leading '0', so row 0 and
    // "B012" fail. Refuses more than seven digits, so `r` cannot overflow before the range check.
    // A fifth letter is caught in the digit loop below.
    if (letters == 0 || col > kMaxColumns || p == end || *p == '0' || end - p > 7) return false;
    int r = 0;
    for (; p < end; ++p) {
        // The unsigned subtraction wraps for bytes below '0', so the single `d > 9` test rejects
        // every non-digit.
        const unsigned d = unsigned(static_cast<unsigned char>(*p)) - '0';
        if (d > 9) return false;
        r = r * 10 + int(d);
    }
    if (r > kMaxRows) return false;
    row = r - 1;
    column = col - 1;
    return true;
}

// A non-negative decimal index ("0" … at most 18 digits), without the
// generality of from_chars.
inline bool parseIndex(std::string_view text, size_t& value) {
    // At most 18 digits keep `v` below 10^18, so it cannot wrap where size_t is 64 bits.
    if (text.empty() || text.size() > 18) return false;
    size_t v = 0;
    for (const char c : text) {
        const unsigned d = unsigned(static_cast<unsigned char>(c)) - '0';
        if (d > 9) return false;
        v = v * 10 + d;
    }
    value = v;
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// An xsd:double as a cell value: finite, optional leading '+'.
bool parseNumber(std::string_view text, double& value) {
    text = trimmed(text);
    // std::from_chars does not accept a leading '+', so it is dropped here first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, and "inf", "nan" or an out-of-range value such as "1e999"
    // is refused; the caller then shows the raw text.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool readDigits(std::string_view& s, size_t count, int& value) {
    // Reads exactly `count` digits. On failure `s` is left where it was, though `value` may be
    // partly set.
    if (s.size() < count) return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    s.remove_prefix(count);
    return true;
}

bool readTime(std::string_view& s, double& seconds) {
    int h = 0, m = 0, sec = 0;
    if (!readDigits(s, 2, h) || s.empty() || s[0] != ':') return false;
    s.remove_prefix(1);
    if (!readDigits(s, 2, m)) return false;
    double fraction = 0;
    if (!s.empty() && s[0] == ':') {
        s.remove_prefix(1);
        if (!readDigits(s, 2, sec)) return false;
        if (!s.empty() && s[0] == '.') {
            // `n` starts at 1 so the '.' is part of what from_chars reads: ".5" gives 0.5.
            size_t n = 1;
            while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
            if (n == 1) return false;
            std::from_chars(s.data(), s.data() + n, fraction);
            s.remove_prefix(n);
        }
    }
    // 24:00:00 is accepted as the end of the day, nothing past it; a 60th second is refused.
    // "10:10:10.5" gives 36610.5 seconds.
    if (h > 24 || m > 59 || sec > 59 || (h == 24 && (m || sec || fraction > 0))) return false;
    seconds = h * 3600.0 + m * 60.0 + sec + fraction;
    // A zone suffix ("Z", "+08:00") is accepted and ignored: the cell shows
    // the wall-clock time as written.
    if (!s.empty() && s[0] == 'Z') {
        s.remove_prefix(1);
    } else if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        // The zone is read on a copy; `s` moves past it only when it is a full ±hh:mm, otherwise
        // the text is refused.
        std::string_view z = s.substr(1);
        int zh = 0, zm = 0;
        if (!readDigits(z, 2, zh) || z.empty() || z[0] != ':' || (z.remove_prefix(1), !readDigits(z, 2, zm)))
            return false;
        s = z;
    }
    return true;
}

std::string_view booleanText(std::string_view v) {
    v = trimmed(v);
    if (v == "1" || v == "true") return "TRUE";
    if (v == "0" || v == "false") return "FALSE";
    // An empty view means "not a boolean"; the caller then shows the raw value.
    return {};
}

enum class CellType { Number, SharedString, InlineString, FormulaString, Boolean, Error, Date, Other };

CellType cellType(std::string_view t) {
    // A cell without a t attribute is a number.
    if (t.empty() || t == "n") return CellType::Number;
    if (t == "s") return CellType::SharedString;
    if (t == "inlineStr") return CellType::InlineString;
    if (t == "str") return CellType::FormulaString;
    if (t == "b") return CellType::Boolean;
    if (t == "e") return CellType::Error;
    if (t == "d") return CellType::Date;
    return CellType::Other;
}

// Streams one worksheet's XML. It tracks the current row and column for cells that omit their
// reference, and hands each cell's displayed text to `used_`. The string members are scratch
// buffers reused by every cell; a view into them holds only until the next cell is read.
class SheetScan {
public:
    SheetScan(XlsxPart& part, const XlsxSheetContext& context, Table& table)
        : part_(part), xml_(part.xml()), context_(context), used_(table, context.maxCells) {}

    OfficeStatus run(UserPort* port);
    void finish(Worksheet& out) { used_.finish(out); }

private:
    OfficeStatus sheetData(UserPort* port);
    OfficeStatus cell();
    OfficeStatus damaged(const std::string& what) const {
        return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：" + part_.name() + " 第 " +
                                                               std::to_string(xml_.line()) + " 行" + what);
    }
    // A failure from a helper that does not know the part's name.
    OfficeStatus named(OfficeStatus s) const {
        // Only TooLarge reasons get the part name; other failures pass through unchanged.
        if (s.error == OfficeError::TooLarge) s.reason = part_.name() + " " + s.reason;
        return s;
    }

    // The text a text cell shows: itself, or its format's text section.
    std::string_view shown(std::string_view text, const XlsxStyles::Format& format) {
        if (format.textAsIs) return text;
        // The returned view points into display_, so it holds only until the next rendering into
        // that buffer.
        display_ = format.format.renderText(text);
        return display_;
    }

    XlsxPart& part_;
    XmlScanner& xml_;
    const XlsxSheetContext& context_;
    UsedRange used_;
    int row_ = -1;     // current row, 0-based
    int column_ = -1;  // column of the last cell, 0-based
    std::string value_, inline_, display_, raw_;
};

OfficeStatus SheetScan::run(UserPort* port) {
    // The root must be checked before the loop, which only looks at its children at depth 2.
    if (OfficeStatus s = part_.expectRoot("worksheet"); !s) return s;
    while (true) {
        const XmlToken t = xml_.next();
        if (t == XmlToken::Error) return xml_.status();
        if (t == XmlToken::EndOfDocument) return {};
        if (t != XmlToken::StartElement) continue;
        if (xml_.depth() == 2 && xml_.ns() == XmlNs::Main && xml_.name() == "sheetData") {
            if (OfficeStatus s = sheetData(port); !s) return s;
        } else if (xml_.depth() == 2 && xml_.ns() == XmlNs::Main && xml_.name() == "dimension") {
            // Only an "A1:C100" form gives a hint. Here top 0 and bottom 99 hint 100 rows, capped
            // at the part's byte size / 16. A single-cell ref or bottom < top gives no hint.
            const std::string_view ref = xml_.attribute("ref");
            const size_t colon = ref.find(':');
            int top = 0, left = 0, bottom = 0, right = 0;
            if (colon != std::string_view::npos && parseCellRef(ref.substr(0, colon), top, left) &&
                parseCellRef(ref.substr(colon + 1), bottom, right) && bottom >= top) {
                // A cell with content takes at least 16 bytes of XML.
                used_.hintRows(bottom - top + 1, part_.size() / 16);
            }
            // The dimension's attributes are all that is needed, so its content is skipped.
            if (!xml_.skipElement()) return xml_.status();
        } else if (!xml_.skipElement()) {
            return xml_.status();
        }
    }
}

OfficeStatus SheetScan::sheetData(UserPort* port) {
    std::optional<YieldTicker> ticker;
    // The total is given as 0 since the row count is not known ahead.
    if (port) ticker.emplace(*port, "正在读取工作表", 0, 2048);
    long long rows = 0;
    while (true) {
        const XmlToken t = xml_.next();
        if (t == XmlToken::Error) return xml_.status();
        if (t == XmlToken::EndElement) {
            // The end tag at depth 2 is </sheetData> itself; deeper end tags (rows, cells) are
            // passed over.
            if (xml_.depth() == 2) return {};
            continue;
        }
        if (t != XmlToken::StartElement) continue;
        // A <c> is also accepted at depth 3, directly under <sheetData>; it then takes the row of
        // the last <row>, or 0.
        if (xml_.ns() == XmlNs::Main && xml_.name() == "c" && xml_.depth() <= 4) {
            if (OfficeStatus s = cell(); !s) return s;
            continue;
        }
        if (xml_.depth() == 3 && xml_.ns() == XmlNs::Main && xml_.name() == "row") {
            const std::string_view r = xml_.attribute("r");
            // An unnumbered row follows the previous one; row_ starts at -1, so the first becomes
            // row 0.
            if (r.empty()) {
                ++row_;
            } else {
                int n = 0;
                const auto [end, ec] = std::from_chars(r.data(), r.data() + r.size(), n);
                // from_chars accepts a '-' for int, so "-5" parses and is refused by n < 1, as is
                // "0".
                if (ec != std::errc() || end != r.data() + r.size() || n < 1 || n > kMaxRows)
                    return damaged("的行号“" + std::string(r) + "”无效");
                row_ = n - 1;
            }
            // Reached only by the ++row_ path, when an unnumbered row follows the last allowed
            // row.
            if (row_ >= kMaxRows) return damaged("的行超出了第 1048576 行");
            // Unreferenced cells of the new row start again at column A.
            column_ = -1;
            if (ticker && !ticker->tick(++rows)) return OfficeStatus::stopped();
            continue;  // its cells follow as children
        }
        if (!xml_.skipElement()) return xml_.status();
    }
}

OfficeStatus SheetScan::cell() {
    // r, t and s in one pass over the attributes.
    std::string_view refText, typeText, styleText;
    for (int i = 0; i < xml_.attributeCount(); ++i) {
        const std::string_view name = xml_.attributeQName(i);
        // Only the unprefixed one-letter attributes matter; a prefixed "x:r" or a longer name is
        // ignored.
        if (name.size() != 1 || xml_.attributePrefixed(i)) continue;
        if (name[0] == 'r')
            refText = xml_.attributeValue(i);
        else if (name[0] == 't')
            typeText = xml_.attributeValue(i);
        else if (name[0] == 's')
            styleText = xml_.attributeValue(i);
    }
    // A cell seen before any <row> lands in row 0. A cell's own reference sets only its own row;
    // row_ still comes from the enclosing <row>.
    int row = std::max(row_, 0);
    int column;
    if (!refText.empty()) {
        if (!parseCellRef(refText, row, column))
            return damaged("的单元格引用“" + std::string(refText) + "”无效");
    } else {
        // A cell without a reference sits right of the previous cell of the row.
        column = column_ + 1;
        if (column >= kMaxColumns) return damaged("的单元格超出了第 XFD 列");
    }
    column_ = column;
    const CellType type = cellType(typeText);
    size_t style = 0;
    // An unreadable style index falls back to style 0, the first cellXfs entry.
    if (!styleText.empty() && !parseIndex(styleText, style)) style = 0;

    value_.clear();
    bool hasInline = false;
    // The depth of <c>: the loop stops at its own end tag and handles only its direct children.
    const int depth = xml_.depth();
    while (true) {
        const XmlToken t = xml_.next();
        if (t == XmlToken::EndElement && xml_.depth() == depth) break;
        if (t == XmlToken::Error) return xml_.status();
        if (t != XmlToken::StartElement) continue;
        if (xml_.depth() == depth + 1 && xml_.ns() == XmlNs::Main) {
            if (xml_.name() == "v") {
                // readElementText appends, so two <v> children would be concatenated into value_.
                if (OfficeStatus s = readElementText(xml_, value_, context_.maxTextBytes); !s) return named(s);
                continue;
            }
            if (xml_.name() == "is") {
                inline_.clear();
                if (OfficeStatus s = readStringItem(xml_, inline_, context_.maxTextBytes); !s) return named(s);
                hasInline = true;
                continue;
            }
        }
        if (!xml_.skipElement()) return xml_.status();  // <f>, <extLst>, …
    }

    display_.clear();
    std::string_view text;  // the displayed text
    switch (type) {
        case CellType::Number: {
            // A number cell without a value has no text and is not stored.
            if (value_.empty()) break;
            double v;
            if (parseNumber(value_, v)) {
                context_.styles.format(style).format.renderTo(display_, v, context_.date1904);
                text = display_;
            } else {
                text = value_;
            }
            break;
        }
        case CellType::SharedString: {
            size_t index = 0;
            // Strict parsing first. Then, with surrounding whitespace trimmed, " 3 " reads as 3.
            // Whitespace alone leaves the cell empty. Anything still unreadable is set to size()
            // so that it reaches the damaged-file error below.
            if (!parseIndex(value_, index)) {
                const std::string_view v = trimmed(value_);
                if (v.empty()) break;
                if (!parseIndex(v, index)) index = context_.strings.size();
            }
            if (index >= context_.strings.size())
                return damaged("的单元格引用了不存在的共享字符串“" + std::string(trimmed(value_)) + "”");
            text = shown(context_.strings.at(index), context_.styles.format(style));
            break;
        }
        case CellType::InlineString:
            if (hasInline) {
                text = shown(inline_, context_.styles.format(style));
                break;
            }
            // An inlineStr cell without <is> is read like a str cell, from its <v>.
            [[fallthrough]];
        case CellType::FormulaString:
            raw_.clear();
            // Formula strings carry _xHHHH_ escapes that must be decoded before display.
            appendUnescapedXstring(raw_, value_);
            text = shown(raw_, context_.styles.format(style));
            break;
        case CellType::Boolean: {
            const std::string_view b = booleanText(value_);
            // "1"/"true" show as TRUE, "0"/"false" as FALSE; anything else is shown as written.
            text = b.empty() ? std::string_view(value_) : b;
            break;
        }
        case CellType::Date: {
            double serial;
            // A d cell holds ISO 8601 text, turned into a serial so the style's date format can
            // render it.
            if (serialFromIsoDate(trimmed(value_), context_.date1904, serial)) {
                context_.styles.format(style).format.renderTo(display_, serial, context_.date1904);
                text = display_;
            } else {
                text = value_;
            }
            break;
        }
        case CellType::Error:
        case CellType::Other:
            text = value_;
            break;
    }
    // Empty results are not added, so they never widen the used range.
    if (text.empty()) return {};
    // add refuses a cell that would push the used range past maxCells; the message reports the
    // size it would have had.
    if (!used_.add(row, column, text)) {
        const auto [rows, columns] = used_.sizeIfAdded(row, column);
        return OfficeStatus::failure(OfficeError::TooLarge,
                                     part_.name() + " 的使用区域过大（" + std::to_string(rows) + " 行 × " +
                                         std::to_string(columns) + " 列），超过读取上限 " +
                                         std::to_string(context_.maxCells) + " 个单元格");
    }
    return {};
}

}  // namespace

bool serialFromIsoDate(std::string_view text, bool date1904, double& serial) {
    std::string_view s = text;
    double seconds = 0;
    int64_t days = 0;
    // A third character ':' marks a time alone: "12:00" gives serial 0.5.
    if (s.size() >= 3 && s[2] == ':') {  // a time of day alone
        if (!readTime(s, seconds) || !s.empty()) return false;
    } else {
        int y = 0, m = 0, d = 0;
        if (!readDigits(s, 4, y) || s.empty() || s[0] != '-') return false;
        s.remove_prefix(1);
        if (!readDigits(s, 2, m) || s.empty() || s[0] != '-') return false;
        s.remove_prefix(1);
        if (!readDigits(s, 2, d)) return false;
        // February allows 29 here; the leap-year test below narrows it.
        static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (m < 1 || m > 12 || d < 1 || d > kMonthDays[m - 1]) return false;
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (m == 2 && d == 29 && !leap) return false;
        if (!s.empty()) {
            if (s[0] != 'T' && s[0] != ' ') return false;
            s.remove_prefix(1);
            if (!readTime(s, seconds) || !s.empty()) return false;
        }
        if (date1904) {
            // In the 1904 system 1904-01-01 is serial 0.
            days = daysFromCivil(y, m, d) - daysFromCivil(1904, 1, 1);
        } else {
            days = daysFromCivil(y, m, d) - daysFromCivil(1899, 12, 30);
            // Serials count 1900-02-29 as 60, so earlier dates move down one. 1900-01-01 is 2 days
            // after 1899-12-30 and becomes 1; 1900-02-28 becomes 59; 1900-03-01 stays 61.
            if (days < 61) --days;  // before the 1900-02-29 the 1900 system counts
            // Dates before 1900-01-01 end at 0 or below and are refused; 1899-12-31 gives 0.
            if (days < 1) return false;
        }
        // In the 1904 system, dates before 1904-01-01 are refused.
        if (days < 0) return false;
    }
    // The time adds its fraction of a day: "2021-01-01T12:00" gives that date's serial + 0.5.
    serial = double(days) + seconds / 86400.0;
    return true;
}

OfficeStatus loadWorksheetPart(XlsxPart& part, const XlsxSheetContext& context, Worksheet& out,
                               UserPort* port) {
    // On any failure `out` is left as it was.
    Table table;
    SheetScan scan(part, context, table);
    if (OfficeStatus s = scan.run(port); !s) return s;
    // finish runs before the move because used_ refers to `table`.
    scan.finish(out);
    out.cells = std::move(table);
    return {};
}

}  // namespace corrivo::office
