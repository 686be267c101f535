#include "shell/TableSetWidget.h"

#include <QHeaderView>
#include <QItemSelectionModel>

namespace corrivo::shell {

namespace {
constexpr int kRowHeight = 24;
}

GridView::GridView(Table* table, QWidget* parent) : QTableView(parent), model_(new TableModel(table, this)) {
    setModel(model_);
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
        if (!pushing_) this->table()->setColumnWidth(column, size);
    });
    pushFromTable();
}

void GridView::sync() {
    if (model_->refresh() != TableModel::Change::None) pushFromTable();
}

void GridView::pushFromTable() {
    pushing_ = true;
    const Table& t = *table();
    const bool headers = t.fixedRows() > 0;
    horizontalHeader()->setVisible(headers);
    verticalHeader()->setVisible(headers);
    for (int c = 0; c < t.columnCount(); ++c)
        if (columnWidth(c) != t.columnWidth(c)) setColumnWidth(c, t.columnWidth(c));

    const CellPos cur = t.currentCell();
    const QModelIndex curIndex = cur.valid() ? model_->index(cur.row, cur.column) : QModelIndex();
    if (selectionModel()->currentIndex() != curIndex)
        selectionModel()->setCurrentIndex(curIndex, QItemSelectionModel::NoUpdate);
    const CellRange sel = t.selection();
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
    if (pushing_) return;
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) {
        if (table()->selection().valid()) table()->clearSelection();
        return;
    }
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
    if (pushing_) return;
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid()) {
        if (!(table()->currentCell() == CellPos{current.row(), current.column()}))
            table()->setCurrentCell(current.row(), current.column());
    } else if (table()->currentCell().valid()) {
        table()->clearCurrentCell();
    }
}

TableSetWidget::TableSetWidget(Workspace& ws, SetRole role, QWidget* parent)
    : TabControl(parent), ws_(ws), role_(role) {
    setObjectName(QString::fromStdString(tabControlObjectName(role)));
    TableSet& set = ws_.set(role);
    for (int k = 1; k <= TableSet::kTables; ++k) {
        auto* view = new GridView(&set.table(k), this);
        view->setObjectName(QString::fromStdString(tableObjectName(role, k)));
        view->tableModel()->editsRefused = [this] { return busy && busy(); };
        view->tableModel()->editCommitted = [this, k] {
            if (editCommitted) editCommitted(k);
        };
        connect(view, &QWidget::customContextMenuRequested, this, [this, view, k](const QPoint& pos) {
            emit tableMenuRequested(k, view->viewport()->mapToGlobal(pos));
        });
        views_[k - 1] = view;
        addPage(QString::fromStdString(set.tabName(k)), {view});
        // Design place inside the tab control.
        if (role == SetRole::Result)
            view->setGeometry(2, 21, 737, k == 5 ? 179 : 215);
        else
            view->setGeometry(3, 20, 370, 163);
    }
    shownTab_ = set.currentTab;
    setCurrentIndex(shownTab_ - 1);
    connect(this, &TabControl::currentChanged, this, [this](int index) {
        if (index >= 0 && index < TableSet::kTables) {
            ws_.set(role_).currentTab = index + 1;
            shownTab_ = index + 1;
        }
    });
}

int TableSetWidget::currentTable() const {
    const int index = currentIndex();
    return index >= 0 && index < TableSet::kTables ? index + 1 : 0;
}

void TableSetWidget::setTableSize(int width, int height) {
    for (GridView* v : views_) v->resize(width, height);
}

void TableSetWidget::sync() {
    TableSet& set = ws_.set(role_);
    for (int k = 1; k <= TableSet::kTables; ++k) {
        setTabText(k - 1, QString::fromStdString(set.tabName(k)));
        views_[k - 1]->sync();
        if (role_ == SetRole::Result) setSuppressed(views_[k - 1], ws_.resultHidden[k]);
    }
    if (set.currentTab != shownTab_ && set.currentTab >= 1 && set.currentTab <= TableSet::kTables) {
        shownTab_ = set.currentTab;
        setCurrentIndex(shownTab_ - 1);
    }
}

}  // namespace corrivo::shell
