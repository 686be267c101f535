// SPDX-License-Identifier: GPL-3.0-or-later
// TableModel: a thin Qt model over one engine Table, read in place.
//
// data() turns a cell into its text and colours; nothing is copied. The
// window's sync step calls refresh(), which compares the table's revision
// with the one last shown and resets the model (size changed) or repaints it
// (cells changed). Rows inside the table's fixed rows are shown but can be
// neither selected nor edited.
//
// The display role shows control characters visibly (see gridText); the
// edit role, and everything that copies cells, keeps the real characters.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <string_view>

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

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(Table* table, QObject* parent = nullptr);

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

    // Whether cell edits are refused (the window is busy).
    std::function<bool()> editsRefused;
    // Called after a committed cell edit (also an unchanged one).
    std::function<void()> editCommitted;

private:
    Table* table_;
    uint64_t shownRevision_ = 0;
    int shownRows_ = 0;
    int shownColumns_ = 0;
};

}  // namespace corrivo::shell
