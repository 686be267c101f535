// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTimer>

#include "engine/Version.h"
#include "batch/DocumentLists.h"
#include "editing/GridCommands.h"
#include "editing/KeywordColumnDeletion.h"
#include "engine/DeepExtraction.h"
#include "engine/Extraction.h"
#include "engine/Reconciliation.h"
#include "import/WorkbookImport.h"
#include "shell/BatchProgressWindow.h"
#include "shell/ConditionPanelView.h"
#include "shell/Controls.h"
#include "shell/DocumentListsPanel.h"
#include "shell/HelpPage.h"
#include "shell/InsertRowsDialog.h"
#include "shell/TableSetWidget.h"
#include "shell/WindowActions.h"

namespace corrivo::shell {

using namespace controls;

// Binds each grid command to its editing function. copySelection goes through a lambda taking
// (const Workspace&, int) instead of being bound by name.
GridCommandSet GridCommandSet::standard() {
    GridCommandSet c;
    c.paste = editing::paste;
    c.insertRow = editing::insertRow;
    c.insertRowsConfirmed = editing::insertRowsConfirmed;
    c.insertColumn = editing::insertColumn;
    c.deleteSelectedRows = editing::deleteSelectedRows;
    c.deleteSelectedColumns = editing::deleteSelectedColumns;
    c.deleteResultRows = editing::deleteResultRows;
    c.copySelection = [](const Workspace& ws, int k) { return editing::copySelection(ws, k); };
    c.queryEditCommitted = editing::queryEditCommitted;
    return c;
}

// Construction order matters. createUpperArea makes the three table sets that the lists panel and
// createHiddenControls use, and WindowActions must exist before wirePanels connects to it.
// syncStep lets long work that pauses through the port redraw the window and the keyword progress
// mid-run.
MainWindow::MainWindow(Workspace& ws, QtPort& port, QWidget* parent)
    : QWidget(parent, Qt::Window), ws_(ws), port_(port), watcher_(ws) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(q(kCaption));
    setMinimumSize(kMinWidth, kMinHeight);
    port_.setOwner(this);
    port_.syncStep = [this](const Progress& progress) {
        showChanges();
        showKeywordProgress(progress);
    };

    createUpperArea();
    lists_ = new DocumentListsPanel(ws_, this, result_);
    panel_ = new ConditionPanelView(ws_, this);
    createHiddenControls();
    actions_ = new WindowActions(*this);
    wireTables();
    wirePanels();

    // Runs the dialog modally. A rejected dialog yields nothing; an accepted one yields the raw
    // text.
    askRowCount = [this]() -> std::optional<QString> {
        InsertRowsDialog dialog(this);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.text();
    };
    writeHelp = [] {
        // The installed program opens the page its package installed;
        // otherwise the page is written to the user's cache folder, never
        // beside the program (which may be shared by every user, or not
        // writable).
        if (QCoreApplication::applicationDirPath() == QStringLiteral(CORRIVO_INSTALL_BINDIR)) {
            // The packaged page is used only when the program runs from the install bin folder and
            // the page can be read. In every other case a fresh page is written to helpFolder().
            const QString installed = QStringLiteral(CORRIVO_INSTALL_DOCDIR "/") + QString::fromUtf8(kHelpFileName);
            if (QFileInfo(installed).isReadable()) return std::optional<std::string>(installed.toStdString());
        }
        return writeHelpPage({helpFolder()});
    };

    setGeometry(50, 50, 765, 582);
    // Draws the initial state, since nothing has gone through handle() yet.
    showChanges();
}

// The progress window has no parent, so it is deleted here by hand. A busy cursor still pushed is
// restored, and syncStep and the owner are cleared so the port no longer calls into this window.
MainWindow::~MainWindow() {
    delete progress_;
    if (busyCursor_) QApplication::restoreOverrideCursor();
    port_.syncStep = nullptr;
    port_.setOwner(nullptr);
}

QMenu* MainWindow::queryMenu() const { return actions_->queryMenu(); }
QMenu* MainWindow::sourceMenu() const { return actions_->sourceMenu(); }
QMenu* MainWindow::resultMenu() const { return actions_->resultMenu(); }
std::array<QMenu*, 3> MainWindow::documentMenus() const { return actions_->documentMenus(); }
QMenu* MainWindow::conditionMenu() const { return actions_->conditionMenu(); }
int MainWindow::menuTable() const { return actions_->menuTable(); }

