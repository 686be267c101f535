// SPDX-License-Identifier: GPL-3.0-or-later
// TableModel: a thin Qt model over one engine Table, read in place.
//
// data() turns a cell into its text and colours; nothing is copied. The
// model is its table's observer: every insertion and removal of rows or
// columns is announced to the views exactly (begin before the table
// changes, end after), so that selections, the current cell and the scroll
// position follow the rows they are on, and a block of rewritten cells is
// repainted. While long work runs (bulkWork), the steps are not followed one
// by one: the window's sync step calls refresh(), which compares the table
// with what was last shown and resets the model (size changed) or repaints
// it (cells changed). A reset is thus left for import, clearing and the
// runs that fill whole tables. Rows inside the table's fixed rows are shown
// but can be neither selected nor edited.
//
// The display role shows control characters visibly (see gridText); the
// edit role, and everything that copies cells, keeps the real characters.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/GridChange.h"
#include "engine/Table.h"

namespace corrivo::shell {

// A cell's text as the grid shows it: each C0 control character other than
// TAB, LF and CR as its Unicode control picture (U+0001 as ␁, U+2401) and
// DEL as ␡ when `pictures`, else as its code ("<U+0001>"); each C1 control
// as its code ("<U+0085>"); bytes that are not UTF-8 as U+FFFD. The cell
// itself is never changed.
QString gridText(std::string_view text, bool pictures);
// Whether the application's font draws the control pictures (decided once;
// many CJK fonts lack them, and a missing glyph would show as a bare box).
bool controlPicturesDrawable();

class TableModel : public QAbstractTableModel, private GridObserver {
    Q_OBJECT
public:
    explicit TableModel(Table* table, QObject* parent = nullptr);
    ~TableModel() override;

    Table* table() const { return table_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Brings the model up to the table's state. Returns what happened.
    enum class Change { None, Cells, Shape };
    Change refresh();

    // Whether a step of the table is under way (between begin and end).
    bool changing() const { return changing_; }

    // Whether cell edits are refused (the window is busy).
    std::function<bool()> editsRefused;
    // Whether long work is filling or emptying the table: its steps are then
    // caught up with by refresh() at the next pause instead of one by one.
    std::function<bool()> bulkWork;
    // Called after a committed cell edit (also an unchanged one).
    std::function<void()> editCommitted;

private:
    void aboutToChange(const GridChange& change) override;
    void changed(const GridChange& change) override;
    // Resets the model to the table's present shape when it differs from
    // the one shown.
    bool catchUpShape();

    Table* table_;
    // The table's content revision the views show, and the shape they know.
    uint64_t shownRevision_ = 0;
    int shownRows_ = 0;
    int shownColumns_ = 0;
    // The step under way is being followed; nothing else changed since the
    // last one shown.
    bool changing_ = false;
    bool following_ = false;
    bool wasShown_ = false;
};

}  // namespace corrivo::shell
