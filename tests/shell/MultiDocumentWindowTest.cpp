// SPDX-License-Identifier: GPL-3.0-or-later
// The window side of multi-document work: the panel swap, the document list
// menus, the batch run with its progress window, and the keyword-column
// deletion on its tab. Dialogs are answered through the port.
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <fstream>

#include "engine/ConditionPanel.h"
#include "engine/Workspace.h"
#include "office/WorkbookReader.h"
#include "office/WorkbookWriter.h"
#include "shell/BatchProgressWindow.h"
#include "shell/MainWindow.h"
#include "shell/QtPort.h"
#include "shell/TableSetWidget.h"

using namespace corrivo;
using namespace corrivo::shell;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Writes the rows as a one-sheet xlsx named 名单, as wide as the widest row; shorter rows leave
// their remaining cells as the new Table holds them. A failed write makes QVERIFY return from this
// helper only, not from the calling test.
void writeBook(const std::string& path, const Rows& rows) {
    size_t columns = 0;
    for (const auto& r : rows) columns = std::max(columns, r.size());
    Table t(int(rows.size()), int(columns));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) t.setCell(int(r), int(c), rows[r][c]);
    QVERIFY(office::writeXlsx(path, {{"名单", &t}}, nullptr).ok());
}

// Reads the first sheet back as rows of strings. If the workbook cannot be opened, it returns one
// row carrying the reason, so a failed comparison prints why.
Rows readBook(const std::string& path) {
    office::OfficeStatus status;
    auto reader = office::openWorkbook(path, nullptr, status);
    if (!reader) return {{"unreadable: " + status.reason}};
    office::Worksheet sheet;
    reader->loadSheet(0, sheet, nullptr);
    Rows out(size_t(sheet.cells.rowCount()));
    for (int r = 0; r < sheet.cells.rowCount(); ++r)
        for (int c = 0; c < sheet.cells.columnCount(); ++c) out[r].push_back(std::string(sheet.cells.cell(r, c)));
    return out;
}

// Creates a one-byte file that is never a real workbook; the folder listings below still take such
// files, so the lists go by file name.
void touch(const QString& path) { std::ofstream(path.toStdString()) << "x"; }

// Finds a menu item by its exact text. qFatal ends the whole run when nothing matches, so a
// renamed item never becomes a null pointer in the trigger call.
QAction* action(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    qFatal("no menu item %s", qPrintable(text));
}

}  // namespace

class MultiDocumentWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir* dir = nullptr;
    // These are created in init() and deleted in cleanup(), so every test slot starts with a fresh
    // workspace, port and window.
    Workspace* ws = nullptr;
    QtPort* port = nullptr;
    MainWindow* w = nullptr;
    QByteArray savedHome;
    // Every file dialog the answerers were asked for, in order, with its kind and request; tests
    // read its size or its last entry.
    std::vector<std::pair<FileDialogKind, FileDialogRequest>> dialogs;

    // Looks up a control of the main window by object name; a missing control ends the run through
    // qFatal instead of returning null.
    template <class T = QWidget>
    T* child(const QString& name) {
        T* c = w->findChild<T*>(name);
        if (!c) qFatal("no control %s", qPrintable(name));
        return c;
    }
    std::string path(const QString& name) const { return dir->filePath(name).toStdString(); }
    std::vector<std::string> listed(const DocumentList& list) const {
        std::vector<std::string> out;
        for (const DocumentRow& r : list.rows()) out.push_back(r.path);
        return out;
    }
    // A click toggles the box, so this expects the mode to be off when called, and it checks that
    // the click reached the workspace.
    void multiDocumentOn() {
        child<QCheckBox>("选择框开启多文档")->click();
        QVERIFY(ws->multiDocument.checked);
    }

    // Two query and two source documents, one row each, condition 1 set.
    void twoByTwo() {
        // Every book holds the header 编号 and the key 1, so all four query/source pairs find a
        // match. The lists are filled before the mode is switched on, and condition 1 is set last.
        for (const char* q : {"q1.xlsx", "q2.xlsx"}) writeBook(path(q), {{"编号"}, {"1"}});
        for (const char* s : {"s1.xlsx", "s2.xlsx"}) writeBook(path(s), {{"编号"}, {"1"}});
        for (const char* q : {"q1.xlsx", "q2.xlsx"}) ws->queryDocuments.append(path(q));
        for (const char* s : {"s1.xlsx", "s2.xlsx"}) ws->sourceDocuments.append(path(s));
        multiDocumentOn();
        setHeader1Text(*ws, "编号");
    }

