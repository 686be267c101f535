// SPDX-License-Identifier: GPL-3.0-or-later
// DocumentListsPanel: the window's three document lists and what frames
// them. The multi-document panel 分组框5 (hidden until the lists are in use)
// holds the query and source document lists; the result pane's eleventh tab
// "批量列删除" holds the keyword edit, its start button and the keyword list.
//
// Each list is a DocumentListModel over the workspace's DocumentList; the
// row the user moves to becomes the list's current row. The panel updates
// the lists, the keyword text and the panel's visibility from the change
// notices it is given. The lists' menus are the window's actions'.
#pragma once

#include <QObject>
#include <array>
#include <functional>

#include "engine/ViewNotices.h"
#include "engine/Workspace.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace corrivo::shell {

class DocumentListModel;
class TableSetWidget;

class DocumentListsPanel : public QObject {
    Q_OBJECT
public:
    // The multi-document panel goes into `window`, the keyword page into
    // the result pane `results`.
    DocumentListsPanel(Workspace& ws, QWidget* window, TableSetWidget* results);

    // Runs a handler and shows what it changed (the window's).
    std::function<void(const std::function<void()>&)> handle;

    void apply(const ViewChanges& changes, bool busy);

    // 0 the query list, 1 the source list, 2 the keyword list.
    QTableView* view(int which) const { return views_[size_t(which)]; }
    DocumentListModel* model(int which) const { return models_[size_t(which)]; }
    QGroupBox* panel() const { return group5_; }
    QGroupBox* queryCaption() const { return group6_; }
    QGroupBox* sourceCaption() const { return group7_; }
    QLineEdit* keywordEdit() const { return keywordEdit_; }
    QPushButton* deleteButton() const { return deleteButton_; }

signals:
    // A right-click on list `which`, at a global position.
    void menuRequested(int which, const QPoint& globalPos);
    void deleteClicked();

private:
    void wire();
    void keywordTabShown();
    void prepareDocumentLists();

    Workspace& ws_;
    QGroupBox* group5_ = nullptr;  // 分组框5
    QGroupBox* group6_ = nullptr;  // 分组框6
    QGroupBox* group7_ = nullptr;  // 分组框7
    QLineEdit* keywordEdit_ = nullptr;     // 编辑框1
    QPushButton* deleteButton_ = nullptr;  // 按钮批量删除
    // 高级表格多文档需提取, 高级表格多文档被提取, 高级表格删除指定列
    std::array<QTableView*, 3> views_{};
    std::array<DocumentListModel*, 3> models_{};
};

}  // namespace corrivo::shell
