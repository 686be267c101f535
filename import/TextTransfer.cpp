// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/TextTransfer.h"

#include <algorithm>
#include <new>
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
    // A selection of every row below the fixed header rows (select-all, or
    // whole columns) carries the header rows above it too, as the table's
    // own rows that name the columns.
    if (s.top == table.fixedRows() && s.bottom == table.rowCount() - 1) s.top = 0;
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

namespace {

// Reads the lines of a pasted text one after another, each cut into values
// (see pasteText for the rules).
class PasteReader {
public:
    explicit PasteReader(std::string_view text) : text_(text), reader_(text) {}

    // The next line's values, without an empty value after the line's last
    // separator; false at the end of the text.
    bool next(std::vector<Value>& values) {
        if (pos_ >= text_.size()) return false;
        // A line holding a TAB outside quotes came from a spreadsheet range:
        // only TABs separate its values, so "1,234.50" stays one cell. A
        // line without one is comma-separated text, whose quoted values may
        // hold TABs: it is read so when that accounts for every TAB and
        // every quote.
        size_t tabEnd = pos_, commaEnd = pos_;
        Line byTab = reader_.read(tabEnd, '\t');
        Line byComma = reader_.read(commaEnd, ',');
        const bool commas = byTab.values.size() < 2 || (!byComma.openQuote && !byComma.tabOutsideQuotes);
        values = std::move(commas ? byComma.values : byTab.values);
        pos_ = commas ? commaEnd : tabEnd;
        if (values.size() > 1 && values.back().text.empty() && !values.back().quoted) values.pop_back();
        return true;
    }

private:
    std::string_view text_;
    LineReader reader_;
    size_t pos_ = 0;
};

}  // namespace

PasteOutcome pasteText(Table& table, std::string_view text, CellPos viewTopLeft) {
    PasteOutcome outcome;
    if (!table.isEditable() || text.empty()) return outcome;
    CellPos start = table.currentCell();
    if (!start.valid()) start = viewTopLeft;
    if (!start.valid()) return outcome;
    start.row = std::max(start.row, table.fixedRows());

    // The columns values go to, in order from the start column: the table's
    // columns of nonzero width, then (past its last column) new ones.
    std::vector<int> visible;
    for (int c = start.column; c < table.columnCount(); ++c)
        if (table.columnWidth(c) != 0) visible.push_back(c);
    const long long firstNew = std::max(table.columnCount(), start.column);
    const auto columnOf = [&](size_t i) -> long long {
        if (i < visible.size()) return visible[i];
        return firstNew + (long long)(i - visible.size());
    };

    // First the block's extent, so that the table grows (or the paste is
    // refused) before any cell changes.
    long long lines = 0;
    size_t widest = 0;
    {
        PasteReader reader(text);
        std::vector<Value> values;
        while (reader.next(values)) {
            ++lines;
            widest = std::max(widest, values.size());
        }
    }
    if (lines == 0) return outcome;
    outcome.rowsNeeded = start.row + lines;
    outcome.columnsNeeded = widest > 0 ? columnOf(widest - 1) + 1 : 0;
    if (outcome.rowsNeeded > kSheetRows || outcome.columnsNeeded > kSheetColumns) {
        outcome.refusal = PasteRefusal::PastSheetLimits;
        return outcome;
    }
    const int oldRows = table.rowCount(), oldColumns = table.columnCount();
    const int rows = std::max<int>(oldRows, int(outcome.rowsNeeded));
    const int columns = std::max<int>(oldColumns, int(outcome.columnsNeeded));
    try {
        if (columns > oldColumns) table.insertColumns(oldColumns, columns - oldColumns);
        if (rows > oldRows) table.insertRows(oldRows, rows - oldRows);
    } catch (const std::bad_alloc&) {
        // Back to the table as it was: the added rows and columns were empty.
        if (table.rowCount() > oldRows) table.removeRows(oldRows, table.rowCount() - oldRows);
        if (table.columnCount() > oldColumns) table.removeColumns(oldColumns, table.columnCount() - oldColumns);
        outcome.refusal = PasteRefusal::OutOfMemory;
        return outcome;
    }
    outcome.rowsAdded = rows - oldRows;
    outcome.columnsAdded = columns - oldColumns;

    CellRange& written = outcome.written;
    PasteReader reader(text);
    std::vector<Value> values;
    for (int row = start.row; reader.next(values); ++row) {
        for (size_t i = 0; i < values.size(); ++i) {
            const int column = int(columnOf(i));
            table.setCell(row, column, values[i].text);
            if (!written.valid()) {
                written = CellRange{row, column, row, column};
                continue;
            }
            written.left = std::min(written.left, column);
            written.bottom = std::max(written.bottom, row);
            written.right = std::max(written.right, column);
        }
    }
    return outcome;
}

}  // namespace corrivo
