// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <array>
#include <functional>

#include "engine/UserPort.h"
#include "engine/Workspace.h"
#include "shell/GridView.h"
#include "shell/TabControl.h"

namespace corrivo::shell {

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

    // Result tables: sorts table k's data rows by `column`, ascending, or the
    // other way round when the last sort of that table was by `column`
    // (a double-click on a header cell does this). Refused while busy.
    // A stopped sort changes neither the table nor the direction the next
    // double-click asks for.
    void sortTable(int k, int column);

    // Whether the window is busy: edits are then refused.
    std::function<bool()> busy;
    // Runs long work as the window does (busy state, stop request, sync);
    // with `port`, a large result table is sorted that way, with progress.
    std::function<void(const std::function<void()>&)> runLong;
    UserPort* port = nullptr;
    // A committed edit in table k (also an unchanged one).
    std::function<void(int k)> editCommitted;

signals:
    // A right-click on table k.
    void tableMenuRequested(int k, const QPoint& globalPos);
    // Ctrl+V / Ctrl+C in table k.
    void pasteKeyPressed(int k);
    void copyKeyPressed(int k);

private:
    Workspace& ws_;
    SetRole role_;
    std::array<GridView*, TableSet::kTables> views_{};
    int shownTab_ = 1;
    // The last sort of each table: its column (-1: none) and direction.
    std::array<int, TableSet::kTables> sortColumn_{};
    std::array<bool, TableSet::kTables> sortDescending_{};
};

}  // namespace corrivo::shell
