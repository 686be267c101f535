// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/TextTransfer.h"

#include <algorithm>
#include <vector>

namespace corrivo {

namespace {

bool needsQuotes(std::string_view cell, bool singleColumn) {
    for (const char c : cell)
        if (c == '\t' || c == '\n' || c == '\r' || c == '"' || (singleColumn && c == ',')) return true;
    return false;
}

void appendQuoted(std::string& out, std::string_view cell) {
    out += '"';
    for (const char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// One value of a pasted line.
struct Value {
    std::string text;
    bool quoted = false;
};

// A pasted line cut with one separator.
struct Line {
    std::vector<Value> values;
    bool openQuote = false;        // a value began with a quote that did not close it
    bool tabOutsideQuotes = false; // a value not in quotes holds a TAB
};

// Reads one line of `text` from `pos` with `separator` between values; `pos`
// moves past the line's end (its LF, or the end of the text).
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    Line read(size_t& pos, char separator) const {
        Line line;
        while (true) {
            Value& v = line.values.emplace_back();
            if (!readQuoted(pos, separator, v)) {
                line.openQuote = line.openQuote || (pos < text_.size() && text_[pos] == '"');
                readPlain(pos, separator, v);
                line.tabOutsideQuotes = line.tabOutsideQuotes || v.text.find('\t') != std::string::npos;
            }
            if (pos < text_.size() && text_[pos] == separator) {
                ++pos;
                continue;
            }
            // A line end (CR LF or LF) or the end of the text.
            if (pos < text_.size() && text_[pos] == '\r') ++pos;
            if (pos < text_.size() && text_[pos] == '\n') ++pos;
            return line;
        }
    }

private:
    // Whether `at` is where a value ends: a separator, a line end or the end
    // of the text.
    bool valueEnds(size_t at, char separator) const {
        if (at >= text_.size()) return true;
        const char c = text_[at];
        if (c == separator || c == '\n') return true;
        return c == '\r' && at + 1 < text_.size() && text_[at + 1] == '\n';
    }

    // A value in double quotes whose closing quote ends the value; false
    // (and nothing read) when the value is not of that form.
    bool readQuoted(size_t& pos, char separator, Value& v) const {
        if (pos >= text_.size() || text_[pos] != '"') return false;
        std::string out;
        size_t at = pos + 1;
        while (true) {
            const size_t quote = text_.find('"', at);
            if (quote == std::string_view::npos) return false;
            out.append(text_.substr(at, quote - at));
            if (quote + 1 < text_.size() && text_[quote + 1] == '"') {
                out += '"';
                at = quote + 2;
                continue;
            }
            if (!valueEnds(quote + 1, separator)) return false;
            v.text = std::move(out);
            v.quoted = true;
            pos = quote + 1;
            return true;
        }
    }

    // A value as it stands, up to the next separator or line end (a CR
    // just before the LF is not part of it).
    void readPlain(size_t& pos, char separator, Value& v) const {
        size_t end = pos;
        while (!valueEnds(end, separator)) ++end;
        v.text.assign(text_.substr(pos, end - pos));
        pos = end;
    }

    std::string_view text_;
};

}  // namespace

std::optional<std::string> copyText(const Table& table) {
    CellRange s = table.selection();
    if (!s.valid()) return std::nullopt;
    s.top = std::max(s.top, table.fixedRows());
    s.bottom = std::min(s.bottom, table.rowCount() - 1);
    s.right = std::min(s.right, table.columnCount() - 1);
    if (!s.valid()) return std::nullopt;

    std::vector<int> columns;
    for (int c = s.left; c <= s.right; ++c)
        if (table.columnWidth(c) != 0) columns.push_back(c);
    const bool singleColumn = columns.size() == 1;

    std::string text;
    for (int r = s.top; r <= s.bottom; ++r) {
        if (r > s.top) text += "\r\n";
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) text += '\t';
            const std::string_view cell = table.cell(r, columns[i]);
            const bool last = i + 1 == columns.size();
            // Pasting leaves out an empty value after a line's last TAB and
            // an empty last line: "" keeps such an empty cell.
            const bool keepEmpty = last && (i > 0 || r == s.bottom);
            if (needsQuotes(cell, singleColumn) || (cell.empty() && keepEmpty))
                appendQuoted(text, cell);
            else
                text += cell;
        }
    }
    return text;
}

CellRange pasteText(Table& table, std::string_view text, CellPos viewTopLeft, PasteOverflow* overflow) {
    CellRange written;
    PasteOverflow lost;
    if (!table.isEditable() || text.empty()) return written;
    CellPos start = table.currentCell();
    if (!start.valid()) start = viewTopLeft;
    if (!start.valid()) return written;
    start.row = std::max(start.row, table.fixedRows());

    auto note = [&](int r, int c) {
        if (!written.valid()) {
            written = CellRange{r, c, r, c};
            return;
        }
        written.top = std::min(written.top, r);
        written.left = std::min(written.left, c);
        written.bottom = std::max(written.bottom, r);
        written.right = std::max(written.right, c);
    };

    const LineReader reader(text);
    size_t pos = 0;
    for (int row = start.row; pos < text.size(); ++row) {
        // A line holding a TAB outside quotes came from a spreadsheet range:
        // only TABs separate its values, so "1,234.50" stays one cell. A
        // line without one is comma-separated text, whose quoted values may
        // hold TABs: it is read so when that accounts for every TAB and
        // every quote.
        size_t tabEnd = pos, commaEnd = pos;
        Line byTab = reader.read(tabEnd, '\t');
        Line byComma = reader.read(commaEnd, ',');
        const bool commas = byTab.values.size() < 2 || (!byComma.openQuote && !byComma.tabOutsideQuotes);
        std::vector<Value>& values = commas ? byComma.values : byTab.values;
        pos = commas ? commaEnd : tabEnd;
        if (row >= table.rowCount()) {
            ++lost.lines;
            continue;
        }
        // An empty value after the line's last separator is not written.
        size_t count = values.size();
        if (count > 1 && values.back().text.empty() && !values.back().quoted) --count;
        int column = start.column;
        for (size_t i = 0; i < count; ++i) {
            while (column < table.columnCount() && table.columnWidth(column) == 0) ++column;
            if (column >= table.columnCount()) {
                lost.values += (long long)(count - i);
                break;
            }
            table.setCell(row, column, values[i].text);
            note(row, column);
            ++column;
        }
    }
    if (overflow) *overflow = lost;
    return written;
}

}  // namespace corrivo
