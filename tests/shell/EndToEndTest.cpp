// SPDX-License-Identifier: GPL-3.0-or-later
// A manual extraction driven through the window by clicks and typing leaves
// the same model as the command-line program on the same files.
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>
#include <sstream>

#include "../support/DamagedAccess.h"
#include "app/cli/Cli.h"
#include "engine/Workspace.h"
#include "shell/MainWindow.h"
#include "shell/QtPort.h"
#include "shell/TableSetWidget.h"

using namespace corrivo;
using namespace corrivo::shell;

namespace {

// Ends in a slash, so file names can simply be appended.
const std::string kCn = std::string(CORRIVO_FIXTURES) + "/cn/";

// Runs the command-line program in-process and parses its stdout as one JSON object. A non-zero
// status only logs stderr. Output that is not a JSON object comes back as an empty object, which
// callers check with `isEmpty`.
QJsonObject cliJson(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = cli::runCli(args, out, err, false);
    if (status != 0) qWarning("corrivo-cli: %s", err.str().c_str());
    return QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).object();
}

// Keys are "row,column" and hold only cells that have a colour. For example, a text colour on row
// 2, column 3 gives the key "2,3". `text` selects text colours; otherwise background colours are
// read.
QJsonObject coloursOf(const Table& t, bool text) {
    QJsonObject o;
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.columnCount(); ++c)
            if (auto colour = text ? t.textColour(r, c) : t.backgroundColour(r, c))
                o[QStringLiteral("%1,%2").arg(r).arg(c)] = QString::fromStdString(toHex(*colour));
    return o;
}

// The window's result tables in the shape of corrivo-cli's JSON.
QJsonArray resultsOf(const Workspace& ws) {
    // One object per result table, numbered 1 to `kTables`. The key names must match the command
    // line's JSON, because the whole array is compared with its "results" in one step.
    QJsonArray results;
    for (int k = 1; k <= TableSet::kTables; ++k) {
        const Table& t = ws.result.table(k);
        QJsonArray rows;
        for (int r = 0; r < t.rowCount(); ++r) {
            QJsonArray row;
            for (int c = 0; c < t.columnCount(); ++c) row.append(QString::fromStdString(t.cellString(r, c)));
            rows.append(row);
        }
        QJsonObject o;
        o[QStringLiteral("tab")] = QString::fromStdString(ws.result.tabName(k));
        o[QStringLiteral("rows")] = rows;
        o[QStringLiteral("textColours")] = coloursOf(t, true);
        o[QStringLiteral("backgrounds")] = coloursOf(t, false);
        results.append(o);
    }
    return results;
}

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

    Workspace ws;
    // Shared by the tests in this class; each test installs its own answerers.
    QtPort port;
    // Owned by hand: each test creates the window and deletes it at its end.
    MainWindow* w = nullptr;

    template <class T = QWidget>
    T* child(const char* name) {
        // A missing control aborts the whole test program with `qFatal`, instead of failing a
        // single check.
        T* c = w->findChild<T*>(QString::fromUtf8(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    // Right-clicks at (30, 12) inside the table's viewport and requires the given menu to open. It
    // then hides the menu and triggers the first action whose text matches `item`; with no match
    // it fails naming the item.
    void menuItem(const char* table, QMenu* menu, const char* item) {
        QWidget* viewport = child<QAbstractScrollArea>(table)->viewport();
        const QPoint pos(30, 12);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
        QCoreApplication::sendEvent(viewport, &event);
        QVERIFY(menu->isVisible());
        menu->hide();
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(item)) return a->trigger();
        QFAIL(item);
    }

    // Typing, one character at a time (QTest's key clicks know only ASCII).
    static void type(QWidget* edit, const QString& text) {
        // The key code is 0 and only the event text carries the character, so the edit box inserts
        // non-ASCII text as typed.
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &release);
        }
    }