// Any role other than Query and Source gives the result set.
TableSetWidget* MainWindow::tableSet(SetRole role) const {
    return role == SetRole::Query ? query_ : role == SetRole::Source ? source_ : result_;
}

void MainWindow::createUpperArea() {
    // The two frames with their boxes.
    group2_ = group(this, "分组框2", 2, -5, 376, 53);
    queryHeading_ = label(group2_, "透明标签1", "选择框与工作表对应(右同)  需提取的文档", 70, 10, 235, 16);
    label(group2_, "透明标签6", "参与比对的表", 39, 31, 72, 16);
    // Left edges of the ten boxes; box k uses index k - 1, as in the loop below.
    static constexpr int queryLefts[10] = {128, 150, 172, 194, 214, 236, 258, 279, 301, 322};
    group3_ = group(this, "分组框3", 379, -5, 376, 53);
    label(group3_, "透明标签8", "选择框与工作表对应(左同)", 64, 10, 153, 16);
    label(group3_, "透明标签2", "被提取的文档", 232, 10, 80, 16);
    label(group3_, "透明标签7", "参与比对的表", 37, 30, 72, 16);
    static constexpr int sourceLefts[10] = {129, 151, 173, 195, 217, 239, 261, 283, 305, 325};
    for (int k = 1; k <= 10; ++k) {
        queryBoxes_[k - 1] = new QCheckBox(group2_);
        queryBoxes_[k - 1]->setObjectName(q(boxObjectName(SetRole::Query, k)));
        queryBoxes_[k - 1]->setGeometry(queryLefts[k - 1], 32, 14, 14);
        queryBoxes_[k - 1]->setToolTip(q("对应需提取表") + QString::number(k));
        sourceBoxes_[k - 1] = new QCheckBox(group3_);
        sourceBoxes_[k - 1]->setObjectName(q(boxObjectName(SetRole::Source, k)));
        sourceBoxes_[k - 1]->setGeometry(sourceLefts[k - 1], 31, 14, 14);
        sourceBoxes_[k - 1]->setToolTip(q("对应被提取表") + QString::number(k));
    }
    queryFileLabel_ = label(this, "导入的需文件名", "", 10, 55, 368, 16);
    sourceFileLabel_ = label(this, "导入的被文件名", "", 379, 55, 368, 16);
    // statusCopy_ overlaps the file labels and starts hidden; applyUpperArea sets its text from
    // ws_.statusCopy.
    statusCopy_ = label(this, "透明标签16", "", 67, 55, 624, 16);
    statusCopy_->hide();
    status_ = label(this, "透明标签3", "文档提取结果", 68, 266, 624, 16);

    // The three table sets.
    query_ = new TableSetWidget(ws_, SetRole::Query, this);
    query_->setGeometry(8, 75, 376, 160);
    source_ = new TableSetWidget(ws_, SetRole::Source, this);
    source_->setGeometry(379, 75, 376, 160);
    result_ = new TableSetWidget(ws_, SetRole::Result, this);
    result_->setGeometry(8, 288, 744, 160);
    query_->setToolTip(displayText("支持文件拖入"));
    source_->setToolTip(displayText("支持文件拖入"));
    result_->setToolTip(displayText("双击表格头进行排序"));
}

void MainWindow::createHiddenControls() {
    // Controls the user never sees.
    auto* scratch = place(new QLineEdit(this), "编辑框_暂存", 104, 108, 184, 120);
    auto* scratch2 = place(new QLineEdit(this), "编辑框_暂存2", 400, 120, 216, 72);
    auto* staging = place(new QLineEdit(this), "超级编辑框1", 8, 1264, 98, 20);
    auto* canvas = place(new QWidget(this), "画板1", 0, 0, 0, 0);
    for (QWidget* w : {static_cast<QWidget*>(scratch), static_cast<QWidget*>(scratch2),
                       static_cast<QWidget*>(staging), canvas})
        w->hide();

    // Reads the font and margins of the first query table and hands them to the port, so query_
    // must already exist.
    port_.cellFont = query_->view(1)->font();
    port_.cellMargins = cellMargins(query_->view(1));

    // A window of its own, not a child: the main window hides during the run.
    progress_ = new BatchProgressWindow(ws_);
    progress_->hide();
}

