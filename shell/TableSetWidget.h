// TableSetWidget: the tab control of one table set (选择夹1, 2 or 3) with its
// ten table views and their models.
//
// The views show the workspace's Tables in place. sync() brings the views up
// to the model: tab names, the selected tab, hidden result tables, and each
// table whose revision moved (cells, size, widths, fixed rows, cursor and
// selection). What the user does in a view (selection, cursor, column width,
// selected tab) is written back into the model at once.
#pragma once

#include <QPoint>
#include <QTableView>
#include <array>
#include <functional>

#include "engine/Workspace.h"
#include "shell/TabControl.h"
#include "shell/TableModel.h"

namespace corrivo::shell {

// One table: a QTableView over a TableModel, one rectangular selection,
// rows 24 px, columns as wide as the Table says.
class GridView : public QTableView {
    Q_OBJECT
public:
    GridView(Table* table, QWidget* parent = nullptr);

    TableModel* tableModel() const { return model_; }
    Table* table() const { return model_->table(); }

    // Refreshes the model and, when the table changed, the view's headers,
    // column widths, cursor and selection.
    void sync();

private:
    void pushFromTable();
    void mirrorSelection();
    void mirrorCurrent();

    TableModel* model_;
    bool pushing_ = false;
};

class TableSetWidget : public TabControl {
    Q_OBJECT
public:
    TableSetWidget(Workspace& ws, SetRole role, QWidget* parent = nullptr);

    SetRole role() const { return role_; }
    GridView* view(int k) const { return views_[k - 1]; }
    // The table on the selected tab (1 … 10), or 0 when another page is shown.
    int currentTable() const;

    // Sets the size of all ten tables (their places stay).
    void setTableSize(int width, int height);

    void sync();

    // Whether the window is busy: edits are then refused.
    std::function<bool()> busy;
    // A committed edit in table k (also an unchanged one).
    std::function<void(int k)> editCommitted;

signals:
    // A right-click on table k.
    void tableMenuRequested(int k, const QPoint& globalPos);

private:
    Workspace& ws_;
    SetRole role_;
    std::array<GridView*, TableSet::kTables> views_{};
    int shownTab_ = 1;
};

}  // namespace corrivo::shell
