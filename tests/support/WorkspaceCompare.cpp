// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WorkspaceCompare.h"

#include <sstream>

namespace corrivo::testing {

namespace {
// Formats a position as "(row,column)" with the indices as given; for example, 1 and 2 give
// "(1,2)".
std::string pos(int r, int c) { return "(" + std::to_string(r) + "," + std::to_string(c) + ")"; }
// An unset colour prints as "none", so a message can show that one side has a colour and the other
// does not.
std::string colour(std::optional<Rgb> c) { return c ? toHex(*c) : "none"; }
}  // namespace

// Returns "" when no difference is found, otherwise a description of the first one. Sizes are
// compared first, then each cell in row-major order: text, text colour, background, then
// alignment. After the cells come the table-wide settings, then each column. For example, a
// mismatch at row 1, column 2 gives "cell (1,2) 'x' vs 'y'".
std::string firstDifference(const Table& a, const Table& b, bool widths) {
    if (a.rowCount() != b.rowCount() || a.columnCount() != b.columnCount())
        return "size " + std::to_string(a.rowCount()) + "x" + std::to_string(a.columnCount()) + " vs " +
               std::to_string(b.rowCount()) + "x" + std::to_string(b.columnCount());
    // Both tables have the same size here, so indexing `b` with `a`'s bounds stays in range.
    for (int r = 0; r < a.rowCount(); ++r)
        for (int c = 0; c < a.columnCount(); ++c) {
            if (a.cell(r, c) != b.cell(r, c))
                return "cell " + pos(r, c) + " '" + std::string(a.cell(r, c)) + "' vs '" + std::string(b.cell(r, c)) + "'";
            if (a.textColour(r, c) != b.textColour(r, c))
                return "text colour " + pos(r, c) + " " + colour(a.textColour(r, c)) + " vs " + colour(b.textColour(r, c));
            if (a.backgroundColour(r, c) != b.backgroundColour(r, c))
                return "background " + pos(r, c) + " " + colour(a.backgroundColour(r, c)) + " vs " +
                       colour(b.backgroundColour(r, c));
            if (a.alignment(r, c) != b.alignment(r, c)) return "alignment " + pos(r, c);
        }
    if (a.defaultTextColour() != b.defaultTextColour()) return "default text colour";
    if (a.fixedRows() != b.fixedRows()) return "fixed rows";
    for (int c = 0; c < a.columnCount(); ++c) {
        if (a.isColumnReadOnly(c) != b.isColumnReadOnly(c)) return "read-only column " + std::to_string(c);
        // Column widths are compared only when `widths` is true; the read-only flags are always
        // compared.
        if (widths && a.columnWidth(c) != b.columnWidth(c))
            return "width of column " + std::to_string(c) + " " + std::to_string(a.columnWidth(c)) + " vs " +
                   std::to_string(b.columnWidth(c));
    }
    return "";
}

// Compares the query, source and result sets in that order, each over tables 1 to kTables, then
// the panel controls and the run state. Table comparisons leave `widths` at its default from the
// declaration. Returns "" when nothing differs.
std::string firstDifference(const Workspace& a, const Workspace& b) {
    const TableSet* setsA[] = {&a.query, &a.source, &a.result};
    const TableSet* setsB[] = {&b.query, &b.source, &b.result};
    const char* names[] = {"query", "source", "result"};
    for (int s = 0; s < 3; ++s) {
        for (int k = 1; k <= TableSet::kTables; ++k) {
            const std::string d = firstDifference(setsA[s]->table(k), setsB[s]->table(k));
            // The table's difference is prefixed with the set and its 1-based number, for example
            // "source table 2: cell (0,1) 'a' vs 'b'".
            if (!d.empty()) return std::string(names[s]) + " table " + std::to_string(k) + ": " + d;
            if (setsA[s]->tabName(k) != setsB[s]->tabName(k))
                return std::string(names[s]) + " tab " + std::to_string(k) + ": " + setsA[s]->tabName(k) + " vs " +
                       setsB[s]->tabName(k);
            // Only the checked and enabled flags of a set's box are compared.
            if (setsA[s]->box(k).checked != setsB[s]->box(k).checked ||
                setsA[s]->box(k).enabled != setsB[s]->box(k).enabled)
                return std::string(names[s]) + " box " + std::to_string(k);
        }
        // The current tab is checked only after every table, tab name and box of that set has
        // matched.
        if (setsA[s]->currentTab != setsB[s]->currentTab) return std::string(names[s]) + " current tab";
    }
    // Each of these lambdas compares just the fields it names; other fields of a Label, CheckBox
    // or EditBox do not count as differences.
    auto label = [](const Label& x, const Label& y) {
        return x.text == y.text && x.colour == y.colour && x.enabled == y.enabled;
    };
    auto box = [](const CheckBox& x, const CheckBox& y) {
        return x.caption == y.caption && x.checked == y.checked && x.enabled == y.enabled;
    };
    auto edit = [](const EditBox& x, const EditBox& y) {
        return x.text == y.text && x.enabled == y.enabled && x.readOnly == y.readOnly;
    };
    if (!label(a.status, b.status)) return "status '" + a.status.text + "' vs '" + b.status.text + "'";
    if (!label(a.statusCopy, b.statusCopy)) return "status copy '" + a.statusCopy.text + "' vs '" + b.statusCopy.text + "'";
    // Grouped checks like this one name only the group, not the member that differed; status texts
    // are the only ones quoted in full.
    if (!label(a.operator1, b.operator1) || !label(a.operator2, b.operator2) || !label(a.join, b.join))
        return "operator labels";
    if (!label(a.queryCaption, b.queryCaption) || !label(a.header1Caption, b.header1Caption) ||
        !label(a.header2Caption, b.header2Caption) || !label(a.maximiseLabel, b.maximiseLabel))
        return "captions";
    if (!box(a.allSwitch, b.allSwitch) || !box(a.fuzzyHeader, b.fuzzyHeader) || !box(a.summary1toN, b.summary1toN))
        return "panel check boxes";
    if (!edit(a.header1, b.header1) || !edit(a.header2, b.header2)) return "header edit boxes";
    if (!edit(a.scratch, b.scratch) || !edit(a.scratch2, b.scratch2)) return "scratch fields";
    if (a.runButton.enabled != b.runButton.enabled || a.deepButton.enabled != b.deepButton.enabled) return "buttons";
    if (a.runInProgress != b.runInProgress) return "runInProgress";
    if (a.queryTableCount != b.queryTableCount || a.sourceTableCount != b.sourceTableCount) return "table counts";
    if (a.missingHeader.set != b.missingHeader.set || a.missingHeader.table != b.missingHeader.table)
        return "table without the header";
    if (a.conditionSummary != b.conditionSummary) return "conditionSummary";
    if (a.batch.summaryRowCounts != b.batch.summaryRowCounts) return "summaryRowCounts";
    if (a.batch.summaryFound != b.batch.summaryFound) return "summaryFound";
    if (a.batch.batchRunActive != b.batch.batchRunActive) return "batchRunActive";
    if (a.resultHidden != b.resultHidden) return "hidden result tables";
    if (a.queryFileLabel.text != b.queryFileLabel.text || a.sourceFileLabel.text != b.sourceFileLabel.text)
        return "file labels";
    return "";
}

// Writes "RxC" on the first line, then one line per row with cells joined by " | ". A set text
// colour follows its cell in braces and a set background in brackets. For example, a 2x1 table
// with "a" and "b" and no colours gives "2x1\na\nb\n".
std::string dump(const Table& t) {
    std::ostringstream out;
    out << t.rowCount() << "x" << t.columnCount() << "\n";
    for (int r = 0; r < t.rowCount(); ++r) {
        for (int c = 0; c < t.columnCount(); ++c) {
            out << (c ? " | " : "") << t.cell(r, c);
            if (auto tc = t.textColour(r, c)) out << "{" << toHex(*tc) << "}";
            if (auto bg = t.backgroundColour(r, c)) out << "[" << toHex(*bg) << "]";
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace corrivo::testing
