// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/DocumentListsPanel.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "batch/DocumentLists.h"
#include "shell/Controls.h"
#include "shell/DocumentListModel.h"
#include "shell/QtPort.h"
#include "shell/TableSetWidget.h"

namespace corrivo::shell {

using namespace controls;

namespace {

// The model is reparented to its view, so it is deleted with the view. The view cannot edit,
// selects one whole row at a time, and gives right-clicks to customContextMenuRequested, which
// wire turns into menuRequested.
QTableView* documentListView(QWidget* parent, const char* name, DocumentListModel* model) {
    auto* view = new QTableView(parent);
    view->setObjectName(QString::fromUtf8(name));
    view->setModel(model);
    model->setParent(view);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(24);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setStretchLastSection(false);
    view->setColumnWidth(0, 40);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    return view;
}

}  // namespace

// The panel is a QObject child of the window and is freed with it. Index 2 of views_ and models_
// is the keyword list, 0 and 1 the query and source lists.
DocumentListsPanel::DocumentListsPanel(Workspace& ws, QWidget* window, TableSetWidget* results)
    : QObject(window), ws_(ws) {
    // The eleventh tab of the result pane: keyword-column deletion.
    keywordEdit_ = place(new QLineEdit(results), "编辑框1", 8, 25, 620, 24);
    deleteButton_ = place(new QPushButton(q("批量删除关键字列"), results), "按钮批量删除", 632, 25, 104, 24);
    // The models are made without a parent; documentListView gives each one its view as parent.
    models_[2] = new DocumentListModel(&ws_.keywordFiles, q("处理文件名"));
    views_[2] = documentListView(results, "高级表格删除指定列", models_[2]);
    views_[2]->setGeometry(8, 55, 728, 117);
    results->addPage(q("批量列删除"), {keywordEdit_, deleteButton_, views_[2]});
    keywordEdit_->setToolTip(displayText("添加Excel表需要删除的列头关键字（标题）\r\n\r\n最好具有唯一性，多表头请用‘，’分隔"));
    deleteButton_->setToolTip(displayText("谨慎操作：处理具有不可逆性，请操作前做好备份！"));

    // Multi-document panel, hidden until the document lists are in use.
    group5_ = group(window, "分组框5", 8, 288, 744, 160);
    // Hidden here; apply shows it once the workspace's multiDocPanelVisible is set.
    group5_->hide();
    group6_ = group(group5_, "分组框6", 113, 8, 144, 30);
    label(group6_, "透明标签9", "需提取多文档", 16, 10, 112, 16);
    group7_ = group(group5_, "分组框7", 487, 8, 144, 30);
    label(group7_, "透明标签10", "被提取多文档", 16, 9, 112, 16);
    models_[0] = new DocumentListModel(&ws_.queryDocuments, q("导入比对文件名"));
    views_[0] = documentListView(group5_, "高级表格多文档需提取", models_[0]);
    views_[0]->setGeometry(2, 38, 366, 160);
    models_[1] = new DocumentListModel(&ws_.sourceDocuments, q("导入比对文件名"));
    views_[1] = documentListView(group5_, "高级表格多文档被提取", models_[1]);
    views_[1]->setGeometry(376, 38, 366, 160);

    // The keyword list's header and widths are set each time its tab is shown, since column 1's
    // width is taken from the view's width at that moment.
    connect(results, &TabControl::currentChanged, this, [this](int index) {
        if (index == TableSet::kTables) keywordTabShown();
    });
    wire();
}

void DocumentListsPanel::wire() {
    for (int i = 0; i < 3; ++i) {
        QTableView* view = views_[size_t(i)];
        // `i` is the list's index as menuRequested reports it; the position is mapped from
        // viewport coordinates, which customContextMenuRequested gives for a scroll area.
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, i, view](const QPoint& pos) { emit menuRequested(i, view->viewport()->mapToGlobal(pos)); });
        // The row the user moves to becomes the list's current row (the one
        // "删除选定文件" removes). A model reset leaves no current index; that
        // is not a move.
        DocumentList* list = models_[size_t(i)]->list();
        connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [list](const QModelIndex& current) {
                    // The list is set only when the row really differs from its current row, so a
                    // repeated notice changes nothing.
                    if (current.isValid() && current.row() != list->currentRow()) list->setCurrentRow(current.row());
                });
    }
    // textEdited fires only for the user's typing, not for setText, so setEdit in apply does not
    // write the workspace's own text back into it.
    connect(keywordEdit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { handle([this, text] { ws_.keywordText.text = text.toStdString(); }); });
    connect(deleteButton_, &QPushButton::clicked, this, &DocumentListsPanel::deleteClicked);
}

void DocumentListsPanel::apply(const ViewChanges& c, bool busy) {
    // The models follow the lists' steps themselves; a list changed by long
    // work is caught up with one reset here.
    for (size_t i = 0; i < 3; ++i)
        if (c.lists[i]) models_[i]->refresh();
    if (c.has(ViewPart::KeywordText)) setEdit(keywordEdit_, ws_.keywordText);
    // True only when the shown state differs from the wanted one: hidden while the workspace wants
    // it visible, or shown while it wants it hidden.
    if (c.has(ViewPart::Panels) && group5_->isHidden() == ws_.multiDocPanelVisible) {
        group5_->setVisible(ws_.multiDocPanelVisible);
        // The column widths are set each time the panel is shown, since column 1 is sized from the
        // view's width.
        if (ws_.multiDocPanelVisible) prepareDocumentLists();
    }
    // While busy the delete button is disabled and the edit made read-only, so the text can still
    // be selected and copied.
    if (c.has(ViewPart::Busy) || c.has(ViewPart::KeywordText)) {
        deleteButton_->setEnabled(!busy);
        keywordEdit_->setReadOnly(busy);
    }
}

void DocumentListsPanel::prepareDocumentLists() {
    // Only the query and source lists (indices 0 and 1); the keyword list is sized by
    // keywordTabShown.
    for (size_t i = 0; i < 2; ++i) {
        models_[i]->setNameHeader(q(listText::kPathHeader));
        views_[i]->setColumnWidth(0, listText::kSelectColumnWidth);
        views_[i]->setColumnWidth(1, listText::pathColumnWidth(views_[i]->width()));
    }
}

void DocumentListsPanel::keywordTabShown() {
    models_[2]->setNameHeader(q("处理文件名"));
    views_[2]->setColumnWidth(0, 40);
    // Column 1 takes the view's width less 60: a 728 px view gives 668, next to column 0's 40.
    views_[2]->setColumnWidth(1, views_[2]->width() - 60);
}

}  // namespace corrivo::shell
