// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/DocumentListModel.h"

namespace corrivo::shell {

// The model starts out having shown the list's current revision and row count, then becomes the
// list's observer.
DocumentListModel::DocumentListModel(DocumentList* list, QString nameHeader, QObject* parent)
    : QAbstractTableModel(parent), list_(list), nameHeader_(std::move(nameHeader)),
      shownRevision_(list->revision()), shownRows_(list->rowCount()) {
    list_->setObserver(this);
}

DocumentListModel::~DocumentListModel() {
    // The observer is cleared only if it is still this model, so destroying an older model over
    // the same list does not detach a newer one.
    if (list_->observer() == this) list_->setObserver(nullptr);
}

void DocumentListModel::setNameHeader(const QString& text) {
    if (text == nameHeader_) return;
    nameHeader_ = text;
    emit headerDataChanged(Qt::Horizontal, 1, 1);
}

int DocumentListModel::rowCount(const QModelIndex& parent) const {
    // The shown count, not the list's: between aboutToChange and changed the list already holds
    // its new rows, and the views must see the old count until the end call.
    return parent.isValid() ? 0 : shownRows_;
}

int DocumentListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant DocumentListModel::data(const QModelIndex& index, int role) const {
    // Both bounds are checked because during a step the list and the shown count can disagree; an
    // index past either gets no data.
    if (!index.isValid() || index.row() >= shownRows_ || index.row() >= list_->rowCount()) return {};
    const DocumentRow& row = list_->row(index.row());
    if (index.column() == 0) {
        // Column 0 carries only the check state and column 1 only the path, as its text and as its
        // tip.
        if (role == Qt::CheckStateRole) return row.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return QString::fromStdString(row.path);
    return {};
}

QVariant DocumentListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return section == 0 ? QStringLiteral("选定") : nameHeader_;
    if (role == Qt::TextAlignmentRole && section == 0) return int(Qt::AlignCenter);
    return {};
}

// The user cannot edit a list: the boxes show the selection flag, set when a
// row is added, and rows come and go only through the list's menu.
Qt::ItemFlags DocumentListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool DocumentListModel::setData(const QModelIndex&, const QVariant&, int) { return false; }

bool DocumentListModel::refresh() {
    // Returns false when nothing changed since the last call. Otherwise the revision is recorded;
    // a different row count resets the model (shown 3, list now 5: reset, 5 rows shown), and an
    // equal count returns true without a reset.
    if (list_->revision() == shownRevision_) return false;
    shownRevision_ = list_->revision();
    if (shownRows_ != list_->rowCount()) {
        beginResetModel();
        shownRows_ = list_->rowCount();
        endResetModel();
    }
    return true;
}

void DocumentListModel::aboutToChange(const GridChange& change) {
    switch (change.kind) {
        case GridChange::Kind::RowsInserted:
            // Qt wants the inclusive last row: first 4 and count 2 announce rows 4 and 5.
            beginInsertRows({}, change.first, change.first + change.count - 1);
            break;
        case GridChange::Kind::RowsRemoved:
            beginRemoveRows({}, change.first, change.first + change.count - 1);
            break;
        case GridChange::Kind::Reset: beginResetModel(); break;
        default: break;
    }
}

void DocumentListModel::changed(const GridChange& change) {
    switch (change.kind) {
        case GridChange::Kind::RowsInserted:
            // The shown count moves by the step's count before the end call, so rowCount already
            // gives the new number when views ask after endInsertRows or endRemoveRows.
            shownRows_ += change.count;
            endInsertRows();
            break;
        case GridChange::Kind::RowsRemoved:
            shownRows_ -= change.count;
            endRemoveRows();
            break;
        case GridChange::Kind::Reset:
            shownRows_ = list_->rowCount();
            endResetModel();
            break;
        case GridChange::Kind::CellsChanged:
            // Only column 0 is repainted, for the check state alone, over rows top to bottom.
            emit dataChanged(index(change.top, 0), index(change.bottom, 0), {Qt::CheckStateRole});
            break;
        default: break;
    }
}

}  // namespace corrivo::shell
