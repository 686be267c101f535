// SPDX-License-Identifier: GPL-3.0-or-later
// MainWindow: the main window of the desktop program, a view of one
// Workspace.
//
// It composes the three table sets, the condition panel, the document lists
// and the six context menus, places them by hand (the layout pass and the
// two view modes live in MainWindowLayout.cpp) and wires every control to
// the operations of the core. After each handler, and at each pause of long
// work (the port's yield), sync() brings every control up to the model.
//
// While the workspace is busy the window starts nothing: start buttons and
// table-menu items are greyed, table menus do not open, drops and edits are
// refused and the cursor shows that it works. Closing the window during long
// work asks the work to stop and closes once it has ended.
#pragma once

#include <QWidget>
#include <QPointer>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Version.h"
#include "batch/BatchRun.h"
#include "engine/Workspace.h"
#include "shell/QtPort.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace corrivo {
class BatchProgressWindow;
}

namespace corrivo::shell {

class ClickLabel;
class DocumentListModel;
class TableSetWidget;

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

    // Brings every control up to the model.
    void sync();

    // The layout pass (also run by every size change) and the mode switch.
    void layoutPass();
    void switchViewMode();

    QMenu* queryMenu() const { return queryMenu_; }
    QMenu* sourceMenu() const { return sourceMenu_; }
    QMenu* resultMenu() const { return resultMenu_; }
    std::array<QMenu*, 3> documentMenus() const { return documentMenus_; }
    // 分组框1's context menu: the four key folds and "全部关闭".
    QMenu* conditionMenu() const { return conditionMenu_; }
    // The table the last table menu was opened on (1 … 10).
    int menuTable() const { return menuTable_; }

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

    // The progress window of the batch run (hidden unless a run shows it).
    BatchProgressWindow* batchProgressWindow() const { return progress_; }
    // What the last batch run returned (nothing before the first run).
    std::optional<BatchReport> lastBatchReport;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createMenus();
    void attachTips();
    void wire();
    void openTableMenu(SetRole role, int k, const QPoint& globalPos);
    // "粘贴" into query table k (its menu or Ctrl+V); "复制" from table k of
    // a set (the result menu or Ctrl+C).
    void pasteInto(int k);
    void copyFrom(SetRole role, int k);
    void openDocumentMenu(int which, QTableView* list, const QPoint& pos);
    // Runs a handler, then syncs (and closes when a close waited for it).
    void handle(const std::function<void()>& handler);
    // Runs a long operation unless one is already running.
    void runLong(const std::function<void()>& operation);
    void keywordTabShown();
    // The fold items' checks, 分组框1's caption and tip.
    void syncConditionFolds();
    void syncBusyState(bool busy);
    void syncMultiDocument(bool busy);
    void showKeywordProgress(const Progress& progress);
    void prepareDocumentLists();

    Workspace& ws_;
    QtPort& port_;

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

    // Keyword-deletion tab.
    QLineEdit* keywordEdit_ = nullptr;       // 编辑框1
    QPushButton* deleteButton_ = nullptr;    // 按钮批量删除
    QTableView* keywordList_ = nullptr;      // 高级表格删除指定列

    // Multi-document panel.
    QGroupBox* group5_ = nullptr;  // 分组框5
    QGroupBox* group6_ = nullptr;  // 分组框6
    QGroupBox* group7_ = nullptr;  // 分组框7
    QTableView* queryDocs_ = nullptr;   // 高级表格多文档需提取
    QTableView* sourceDocs_ = nullptr;  // 高级表格多文档被提取
    std::array<DocumentListModel*, 3> listModels_{};
    BatchProgressWindow* progress_ = nullptr;
    // The window was hidden for a batch run and comes back when it ends.
    bool hiddenForBatch_ = false;
    QString keywordProgress_;  // the file the keyword deletion works on

    // Control panel.
    QGroupBox* group4_ = nullptr;  // 分组框4
    QGroupBox* group1_ = nullptr;  // 分组框1
    QCheckBox* fuzzyBox_ = nullptr;
    QLabel* fuzzyCaption_ = nullptr;
    QLabel* foldCaption_ = nullptr;  // "条件*" while a key fold is on
    QLineEdit* header1_ = nullptr;
    QLineEdit* header2_ = nullptr;
    ClickLabel* operator1_ = nullptr;
    ClickLabel* join_ = nullptr;
    ClickLabel* operator2_ = nullptr;
    QCheckBox* allBox_ = nullptr;
    QPushButton* runButton_ = nullptr;
    QPushButton* deepButton_ = nullptr;
    QCheckBox* multiBox_ = nullptr;
    QCheckBox* summaryBox_ = nullptr;
    QPushButton* listsButton_ = nullptr;
    QPushButton* batchButton_ = nullptr;
    QCheckBox* autoNamingBox_ = nullptr;
    ClickLabel* modeLabel_ = nullptr;
    QPushButton* helpButton_ = nullptr;

    // Menus.
    QMenu* queryMenu_ = nullptr;
    QMenu* sourceMenu_ = nullptr;
    QMenu* resultMenu_ = nullptr;
    std::array<QMenu*, 3> documentMenus_{};
    QMenu* conditionMenu_ = nullptr;
    std::array<QAction*, kNormalisationCount> foldActions_{};
    QList<QAction*> tableActions_;     // greyed while busy
    QList<QAction*> documentActions_;  // greyed while busy
    int menuTable_ = 1;

    bool closePending_ = false;
    bool busyCursor_ = false;
    bool syncing_ = false;
};

}  // namespace corrivo::shell
