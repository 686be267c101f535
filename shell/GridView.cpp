// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/GridView.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QToolTip>
#include <climits>
#include <cstdlib>

namespace corrivo::shell {

namespace {
constexpr int kRowHeight = 24;
// With a grip of 3 a border at x = 100 is grabbed anywhere from 97 to 103.
constexpr int kBorderGrip = 3;      // pixels either side of a border that grab it
// fitColumn looks at no more than this many rows, so fitting a long table stays bounded.
constexpr int kFitRows = 1000;      // rows a double-click on a border measures
// A drag never makes a column narrower than this; a width of zero is still reachable through the
// Table.
constexpr int kMinDragWidth = 8;

QString cellText(const Table& t, int row, int column) {
    const std::string_view text = t.cell(row, column);
    // The view's size is passed explicitly, so the text need not be null-terminated.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

int cellMargins(const QTableView* view) {
    // The item delegate keeps PM_FocusFrameHMargin + 1 free on each side of
    // the text; the grid line takes one more pixel.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // For example, if PM_FocusFrameHMargin is 2, each side keeps 3, and with the grid shown the
    // total is 6 + 1 + 2 = 9.
    return 2 * margin + (view->showGrid() ? 1 : 0) + 2;
}

// The model is a child of the view and is deleted with it.
GridView::GridView(Table* table, QWidget* parent) : QTableView(parent), model_(new TableModel(table, this)) {
    setModel(model_);
    // A contiguous selection is one rectangle, matching the single CellRange the Table keeps.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultSectionSize(Table::kDefaultColumnWidth);
    horizontalHeader()->setMinimumSectionSize(0);
    setWordWrap(false);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { mirrorSelection(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { mirrorCurrent(); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Widths the code sets itself run with pushing_ set and are not taken as the user's.
        if (!pushing_) setUserWidth(column, size);
    });
    // The column header (shown above fixed rows): a double-click on a border
    // fits the column, one on a section is the header row's double-click.
    disconnect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, nullptr, nullptr);
    connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, [this](int c) { fitColumn(c); });
    connect(horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int c) {
        if (headerDoubleClicked) headerDoubleClicked(c);
    });
    // Move events now arrive with no button held, which mouseMoveEvent needs to show the split
    // cursor over a border.
    viewport()->setMouseTracking(true);
    // The view starts out showing the table's headers, widths, cursor and selection.
    pushFromTable();
}

int GridView::neededWidth(const QString& text) const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Lines are split on \n and a trailing \r is dropped: "ab\r\ncdef" is measured as "ab" and
        // "cdef", and the wider one counts.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        widest = std::max(widest, metrics.horizontalAdvance(line.toString()));
    }
    return widest + cellMargins(this);
}

bool GridView::cellElided(int row, int column) const {
    const Table& t = *table();
    if (row < 0 || column < 0 || row >= t.rowCount() || column >= t.columnCount()) return false;
    const QString text = cellText(t, row, column);
    if (text.isEmpty()) return false;
    // With word wrap off, a cell of several lines is always cut, whatever its width; an empty cell
    // never is.
    return text.contains(QLatin1Char('\n')) || neededWidth(text) > columnWidth(column);
}

void GridView::fitColumn(int column) {
    const Table& t = *table();
    if (column < 0 || column >= t.columnCount()) return;
    // The width starts at 10, so a column whose first 1000 rows are all empty fits to 10 px.
    int width = 10;
    for (int r = 0; r < std::min(t.rowCount(), kFitRows); ++r)
        if (!t.isEmptyCell(r, column)) width = std::max(width, neededWidth(cellText(t, r, column)));
    setUserWidth(column, width);
}

void GridView::setUserWidth(int column, int width) {
    // The width goes to userWidths_ and the Table first; the view is set under pushing_ so its
    // sectionResized does not record the same width again.
    userWidths_[column] = width;
    table()->setColumnWidth(column, width);
    if (columnWidth(column) != width) {
        pushing_ = true;
        setColumnWidth(column, width);
        pushing_ = false;
    }
}

int GridView::borderAt(const QPoint& pos) const {
    const Table& t = *table();
    // Borders are found only in table row 0 and only when it is under the point; an empty table
    // has none.
    if (t.rowCount() < 1 || rowAt(pos.y()) != 0) return -1;
    int best = -1, bestDistance = kBorderGrip + 1;
    // The scan starts at the column just left of the grip zone and stops after the first edge
    // beyond it; the closest edge within the grip wins, and on a tie the left one, since the test
    // is strict.
    for (int c = columnAt(pos.x() - kBorderGrip - 1); c >= 0 && c < t.columnCount(); ++c) {
        const int edge = columnViewportPosition(c) + columnWidth(c);
        const int distance = std::abs(pos.x() - edge);
        if (distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
        if (edge > pos.x() + kBorderGrip) break;
    }
    return best;
}

bool GridView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // Only a cut cell gets its own tip; any other tooltip event goes on to QTableView.
        if (index.isValid() && cellElided(index.row(), index.column())) {
            // A cut cell shows its full text, above its note when it has one.
            QString tip = cellText(*table(), index.row(), index.column());
            const std::string_view note = table()->note(index.row(), index.column());
            if (!note.empty()) tip += QLatin1Char('\n') + QString::fromUtf8(note.data(), qsizetype(note.size()));
            // Passing the cell's rect hides the tip once the mouse leaves that cell.
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
            return true;
        }
    }
    return QTableView::viewportEvent(event);
}

