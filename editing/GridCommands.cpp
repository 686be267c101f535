// SPDX-License-Identifier: GPL-3.0-or-later
#include "editing/GridCommands.h"

#include <algorithm>
#include <climits>

#include "engine/ResultTables.h"
#include "import/TextTransfer.h"

namespace corrivo::editing {

namespace {

// The most rows a table may reach by "插入多行": the row limit of a worksheet.
// A larger entry inserts up to it instead of exhausting memory.
constexpr int kMaxRows = kSheetRows;

// Records the steps a command makes on one table while it lives, passing
// each on to the table's own observer.
class StepRecorder : public GridObserver {
public:
    explicit StepRecorder(Table& t) : table_(t), next_(t.observer()) { table_.setObserver(this); }
    ~StepRecorder() override { table_.setObserver(next_); }
    StepRecorder(const StepRecorder&) = delete;
    StepRecorder& operator=(const StepRecorder&) = delete;

    void aboutToChange(const GridChange& change) override {
        if (next_) next_->aboutToChange(change);
    }
    void changed(const GridChange& change) override {
        steps_.push_back(change);
        if (next_) next_->changed(change);
    }
    GridChanges take() { return std::move(steps_); }

private:
    Table& table_;
    GridObserver* next_;
    GridChanges steps_;
};

// --- Grid primitives -----------------------------------------------------
// The grid control's own insert and delete, on a Table. Table::insertRows and
// removeRows move the cursor with its row; the grid keeps the cursor's index
// instead, and a deletion clears the selection.

// Inserts `count` empty rows before row p, or appends them when p is not a
// row below the fixed rows. The current cell keeps its row and column index,
// so a cursor at p now lies in the first new row.
void insertRowsAt(Table& t, int p, int count) {
    const CellPos cursor = t.currentCell();
    const bool inside = p >= t.fixedRows() && p < t.rowCount();
    t.insertRows(inside ? p : t.rowCount(), count);
    if (cursor.valid())
        t.setCurrentCell(cursor.row, cursor.column);
    else
        t.clearCurrentCell();
}

// The same for columns (the tables have no fixed columns).
void insertColumnsAt(Table& t, int p, int count) {
    const CellPos cursor = t.currentCell();
    const bool inside = p >= 0 && p < t.columnCount();
    t.insertColumns(inside ? p : t.columnCount(), count);
    if (cursor.valid())
        t.setCurrentCell(cursor.row, cursor.column);
    else
        t.clearCurrentCell();
}

// Where one index of the cursor ends after deleting line `at` `times` times
// over, one line at a time: it keeps its index, except that on the last line
// it moves up (left) by one, and it is gone once it would fall above `first`
// (the first non-fixed line). `lines` is the count before the deletions.
// Returns -1 when the cursor is gone.
int cursorAfterDeletions(int cursor, int at, int times, int lines, int first) {
    for (int i = 0; i < times && cursor >= 0; ++i) {
        if (at >= lines) break;  // nothing left to delete at `at`
        if (cursor == lines - 1) --cursor;
        --lines;
        if (cursor < first) cursor = -1;
    }
    return cursor;
}

// Deletes row f, (l − f + 1) times, as one block: the same table, cursor and
// selection as the one-at-a-time loop. Nothing when f is not a row.
void deleteRowBlock(Table& t, int f, int l) {
    if (f < 0 || f >= t.rowCount() || l < f) return;
    const int times = l - f + 1;
    const CellPos cursor = t.currentCell();
    int row = -1;
    if (cursor.valid()) row = cursorAfterDeletions(cursor.row, f, times, t.rowCount(), t.fixedRows());
    t.removeRows(f, std::min(times, t.rowCount() - f));
    if (row >= 0)
        t.setCurrentCell(row, cursor.column);
    else
        t.clearCurrentCell();
    t.clearSelection();
}

void deleteColumnBlock(Table& t, int f, int l) {
    if (f < 0 || f >= t.columnCount() || l < f) return;
    const int times = l - f + 1;
    const CellPos cursor = t.currentCell();
    int column = -1;
    if (cursor.valid()) column = cursorAfterDeletions(cursor.column, f, times, t.columnCount(), 0);
    t.removeColumns(f, std::min(times, t.columnCount() - f));
    if (column >= 0)
        t.setCurrentCell(cursor.row, column);
    else
        t.clearCurrentCell();
    t.clearSelection();
}

// "插入行" on a table without rows: the grid would make one fixed row and
// one fixed column before appending the row; the command then drops the
// fixed row and column again. What remains is one empty row with the
// table's columns (one column if it had none), no cursor and no selection.
void insertIntoEmptyTable(Table& t) {
    t.setFixedRows(0);
    t.resize(1, std::max(t.columnCount(), 1));
    t.clearCurrentCell();
    t.clearSelection();
}

// The status line after a paste: done, and by how much the table grew.
std::string pasteStatus(const PasteOutcome& outcome) {
    if (!outcome.grew()) return message::kPasteDone;
    std::string parts;
    if (outcome.rowsAdded > 0) parts = std::to_string(outcome.rowsAdded) + " 行";
    if (outcome.columnsAdded > 0) {
        if (!parts.empty()) parts += "、";
        parts += std::to_string(outcome.columnsAdded) + " 列";
    }
    return std::string(message::kPasteGrewPrefix) + parts + message::kPasteGrewSuffix;
}

// The message of a refused paste.
std::string pasteRefusal(const PasteOutcome& outcome) {
    if (outcome.refusal == PasteRefusal::OutOfMemory) return message::kPasteNoMemory;
    return std::string(message::kPastePastLimitsPrefix) + std::to_string(outcome.rowsNeeded) + " 行、第 " +
           std::to_string(outcome.columnsNeeded) + message::kPastePastLimitsSuffix;
}

}  // namespace

GridChanges paste(Workspace& ws, int k, std::string_view clipboard, UserPort& port) {
    if (ws.isBusy()) return {};
    if (clipboard.empty()) {
        port.message(message::kHintTitle, message::kClipboardEmpty);
        return {};
    }
    Table& t = ws.query.table(k);
    StepRecorder steps(t);
    // The block starts at the cursor; without one at the first row below the
    // fixed rows, column 0. It overwrites the cells it covers and nothing
    // else; the table grows to hold it, up to the sheet's limits.
    const CellPos cursor = t.currentCell();
    const CellPos start = cursor.valid() ? cursor : CellPos{t.fixedRows(), 0};
    const PasteOutcome outcome = pasteText(t, clipboard, start);
    if (outcome.refusal != PasteRefusal::None) {
        port.showMessage(Message{message::kHintTitle, pasteRefusal(outcome), MessageIcon::Warning,
                                 MessageButtons::Ok, MessageKind::Notice});
        return steps.take();
    }
    t.cellsRewritten(outcome.written);
    setStatus(ws, pasteStatus(outcome));
    CheckBox& box = ws.query.box(k);
    box.enabled = true;
    box.checked = true;
    return steps.take();
}

GridChanges insertRow(Workspace& ws, int k) {
    if (ws.isBusy()) return {};
    Table& t = ws.query.table(k);
    StepRecorder steps(t);
    if (t.rowCount() < 1)
        insertIntoEmptyTable(t);
    else
        insertRowsAt(t, t.currentCell().row, 1);
    return steps.take();
}

int parseRowCount(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t i = 0, end = text.size();
    while (i < end && blank(text[i])) ++i;
    while (end > i && blank(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == end) return 0;
    long long value = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;  // "2x", "1e5", "3.5": not a whole number
        value = std::min<long long>(value * 10 + (text[i] - '0'), INT_MAX);
    }
    return int(negative ? -value : value);
}

GridChanges insertRowsConfirmed(Workspace& ws, int k, std::string_view text, UserPort& port) {
    if (ws.isBusy()) return {};
    const int n = parseRowCount(text);
    if (n <= 0) {
        port.message(message::kHintTitle, message::kRowCountNotPositive);
        return {};
    }
    Table& t = ws.query.table(k);
    StepRecorder steps(t);
    if (t.rowCount() < 1) {
        insertIntoEmptyTable(t);  // one row, whatever n is
        return steps.take();
    }
    // A count this large is more often a slip of the keyboard than a wish.
    if (n > kConfirmRowCount) {
        const Answer answer = port.showMessage(Message{
            message::kHintTitle,
            message::kManyRowsPrefix + std::to_string(n) + message::kManyRowsSuffix,
            MessageIcon::Question, MessageButtons::YesNo, MessageKind::Question});
        if (answer != Answer::Yes) return {};
    }
    const int room = std::max(kMaxRows - t.rowCount(), 0);
    // n rows each before the cursor's row, whose index stays: one block there.
    insertRowsAt(t, t.currentCell().row, std::min(n, room));
    return steps.take();
}

GridChanges insertColumn(Workspace& ws, int k) {
    if (ws.isBusy()) return {};
    Table& t = ws.query.table(k);
    StepRecorder steps(t);
    insertColumnsAt(t, t.currentCell().column, 1);
    return steps.take();
}

GridChanges deleteSelectedRows(Workspace& ws, SetRole role, int k, UserPort&) {
    if (ws.isBusy()) return {};
    Table& t = ws.set(role).table(k);
    const CellRange s = t.selection();
    if (!s.valid()) return {};  // one deletion of row -1: nothing
    StepRecorder steps(t);
    deleteRowBlock(t, s.top, s.bottom);
    return steps.take();
}

GridChanges deleteSelectedColumns(Workspace& ws, SetRole role, int k, UserPort&) {
    if (ws.isBusy()) return {};
    Table& t = ws.set(role).table(k);
    const CellRange s = t.selection();
    if (!s.valid()) return {};
    StepRecorder steps(t);
    deleteColumnBlock(t, s.left, s.right);
    return steps.take();
}

GridChanges deleteResultRows(Workspace& ws, int k, UserPort&) {
    if (ws.isBusy()) return {};
    Table& t = ws.result.table(k);
    StepRecorder steps(t);
    const CellRange s = t.selection();
    if (s.valid()) {
        deleteRowBlock(t, s.top, s.bottom);
    } else {
        const int row = t.currentCell().row;
        deleteRowBlock(t, row, row);
    }
    return steps.take();
}

std::optional<std::string> copySelection(const Workspace& ws, int k) {
    return copySelection(ws, SetRole::Result, k);
}

std::optional<std::string> copySelection(const Workspace& ws, SetRole role, int k) {
    if (ws.isBusy()) return std::nullopt;
    return copyText(ws.set(role).table(k));
}

void queryEditCommitted(Workspace& ws, int k) {
    if (ws.isBusy()) return;
    const Table& t = ws.query.table(k);
    const int rows = std::min(t.rowCount(), 3);
    bool anyText = false;
    for (int r = 0; r < rows && !anyText; ++r)
        for (int c = 0; c < t.columnCount() && !anyText; ++c) anyText = !t.cell(r, c).empty();
    CheckBox& box = ws.query.box(k);
    box.enabled = anyText;
    box.checked = anyText;
}

}  // namespace corrivo::editing
