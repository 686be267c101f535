// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window over a real batch run: labels, geometry, "停止",
// minimising, and closing it by hand while the run goes on.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "batch/BatchRun.h"
#include "batch/DocumentLists.h"
#include "engine/ConditionPanel.h"
#include "engine/Workspace.h"
#include "office/WorkbookWriter.h"
#include "shell/BatchProgressWindow.h"

using namespace corrivo;

namespace {

// Answers the folder dialog, and at every pause lets the window catch up
// and runs the test's hook.
class WindowPort : public UserPort {
public:
    // Records each message's text in `messages` and answers Ok, so the run never waits on a dialog
    // and a test can read back what was shown.
    Answer showMessage(const Message& m) override {
        messages.push_back(m.text);
        return Answer::Ok;
    }
    // Open and save dialogs answer nothing, as a cancelled dialog would.
    std::optional<std::string> askOpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> askSaveFile(const FileDialogRequest&) override { return std::nullopt; }
    // Returns whatever `folder` holds; a test that leaves it empty gets no folder back.
    std::optional<std::string> askFolder(const FileDialogRequest&) override { return folder; }
    // Called at each pause of the run. `sync` runs first so the hook reads labels already updated
    // from the workspace, and `processEvents` runs last so a `show`, `close` or click from the
    // hook takes effect before the run goes on.
    void yield(const Progress&) override {
        if (window) window->sync();
        if (hook) hook();
        QCoreApplication::processEvents();
    }
    // A fixed 7 per char of the string, so measured widths do not depend on the fonts installed.
    int textWidth(std::string_view text) override { return 7 * int(text.size()); }
    // A fixed clock, so anything the run stamps with the time comes out the same on every run.
    DateTime now() override { return DateTime{2013, 5, 14, 9, 5, 7}; }
    bool openWithDesktop(const std::string&) override { return false; }

    // When this is null, `yield` skips `sync` and the window is left as it was.
    BatchProgressWindow* window = nullptr;
    std::function<void()> hook;
    std::optional<std::string> folder;
    std::vector<std::string> messages;
};

}  // namespace

class BatchProgressWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    // Writes a 2 × 2 workbook with one sheet "S": the header row 编号 / 值, then id "1" with the
    // given value. It returns the file's path inside the temporary folder.
    std::string doc(const QString& name, const std::string& value) {
        Table t(2, 2);
        t.setCell(0, 0, "编号");
        t.setCell(0, 1, "值");
        t.setCell(1, 0, "1");
        t.setCell(1, 1, value);
        const std::string path = dir_.filePath(name).toStdString();
        office::writeXlsx(path, {{"S", &t}}, nullptr);
        return path;
    }

    // Two query documents × three source documents make six pairs. Each source document's value is
    // its own file name, so the six outputs differ.
    void fill(Workspace& ws) {
        setMultiDocumentMode(ws, true);
        setHeader1Text(ws, "编号");
        ws.autoNaming.checked = true;
        ws.queryDocuments.append(doc("q1.xlsx", "q"));
        ws.queryDocuments.append(doc("q2.xlsx", "q"));
        for (const char* s : {"s1.xlsx", "s2.xlsx", "s3.xlsx"}) ws.sourceDocuments.append(doc(s, s));
    }