void GridView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int c = borderAt(event->position().toPoint());
        if (c >= 0) {
            // A press on a border starts a drag and is not passed on, so the selection and current
            // cell stay as they were.
            dragColumn_ = c;
            dragStartX_ = event->position().toPoint().x();
            dragStartWidth_ = columnWidth(c);
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void GridView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (dragColumn_ >= 0) {
        // The width follows the mouse from where the drag began: a start width of 80 pressed at x
        // = 200 becomes 30 at x = 150, and at x = 120 the 0 is raised to 8.
        setUserWidth(dragColumn_, std::max(kMinDragWidth, dragStartWidth_ + pos.x() - dragStartX_));
        event->accept();
        return;
    }
    // The cursor changes only while no button is held, so it does not flicker during a selection
    // drag.
    if (event->buttons() == Qt::NoButton) {
        if (borderAt(pos) >= 0)
            viewport()->setCursor(Qt::SplitHCursor);
        else
            viewport()->unsetCursor();
    }
    QTableView::mouseMoveEvent(event);
}

void GridView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragColumn_ >= 0) {
        // Releasing ends a border drag; the width has already been set step by step while moving.
        dragColumn_ = -1;
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        const int border = borderAt(pos);
        if (border >= 0) {
            // The first press of the double-click started a drag; clearing it keeps later moves
            // from resizing.
            dragColumn_ = -1;
            fitColumn(border);
            event->accept();
            return;
        }
        const int row = rowAt(pos.y()), column = columnAt(pos.x());
        // A double-click on row 0 goes to the callback instead of opening the cell's editor.
        if (headerDoubleClicked && row == 0 && column >= 0) {
            headerDoubleClicked(column);
            event->accept();
            return;
        }
    }
    QTableView::mouseDoubleClickEvent(event);
}

void GridView::keyPressEvent(QKeyEvent* event) {
    // The keys do what the table menus' "粘贴" and "复制" do, never Qt's own
    // copy of the current cell alone.
    if (event->matches(QKeySequence::Paste) && pasteKey) {
        pasteKey();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy) && copyKey) {
        copyKey();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    applyWidths();  // the cap follows the view's width
}

void GridView::applyWidths() {
    // pushing_ is restored rather than cleared, because pushFromTable calls this with it already
    // set.
    const bool wasPushing = pushing_;
    pushing_ = true;
    const Table& t = *table();
    const int cap = maxFittedWidth();
    for (int c = 0; c < t.columnCount(); ++c) {
        const int wanted = t.columnWidth(c);
        const auto user = userWidths_.find(c);
        // A user width holds only while the Table still has that width; when the Table changes it,
        // the entry is erased and the cap applies again. With a 600 px view the cap is 300: a
        // Table width of 450 shows as 300, but 450 dragged by the user shows as 450.
        const bool byUser = user != userWidths_.end() && user->second == wanted;
        if (!byUser && user != userWidths_.end()) userWidths_.erase(user);
        const int shown = byUser ? wanted : std::min(wanted, cap);
        if (columnWidth(c) != shown) setColumnWidth(c, shown);
    }
    pushing_ = wasPushing;
}

void GridView::sync() {
    model_->refresh();
    // The model refreshes every time; the headers, widths, cursor and selection are pushed only
    // when the Table's revision moved.
    if (table()->revision() != pushedRevision_) pushFromTable();
}

void GridView::pushFromTable() {
    pushing_ = true;
    const Table& t = *table();
    pushedRevision_ = t.revision();
    const bool headers = t.fixedRows() > 0;
    // Both headers are shown only when the table has fixed rows.
    horizontalHeader()->setVisible(headers);
    verticalHeader()->setVisible(headers);
    applyWidths();

    const CellPos cur = t.currentCell();
    const QModelIndex curIndex = cur.valid() ? model_->index(cur.row, cur.column) : QModelIndex();
    if (selectionModel()->currentIndex() != curIndex)
        selectionModel()->setCurrentIndex(curIndex, QItemSelectionModel::NoUpdate);
    const CellRange sel = t.selection();
    // A range that reaches past the table's rows or columns is not shown; the view's selection is
    // cleared instead.
    if (sel.valid() && sel.bottom < t.rowCount() && sel.right < t.columnCount()) {
        const QItemSelection wanted(model_->index(sel.top, sel.left), model_->index(sel.bottom, sel.right));
        if (selectionModel()->selection() != wanted)
            selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
    } else if (selectionModel()->hasSelection()) {
        selectionModel()->clearSelection();
    }
    pushing_ = false;
}

void GridView::mirrorSelection() {
    // While rows or columns come and go, Qt moves the selection by its own
    // rule; the table's rule is shown once the step is done.
    if (pushing_ || model_->changing()) return;
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) {
        if (table()->selection().valid()) table()->clearSelection();
        return;
    }
    // The bounding rectangle of every selected range: ranges over rows 1–2 by columns 3–4 and rows
    // 5–6 by column 1 give rows 1–6 by columns 1–4.
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    for (const QItemSelectionRange& r : selection) {
        top = std::min(top, r.top());
        left = std::min(left, r.left());
        bottom = std::max(bottom, r.bottom());
        right = std::max(right, r.right());
    }
    const CellRange range{top, left, bottom, right};
    if (!(table()->selection() == range)) table()->setSelection(range);
}

void GridView::mirrorCurrent() {
    // Like mirrorSelection, this is skipped while pushing or while rows or columns change, so the
    // Table keeps its own cursor.
    if (pushing_ || model_->changing()) return;
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid()) {
        if (!(table()->currentCell() == CellPos{current.row(), current.column()}))
            table()->setCurrentCell(current.row(), current.column());
    } else if (table()->currentCell().valid()) {
        table()->clearCurrentCell();
    }
}

}  // namespace corrivo::shell
