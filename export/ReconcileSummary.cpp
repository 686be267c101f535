// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ReconcileSummary.h"

#include <map>
#include <string>
#include <vector>

namespace corrivo {

namespace {

using Row = std::vector<std::string>;

// The rows of each class's caption the fill puts in a result table.
std::map<std::string, long long> expectedClassRows(const TableReconciliation& t) {
    // The duplicate-key class counts rows rather than keys: each key adds all of its query rows
    // and all of its source rows, so a key on two query rows and one source row adds 3.
    long long duplicateRows = 0;
    for (const DuplicateKey& d : t.duplicates) duplicateRows += (long long)(d.queryRows.size() + d.sourceRows.size());
    std::map<std::string, long long> rows = {
        {rowClassCaption(RowClass::Same), (long long)t.same.size()},
        {rowClassCaption(RowClass::Changed), (long long)t.changed.size()},
        {rowClassCaption(RowClass::OnlyQuery), (long long)t.onlyQuery.size()},
        {rowClassCaption(RowClass::OnlySource), (long long)t.onlySource.size()},
        {rowClassCaption(RowClass::LikelyTypo), (long long)t.likelyTypos.size()},
        {rowClassCaption(RowClass::DuplicateKey), duplicateRows},
        {rowClassCaption(RowClass::EmptyKey), (long long)(t.emptyQueryRows.size() + t.emptySourceRows.size())},
    };
    // Classes with no rows are dropped, because the tally built in describes only holds captions
    // that actually occur and so never has a zero entry to match.
    std::erase_if(rows, [](const auto& entry) { return entry.second == 0; });
    return rows;
}

bool rowIsEmpty(const Table& t, int row) {
    for (int c = 0; c < t.columnCount(); ++c)
        if (!t.isEmptyCell(row, c)) return false;
    return true;
}

// The result table is tested by counting the captions in column 0 from row 1 on and comparing that
// map with the expected one. A header cell other than kClassHeader fails at once. Sorting rows
// leaves the counts equal, while adding, deleting or relabelling a row changes one of them.
bool describes(const Table& result, const TableReconciliation& t) {
    if (result.cell(0, 0) != reconcile::kClassHeader) return false;
    std::map<std::string, long long> shown;
    for (int r = 1; r < result.rowCount(); ++r) {
        const std::string_view caption = result.cell(r, 0);
        // Wholly empty rows, such as trailing blanks, are skipped. A row with an empty caption but
        // other text counts under "", which no class has, so the match fails.
        if (caption.empty() && rowIsEmpty(result, r)) continue;
        ++shown[std::string(caption)];
    }
    return shown == expectedClassRows(t);
}

std::string number(long long n) { return std::to_string(n); }

// Each call adds one row and widens the table to the longest row so far; an empty cell list adds a
// blank spacer row. The header fill covers only the cells this row wrote.
void append(Table& out, const Row& cells, bool header = false) {
    const int r = out.rowCount();
    out.setRowCount(r + 1);
    if (out.columnCount() < int(cells.size())) out.setColumnCount(int(cells.size()));
    for (size_t c = 0; c < cells.size(); ++c) out.setCell(r, int(c), cells[c]);
    if (header)
        for (size_t c = 0; c < cells.size(); ++c)
            out.setBackgroundColour(r, int(c), reconcileSummary::kHeaderFill);
}

// The order must match the header row written by appendCounts, which has nine count columns after
// the two name columns.
Row countCells(const ReconcileCounts& c) {
    return {number(c.same),       number(c.changed),      number(c.onlyQuery),     number(c.onlySource),
            number(c.likelyTypo), number(c.duplicateKey), number(c.duplicateRows), number(c.emptyKey),
            number(c.changedCells)};
}

void appendCounts(Table& out, const Workspace& ws, const Reconciliation& r) {
    append(out,
           {"结果表", "需提取表", rowClassCaption(RowClass::Same), rowClassCaption(RowClass::Changed),
            rowClassCaption(RowClass::OnlyQuery), rowClassCaption(RowClass::OnlySource),
            rowClassCaption(RowClass::LikelyTypo), rowClassCaption(RowClass::DuplicateKey), "重复键的行",
            rowClassCaption(RowClass::EmptyKey), "有变化的单元格"},
           true);
    for (const TableReconciliation& t : r.tables) {
        Row row = {ws.result.tabName(t.k), t.queryName};
        for (std::string& cell : countCells(t.counts)) row.push_back(std::move(cell));
        append(out, row);
    }
    // The total row leaves the query-table column blank and takes its numbers from r.totals
    // instead of summing the rows above.
    Row total = {"合计", ""};
    for (std::string& cell : countCells(r.totals)) total.push_back(std::move(cell));
    append(out, total);
}

void appendColumns(Table& out, const Workspace& ws, const Reconciliation& r) {
    append(out, {"结果表", "比对的列", "不同的单元格"}, true);
    for (const TableReconciliation& t : r.tables) {
        const std::string& tab = ws.result.tabName(t.k);
        // A table with no compared columns still gets one row, showing "（无）", so every reconciled
        // table appears in this block.
        if (t.comparedColumns.empty()) append(out, {tab, "（无）", ""});
        for (const std::string& column : t.comparedColumns) {
            // A compared column missing from changedCellsPerColumn had no differing cells and is
            // shown as 0.
            const auto it = t.changedCellsPerColumn.find(column);
            append(out, {tab, column, number(it == t.changedCellsPerColumn.end() ? 0 : it->second)});
        }
    }
}

void appendOneSideColumns(Table& out, const Workspace& ws, const Reconciliation& r) {
    append(out, {"结果表", "只在一侧的列", "所在"}, true);
    for (const TableReconciliation& t : r.tables) {
        const std::string& tab = ws.result.tabName(t.k);
        if (t.onlyQueryColumns.empty() && t.onlySourceColumns.empty()) append(out, {tab, "（无）", ""});
        for (const std::string& column : t.onlyQueryColumns)
            append(out, {tab, column, rowClassCaption(RowClass::OnlyQuery)});
        for (const std::string& column : t.onlySourceColumns)
            append(out, {tab, column, rowClassCaption(RowClass::OnlySource)});
    }
}

}  // namespace

// The whole reconciliation is rejected if any table number falls outside 1..10 or any one result
// table no longer matches. One stale table is enough to drop the summary sheet.
const Reconciliation* shownReconciliation(const Workspace& ws) {
    const Reconciliation* r = ws.reconciliation.get();
    if (!r || r->tables.empty()) return nullptr;
    for (const TableReconciliation& t : r->tables) {
        if (t.k < 1 || t.k > TableSet::kTables) return nullptr;
        if (!describes(ws.result.table(t.k), t)) return nullptr;
    }
    return r;
}

// Only table k's header cell is checked here, not its row tallies. A table number the
// reconciliation does not list gives false.
bool showsReconciliation(const Workspace& ws, int k) {
    const Reconciliation* r = ws.reconciliation.get();
    if (!r || k < 1 || k > TableSet::kTables) return false;
    for (const TableReconciliation& t : r->tables)
        if (t.k == k) return ws.result.table(k).cell(0, 0) == reconcile::kClassHeader;
    return false;
}

// The three blocks are separated by one blank row each.
Table reconcileSummaryTable(const Workspace& ws, const Reconciliation& r) {
    Table out;
    appendCounts(out, ws, r);
    append(out, {});
    appendColumns(out, ws, r);
    append(out, {});
    appendOneSideColumns(out, ws, r);
    return out;
}

}  // namespace corrivo
