// SPDX-License-Identifier: GPL-3.0-or-later
// The models tell their views exactly what the grid commands and the
// document lists changed: rows and columns inserted and removed at their
// places, cells repainted, no reset; Qt's model tester watches every step.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <functional>

#include "editing/GridCommands.h"
#include "engine/DocumentList.h"
#include "engine/Workspace.h"
#include "shell/DocumentListModel.h"
#include "shell/GridView.h"
#include "shell/TableModel.h"
#include "support/RecordingPort.h"

using namespace corrivo;
using namespace corrivo::shell;

namespace {

// A table of `rows` rows and `columns` columns, cell (r, c) holding "r:c".
Table numbered(int rows, int columns) {
    Table t(rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) t.setCell(r, c, std::to_string(r) + ":" + std::to_string(c));
    return t;
}

// Every structural signal of a model, in order, as the core describes steps.
class SignalLog : public QObject {
public:
    explicit SignalLog(QAbstractItemModel* m) {
        const auto span = [this](const char* what) {
            return [this, what](const QModelIndex&, int first, int last) {
                steps << QStringLiteral("%1 %2×%3").arg(QString::fromUtf8(what)).arg(first).arg(last - first + 1);
            };
        };
        connect(m, &QAbstractItemModel::rowsInserted, this, span("rows+"));
        connect(m, &QAbstractItemModel::rowsRemoved, this, span("rows-"));
        connect(m, &QAbstractItemModel::columnsInserted, this, span("columns+"));
        connect(m, &QAbstractItemModel::columnsRemoved, this, span("columns-"));
        connect(m, &QAbstractItemModel::modelReset, this, [this] { steps << QStringLiteral("reset"); });
        connect(m, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& a, const QModelIndex& b) {
            steps << QStringLiteral("cells %1,%2–%3,%4").arg(a.row()).arg(a.column()).arg(b.row()).arg(b.column());
        });
    }
    QStringList steps;
};

QStringList described(const GridChanges& changes) {
    QStringList out;
    for (const GridChange& c : changes) out << QString::fromStdString(describe(c));
    return out;
}

}  // namespace

