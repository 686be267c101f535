// SPDX-License-Identifier: GPL-3.0-or-later
// MainWindow: the main window of the desktop program, a view of one
// Workspace.
//
// It assembles the upper area (the two frames with their participation
// boxes, the file-name labels and the status line), the three table sets,
// the condition panel (ConditionPanelView), the document lists
// (DocumentListsPanel) and the menus (WindowActions), places them by hand
// (the layout pass and the two view modes live in MainWindowLayout.cpp) and
// starts the long operations of the core.
//
// The window learns what the core changed from a ViewWatcher: after each
// handler, at each pause of long work (the port's yield) and before each
// message box or dialog, showChanges() takes the watcher's notices and each
// part of the window updates only the controls of the parts named.
//
// While the workspace is busy the window starts nothing: start buttons and
// table-menu items are greyed, table menus do not open, drops and edits are
// refused and the cursor shows that it works. Closing the window during long
// work asks the work to stop and closes once it has ended.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Version.h"
#include "batch/BatchRun.h"
#include "engine/ViewNotices.h"
#include "engine/Workspace.h"
#include "shell/QtPort.h"

class QCheckBox;
class QLabel;
class QGroupBox;
class QMenu;

namespace corrivo {
class BatchProgressWindow;
}

namespace corrivo::shell {

class ConditionPanelView;
class DocumentListsPanel;
class TableSetWidget;
class WindowActions;

// The grid commands the menus call; tests may replace them to watch the wiring.
struct GridCommandSet {
    std::function<void(Workspace&, int, std::string_view, UserPort&)> paste;
    std::function<void(Workspace&, int)> insertRow;
    std::function<void(Workspace&, int, std::string_view, UserPort&)> insertRowsConfirmed;
    std::function<void(Workspace&, int)> insertColumn;
    std::function<void(Workspace&, SetRole, int, UserPort&)> deleteSelectedRows;
    std::function<void(Workspace&, SetRole, int, UserPort&)> deleteSelectedColumns;
    std::function<void(Workspace&, int, UserPort&)> deleteResultRows;
    std::function<std::optional<std::string>(const Workspace&, int)> copySelection;
    std::function<void(Workspace&, int)> queryEditCommitted;

    // The editing commands of the core.
    static GridCommandSet standard();
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 765;
    static constexpr int kMinHeight = 580;
    // The version is the build's, as `corrivo --version` prints it.
    static constexpr const char* kCaption = "Corrivo    当前版本:" CORRIVO_VERSION;

    MainWindow(Workspace& ws, QtPort& port, QWidget* parent = nullptr);
    ~MainWindow() override;

    Workspace& workspace() { return ws_; }
    QtPort& port() { return port_; }

    // Shows what changed in the workspace since the window last looked: the
    // handlers and the port's pauses do this themselves; code that changes
    // the workspace directly calls it.
    void showChanges();

    // The layout pass (also run by every size change) and the mode switch.
    void layoutPass();
    void switchViewMode();

    QMenu* queryMenu() const;
    QMenu* sourceMenu() const;
    QMenu* resultMenu() const;
    std::array<QMenu*, 3> documentMenus() const;
    // 分组框1's context menu: the four key folds, "全部关闭" and "核对差异设置…".
    QMenu* conditionMenu() const;
    // The table the last table menu was opened on (1 … 10).
    int menuTable() const;
    WindowActions* actions() const { return actions_; }
    TableSetWidget* tableSet(SetRole role) const;

    // The grid commands in use.
    GridCommandSet commands = GridCommandSet::standard();
    // Asks for the row count of "插入多行": the dialog's text, or nothing
    // when it was closed. Runs InsertRowsDialog unless a test replaces it.
    std::function<std::optional<QString>()> askRowCount;
    // Writes the help page and returns its path (tests replace it).
    std::function<std::optional<std::string>()> writeHelp;

    // Handlers, public so that tests and the batch subsystem can reach them.
    void importDocument(SetRole role);
    void dropFiles(SetRole role, const QStringList& paths);
    // Documents given to the program (`corrivo FILE…`): one or two are
    // imported as the query and the source document, each with the window's
    // own import messages; three or more go into the document lists of
    // multi-document mode, the first into the query list, the others into
    // the source list, and the lists are shown.
    void openFiles(const QStringList& paths);
    // 按钮_比对提取: the extraction, or the reconciliation while
    // 选择框核对差异 is checked.
    void startRun();
    void startDeepExtraction();
    void showHelp();
    // The folder the help page is written to: the user's cache folder.
    static std::string helpFolder();
    // The message after a drop of several files: which one was imported and
    // which were left out.
    static std::string leftOutText(const QStringList& paths);
    static constexpr const char* kHelpTitle = "温馨提示";
    static constexpr const char* kHelpNotOpened = "没有能打开帮助文件的程序。帮助文件在：\n";
    static constexpr const char* kHelpNotWritten = "帮助文件无法写入文件夹：";
    static constexpr const char* kDropTitle = "温馨提示";
    static constexpr const char* kDropOnlyFirst = "一次只导入一个文件：已处理“";
    static constexpr const char* kDropLeftOut = "”，以下文件未导入：";
    void repairClipboard();
    // 按钮自动比对: the batch run over the two document lists.
    void startBatch();
    // 按钮批量删除: the keyword-column deletion over the keyword list.
    void startKeywordDeletion();

    // Runs a handler, then shows what it changed (and closes when a close
    // waited for it).
    void handle(const std::function<void()>& handler);
    // Runs a long operation unless one is already running.
    void runLong(const std::function<void()>& operation);

    // The progress window of the batch run (hidden unless a run shows it).
    BatchProgressWindow* batchProgressWindow() const { return progress_; }
    // What the last batch run returned (nothing before the first run).
    std::optional<BatchReport> lastBatchReport;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createUpperArea();
    void createHiddenControls();
    void wireTables();
    void wirePanels();
    void import(SetRole role, const std::string& path);
    void applyUpperArea(const ViewChanges& changes);
    void applyWindow(const ViewChanges& changes, bool busy);
    void showKeywordProgress(const Progress& progress);

    Workspace& ws_;
    QtPort& port_;
    ViewWatcher watcher_;

    // Upper area.
    QGroupBox* group2_ = nullptr;  // 分组框2
    QGroupBox* group3_ = nullptr;  // 分组框3
    QLabel* queryHeading_ = nullptr;  // 透明标签1
    std::array<QCheckBox*, 10> queryBoxes_{};
    std::array<QCheckBox*, 10> sourceBoxes_{};
    QLabel* queryFileLabel_ = nullptr;   // 导入的需文件名
    QLabel* sourceFileLabel_ = nullptr;  // 导入的被文件名
    QLabel* status_ = nullptr;           // 透明标签3
    QLabel* statusCopy_ = nullptr;       // 透明标签16

    // Table sets.
    TableSetWidget* query_ = nullptr;   // 选择夹1
    TableSetWidget* source_ = nullptr;  // 选择夹2
    TableSetWidget* result_ = nullptr;  // 选择夹3

    DocumentListsPanel* lists_ = nullptr;
    ConditionPanelView* panel_ = nullptr;  // 分组框4
    WindowActions* actions_ = nullptr;

    BatchProgressWindow* progress_ = nullptr;
    // The window was hidden for a batch run and comes back when it ends.
    bool hiddenForBatch_ = false;
    QString keywordProgress_;  // the file the keyword deletion works on

    bool closePending_ = false;
    bool busyCursor_ = false;
    bool showing_ = false;
};

}  // namespace corrivo::shell