void MainWindow::wireTables() {
    for (TableSetWidget* set : {query_, source_, result_}) {
        // Each set asks the workspace whether it is busy and routes its long work through runLong,
        // so a table's own operations are refused while another runs.
        set->busy = [this] { return ws_.isBusy(); };
        set->runLong = [this](const std::function<void()>& work) { runLong(work); };
        set->port = &port_;
        const SetRole role = set->role();
        connect(set, &TableSetWidget::tableMenuRequested, this,
                [this, role](int k, const QPoint& pos) { actions_->openTableMenu(role, k, pos); });
        connect(set, &TableSetWidget::copyKeyPressed, this, [this, role](int k) { actions_->copyFrom(role, k); });
    }
    connect(query_, &TableSetWidget::pasteKeyPressed, this, [this](int k) { actions_->pasteInto(k); });
    // The edit goes through handle(), so the window shows its effects at once.
    query_->editCommitted = [this](int k) { handle([this, k] { commands.queryEditCommitted(ws_, k); }); };
    // The drop targets: files dropped on the query or source tab control.
    query_->setAcceptDrops(true);
    source_->setAcceptDrops(true);
    // Drops are refused while busy; dropFiles checks again when they arrive.
    query_->dropsAccepted = [this] { return !ws_.isBusy(); };
    source_->dropsAccepted = [this] { return !ws_.isBusy(); };
    connect(query_, &TabControl::filesDropped, this, [this](const QStringList& paths) { dropFiles(SetRole::Query, paths); });
    connect(source_, &TabControl::filesDropped, this, [this](const QStringList& paths) { dropFiles(SetRole::Source, paths); });
    for (int k = 1; k <= 10; ++k) {
        connect(queryBoxes_[k - 1], &QCheckBox::clicked, this,
                [this, k](bool on) { handle([this, k, on] { ws_.query.box(k).checked = on; }); });
        connect(sourceBoxes_[k - 1], &QCheckBox::clicked, this,
                [this, k](bool on) { handle([this, k, on] { ws_.source.box(k).checked = on; }); });
    }
}

void MainWindow::wirePanels() {
    // Both panels send their commands through handle(), so each one is followed by showChanges()
    // and a retry of a pending close.
    auto handler = [this](const std::function<void()>& h) { handle(h); };
    panel_->handle = handler;
    lists_->handle = handler;
    connect(panel_, &ConditionPanelView::runClicked, this, &MainWindow::startRun);
    connect(panel_, &ConditionPanelView::deepClicked, this, &MainWindow::startDeepExtraction);
    connect(panel_, &ConditionPanelView::batchClicked, this, &MainWindow::startBatch);
    connect(panel_, &ConditionPanelView::helpClicked, this, &MainWindow::showHelp);
    connect(panel_, &ConditionPanelView::modeClicked, this, [this] { handle([this] { switchViewMode(); }); });
    connect(panel_, &ConditionPanelView::listsClicked, this, [this] {
        handle([this] {
            if (!ws_.isBusy() && ws_.multiDocButton.enabled) swapMultiDocumentPanel(ws_);
        });
    });
    connect(panel_, &ConditionPanelView::menuRequested, actions_, &WindowActions::openConditionMenu);
    connect(lists_, &DocumentListsPanel::menuRequested, actions_, &WindowActions::openDocumentMenu);
    connect(lists_, &DocumentListsPanel::deleteClicked, this, &MainWindow::startKeywordDeletion);
}

