// SPDX-License-Identifier: GPL-3.0-or-later
// DocumentListModel: a thin Qt model over one DocumentList of the workspace:
// column 0 the "选定" check box, column 1 the document's path.
//
// The model is its list's observer: rows appended and removed reach the
// views as exact insertions and removals, a changed box as a repaint of its
// cell, and only clearing the list as a reset.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <functional>

#include "engine/DocumentList.h"
#include "engine/GridChange.h"

namespace corrivo::shell {

class DocumentListModel : public QAbstractTableModel, private GridObserver {
    Q_OBJECT
public:
    DocumentListModel(DocumentList* list, QString nameHeader, QObject* parent = nullptr);
    ~DocumentListModel() override;

    DocumentList* list() const { return list_; }
    void setNameHeader(const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Always false: the user cannot edit a list.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Whether the list changed since it was last shown (its current row
    // included). A change the model did not follow step by step (none does
    // today) resets it.
    bool refresh();

private:
    void aboutToChange(const GridChange& change) override;
    void changed(const GridChange& change) override;

    DocumentList* list_;
    QString nameHeader_;
    uint64_t shownRevision_ = 0;
    int shownRows_ = 0;
};

}  // namespace corrivo::shell
