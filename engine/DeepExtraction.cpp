// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/DeepExtraction.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "engine/ClearTables.h"
#include "engine/Extraction.h"
#include "engine/ResultTables.h"

namespace corrivo {

namespace {

// Whether column c of a result holds the serial numbers of an earlier deep
// extraction (its rows came from a source table made by one): the header
// "临时序号" and below it nothing but decimal numbers or empty cells (the
// rows a first-match run did not find).
bool holdsSerialColumn(const Table& R, int c) {
    if (R.cell(0, c) != kSerialHeader) return false;
    for (int r = 1; r < R.rowCount(); ++r) {
        const std::string_view text = R.cell(r, c);
        for (const char ch : text)
            if (ch < '0' || ch > '9') return false;
    }
    return true;
}

// The number n of a header "临时序号n" (n ≥ 1, decimal), else 0.
long long serialNumberOf(std::string_view header) {
    const std::string_view prefix = kSerialHeader;
    if (header.size() <= prefix.size() || header.substr(0, prefix.size()) != prefix) return 0;
    long long n = 0;
    for (const char ch : header.substr(prefix.size())) {
        if (ch < '0' || ch > '9' || n > 1'000'000'000) return 0;
        n = n * 10 + (ch - '0');
    }
    return n;
}

// The earlier deep extractions' serial columns among the result's columns
// stay as data, each renamed "临时序号n" in the order they were made: those
// already numbered keep their names, and the one(s) still headed "临时序号"
// (the last deep extraction's, which the new front column replaces as the
// read-only serial column) take the next numbers, the rightmost (oldest)
// first.
void numberEarlierSerialColumns(Table& S, int firstColumn) {
    long long last = 0;
    for (int c = firstColumn; c < S.columnCount(); ++c) last = std::max(last, serialNumberOf(S.cell(0, c)));
    for (int c = S.columnCount() - 1; c >= firstColumn; --c)
        if (holdsSerialColumn(S, c)) S.setCell(0, c, kSerialHeader + std::to_string(++last));
}

// Copies result table k into source table k with the serial-number column in
// front. False when a stop request came at one of its pauses.
bool copyResultTable(Workspace& ws, UserPort& port, int k) {
    Table& R = ws.result.table(k);
    // Cells travel directly, intact. Every result column moves one to the
    // right behind the new serial column, an earlier deep extraction's serial
    // column too (renamed, see numberEarlierSerialColumns).
    const int columns = R.columnCount();
    Table& S = ws.source.table(k);
    S.reset(R.rowCount(), columns + 1);
    for (int r = 0; r < R.rowCount(); ++r) {
        S.copyRowTexts(r, 1, R, r, 0, columns);
        if ((r & 0xFFF) == 0xFFF) {
            port.yield(Progress{"正在复制", r, R.rowCount()});
            if (ws.stopRequested) return false;
        }
    }
    numberEarlierSerialColumns(S, 1);
    S.setCell(0, 0, kSerialHeader);
    // The serial column, with the same pauses as the copy (a million rows
    // take most of a second here).
    for (int r = 0; r < R.rowCount(); ++r) {
        if (r > 0) S.setCell(r, 0, std::to_string(r));
        S.setTextColour(r, 0, kMagenta);
        S.setAlignment(r, 0, Alignment::Centre);
        if ((r & 0xFFF) == 0xFFF) {
            port.yield(Progress{"正在复制", r, R.rowCount()});
            if (ws.stopRequested) return false;
        }
    }
    S.setColumnReadOnly(0, true);
    fitColumnWidths(S, port);
    return true;
}

}  // namespace

void deepExtract(Workspace& ws, UserPort& port) {
    // Refused while it or any other long operation runs: nothing happens.
    if (!ws.deepButton.enabled || ws.isBusy()) return;
    ws.stopRequested = false;
    ws.deepExtractionRunning = true;
    std::array<int, TableSet::kTables + 1> fixedRows{};
    for (int k = 1; k <= TableSet::kTables; ++k) fixedRows[k] = ws.result.table(k).fixedRows();

    clearSourceTables(ws, port);
    const int n = std::max(ws.queryTableCount, ws.sourceTableCount);
    bool stopped = false;
    for (int k = 1; k <= n && !stopped; ++k) {
        port.yield(Progress{"正在复制", k, n});
        if (ws.stopRequested) {
            stopped = true;
            break;
        }
        ws.source.box(k).enabled = true;
        ws.source.box(k).checked = true;
        Table& R = ws.result.table(k);
        R.setFixedRows(0);
        ws.source.tabName(k) = ws.result.tabName(k);
        if (R.rowCount() <= 1 || !R.holdsText()) {
            port.message(message::kHintTitle, kNothingToExtract);
            continue;
        }
        stopped = !copyResultTable(ws, port, k);
        R.setFixedRows(stopped ? fixedRows[k] : 1);
    }

    if (stopped) {
        // No half-made source set stays: it is cleared as at the start, and
        // the result tables keep their header rows as they were.
        clearSourceTables(ws, port);
        for (int k = 1; k <= TableSet::kTables; ++k) ws.result.table(k).setFixedRows(fixedRows[k]);
    } else {
        setStatus(ws, status::kDeepDone);
    }
    ws.deepExtractionRunning = false;
}

}  // namespace corrivo
