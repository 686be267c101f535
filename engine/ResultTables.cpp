// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ResultTables.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "engine/Reconciliation.h"
#include "engine/TextRules.h"

namespace corrivo {

// Resets every result table: a blank grid, its design tab name and black-on-white colours for cell
// (0,0). It then drops the kept reconciliation and the batch summary counts and found lists of
// tables 1 to 10.
void resetResultTables(Workspace& ws) {
    for (int k = 1; k <= TableSet::kTables; ++k) {
        Table& t = ws.result.table(k);
        t.reset(7, 5);
        ws.result.tabName(k) = designTabName(k);
        setResultsStatus(ws, status::kReset);
        ws.scratch.text.clear();
        ws.scratch2.text.clear();
        t.setTextColour(0, 0, kBlack);
        t.setBackgroundColour(0, 0, kWhite);
    }
    // A reconciliation stays in ws.reconciliation only until this point, so anything that reads it
    // after a reset finds none.
    ws.reconciliation.reset();
    for (int k = 1; k <= 10; ++k) {
        ws.batch.summaryRowCounts[k] = 0;
        ws.batch.summaryFound[k].clear();
    }
}

// Hides table k while it is filled and moves the current tab off it: k = 1 shows tab 2, any other
// k shows tab 1, so the shown tab is never k. endResultTable undoes the hiding.
void beginResultTable(Workspace& ws, int k) {
    ws.resultHidden[k] = true;
    ws.result.currentTab = k == 1 ? 2 : 1;
}

void endResultTable(Workspace& ws, int k) { ws.resultHidden[k] = false; }

// Column 0 is not looked at. With one column or fewer, the row counts as empty.
bool headerRowIsEmpty(const Table& result) {
    for (int c = 1; c < result.columnCount(); ++c)
        if (!result.isEmptyCell(0, c)) return false;
    return true;
}

// Returns whether the header was copied. A result whose header row already holds text beyond
// column 0 keeps that header.
bool copyHeaderIfEmpty(Table& result, const Table& source, int headerRow) {
    if (!headerRowIsEmpty(result)) return false;
    result.copyRowTexts(0, 0, source, headerRow, 0, source.columnCount());
    return true;
}

void copyRowInto(Table& result, int row, const Table& source, int sourceRow) {
    result.copyRowTexts(row, 0, source, sourceRow, 0, source.columnCount());
}

// key1 and key2 must already be normalised by `rules`, because only the previous row's cells go
// through keyOf here. A negative key column yields an empty key.
void markGroup(Table& result, int row, int keyColumn1, std::string_view key1, bool twoKeys,
               int keyColumn2, std::string_view key2, int& paletteIndex, const KeyNormalisation& rules) {
    const int prev = row - 1;
    if (prev < 0) return;
    auto keyAt = [&](int column) {
        return column < 0 ? std::string() : keyOf(result.cell(prev, column), rules);
    };
    bool same = keyAt(keyColumn1) == key1;
    if (same && twoKeys) same = keyAt(keyColumn2) == key2;
    if (!same) return;
    // Blue text in column 1 of the previous row means it already belongs to a group, so this row
    // joins that group and takes its background colour.
    const bool continues = result.columnCount() > 1 && result.effectiveTextColour(prev, 1) == kBlue;
    if (!continues) {
        // The palette index cycles through 1 to 6: 0 becomes 1, 5 becomes 6, and 6 becomes 1
        // again. A new group therefore changes colour from the group just before it.
        paletteIndex = paletteIndex == 6 ? 1 : paletteIndex + 1;
        const Rgb colour = kGroupPalette[paletteIndex];
        for (int r : {prev, row}) {
            result.setRowTextColour(r, kBlue);
            result.setRowBackgroundColour(r, colour);
        }
    } else {
        result.setRowTextColour(row, kBlue);
        result.setRowBackgroundColour(row, result.backgroundColour(prev, 1));
    }
}

// The first occurrence keeps its colour; only later rows turn red. For column-0 texts A, B, A, A
// in rows 1 to 4, rows 3 and 4 are marked. The header row 0 is never tested.
void markDuplicates(Table& result) {
    // Same outcome as comparing every pair of data rows, in one pass: a row
    // is a repeat when an earlier data row holds the same column-0 text.
    std::unordered_set<std::string_view> seen;
    seen.reserve(size_t(std::max(result.rowCount(), 1)));
    std::vector<int> repeats;
    for (int r = 1; r < result.rowCount(); ++r) {
        if (!seen.insert(result.cell(r, 0)).second) repeats.push_back(r);
    }
    seen.clear();
    for (int r : repeats) result.setRowTextColour(r, kRed);
}

// Trailing rows are removed first, with onRowRemoved called once per row. When rowTestSkipsColumn0
// is set, a label in column 0 alone does not keep a row. Each loop is bounded by the starting
// count.
void finishResultTable(Table& result, bool rowTestSkipsColumn0,
                       const std::function<void()>& onRowRemoved) {
    const int firstColumn = rowTestSkipsColumn0 ? 1 : 0;
    for (int attempts = result.rowCount(); attempts > 0 && result.rowCount() > 0; --attempts) {
        const int last = result.rowCount() - 1;
        bool blank = true;
        for (int c = firstColumn; c < result.columnCount() && blank; ++c)
            blank = result.isEmptyCell(last, c);
        if (!blank) break;
        result.removeRows(last, 1);
        if (onRowRemoved) onRowRemoved();
    }
    for (int attempts = result.columnCount(); attempts > 0 && result.columnCount() > 0; --attempts) {
        const int last = result.columnCount() - 1;
        bool blank = true;
        // Only data rows are tested, so a column with a header and no data is removed. With just
        // the header row left, every column is removed.
        for (int r = 1; r < result.rowCount() && blank; ++r) blank = result.isEmptyCell(r, last);
        if (!blank) break;
        result.removeColumns(last, 1);
    }
}

namespace {

// Calls `f` with each line of a cell's text; a CR before the LF is no text.
template <class F>
void forEachLine(std::string_view text, F&& f) {
    while (true) {
        const size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) f(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
}

constexpr int kMeasuredRows = 10;   // every line of these rows is measured
constexpr int kScannedRows = 1000;  // the longest line of these rows is too

}  // namespace

// Widths never fall below 10. Rows from index 1000 onward are not looked at.
void fitColumnWidths(Table& table, UserPort& port) {
    const int rows = std::min(table.rowCount(), kMeasuredRows);
    const int scanned = std::min(table.rowCount(), kScannedRows);
    for (int c = 0; c < table.columnCount(); ++c) {
        int width = 10;
        int longest = 0;
        for (int r = 0; r < rows; ++r) {
            forEachLine(table.cell(r, c), [&](std::string_view line) {
                width = std::max(width, port.cellWidth(line));
                longest = std::max(longest, displayLength(line));
            });
        }
        // Further down, only the longest line is measured, and only when it
        // is longer than every line above: a column of short first rows
        // (serial numbers 1 … 9) still fits its longer texts.
        std::string_view farLongest;
        int farLength = longest;
        for (int r = rows; r < scanned; ++r) {
            forEachLine(table.cell(r, c), [&](std::string_view line) {
                const int length = displayLength(line);
                // Only a strictly longer line replaces the current one. A far line of the same
                // length as the top rows' longest is not measured again.
                if (length > farLength) {
                    farLength = length;
                    farLongest = line;
                }
            });
        }
        if (!farLongest.empty()) width = std::max(width, port.cellWidth(farLongest));
        table.setColumnWidth(c, width);
    }
}

// Clearing statusResults makes a later export status stand alone instead of being appended.
void setStatus(Workspace& ws, std::string text, Rgb colour) {
    ws.status.text = std::move(text);
    ws.status.colour = colour;
    ws.statusResults.clear();
}

void setResultsStatus(Workspace& ws, std::string text) {
    setStatus(ws, std::move(text));
    // The results text is kept so that setExportStatus can append its own text to it.
    ws.statusResults = ws.status.text;
}

void setExportStatus(Workspace& ws, std::string_view text, Rgb colour) {
    if (ws.statusResults.empty()) {
        // Standing alone, the text loses the blanks that part it from the
        // results text.
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        ws.status.text = std::string(text);
    } else {
        // The export text is appended as given, leading blanks included, to part it from the
        // results text.
        ws.status.text = ws.statusResults + std::string(text);
    }
    ws.status.colour = colour;
}

void mirrorStatus(Workspace& ws) {
    ws.statusCopy.text = ws.status.text;
    ws.statusCopy.colour = ws.status.colour;
}

// The count is written in plain decimal digits directly after the prefix.
std::string foundStatus(long long count) { return status::kFoundPrefix + std::to_string(count); }

}  // namespace corrivo
