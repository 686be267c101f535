// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/TableModel.h"

#include <QBrush>
#include <QColor>
#include <QFontMetrics>
#include <QGuiApplication>

#include "import/WorkbookImport.h"

namespace corrivo::shell {

namespace {
// The colour is packed as 0xRRGGBB in the low 24 bits; for example 0x336699 gives red 0x33, green
// 0x66, blue 0x99, and any higher bits are ignored.
QColor toQColor(Rgb c) { return QColor::fromRgb((c.value >> 16) & 0xFF, (c.value >> 8) & 0xFF, c.value & 0xFF); }

// Default alignment, like Left, is left and vertically centred.
Qt::Alignment toQt(Alignment a) {
    switch (a) {
        case Alignment::Left: return Qt::AlignLeft | Qt::AlignVCenter;
        case Alignment::Centre: return Qt::AlignCenter;
        case Alignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
        case Alignment::Default: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Whether `text` holds a control character the grid shows by a picture: a
// C0 control other than TAB, LF and CR, DEL, or a C1 control (UTF-8 C2 80 …
// C2 9F).
bool holdsHiddenControl(std::string_view text) {
    // The scan works on raw bytes, so the common case returns the decoded text without a second
    // pass. Bytes of other multi-byte sequences are all at least 0x80 and never match the C0 test.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}
}  // namespace

// The static is computed once on first use and needs a QGuiApplication to exist. Only U+2401 is
// tested, and it stands for the whole picture range.
bool controlPicturesDrawable() {
    static const bool drawable = QFontMetrics(QGuiApplication::font()).inFontUcs4(0x2401);
    return drawable;
}

QString gridText(std::string_view text, bool pictures) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (!holdsHiddenControl(text)) return shown;
    QString out;
    out.reserve(shown.size() + 8);
    // Formats a code as four or more upper-case hex digits; for example 0x85 gives "85", padded to
    // "0085", which yields "<U+0085>".
    const auto code = [](char16_t u) {
        return QStringLiteral("<U+") + QString::number(unsigned(u), 16).rightJustified(4, u'0').toUpper() +
               QStringLiteral(">");
    };
    for (const QChar ch : std::as_const(shown)) {
        const char16_t u = ch.unicode();
        // After UTF-8 decoding, a C1 control is a single UTF-16 unit from 0x80 to 0x9F, so it is
        // tested by value here rather than as the C2 byte pair.
        const bool c0 = u < 0x20 && u != '\t' && u != '\n' && u != '\r';
        // U+0001 maps to 0x2400 + 1 = U+2401 and DEL maps to U+2421. C1 controls never get a
        // picture, and without pictures DEL falls into the code branch as "<U+007F>".
        if ((c0 || u == 0x7F) && pictures)
            out += QChar(char16_t(c0 ? 0x2400 + u : 0x2421));  // ␀ … ␟, ␡
        else if (c0 || (u >= 0x7F && u <= 0x9F))
            out += code(u);
        else
            out += ch;
    }
    return out;
}

// The views start out with the table's present revision and shape as the shown ones. Registering
// as observer makes the table call aboutToChange and changed around each step.
TableModel::TableModel(Table* table, QObject* parent)
    : QAbstractTableModel(parent),
      table_(table),
      shownRevision_(table->contentRevision()),
      shownRows_(table->rowCount()),
      shownColumns_(table->columnCount()) {
    table_->setObserver(this);
}

// The observer is cleared only if it is still this model, so an observer installed later is left
// in place.
TableModel::~TableModel() {
    if (table_->observer() == this) table_->setObserver(nullptr);
}

int TableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

int TableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownColumns_; }

// Row and column come from the views, which know only the shown shape, not necessarily the table's
// present one.
QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int r = index.row(), c = index.column();
    switch (role) {
        case Qt::DisplayRole: return gridText(table_->cell(r, c), controlPicturesDrawable());
        case Qt::EditRole: {
            const std::string_view text = table_->cell(r, c);
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        }
        case Qt::ForegroundRole: return QBrush(toQColor(table_->effectiveTextColour(r, c)));
        case Qt::BackgroundRole: {
            // An explicit cell background takes precedence; otherwise fixed rows get light grey
            // and other cells the view's default.
            if (auto bg = table_->backgroundColour(r, c)) return QBrush(toQColor(*bg));
            if (r < table_->fixedRows()) return QBrush(QColor(0xF0, 0xF0, 0xF0));
            return {};
        }
        case Qt::TextAlignmentRole: return QVariant::fromValue(toQt(table_->alignment(r, c)));
        case Qt::ToolTipRole: {
            const std::string_view note = table_->note(r, c);
            if (note.empty()) return {};
            return QString::fromUtf8(note.data(), static_cast<qsizetype>(note.size()));
        }
        default: return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Column letters are 1-based, so section 0 is labelled by columnLetters(1). Vertical headers
    // show the 0-based section itself, so the first row reads 0.
    if (orientation == Qt::Horizontal) return QString::fromStdString(columnLetters(section + 1));
    return section;
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Fixed rows are enabled but can be neither selected nor edited.
    if (index.row() < table_->fixedRows()) return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (table_->isEditable() && !table_->isColumnReadOnly(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    // Going through flags() applies the same fixed-row, editable-table and read-only-column rules
    // that the views see.
    if (!(flags(index) & Qt::ItemIsEditable)) return false;
    if (editsRefused && editsRefused()) return false;
    const QByteArray utf8 = value.toString().toUtf8();
    // This is read before setCell. Only if the views were current is a one-cell repaint enough;
    // otherwise refresh() below repaints or resets everything.
    const bool wasShown = table_->contentRevision() == shownRevision_;
    table_->setCell(index.row(), index.column(), std::string_view(utf8.constData(), utf8.size()));
    if (wasShown) {
        shownRevision_ = table_->contentRevision();
        emit dataChanged(index, index);
    }
    // The callback runs for every accepted edit, including one that wrote the same text.
    if (editCommitted) editCommitted();
    // When wasShown was true, the revisions already match, so this returns None.
    refresh();
    return true;
}

bool TableModel::catchUpShape() {
    // A shape change is caught up with by a full reset, because the shown and actual shapes can
    // differ in any way.
    if (table_->rowCount() == shownRows_ && table_->columnCount() == shownColumns_) return false;
    beginResetModel();
    shownRows_ = table_->rowCount();
    shownColumns_ = table_->columnCount();
    endResetModel();
    return true;
}

TableModel::Change TableModel::refresh() {
    // During a followed step (between a begin and its end), a reset or repaint here would break
    // Qt's pairing of begin and end calls, so nothing is done.
    if (changing_ || table_->contentRevision() == shownRevision_) return Change::None;
    shownRevision_ = table_->contentRevision();
    // The revision is advanced first, so a reset here also counts as shown.
    if (catchUpShape()) return Change::Shape;
    // With zero rows or columns there is no valid index to signal, yet the result is still Cells.
    if (shownRows_ > 0 && shownColumns_ > 0)
        emit dataChanged(index(0, 0), index(shownRows_ - 1, shownColumns_ - 1));
    return Change::Cells;
}

void TableModel::aboutToChange(const GridChange& change) {
    // During bulk work no begin is issued, and the matching changed() also does nothing; refresh()
    // catches up later.
    following_ = !(bulkWork && bulkWork());
    if (!following_) return;
    // A shape the views missed (changed while long work ran) is caught up
    // with first, while the table is still as it was before this step.
    wasShown_ = table_->contentRevision() == shownRevision_;
    // A reset done here does not advance shownRevision_, so the step must not mark the views
    // current afterwards.
    if (catchUpShape()) wasShown_ = false;
    changing_ = true;
    const QModelIndex root;
    switch (change.kind) {
        case GridChange::Kind::RowsInserted:
            // The range is inclusive: first 4 and count 3 announce rows 4 to 6. The end call comes
            // in changed().
            beginInsertRows(root, change.first, change.first + change.count - 1);
            break;
        case GridChange::Kind::RowsRemoved:
            beginRemoveRows(root, change.first, change.first + change.count - 1);
            break;
        case GridChange::Kind::ColumnsInserted:
            beginInsertColumns(root, change.first, change.first + change.count - 1);
            break;
        case GridChange::Kind::ColumnsRemoved:
            beginRemoveColumns(root, change.first, change.first + change.count - 1);
            break;
        case GridChange::Kind::Reset: beginResetModel(); break;
        case GridChange::Kind::CellsChanged:
        case GridChange::Kind::None: break;
    }
}

void TableModel::changed(const GridChange& change) {
    // Only a step whose begin was issued is ended; clearing following_ makes any further changed()
    // a no-op.
    if (!following_) return;
    following_ = false;
    switch (change.kind) {
        case GridChange::Kind::RowsInserted:
            // The shown count follows the announced count rather than the table's, so it stays in
            // step with what the views were told.
            shownRows_ += change.count;
            endInsertRows();
            break;
        case GridChange::Kind::RowsRemoved:
            shownRows_ -= change.count;
            endRemoveRows();
            break;
        case GridChange::Kind::ColumnsInserted:
            shownColumns_ += change.count;
            endInsertColumns();
            break;
        case GridChange::Kind::ColumnsRemoved:
            shownColumns_ -= change.count;
            endRemoveColumns();
            break;
        case GridChange::Kind::Reset:
            shownRows_ = table_->rowCount();
            shownColumns_ = table_->columnCount();
            endResetModel();
            break;
        case GridChange::Kind::CellsChanged: {
            // The block is clipped to the shown shape: bottom 50 with 40 shown rows becomes 39. A
            // block lying wholly outside sends no signal.
            const int bottom = std::min(change.bottom, shownRows_ - 1);
            const int right = std::min(change.right, shownColumns_ - 1);
            if (bottom >= change.top && right >= change.left)
                emit dataChanged(index(change.top, change.left), index(bottom, right));
            break;
        }
        case GridChange::Kind::None: break;
    }
    changing_ = false;
    // Nothing else changed since the views were last brought up to date:
    // they are up to date again.
    if (wasShown_ || change.kind == GridChange::Kind::Reset) shownRevision_ = table_->contentRevision();
}

}  // namespace corrivo::shell
