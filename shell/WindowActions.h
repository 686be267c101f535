// SPDX-License-Identifier: GPL-3.0-or-later
// WindowActions: the main window's menus and their commands.
//
// Seven context menus: the query, source and result tables' menus (opened
// on table k, which the commands then act on), the three document lists'
// menus, and 分组框1's menu (the key folds, "全部关闭" and the
// reconciliation settings). Every command runs through the window's handle or runLong, so
// that the window shows what it changed. While long work runs the table and
// list commands are greyed and the table menus do not open.
#pragma once

#include <QList>
#include <QObject>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/KeyNormalisation.h"
#include "engine/ViewNotices.h"
#include "engine/Workspace.h"

class QAction;
class QMenu;
class QPoint;

namespace corrivo::shell {

class MainWindow;

// The ignored headers and the tolerance of a reconciliation.
struct ReconcileOptions {
    std::vector<std::string> ignoreColumns;
    double tolerance = 0;
};

class WindowActions : public QObject {
    Q_OBJECT
public:
    explicit WindowActions(MainWindow& window);

    QMenu* queryMenu() const { return queryMenu_; }
    QMenu* sourceMenu() const { return sourceMenu_; }
    QMenu* resultMenu() const { return resultMenu_; }
    std::array<QMenu*, 3> documentMenus() const { return documentMenus_; }
    QMenu* conditionMenu() const { return conditionMenu_; }
    int menuTable() const { return menuTable_; }

    // Asks for the reconciliation's ignored headers and tolerance, starting
    // from the current ones: the new ones, or nothing when cancelled. Runs
    // ReconcileOptionsDialog unless a test replaces it.
    std::function<std::optional<ReconcileOptions>(const ReconcileOptions&)> askReconcileOptions;

    void openTableMenu(SetRole role, int k, const QPoint& globalPos);
    void openDocumentMenu(int which, const QPoint& globalPos);
    void openConditionMenu(const QPoint& globalPos);
    // "粘贴" into query table k (its menu or Ctrl+V); "复制" from table k of
    // a set (the result menu or Ctrl+C).
    void pasteInto(int k);
    void copyFrom(SetRole role, int k);
    // The reconciliation settings (the condition menu's item).
    void editReconcileOptions();

    void apply(const ViewChanges& changes, bool busy);

private:
    QMenu* menu(const char* name, const char* title);
    void createQueryMenu();
    void createSourceMenu();
    void createResultMenu();
    void createDocumentMenus();
    void createConditionMenu();

    MainWindow& w_;
    Workspace& ws_;
    QMenu* queryMenu_ = nullptr;
    QMenu* sourceMenu_ = nullptr;
    QMenu* resultMenu_ = nullptr;
    std::array<QMenu*, 3> documentMenus_{};
    QMenu* conditionMenu_ = nullptr;
    std::array<QAction*, kNormalisationCount> foldActions_{};
    QList<QAction*> tableActions_;     // greyed while busy
    QList<QAction*> documentActions_;  // greyed while busy
    QAction* reconcileOptions_ = nullptr;
    int menuTable_ = 1;
};

}  // namespace corrivo::shell