private slots:
    void manualExtractionMatchesTheCommandLine() {
        QTemporaryDir dir;
        const std::string windowOut = dir.filePath(QStringLiteral("窗口.xlsx")).toStdString();
        const std::string cliOut = dir.filePath(QStringLiteral("命令行.xlsx")).toStdString();
        std::vector<std::string> opens = {kCn + "名单.xlsx", kCn + "户籍.xlsx"};
        // The save dialog gets `windowOut`. Open dialogs take the names in `opens` front first, so
        // the first import gets 名单.xlsx and the second 户籍.xlsx; once the list is empty, the dialog
        // is cancelled.
        port.fileAnswerer = [&](FileDialogKind kind, const FileDialogRequest&) -> std::optional<std::string> {
            if (kind == FileDialogKind::Save) return windowOut;
            if (opens.empty()) return std::nullopt;
            std::string next = opens.front();
            opens.erase(opens.begin());
            return next;
        };
        // Messages are logged so their text shows up if something unexpected happens. The test
        // later requires that none were shown.
        port.messageAnswerer = [](const Message& m) {
            qWarning("message: %s", m.text.c_str());
            return Answer::Ok;
        };
        w = new MainWindow(ws, port);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));

        // The order matters: the query import consumes the first queued file and the source import
        // the second.
        menuItem("高级表格_需提取1", w->queryMenu(), "导入");
        menuItem("高级表格_被提取1", w->sourceMenu(), "导入");
        // The window's version of the command line's "-1 电话".
        type(child("编辑框_比对列1"), QStringLiteral("电话"));
        QTest::mouseClick(child("透明标签12"), Qt::LeftButton);  // 等同 → 包含
        QCOMPARE(child<QLabel>("透明标签12")->text(), QStringLiteral("包含"));
        QVERIFY(child<QCheckBox>("选择框_需2")->isChecked());
        // Unchecks query table 2, the window's version of "--query-tables 1".
        QTest::mouseClick(child("选择框_需2"), Qt::LeftButton, {}, QPoint(7, 7));
        QVERIFY(!ws.query.box(2).checked);
        // Runs the extraction, then exports through the result menu. The export's save dialog is
        // answered with `windowOut`.
        QTest::mouseClick(child("按钮_比对提取"), Qt::LeftButton);
        menuItem("高级表格_被提出1", w->resultMenu(), "导出");
        QVERIFY(port.messages.empty());
        QVERIFY(QFile::exists(QString::fromStdString(windowOut)));

        // The same inputs and condition, written to a separate file so the two outputs do not
        // collide.
        const QJsonObject expected = cliJson({"extract", "-q", kCn + "名单.xlsx", "-s", kCn + "户籍.xlsx", "-1", "电话",
                                              "--op1", "包含", "--query-tables", "1", "-o", cliOut, "--json"});
        // An empty object here means the command line printed no JSON.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(QString::fromStdString(ws.status.text), expected[QStringLiteral("status")].toString());
        QCOMPARE(ws.queryTableCount, expected[QStringLiteral("queryTableCount")].toInt());
        QCOMPARE(ws.sourceTableCount, expected[QStringLiteral("sourceTableCount")].toInt());
        // Cells, tab names and both colour maps of every result table must match exactly.
        QCOMPARE(resultsOf(ws), expected[QStringLiteral("results")].toArray());

        // Tab names and participation boxes of both sets after the run (the
        // command line unchecks query table 2 through --query-tables 1).
        for (auto [set, key] : {std::pair{&ws.query, "query"}, std::pair{&ws.source, "source"}}) {
            const QJsonArray tables = expected[QString::fromLatin1(key)].toArray();
            QCOMPARE(tables.size(), 10);
            for (int k = 1; k <= 10; ++k) {
                const QJsonObject t = tables[k - 1].toObject();
                QCOMPARE(QString::fromStdString(set->tabName(k)), t[QStringLiteral("tab")].toString());
                QCOMPARE(set->box(k).enabled, t[QStringLiteral("enabled")].toBool());
                QCOMPARE(set->box(k).checked, t[QStringLiteral("checked")].toBool());
            }
        }
        QCOMPARE(expected[QStringLiteral("stopped")].toBool(), false);

        // The window shows that model.
        auto* results = child<TableSetWidget>("选择夹3");
        // After the run, the first result tab is the one shown.
        QCOMPARE(results->currentIndex(), 0);
        QCOMPARE(results->tabText(0), QString::fromStdString(ws.result.tabName(1)));
        QVERIFY(child("按钮_比对提取")->isEnabled());
        // The status copy 透明标签16 shows the same text as 透明标签3, which shows the model's status.
        QCOMPARE(child<QLabel>("透明标签16")->text(), child<QLabel>("透明标签3")->text());
        QCOMPARE(child<QLabel>("透明标签3")->text(), QString::fromStdString(ws.status.text));
        auto* first = child<GridView>("高级表格_被提出1");
        // The grid shows exactly the model's rows, and a sampled cell matches too.
        QCOMPARE(first->model()->rowCount(), ws.result.table(1).rowCount());
        QCOMPARE(first->model()->index(1, 0).data().toString(),
                 QString::fromStdString(ws.result.table(1).cellString(1, 0)));
        // The label shows only the file's name, not its folder.
        QCOMPARE(child<QLabel>("导入的需文件名")->text(), QStringLiteral("名单.xlsx"));
        // The workspace and port members outlive the window, so only the window is deleted.
        delete w;
    }

    // A database with a damaged data page in Table1: the window loads the
    // other tables and names Table1 in its one message, the same message and
    // the same tabs and boxes as corrivo-cli show gives (which exits 3).
    void databaseReadInPartGivesTheCommandLinesVerdict() {
        QTemporaryDir dir;
        const std::string damaged = dir.filePath(QStringLiteral("损坏.mdb")).toStdString();
        corrivo::testing::writeDatabaseWithDamagedTable(CORRIVO_FIXTURES, damaged);
        Workspace damagedWs;
        QtPort damagedPort;
        // Every file dialog in this test answers with the damaged database.
        damagedPort.fileAnswerer = [&](FileDialogKind, const FileDialogRequest&) -> std::optional<std::string> {
            return damaged;
        };
        damagedPort.messageAnswerer = [](const Message&) { return Answer::Ok; };
        // A separate workspace and port, so the first test's tables and messages cannot leak into
        // this one.
        w = new MainWindow(damagedWs, damagedPort);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        menuItem("高级表格_需提取1", w->queryMenu(), "导入");

        std::ostringstream out, err;
        QCOMPARE(cli::runCli({"show", damaged, "--json"}, out, err, false), int(cli::kExitFile));
        // Only stdout is parsed; the exit code was checked just above.
        const QJsonObject expected = QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).object();
        const QJsonArray messages = expected[QStringLiteral("messages")].toArray();
        QCOMPARE(messages.size(), 1);
        // The window shows exactly one message, just as the command line reports exactly one.
        QCOMPARE(damagedPort.messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(damagedPort.messages[0].title), QStringLiteral("信息："));
        QCOMPARE(QString::fromStdString(damagedPort.messages[0].text),
                 messages[0].toObject()[QStringLiteral("text")].toString());
        QVERIFY(QString::fromStdString(damagedPort.messages[0].text).contains(QStringLiteral("数据表“Table1”")));
        const QJsonArray tables = expected[QStringLiteral("tables")].toArray();
        for (int k = 1; k <= 10; ++k) {
            const QJsonObject t = tables[k - 1].toObject();
            QCOMPARE(QString::fromStdString(damagedWs.query.tabName(k)), t[QStringLiteral("tab")].toString());
            QCOMPARE(damagedWs.query.box(k).enabled, t[QStringLiteral("enabled")].toBool());
            QCOMPARE(damagedWs.query.box(k).checked, t[QStringLiteral("checked")].toBool());
        }
        // The damaged table's box is disabled, while the readable Table3 is loaded and checked.
        QVERIFY(!damagedWs.query.box(1).enabled);
        QVERIFY(damagedWs.query.box(3).checked);
        QVERIFY(!child<QCheckBox>("选择框_需1")->isEnabled());
        // Index 2 holds Table3, so Table1 keeps its slot as the first tab even though it failed to
        // load.
        QCOMPARE(child<TableSetWidget>("选择夹1")->tabText(2), QStringLiteral("Table3"));
        delete w;
    }
};

QTEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