private slots:
    // HOME points into the temporary directory during each test, so anything read or written under
    // it disappears with the directory. Messages are answered Ok, and every file dialog is
    // recorded and cancelled unless a test installs its own answerer. dialogs is cleared after the
    // window is built, so only dialogs the test itself causes are counted.
    void init() {
        dir = new QTemporaryDir;
        savedHome = qgetenv("HOME");
        QDir().mkpath(dir->filePath("home"));
        qputenv("HOME", dir->filePath("home").toUtf8());
        ws = new Workspace;
        port = new QtPort;
        port->messageAnswerer = [](const Message&) { return Answer::Ok; };
        port->fileAnswerer = [this](FileDialogKind kind, const FileDialogRequest& r) -> std::optional<std::string> {
            dialogs.emplace_back(kind, r);
            return std::nullopt;
        };
        w = new MainWindow(*ws, *port);
        w->show();
        dialogs.clear();
    }
    // The window was built over the workspace and the port, so it is deleted before them. HOME is
    // restored before the directory it pointed into is removed.
    void cleanup() {
        delete w;
        delete port;
        delete ws;
        qputenv("HOME", savedHome);
        delete dir;
    }

    // Before the mode is on, the list and batch buttons are disabled and the result tabs show.
    // With the mode on, the single-run extract button is disabled instead. The list button swaps
    // the tabs for the document panel and back, changing its own label each time.
    void panelSwapFollowsTheModeAndTheButton() {
        auto* lists = child<QPushButton>("按钮设置多文档");
        auto* batch = child<QPushButton>("按钮自动比对");
        auto* results = child("选择夹3");
        auto* panel = child<QGroupBox>("分组框5");
        QVERIFY(!lists->isEnabled() && !batch->isEnabled());
        QVERIFY(results->isVisible() && !panel->isVisible());

        multiDocumentOn();
        QVERIFY(lists->isEnabled() && batch->isEnabled());
        QVERIFY(child<QCheckBox>("选择框1toN")->isEnabled() && child<QCheckBox>("选择框自动命名")->isEnabled());
        QVERIFY(!child<QPushButton>("按钮_比对提取")->isEnabled());

        lists->click();
        QCOMPARE(lists->text(), QStringLiteral("返回设置"));
        QVERIFY(!results->isVisible() && panel->isVisible());
        auto* queryList = child<QTableView>("高级表格多文档需提取");
        QCOMPARE(queryList->columnWidth(0), 40);
        // The name column fills the table's width less 45 pixels.
        QCOMPARE(queryList->columnWidth(1), queryList->width() - 45);
        QCOMPARE(queryList->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("导入比对文件名"));
        lists->click();
        QCOMPARE(lists->text(), QStringLiteral("添加多文档"));
        QVERIFY(results->isVisible() && !panel->isVisible());

        // Switching the mode off while the panel shows brings the tabs back.
        lists->click();
        // Checking 1toN before switching the mode off shows that turning the mode off also
        // unchecks it.
        child<QCheckBox>("选择框1toN")->click();
        child<QCheckBox>("选择框开启多文档")->click();
        QCOMPARE(lists->text(), QStringLiteral("添加多文档"));
        QVERIFY(results->isVisible() && !panel->isVisible());
        QVERIFY(!lists->isEnabled() && !batch->isEnabled());
        QVERIFY(!child<QCheckBox>("选择框1toN")->isChecked());
        QVERIFY(child<QPushButton>("按钮_比对提取")->isEnabled());
    }

    // Every folder dialog is answered with the in directory, and file dialogs return chosen in the
    // order d.doc, e.xlsm, a.xls.
    void listMenusFillAndEmptyTheirOwnList() {
        QDir().mkpath(dir->filePath("in/sub"));
        for (const char* name : {"in/a.xls", "in/b.XLSX", "in/c.mdb", "in/d.doc", "in/e.xlsm", "in/sub/f.xlsx"})
            touch(dir->filePath(name));
        const std::string in = path("in");
        port->fileAnswerer = [&](FileDialogKind kind, const FileDialogRequest& r) -> std::optional<std::string> {
            dialogs.emplace_back(kind, r);
            return kind == FileDialogKind::Folder ? std::optional<std::string>(in) : std::nullopt;
        };
        std::vector<std::string> chosen = {path("in/d.doc"), path("in/e.xlsm"), path("in/a.xls")};
        port->filesAnswerer = [&](const FileDialogRequest& r) -> std::optional<std::vector<std::string>> {
            dialogs.emplace_back(FileDialogKind::OpenMany, r);
            return chosen;
        };
        const auto menus = w->documentMenus();

        // The folder scan goes into sub, accepts extensions in any letter case and leaves out
        // d.doc. Only the query list changes, and its view shows the same 5 rows.
        action(menus[0], "添加文件夹")->trigger();
        QCOMPARE(listed(ws->queryDocuments), (std::vector<std::string>{in + "/a.xls", in + "/b.XLSX", in + "/c.mdb",
                                                                       in + "/e.xlsm", in + "/sub/f.xlsx"}));
        QCOMPARE(dialogs.back().second.title, std::string("选择包含能支持的文件的文件夹"));
        QVERIFY(ws->sourceDocuments.rowCount() == 0 && ws->keywordFiles.rowCount() == 0);
        QCOMPARE(child<QTableView>("高级表格多文档需提取")->model()->rowCount(), 5);

        // The source list takes the readable documents the dialog gives and
        // names the others; the keyword list keeps workbooks only.
        const size_t messagesBefore = port->messages.size();
        // The source list keeps the dialog's order (e.xlsm before a.xls) and drops d.doc with a
        // single message that names it.
        action(menus[1], "添加文件")->trigger();
        QCOMPARE(listed(ws->sourceDocuments), (std::vector<std::string>{chosen[1], chosen[2]}));
        QCOMPARE(port->messages.size(), messagesBefore + 1);
        QVERIFY(QString::fromStdString(port->messages.back().text).contains(QString::fromStdString(chosen[0])));
        QCOMPARE(dialogs.back().second.title, std::string("请选择文件"));
        // The keyword list takes only xls, xlsx and xlsm files, so the folder adds 4 files and
        // skips c.mdb. The file add that follows brings nothing new: e.xlsm and a.xls are already
        // listed and d.doc is not a workbook. Its dialog offers a single filter.
        action(menus[2], "添加文件夹")->trigger();
        action(menus[2], "添加文件")->trigger();
        QCOMPARE(listed(ws->keywordFiles),
                 (std::vector<std::string>{in + "/a.xls", in + "/b.XLSX", in + "/e.xlsm", in + "/sub/f.xlsx"}));
        QCOMPARE(dialogs.back().second.filters.size(), size_t(1));
        QCOMPARE(dialogs.back().second.filters[0].pattern, std::string("*.xls *.xlsx *.xlsm"));

        // The row the user moves to is the one deleted.
        auto* view = child<QTableView>("高级表格多文档需提取");
        // Current row 1 holds b.XLSX. After the deletion the cursor stays on row 1, so the second
        // deletion removes c.mdb, which has moved up into that row.
        view->setCurrentIndex(view->model()->index(1, 1));
        action(menus[0], "删除选定文件")->trigger();
        QCOMPARE(listed(ws->queryDocuments),
                 (std::vector<std::string>{in + "/a.xls", in + "/c.mdb", in + "/e.xlsm", in + "/sub/f.xlsx"}));
        QCOMPARE(view->currentIndex().row(), 1);
        action(menus[0], "删除选定文件")->trigger();
        QCOMPARE(listed(ws->queryDocuments),
                 (std::vector<std::string>{in + "/a.xls", in + "/e.xlsm", in + "/sub/f.xlsx"}));
        // The keyword menu's delete item has its own wording, and action() would end the run if it
        // were missing. Clearing the keyword list leaves the query list's 3 rows in place.
        QVERIFY(action(menus[2], "删除选定的文件"));
        action(menus[2], "清空列表")->trigger();
        QCOMPARE(ws->keywordFiles.rowCount(), 0);
        QCOMPARE(ws->queryDocuments.rowCount(), 3);

        // While long work runs the menus change nothing.
        ws->importBusy = true;
        // With importBusy set, showChanges() greys the menu items, and a trigger on the greyed
        // item leaves the list at 3 rows.
        w->showChanges();
        QVERIFY(!action(menus[0], "清空列表")->isEnabled());
        action(menus[0], "清空列表")->trigger();
        QCOMPARE(ws->queryDocuments.rowCount(), 3);
        ws->importBusy = false;
    }

    void batchRunHidesTheWindowShowsProgressAndWritesEveryPair() {
        // The queries hold keys 1 and 2, and each source holds only key 2 with its own file name
        // under 来源. So in a result only the row for key 2 gets a 来源 value.
        for (const char* q : {"q1.xlsx", "q2.xlsx"}) writeBook(path(q), {{"编号", "名称"}, {"1", "一"}, {"2", "二"}});
        for (const char* s : {"s1.xlsx", "s2.xlsx"}) writeBook(path(s), {{"编号", "来源"}, {"2", s}});
        for (const char* q : {"q1.xlsx", "q2.xlsx"}) ws->queryDocuments.append(path(q));
        for (const char* s : {"s1.xlsx", "s2.xlsx"}) ws->sourceDocuments.append(path(s));
        multiDocumentOn();
        child<QLineEdit>("编辑框_比对列1")->setText(QStringLiteral("编号"));
        setHeader1Text(*ws, "编号");
        const std::string out = path("结果.xlsx");
        port->fileAnswerer = [&](FileDialogKind kind, const FileDialogRequest&) -> std::optional<std::string> {
            if (kind == FileDialogKind::Save) return out;
            return std::nullopt;
        };
        std::vector<bool> mainShown, progressShown;
        QStringList pairsSeen;
        // At each yield, while the run is on and its progress window is open, the observer records
        // which windows show and notes each new pair label once.
        port->yieldObserver = [&](const Progress&) {
            if (!ws->batchRunning || !ws->batchProgress.open) return;
            mainShown.push_back(w->isVisible());
            progressShown.push_back(w->batchProgressWindow()->isVisible());
            const QString pair = w->batchProgressWindow()->pairLabel()->text();
            if (!pair.isEmpty() && (pairsSeen.isEmpty() || pairsSeen.back() != pair)) pairsSeen << pair;
        };

        child<QPushButton>("按钮自动比对")->click();

        QVERIFY(w->lastBatchReport);
        QCOMPARE(w->lastBatchReport->end, BatchEnd::Finished);
        QCOMPARE(w->lastBatchReport->pairsDone, 4);
        QVERIFY(!mainShown.empty());
        QVERIFY(std::none_of(mainShown.begin(), mainShown.end(), [](bool b) { return b; }));
        QVERIFY(std::all_of(progressShown.begin(), progressShown.end(), [](bool b) { return b; }));
        // Pair labels run query by query: q1 with s1 and s2, then q2 with each source. Pair 1
        // writes 结果.xlsx, and the later pairs write " (2)" to " (4)", so q2 with s2 lands in 结果
        // (4).xlsx. Each result keeps the query's 编号 column and the source's 来源 column, but not
        // 名称.
        QCOMPARE(pairsSeen, (QStringList{"1/1", "1/2", "2/1", "2/2"}));
        QCOMPARE(w->batchProgressWindow()->totalLabel()->text(), QStringLiteral("总数：2/2"));
        // Afterwards: the window is back, the progress window gone, every pair written.
        QVERIFY(w->isVisible());
        QVERIFY(!w->batchProgressWindow()->isVisible());
        QVERIFY(child("分组框5")->isVisible());
        for (const char* name : {"结果.xlsx", "结果 (2).xlsx", "结果 (3).xlsx", "结果 (4).xlsx"})
            QVERIFY2(QFile::exists(dir->filePath(name)), name);
        QCOMPARE(readBook(out), (Rows{{"编号", "来源"}, {"1", ""}, {"2", "s1.xlsx"}}));
        QCOMPARE(readBook(path("结果 (4).xlsx")), (Rows{{"编号", "来源"}, {"1", ""}, {"2", "s2.xlsx"}}));
        QCOMPARE(child("透明标签3")->property("text").toString(), QStringLiteral("所有文件提取完毕，请继续……"));
        QVERIFY(port->messages.empty());
        QVERIFY(child<QPushButton>("按钮自动比对")->isEnabled());
    }

    // With auto-naming on, the target is a folder, answered with out. The observer presses stop at
    // the first yield that shows pair 1/1 with stop enabled. The run ends after that pair: one
    // file written, pairsDone 1, and one message mentioning 停止, shown once the main window is
    // visible again.
    void stopEndsAfterTheCurrentPairAndReportsOnce() {
        twoByTwo();
        child<QCheckBox>("选择框自动命名")->click();
        const std::string outDir = path("out");
        QDir().mkpath(QString::fromStdString(outDir));
        port->fileAnswerer = [&](FileDialogKind kind, const FileDialogRequest&) -> std::optional<std::string> {
            if (kind == FileDialogKind::Folder) return outDir;
            return std::nullopt;
        };
        port->yieldObserver = [&](const Progress&) {
            BatchProgressWindow* p = w->batchProgressWindow();
            if (ws->batchRunning && p->isVisible() && p->pairLabel()->text() == "1/1" && p->stopButton()->isEnabled())
                p->stopButton()->click();
        };
        std::vector<bool> windowShownAtMessage;
        port->messageAnswerer = [&](const Message&) {
            windowShownAtMessage.push_back(w->isVisible());
            return Answer::Ok;
        };

        child<QPushButton>("按钮自动比对")->click();

        QVERIFY(w->lastBatchReport);
        QCOMPARE(w->lastBatchReport->end, BatchEnd::Stopped);
        QCOMPARE(w->lastBatchReport->pairsDone, 1);
        QCOMPARE(QDir(QString::fromStdString(outDir)).entryList(QDir::Files).size(), 1);
        // The report comes once, over the restored window.
        QCOMPARE(port->messages.size(), size_t(1));
        QCOMPARE(windowShownAtMessage, std::vector<bool>{true});
        QVERIFY(QString::fromStdString(port->messages[0].text).contains(QStringLiteral("停止")));
        QVERIFY(w->isVisible() && !w->batchProgressWindow()->isVisible());
    }

    // The progress window is closed by hand at the first yield where it shows. reopened records
    // whether it comes back at any later yield, while the run goes on to finish all 4 pairs.
    void progressWindowClosedByHandStaysClosedWhileTheRunGoesOn() {
        twoByTwo();
        port->fileAnswerer = [&](FileDialogKind kind, const FileDialogRequest&) -> std::optional<std::string> {
            if (kind == FileDialogKind::Save) return path("结果.xlsx");
            return std::nullopt;
        };
        bool closed = false, reopened = false;
        port->yieldObserver = [&](const Progress&) {
            BatchProgressWindow* p = w->batchProgressWindow();
            if (!ws->batchRunning) return;
            if (closed && p->isVisible()) reopened = true;
            if (!closed && p->isVisible()) {
                p->close();
                closed = true;
            }
        };
        child<QPushButton>("按钮自动比对")->click();
        QVERIFY(closed);
        QVERIFY(!reopened);
        QCOMPARE(w->lastBatchReport->end, BatchEnd::Finished);
        QCOMPARE(w->lastBatchReport->pairsDone, 4);
        QVERIFY(w->isVisible());
    }

    void cancelledTargetBringsTheWindowBack() {
        twoByTwo();
        child<QPushButton>("按钮自动比对")->click();  // the save dialog answers "cancelled"
        QCOMPARE(w->lastBatchReport->end, BatchEnd::Cancelled);
        // Only the save dialog was asked for, no result file was written, and the window and its
        // controls are usable again.
        QCOMPARE(dialogs.size(), size_t(1));
        QCOMPARE(dialogs[0].first, FileDialogKind::Save);
        QVERIFY(w->isVisible());
        QVERIFY(!w->batchProgressWindow()->isVisible());
        QVERIFY(child<QPushButton>("按钮自动比对")->isEnabled());
        QVERIFY(child<QCheckBox>("选择框开启多文档")->isEnabled());
        QCOMPARE(QDir(dir->path()).entryList({"结果*"}, QDir::Files).size(), 0);
    }

    // The keyword 姓名 is found in the header 员工 姓名, so only that column goes, and 编号 and 电话 remain.
    void keywordTabDeletesTheColumnAndSaysSo() {
        const std::string book = path("名册.xlsx");
        writeBook(book, {{"编号", "员工 姓名", "电话"}, {"1", "张三", "123"}});
        port->filesAnswerer = [&](const FileDialogRequest&) -> std::optional<std::vector<std::string>> {
            return std::vector<std::string>{book};
        };
        action(w->documentMenus()[2], "添加文件")->trigger();
        QCOMPARE(ws->keywordFiles.rowCount(), 1);
        auto* edit = child<QLineEdit>("编辑框1");
        // The text carries a space and a full-width comma; after the run the box holds 姓名 followed
        // by an ASCII comma.
        edit->setText(QStringLiteral("姓 名，"));
        emit edit->textEdited(edit->text());  // as typing does
        auto* button = child<QPushButton>("按钮批量删除");
        // The one question before the workbooks are rewritten: answered Yes.
        port->messageAnswerer = [](const Message& m) {
            return m.buttons == MessageButtons::YesNo ? Answer::Yes : Answer::Ok;
        };
        int clicksDuringRun = 0;
        QStringList statusSeen;
        QList<bool> buttonEnabledDuringRun;
        // At each yield of the deletion run, the observer records the status text, checks that the
        // clear-list item is greyed, and clicks the button. The button must be greyed at every
        // yield, and the run still ends only once.
        port->yieldObserver = [&](const Progress&) {
            if (!ws->keywordDeletionRunning) return;
            statusSeen << child("透明标签3")->property("text").toString();
            QVERIFY(!action(w->documentMenus()[2], "清空列表")->isEnabled());
            buttonEnabledDuringRun << button->isEnabled();  // greyed while the run yields
            ++clicksDuringRun;
            button->click();  // ignored: one run at a time
        };

        button->click();

        QVERIFY(clicksDuringRun > 0);
        QVERIFY(!buttonEnabledDuringRun.contains(true));
        QVERIFY(statusSeen.contains(QStringLiteral("正在删除关键字列：1/1")));
        QCOMPARE(edit->text(), QStringLiteral("姓名,"));
        QCOMPARE(readBook(book), (Rows{{"编号", "电话"}, {"1", "123"}}));
        // Exactly two messages appear: the question answered Yes before any workbook is rewritten,
        // then the information notice. The keyword list still holds its workbook afterwards.
        QCOMPARE(port->messages.size(), size_t(2));
        QCOMPARE(port->messages[0].kind, MessageKind::Question);
        QVERIFY(QString::fromStdString(port->messages[0].text).contains(QStringLiteral("将在 1 个工作簿中")));
        QCOMPARE(port->messages[1].title, std::string("温馨提示"));
        QVERIFY(QString::fromStdString(port->messages[1].text)
                    .startsWith(QStringLiteral("所有加入的文档的所有添加的含关键字的列处理完成！")));
        QCOMPARE(port->messages[1].icon, MessageIcon::Information);
        QCOMPARE(ws->keywordFiles.rowCount(), 1);
        QVERIFY(button->isEnabled());
    }
};

QTEST_MAIN(MultiDocumentWindowTest)
#include "MultiDocumentWindowTest.moc"