class ModelSignalTest : public QObject {
    Q_OBJECT
private slots:
    // Each grid command, run on a table shown in a view: the model's signals
    // are the steps the command reports, in order, with the tester content
    // at every step, and never a reset.
    void gridCommandsAnnounceExactSteps_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("expected");
        const int q = int(SetRole::Query), s = int(SetRole::Source), r = int(SetRole::Result);
        QTest::newRow("插入行") << 6 << 3 << q << "insertRow" << QStringList{"rows+ 2×1"};
        QTest::newRow("插入多行") << 6 << 3 << q << "insertRows 4" << QStringList{"rows+ 2×4"};
        QTest::newRow("插入列") << 6 << 3 << q << "insertColumn" << QStringList{"columns+ 1×1"};
        QTest::newRow("整行删除") << 6 << 3 << s << "deleteRows" << QStringList{"rows- 1×3"};
        QTest::newRow("整列删除") << 6 << 3 << q << "deleteColumns" << QStringList{"columns- 0×2"};
        QTest::newRow("删除选定行") << 6 << 3 << r << "deleteResultRows" << QStringList{"rows- 1×3"};
        QTest::newRow("删除选定列") << 6 << 3 << r << "deleteColumns" << QStringList{"columns- 0×2"};
        // A paste: the block it wrote, then (at the sync step) the table,
        // since the model cannot tell its writes from others.
        QTest::newRow("粘贴 inside") << 6 << 3 << q << "paste a\tb\nc\td"
                                     << QStringList{"cells 2,1–3,2", "cells 0,0–5,2"};
        QTest::newRow("粘贴 that grows") << 4 << 2 << q << "paste a\tb\tc\nd\te\tf\ng\th\ti"
                                         << QStringList{"columns+ 2×2", "rows+ 4×1", "cells 2,1–4,3", "cells 0,0–4,3"};
    }
    void gridCommandsAnnounceExactSteps() {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(int, role);
        QFETCH(QString, command);
        QFETCH(QStringList, expected);
        Workspace ws;
        corrivo::testing::RecordingPort port;
        const SetRole set = SetRole(role);
        Table& t = ws.set(set).table(1);
        t = numbered(rows, columns);
        GridView view(&t);
        view.resize(400, 300);
        QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The cursor in row 2, column 1; rows 1 … 3 of columns 0 … 1 selected.
        auto* sm = view.selectionModel();
        sm->setCurrentIndex(view.model()->index(2, 1), QItemSelectionModel::NoUpdate);
        sm->select(QItemSelection(view.model()->index(1, 0), view.model()->index(3, 1)),
                   QItemSelectionModel::ClearAndSelect);
        QCOMPARE(t.currentCell(), (CellPos{2, 1}));
        QCOMPARE(t.selection(), (CellRange{1, 0, 3, 1}));

        SignalLog log(view.model());
        GridChanges steps;
        const QByteArray arg = command.section(QLatin1Char(' '), 1).toUtf8();
        const std::string_view text(arg.constData(), size_t(arg.size()));
        const QString name = command.section(QLatin1Char(' '), 0, 0);
        if (name == QLatin1String("insertRow")) steps = editing::insertRow(ws, 1);
        if (name == QLatin1String("insertRows")) steps = editing::insertRowsConfirmed(ws, 1, text, port);
        if (name == QLatin1String("insertColumn")) steps = editing::insertColumn(ws, 1);
        if (name == QLatin1String("deleteRows")) steps = editing::deleteSelectedRows(ws, set, 1, port);
        if (name == QLatin1String("deleteColumns")) steps = editing::deleteSelectedColumns(ws, set, 1, port);
        if (name == QLatin1String("deleteResultRows")) steps = editing::deleteResultRows(ws, 1, port);
        if (name == QLatin1String("paste")) steps = editing::paste(ws, 1, text, port);
        view.sync();

        QStringList reported = expected;
        if (name == QLatin1String("paste")) reported.removeLast();
        QCOMPARE(described(steps), reported);
        QCOMPARE(log.steps, expected);  // nothing more: no reset
        QCOMPARE(view.model()->rowCount(), t.rowCount());
        QCOMPARE(view.model()->columnCount(), t.columnCount());
        // The view shows the table's cursor and selection (the core's rule:
        // an insertion keeps the cursor's index, a deletion clears the
        // selection).
        const CellPos cur = t.currentCell();
        QCOMPARE(sm->currentIndex(), cur.valid() ? view.model()->index(cur.row, cur.column) : QModelIndex());
        const CellRange sel = t.selection();
        QCOMPARE(sm->selection(), sel.valid() ? QItemSelection(view.model()->index(sel.top, sel.left),
                                                                view.model()->index(sel.bottom, sel.right))
                                              : QItemSelection());
        for (int r = 0; r < t.rowCount(); ++r)
            QCOMPARE(view.model()->data(view.model()->index(r, 0), Qt::EditRole).toString().toStdString(),
                     std::string(t.cell(r, 0)));
    }

    // An edit in a cell repaints that cell; deleting rows far below the
    // view keeps the scroll position and the cursor where they were.
    void editsAndDeletionsKeepTheViewWhereItWas() {
        Workspace ws;
        corrivo::testing::RecordingPort port;
        Table& t = ws.result.table(1);
        t = numbered(2000, 4);
        GridView view(&t);
        view.resize(400, 300);
        view.show();
        QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        SignalLog log(view.model());
        view.scrollTo(view.model()->index(500, 0), QAbstractItemView::PositionAtTop);
        const int scrolled = view.verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        view.selectionModel()->setCurrentIndex(view.model()->index(505, 2), QItemSelectionModel::NoUpdate);
        QVERIFY(view.model()->setData(view.model()->index(505, 2), QStringLiteral("张三")));
        view.sync();
        QCOMPARE(log.steps, QStringList{"cells 505,2–505,2"});

        // "删除选定行" of rows far below the view.
        log.steps.clear();
        view.selectionModel()->select(QItemSelection(view.model()->index(1500, 0), view.model()->index(1599, 3)),
                                      QItemSelectionModel::ClearAndSelect);
        QCOMPARE(editing::deleteResultRows(ws, 1, port), (GridChanges{GridChange::rowsRemoved(1500, 100)}));
        view.sync();
        QCOMPARE(log.steps, QStringList{"rows- 1500×100"});
        QCOMPARE(view.verticalScrollBar()->value(), scrolled);
        QCOMPARE(view.selectionModel()->currentIndex(), view.model()->index(505, 2));
        QCOMPARE(t.currentCell(), (CellPos{505, 2}));
        QVERIFY(!view.selectionModel()->hasSelection());
    }

    // While long work fills a table the model does not follow each step;
    // the next refresh catches up with one reset, and exact steps resume.
    void longWorkIsCaughtUpWithOneReset() {
        Table t = numbered(3, 2);
        TableModel m(&t);
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        SignalLog log(&m);
        bool busy = true;
        m.bulkWork = [&] { return busy; };
        for (int i = 0; i < 1000; ++i) t.appendRow();
        t.insertColumns(0, 1);
        QVERIFY(log.steps.isEmpty());
        QCOMPARE(m.refresh(), TableModel::Change::Shape);
        QCOMPARE(log.steps, QStringList{"reset"});
        QCOMPARE(m.rowCount(), 1003);
        busy = false;
        log.steps.clear();
        t.removeRows(0, 3);
        QCOMPARE(log.steps, QStringList{"rows- 0×3"});
        QCOMPARE(m.refresh(), TableModel::Change::None);
        // A step after unfollowed long work first catches up, then is exact.
        busy = true;
        t.appendRow();
        busy = false;
        log.steps.clear();
        t.insertRows(0, 2);
        QCOMPARE(log.steps, (QStringList{"reset", "rows+ 0×2"}));
        QCOMPARE(m.rowCount(), t.rowCount());
    }

    // A document list: rows added and removed one by one, a box repainted,
    // clearing the only reset; the current row is the list's.
    void documentListAnnouncesRowsExactly() {
        DocumentList list;
        list.append("/tmp/a.xls");
        DocumentListModel m(&list, QStringLiteral("导入比对文件名"));
        QTableView view;
        view.setModel(&m);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        SignalLog log(&m);
        list.append("/tmp/b.xls");
        list.append("/tmp/c.xlsx");
        list.append("/tmp/b.xls");  // already there: nothing
        list.append("/tmp/d.xlsx");
        QCOMPARE(log.steps, (QStringList{"rows+ 1×1", "rows+ 2×1", "rows+ 3×1"}));
        QCOMPARE(m.rowCount(), 4);

        list.setCurrentRow(1);
        view.setCurrentIndex(m.index(1, 1));
        log.steps.clear();
        list.remove(1);
        list.setChecked(2, false);
        QCOMPARE(log.steps, (QStringList{"rows- 1×1", "cells 2,0–2,0"}));
        QCOMPARE(m.data(m.index(1, 1)).toString(), QStringLiteral("/tmp/c.xlsx"));
        QCOMPARE(m.data(m.index(2, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // The list keeps the current row's index, whatever the view did meanwhile.
        QCOMPARE(list.currentRow(), 1);
        QVERIFY(m.refresh());  // the window shows the list's current row
        QVERIFY(!m.refresh());

        list.setCurrentRow(2);
        list.remove(2);  // the last row: the current row moves up
        QCOMPARE(list.currentRow(), 1);

        log.steps.clear();
        list.clear();
        QCOMPARE(log.steps, QStringList{"reset"});
        QCOMPARE(m.rowCount(), 0);
    }
};

QTEST_MAIN(ModelSignalTest)
#include "ModelSignalTest.moc"
