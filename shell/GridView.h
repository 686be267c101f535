// SPDX-License-Identifier: GPL-3.0-or-later
// GridView: one table of the window, a QTableView over a TableModel.
#pragma once

#include <QPoint>
#include <QTableView>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>

#include "engine/Table.h"
#include "shell/TableModel.h"

namespace corrivo::shell {

// The margins a cell of `view` draws around its text, both sides and the
// grid line together: a column this much wider than a text shows it whole.
int cellMargins(const QTableView* view);

// One table: a QTableView over a TableModel, one rectangular selection,
// rows 24 px, columns as wide as the Table says but no wider than half the
// view, unless the user made them so. A cell too narrow for its text shows
// the whole text as its hover tip.
//
// The borders between columns in the header row (row 0, or the column
// header shown above fixed rows) can be dragged to change a column's width;
// a double-click on a border fits the column to its content.
class GridView : public QTableView {
    Q_OBJECT
public:
    GridView(Table* table, QWidget* parent = nullptr);

    TableModel* tableModel() const { return model_; }
    Table* table() const { return model_->table(); }

    // Refreshes the model and, when the table changed, the view's headers,
    // column widths, cursor and selection. The cursor and selection are the
    // table's: where Qt moved them by its own rule while rows or columns
    // came and went (an insertion keeps the cursor's index here, Qt moves it
    // with its row), the table's are shown.
    void sync();

    // The widest a column is shown when the user has not set its width.
    int maxFittedWidth() const { return std::max(width() / 2, 10); }
    // Whether the text of a cell does not fit its column (or has several lines).
    bool cellElided(int row, int column) const;
    // Fits column c to the widest line of its cells (the first 1000 rows),
    // as a double-click on its border does.
    void fitColumn(int column);
    // The column whose right border lies at `pos` in the header row, or -1.
    int borderAt(const QPoint& viewportPos) const;

    // A double-click on a cell of the header row (not on a border), when set.
    std::function<void(int column)> headerDoubleClicked;
    // Ctrl+V / Ctrl+C (the platform's paste and copy keys) while the view
    // has the focus and no cell is being edited, when set.
    std::function<void()> pasteKey;
    std::function<void()> copyKey;

protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pushFromTable();
    void applyWidths();
    void setUserWidth(int column, int width);
    int neededWidth(const QString& text) const;
    void mirrorSelection();
    void mirrorCurrent();

    TableModel* model_;
    bool pushing_ = false;
    // The table's revision last shown in the headers, widths, cursor and
    // selection.
    uint64_t pushedRevision_ = 0;
    // Widths the user gave columns by hand; shown even above the cap while
    // the table keeps them.
    std::map<int, int> userWidths_;
    // A border drag under way: the column and where it started.
    int dragColumn_ = -1;
    int dragStartX_ = 0;
    int dragStartWidth_ = 0;
};

}  // namespace corrivo::shell