private slots:
    // Every document and output of these tests goes into this folder, so it must exist.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void showsTheRunAndKeepsItsLayout() {
        Workspace ws;
        fill(ws);
        BatchProgressWindow window(ws);
        WindowPort port;
        port.window = &window;
        port.folder = dir_.path().toStdString();
        QStringList pairs;
        QString total;
        // The test shows the window itself once the model marks the progress as open. It samples
        // the labels at every pause.
        port.hook = [&] {
            if (!ws.batchRunning) return;
            if (!window.isVisible() && ws.batchProgress.open) window.show();
            const QString pair = window.pairLabel()->text();
            // A pair is added only when it differs from the last one, because `yield` can fire
            // several times for the same pair.
            if (!pair.isEmpty() && (pairs.isEmpty() || pairs.last() != pair)) pairs << pair;
            total = window.totalLabel()->text();
            // The stop button is expected to stay enabled for the whole of a run that nobody
            // stops.
            QVERIFY(window.stopButton()->isEnabled());
        };
        const BatchReport report = runBatch(ws, port);
        // 2 query documents × 3 source documents = 6 files written.
        QCOMPARE(report.written.size(), size_t(6));
        // Pairs read query/source, and the source index runs fastest.
        QCOMPARE(pairs, QStringList({"1/1", "1/2", "1/3", "2/1", "2/2", "2/3"}));
        // `total` holds the last value sampled, taken at the last pause while the run was still
        // going.
        QCOMPARE(total, QString("总数：2/3"));
        // One more sync after the run, so the window reflects the final model in which the
        // progress is no longer open.
        window.sync();
        QVERIFY(!window.isVisible());  // the run closed it

        QCOMPARE(window.width(), 480);
        QVERIFY(window.height() >= 59);
        QCOMPARE(window.findChild<QGroupBox*>("分组框1")->geometry(), QRect(7, 0, 459, 48));
        QCOMPARE(window.findChild<QLabel*>("透明标签1")->text(), QString("努力提取过程中，请稍候……进度是："));
        // The two labels sit edge to edge: 209 + 56 = 265, where 透明标签3 starts. It ends at 265 +
        // 112 = 377, just left of the minimise button at 380.
        QCOMPARE(window.findChild<QLabel*>("透明标签2")->geometry(), QRect(209, 13, 56, 24));
        QCOMPARE(window.findChild<QLabel*>("透明标签3")->geometry(), QRect(265, 13, 112, 24));
        auto* minimise = window.findChild<QPushButton*>("按钮1");
        QCOMPARE(minimise->text(), QString("最小化窗口"));
        QCOMPARE(minimise->geometry(), QRect(380, 13, 72, 24));
        const QRect stop = window.findChild<QPushButton*>("按钮停止")->geometry();
        // The stop button's exact place is not pinned, only that it lies inside the window.
        QVERIFY(window.rect().contains(stop));
    }

    void closingByHandLeavesTheRunGoingAndTheProgramAlive() {
        Workspace ws;
        fill(ws);
        BatchProgressWindow window(ws);
        WindowPort port;
        port.window = &window;
        // A fresh subfolder, made before the run because `askFolder` only names it. This keeps
        // these six outputs apart from the first test's.
        port.folder = dir_.path().toStdString() + "/closed";
        QDir().mkpath(QString::fromStdString(*port.folder));
        // `lastWindowClosed` by default quits the application. Closing the progress window must
        // not emit it.
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        bool closed = false;
        port.hook = [&] {
            if (!ws.batchRunning) return;
            if (!closed && ws.batchProgress.open) window.show();
            // The window is closed once, at the second pair. `closed` keeps the return value of
            // `close()` and stops the hook from showing the window again.
            if (!closed && ws.batchProgress.pair == "1/2") {
                closed = window.close();
            }
        };
        const BatchReport report = runBatch(ws, port);
        QVERIFY(closed);
        // The run still ends as Finished and writes all six files, even though the window was
        // closed by hand.
        QCOMPARE(int(report.end), int(BatchEnd::Finished));
        QCOMPARE(report.written.size(), size_t(6));
        QCOMPARE(ws.batchProgress.pair, std::string("1/2"));  // no longer written
        QCOMPARE(lastClosed.count(), 0);
        QVERIFY(ws.mainWindowVisible);
    }

    // No run here: the workspace is set up by hand to look like a run in progress.
    void stopAndMinimiseButtons() {
        Workspace ws;
        ws.batchRunning = true;
        ws.batchProgress.open = true;
        ws.batchProgress.pair = "1/1";
        BatchProgressWindow window(ws);
        window.show();
        // Minimising only marks the progress as minimised. It must not set the separate
        // `stopRequested` flag.
        QTest::mouseClick(window.minimiseButton(), Qt::LeftButton);
        QVERIFY(ws.batchProgress.minimised);
        QVERIFY(!ws.stopRequested);
        QTest::mouseClick(window.stopButton(), Qt::LeftButton);
        QVERIFY(ws.batchStopRequested);
        // After "停止" the button is disabled, so a stop cannot be requested twice.
        QVERIFY(!window.stopButton()->isEnabled());
    }
};

QTEST_MAIN(BatchProgressWindowTest)
#include "BatchProgressWindowTest.moc"