// Every user action ends here: the view catches up with the workspace, then a close deferred by
// closeEvent is retried once the work is over. singleShot(0) lets the current handler return
// before the window closes.
void MainWindow::handle(const std::function<void()>& handler) {
    handler();
    showChanges();
    if (closePending_ && !ws_.isBusy()) QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::runLong(const std::function<void()>& operation) {
    // Refuses new work while busy or once a close is pending. stopRequested is reset so that a
    // stop asked for an earlier run does not end this one.
    if (ws_.isBusy() || closePending_) return;
    ws_.stopRequested = false;
    handle(operation);
}

void MainWindow::import(SetRole role, const std::string& path) {
    // The import functions read the path from ws_.documentPath, so it is set first.
    ws_.documentPath = path;
    if (role == SetRole::Query)
        importQueryDocument(ws_, port_);
    else
        importSourceDocument(ws_, port_);
}

void MainWindow::importDocument(SetRole role) {
    if (ws_.isBusy()) return;
    FileDialogRequest request;
    request.title = "打开";
    request.defaultSuffix = "xls";
    request.filters = importFileFilters();
    const std::optional<std::string> path = port_.askOpenFile(request);
    if (!path) return;
    // path is captured by reference, which holds because runLong runs the operation before it
    // returns.
    runLong([this, role, &path] { import(role, *path); });
}

void MainWindow::dropFiles(SetRole role, const QStringList& paths) {
    if (ws_.isBusy() || paths.isEmpty()) return;
    // One document per set: the first file dropped is imported, and the
    // user learns which files were left out.
    const std::string path = paths.first().toStdString();
    runLong([this, role, path, paths] {
        import(role, path);
        if (paths.size() > 1) port_.message(kDropTitle, leftOutText(paths));
    });
}

// With three or more files, nothing is imported: in multi-document mode the first file is appended
// to the query documents and the rest to the source documents. With one or two files, the first is
// imported into the query set and the second into the source set, each through its own runLong.
void MainWindow::openFiles(const QStringList& paths) {
    if (ws_.isBusy() || paths.isEmpty()) return;
    std::vector<std::string> files;
    for (const QString& p : paths) files.push_back(QFileInfo(p).absoluteFilePath().toStdString());
    if (files.size() > 2) {
        handle([this, &files] {
            if (!ws_.multiDocument.checked) setMultiDocumentMode(ws_, true);
            AppendPaths(ws_.queryDocuments, {files.front()});
            AppendPaths(ws_.sourceDocuments, std::vector<std::string>(files.begin() + 1, files.end()));
            // If the result tabs are showing, the panel is swapped as well.
            if (ws_.resultTabsVisible) swapMultiDocumentPanel(ws_);
        });
        return;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = files[i];
        runLong([this, i, path] { import(i == 0 ? SetRole::Query : SetRole::Source, path); });
    }
}

void MainWindow::startRun() {
    // Does nothing while busy or while the workspace keeps the run button disabled. The reconcile
    // mode box chooses reconciliation, with the workspace's ignored columns and tolerance, over a
    // plain run.
    if (ws_.isBusy() || !ws_.runButton.enabled) return;
    runLong([this] {
        if (ws_.reconcileMode.checked)
            requestReconciliation(ws_, port_,
                                  readReconcileRequest(ws_, ws_.reconcileIgnoreColumns, ws_.reconcileTolerance));
        else
            requestRun(ws_, port_);
    });
}

void MainWindow::startDeepExtraction() {
    if (ws_.isBusy() || !ws_.deepButton.enabled) return;
    runLong([this] { deepExtract(ws_, port_); });
}

void MainWindow::startBatch() {
    if (ws_.isBusy() || !ws_.batchButton.enabled) return;
    // runBatch hides this window and opens the progress window through the
    // workspace; showChanges() follows both at every pause and when it returns.
    runLong([this] { lastBatchReport = runBatch(ws_, port_); });
}

void MainWindow::startKeywordDeletion() {
    // A second click while a run goes on does nothing (runLong refuses).
    runLong([this] { editing::runKeywordDeletion(ws_, port_); });
}

// If writeHelp gives no path, the message names the folder tried. If the desktop cannot open the
// page, the message gives its path instead.
void MainWindow::showHelp() {
    handle([this] {
        const std::optional<std::string> path = writeHelp();
        if (!path) {
            port_.message(kHelpTitle, std::string(kHelpNotWritten) + helpFolder());
            return;
        }
        // Without a browser the user can still open the page by hand.
        if (!port_.openWithDesktop(*path))
            port_.message(kHelpTitle, std::string(kHelpNotOpened) + *path, MessageKind::Notice,
                          MessageIcon::Information);
    });
}

std::string MainWindow::helpFolder() {
    // Falls back to the temporary folder when Qt reports no cache location.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return (cache.isEmpty() ? QDir::tempPath() : cache).toStdString();
}

std::string MainWindow::leftOutText(const QStringList& paths) {
    // Example: dropping a.xls, b.xls and c.xls gives kDropOnlyFirst + "a.xls" + kDropLeftOut,
    // followed by "\nb.xls\nc.xls". Only file names are shown, not their folders.
    std::string text = kDropOnlyFirst + QFileInfo(paths.first()).fileName().toStdString() + kDropLeftOut;
    for (qsizetype i = 1; i < paths.size(); ++i) text += "\n" + QFileInfo(paths[i]).fileName().toStdString();
    return text;
}

void MainWindow::repairClipboard() {
    // Only shows a notice; no setting is changed.
    handle([this] {
        port_.showMessage(Message{"温馨提示",
                                  "本系统上无需此项修复：剪贴板由程序直接读写，不会出现“OpenClipboard失败”。\r\n"
                                  "没有更改任何设置，也不会重新启动计算机。",
                                  MessageIcon::Information, MessageButtons::Ok, MessageKind::Notice});
    });
}

void MainWindow::showKeywordProgress(const Progress& progress) {
    // The keyword-column deletion reports each file it starts; the status
    // line shows it until the run ends, then the workspace's status again.
    if (!ws_.keywordDeletionRunning) {
        // After the run, the progress text is cleared once and the workspace status is restored;
        // later calls find it empty and do nothing.
        if (!keywordProgress_.isEmpty()) {
            keywordProgress_.clear();
            setLabel(status_, ws_.status);
        }
        return;
    }
    // done counts finished files, so done + 1 is the file being started: done 2 of total 5 shows
    // "…：3/5". Reports with another label or a zero total keep the previous text.
    if (progress.what == editing::kKeywordDeletionProgress && progress.total > 0)
        keywordProgress_ = QStringLiteral("%1：%2/%3")
                               .arg(q(std::string(progress.what)))
                               .arg(progress.done + 1)
                               .arg(progress.total);
    // The label is set only when its text differs.
    if (!keywordProgress_.isEmpty() && status_->text() != keywordProgress_) status_->setText(keywordProgress_);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // While busy, the close is refused and turned into a stop request; handle() retries the close
    // when the work is over.
    if (ws_.isBusy()) {
        // Long work ends at its next pause; the window closes after it.
        ws_.stopRequested = true;
        closePending_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::showChanges() {
    // Guards against re-entry, since syncing widgets can emit signals that lead back into
    // handle(); nested calls return at once.
    if (showing_) return;
    showing_ = true;
    const ViewChanges changes = watcher_.take();
    const bool busy = ws_.isBusy();
    // Only the sets whose role is among the changes are synced.
    for (TableSetWidget* set : {query_, source_, result_})
        if (changes.setChanged(set->role())) set->sync();
    applyUpperArea(changes);
    panel_->apply(changes, busy);
    lists_->apply(changes, busy);
    actions_->apply(changes, busy);
    applyWindow(changes, busy);
    showing_ = false;
}

void MainWindow::applyUpperArea(const ViewChanges& c) {
    for (int k = 1; k <= 10; ++k) {
        if (c.has(ViewPart::QueryBoxes)) setBox(queryBoxes_[k - 1], ws_.query.box(k), false);
        if (c.has(ViewPart::SourceBoxes)) setBox(sourceBoxes_[k - 1], ws_.source.box(k), false);
    }
    if (c.has(ViewPart::Captions)) setColour(queryHeading_, ws_.queryCaption.colour);
    if (c.has(ViewPart::Status)) {
        setLabel(status_, ws_.status);
        setLabel(statusCopy_, ws_.statusCopy);
    }
    if (c.has(ViewPart::FileLabels)) {
        setLabel(queryFileLabel_, ws_.queryFileLabel);
        setLabel(sourceFileLabel_, ws_.sourceFileLabel);
    }
}

void MainWindow::applyWindow(const ViewChanges& c, bool busy) {
    // busyCursor_ tracks whether the override cursor is pushed, so each set is paired with one
    // restore; the destructor restores any cursor left over.
    if (c.has(ViewPart::Busy) && busy != busyCursor_) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
        busyCursor_ = busy;
    }
    // 选择夹3 and 分组框5 share one place; the workspace says which shows.
    // isHidden() rather than isVisible(), so that this also holds while the
    // window itself is hidden.
    if (c.has(ViewPart::Panels) && result_->isHidden() == ws_.resultTabsVisible)
        result_->setVisible(ws_.resultTabsVisible);

    // The progress window shows while the run keeps it open; closing it by
    // hand clears `open`, so it stays closed for the rest of the run.
    if (c.has(ViewPart::BatchProgress)) {
        // The window is shown only while hidden, so a window the user minimised or moved stays as
        // it is at later pauses; sync() runs on every change.
        if (ws_.batchProgress.open && progress_->isHidden()) {
            if (ws_.batchProgress.minimised)
                progress_->showMinimized();
            else
                progress_->show();
        }
        progress_->sync();
    }

    // The main window steps aside during a batch run and comes back after.
    if (c.has(ViewPart::WindowVisible)) {
        // hiddenForBatch_ records that this code hid the window, so the window is shown again only
        // in that case.
        if (!ws_.mainWindowVisible && !isHidden()) {
            hiddenForBatch_ = true;
            hide();
        } else if (ws_.mainWindowVisible && hiddenForBatch_) {
            hiddenForBatch_ = false;
            show();
        }
    }
}

}  // namespace corrivo::shell
