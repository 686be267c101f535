// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/TableSetWidget.h"

#include "engine/TableSort.h"
#include "shell/Collation.h"

namespace corrivo::shell {

// One view is built over each table k from 1 to kTables, and the lambdas read busy when they are
// called. As long as busy is unset, no edits are refused and every step is followed one by one.
TableSetWidget::TableSetWidget(Workspace& ws, SetRole role, QWidget* parent)
    : TabControl(parent), ws_(ws), role_(role) {
    setObjectName(QString::fromStdString(tabControlObjectName(role)));
    TableSet& set = ws_.set(role);
    for (int k = 1; k <= TableSet::kTables; ++k) {
        auto* view = new GridView(&set.table(k), this);
        view->setObjectName(QString::fromStdString(tableObjectName(role, k)));
        view->tableModel()->editsRefused = [this] { return busy && busy(); };
        // The same busy test both refuses edits and makes the models skip step-by-step following.
        view->tableModel()->bulkWork = [this] { return busy && busy(); };
        view->tableModel()->editCommitted = [this, k] {
            if (editCommitted) editCommitted(k);
        };
        connect(view, &QWidget::customContextMenuRequested, this, [this, view, k](const QPoint& pos) {
            emit tableMenuRequested(k, view->viewport()->mapToGlobal(pos));
        });
        if (role == SetRole::Result) view->headerDoubleClicked = [this, k](int column) { sortTable(k, column); };
        if (role == SetRole::Query) view->pasteKey = [this, k] { emit pasteKeyPressed(k); };
        view->copyKey = [this, k] { emit copyKeyPressed(k); };
        views_[k - 1] = view;
        // Table k sits on tab index k - 1. The geometry is set afterwards because addPage
        // reparents the view but does not place it.
        addPage(QString::fromStdString(set.tabName(k)), {view});
        // Design place inside the tab control.
        if (role == SetRole::Result)
            view->setGeometry(2, 21, 737, k == 5 ? 179 : 215);
        else
            view->setGeometry(3, 20, 370, 163);
    }
    // -1 marks a table never sorted; sortDescending_ starts as all false.
    sortColumn_.fill(-1);
    shownTab_ = set.currentTab;
    setCurrentIndex(shownTab_ - 1);
    // This is connected after the initial setCurrentIndex, so the start-up selection is not
    // written back; later tab changes in the 1 to 10 range update both the workspace and
    // shownTab_.
    connect(this, &TabControl::currentChanged, this, [this](int index) {
        if (index >= 0 && index < TableSet::kTables) {
            ws_.set(role_).currentTab = index + 1;
            shownTab_ = index + 1;
        }
    });
}

void TableSetWidget::sortTable(int k, int column) {
    if ((busy && busy()) || k < 1 || k > TableSet::kTables) return;
    // Example: a double-click on column 2 sorts ascending, a second on column 2 sorts descending,
    // and then column 3 sorts ascending again.
    const bool again = sortColumn_[k - 1] == column;
    const bool descending = again ? !sortDescending_[k - 1] : false;
    const SortDirection direction = descending ? SortDirection::Descending : SortDirection::Ascending;
    SortEnd end = SortEnd::Nothing;  // also when runLong refuses to start
    // Only result tables, and only when runLong and port are both set, sort through long work.
    // Otherwise the sort runs directly and always counts as done.
    if (runLong && port && role_ == SetRole::Result) {
        runLong([&] { end = sortResultTable(ws_, k, column, direction, chineseCollation(), *port); });
    } else {
        sortDataRows(ws_.set(role_).table(k), column, direction, chineseCollation());
        end = SortEnd::Sorted;
    }
    // A stopped sort left the table as it was: the next double-click asks
    // for the same order again.
    if (end == SortEnd::Sorted) {
        sortDescending_[k - 1] = descending;
        sortColumn_[k - 1] = column;
    }
    // The view is synced even when nothing was sorted.
    views_[k - 1]->sync();
}

int TableSetWidget::currentTable() const {
    const int index = currentIndex();
    return index >= 0 && index < TableSet::kTables ? index + 1 : 0;
}

void TableSetWidget::setTableSize(int width, int height) {
    for (GridView* v : views_) v->resize(width, height);
}

// Tab names and views are synced on every pass; for result tables, ws_.resultHidden is read with
// the 1-based table number.
void TableSetWidget::sync() {
    TableSet& set = ws_.set(role_);
    for (int k = 1; k <= TableSet::kTables; ++k) {
        setTabText(k - 1, QString::fromStdString(set.tabName(k)));
        views_[k - 1]->sync();
        if (role_ == SetRole::Result) setSuppressed(views_[k - 1], ws_.resultHidden[k]);
    }
    // The tab is changed only when the workspace's tab differs from the one last shown and lies
    // from 1 to 10, so a pass with no change leaves the user's tab alone.
    if (set.currentTab != shownTab_ && set.currentTab >= 1 && set.currentTab <= TableSet::kTables) {
        shownTab_ = set.currentTab;
        setCurrentIndex(shownTab_ - 1);
    }
}

}  // namespace corrivo::shell
