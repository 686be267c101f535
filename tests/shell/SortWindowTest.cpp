// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting a large result table in the window: busy meanwhile, progress on
// the status line, and closing the window stops it with the table as it was.
#include <QLabel>
#include <QtTest>

#include "engine/TableSort.h"
#include "engine/Workspace.h"
#include "shell/MainWindow.h"
#include "shell/QtPort.h"
#include "shell/TableSetWidget.h"

using namespace corrivo;
using namespace corrivo::shell;

namespace {
// A header row and `rows` data rows whose first column runs backwards.
Table descendingTable(int rows) {
    Table t(rows + 1, 2);
    t.setCell(0, 0, "编号");
    t.setCell(0, 1, "姓名");
    for (int r = 1; r <= rows; ++r) {
        t.setCell(r, 0, std::to_string(rows - r));
        t.setCell(r, 1, "名" + std::to_string(r % 977));
    }
    return t;
}
}  // namespace

class SortWindowTest : public QObject {
    Q_OBJECT
private slots:
    void largeSortShowsProgressAndStopsWhenTheWindowCloses() {
        Workspace ws;
        QtPort port;
        port.messageAnswerer = [](const Message&) { return Answer::Ok; };
        const int rows = kSortInBackgroundRows + 200000;
        ws.result.table(1) = descendingTable(rows);
        const Table original = ws.result.table(1);
        MainWindow w(ws, port);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* results = w.findChild<TableSetWidget*>(QStringLiteral("选择夹3"));
        auto* status = w.findChild<QLabel*>(QStringLiteral("透明标签3"));
        QVERIFY(results && status);

        // Closing at the first pause: the sort ends there, the table is as it
        // was, and the window closes once the work is over.
        QStringList shown;
        bool closeAsked = false;
        port.yieldObserver = [&](const Progress&) {
            shown << status->text();
            QVERIFY(ws.isBusy());
            if (!closeAsked) {
                closeAsked = true;
                w.close();
            }
        };
        results->sortTable(1, 0);
        QVERIFY(closeAsked);
        QVERIFY(shown.first().startsWith(QString::fromUtf8(kSortingStatus)));
        QVERIFY(!ws.isBusy());
        QVERIFY(ws.result.table(1).sameContent(original));
        QTRY_VERIFY(!w.isVisible());

        // Left to finish: ascending by the first column, header in place.
        Workspace ws2;
        ws2.result.table(1) = original;
        MainWindow w2(ws2, port);
        w2.show();
        port.yieldObserver = nullptr;
        w2.findChild<TableSetWidget*>(QStringLiteral("选择夹3"))->sortTable(1, 0);
        QVERIFY(!ws2.isBusy());
        QCOMPARE(ws2.result.table(1).cellString(0, 0), std::string("编号"));
        QCOMPARE(ws2.result.table(1).cellString(1, 0), std::string("0"));
        QCOMPARE(ws2.result.table(1).cellString(rows, 0), std::to_string(rows - 1));
    }
};

QTEST_MAIN(SortWindowTest)
#include "SortWindowTest.moc"
