// SPDX-License-Identifier: GPL-3.0-or-later
// The reconciliation run by clicks: two small lists imported through the
// table menus, the condition typed, "核对差异" ticked and its settings made
// in the condition panel's menu, then "比对提取": the result table holds the
// classes, the colours and the hover notes, and the status line the counts.
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/Reconciliation.h"
#include "engine/Workspace.h"
#include "shell/MainWindow.h"
#include "shell/QtPort.h"
#include "shell/ReconcileOptionsDialog.h"
#include "shell/TableSetWidget.h"
#include "shell/WindowActions.h"

using namespace corrivo;
using namespace corrivo::shell;

namespace {

void writeFile(const QString& path, const char* text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// E001 differs only in 序号 (ignored), E002 in 地址; 200.00 and 200 are
// equal numbers; E004 is twice on the source side; Q777 and S999 are on one
// side only; E105 and E150 are one swap apart.
constexpr const char* kQuery =
    "序号,编号,姓名,地址,金额\n"
    "1,E001,张三,北京,100\n"
    "2,E002,李四,上海,200.00\n"
    "3,E003,王五,广州,300\n"
    "4,E004,赵六,深圳,400\n"
    "5,Q777,孙七,杭州,500\n"
    "6,E105,钱九,西安,700\n";
constexpr const char* kSource =
    "序号,编号,姓名,地址,金额\n"
    "9,E001,张三,北京,100\n"
    "2,E002,李四,南京,200\n"
    "3,E003,王五,广州,300\n"
    "4,E004,赵六,深圳,400\n"
    "5,E004,赵六,深圳,401\n"
    "6,S999,周八,成都,600\n"
    "8,E150,钱九,西安,700\n";

}  // namespace

class ReconcileWindowTest : public QObject {
    Q_OBJECT

    template <class T = QWidget>
    T* child(QWidget* w, const char* name) {
        T* c = w->findChild<T*>(QString::fromUtf8(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }

    static void type(QWidget* edit, const QString& text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
        }
    }

    static void trigger(QMenu* menu, const char* text) {
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(text)) return a->trigger();
        QFAIL(text);
    }

    // The row of the result table whose first column is `cls` and whose
    // column `column` holds `text`.
    static int rowOf(const Table& t, const char* cls, int column, const char* text) {
        for (int r = 1; r < t.rowCount(); ++r)
            if (t.cellString(r, 0) == cls && t.cellString(r, column) == text) return r;
        return -1;
    }

private slots:
    void reconciliationByClicks() {
        QTemporaryDir dir;
        const QString query = dir.filePath(QStringLiteral("本月.csv"));
        const QString source = dir.filePath(QStringLiteral("上月.csv"));
        writeFile(query, kQuery);
        writeFile(source, kSource);

        Workspace ws;
        QtPort port;
        std::vector<std::string> opens = {query.toStdString(), source.toStdString()};
        port.fileAnswerer = [&](FileDialogKind, const FileDialogRequest&) -> std::optional<std::string> {
            if (opens.empty()) return std::nullopt;
            std::string next = opens.front();
            opens.erase(opens.begin());
            return next;
        };
        port.messageAnswerer = [](const Message& m) {
            qWarning("message: %s", m.text.c_str());
            return Answer::Ok;
        };
        MainWindow w(ws, port);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        trigger(w.queryMenu(), "导入");
        trigger(w.sourceMenu(), "导入");
        type(child(&w, "编辑框_比对列1"), QStringLiteral("编号"));

        auto* box = child<QCheckBox>(&w, "选择框核对差异");
        QVERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("核对差异"));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2));
        QVERIFY(ws.reconcileMode.checked);

        // The settings, from the condition panel's menu.
        ReconcileOptions asked;
        w.actions()->askReconcileOptions = [&](const ReconcileOptions& now) -> std::optional<ReconcileOptions> {
            asked = now;
            return ReconcileOptions{{"序号"}, 0};
        };
        trigger(w.conditionMenu(), "核对差异设置…");
        QVERIFY(asked.ignoreColumns.empty());
        QCOMPARE(ws.reconcileIgnoreColumns, std::vector<std::string>{"序号"});

        QTest::mouseClick(child(&w, "按钮_比对提取"), Qt::LeftButton);
        QVERIFY(port.messages.empty());

        const std::string expected = "核对完成：相同 2，有变化 1（1 个单元格），仅在需提取 1，仅在被提取 1，疑似同一 1，重复键 1";
        QCOMPARE(child<QLabel>(&w, "透明标签3")->text(), QString::fromStdString(expected));

        const Table& t = ws.result.table(1);
        QCOMPARE(t.cellString(0, 0), std::string(reconcile::kClassHeader));
        QCOMPARE(t.cellString(0, 4), std::string("地址"));
        const int changed = rowOf(t, "有变化", 2, "E002");
        QVERIFY(changed > 0);
        QCOMPARE(t.cellString(changed, 4), std::string("上海"));
        QCOMPARE(t.backgroundColour(changed, 4), std::optional<Rgb>(reconcile::kChangedCell));
        QCOMPARE(t.backgroundColour(changed, 5), std::optional<Rgb>());  // 200.00 = 200
        QVERIFY(rowOf(t, "相同", 2, "E001") > 0);
        QVERIFY(rowOf(t, "相同", 2, "E003") > 0);
        QVERIFY(rowOf(t, "仅在需提取", 2, "Q777") > 0);
        const int gone = rowOf(t, "仅在被提取", 2, "S999");
        QVERIFY(gone > 0);
        QCOMPARE(t.backgroundColour(gone, 3), std::optional<Rgb>(reconcile::kOnlySourceRow));
        QVERIFY(rowOf(t, "疑似同一", 2, "E105") > 0);
        QVERIFY(rowOf(t, "重复键", 2, "E004") > 0);

        // The hover note of the changed cell gives the source's text, in the
        // view as in the model.
        GridView* view = w.tableSet(SetRole::Result)->view(1);
        const QString note = view->model()->data(view->model()->index(changed, 4), Qt::ToolTipRole).toString();
        QCOMPARE(note, QStringLiteral("被提取中为：南京"));

        // Sorting by 核对结果 puts each class's rows together.
        w.tableSet(SetRole::Result)->sortTable(1, 0);
        std::vector<std::string> seen;
        for (int r = 1; r < t.rowCount(); ++r) {
            const std::string cls = t.cellString(r, 0);
            if (seen.empty() || seen.back() != cls) {
                QVERIFY2(std::find(seen.begin(), seen.end(), cls) == seen.end(), cls.c_str());
                seen.push_back(cls);
            }
        }
        QCOMPARE(t.backgroundColour(rowOf(t, "有变化", 2, "E002"), 4), std::optional<Rgb>(reconcile::kChangedCell));

        // Unticked, the same button extracts again.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2));
        QVERIFY(!ws.reconcileMode.checked);
        QTest::mouseClick(child(&w, "按钮_比对提取"), Qt::LeftButton);
        QVERIFY(ws.result.table(1).cellString(0, 0) != std::string(reconcile::kClassHeader));
    }

    // Closing the window while the reconciliation runs stops it at its next
    // pause: nothing is left in the result tables, the window closes after.
    void closingStopsTheReconciliation() {
        QTemporaryDir dir;
        const QString query = dir.filePath(QStringLiteral("本月.csv"));
        const QString source = dir.filePath(QStringLiteral("上月.csv"));
        writeFile(query, kQuery);
        writeFile(source, kSource);
        Workspace ws;
        QtPort port;
        std::vector<std::string> opens = {query.toStdString(), source.toStdString()};
        port.fileAnswerer = [&](FileDialogKind, const FileDialogRequest&) -> std::optional<std::string> {
            std::string next = opens.front();
            opens.erase(opens.begin());
            return next;
        };
        MainWindow w(ws, port);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        trigger(w.queryMenu(), "导入");
        trigger(w.sourceMenu(), "导入");
        type(child(&w, "编辑框_比对列1"), QStringLiteral("编号"));
        QTest::mouseClick(child(&w, "选择框核对差异"), Qt::LeftButton, {}, QPoint(7, 7));

        bool sawBusy = false, runGreyed = false;
        port.yieldObserver = [&](const Progress& progress) {
            if (std::string_view(progress.what) != "正在核对" || sawBusy) return;
            sawBusy = true;
            // While it runs the start button and the box are greyed.
            runGreyed = !child(&w, "按钮_比对提取")->isEnabled() && !child(&w, "选择框核对差异")->isEnabled();
            w.close();
        };
        QTest::mouseClick(child(&w, "按钮_比对提取"), Qt::LeftButton);
        QVERIFY(sawBusy && runGreyed);
        QVERIFY(ws.result.table(1).cellString(0, 0) != std::string(reconcile::kClassHeader));
        QVERIFY(ws.status.text.find("核对完成") == std::string::npos);
        QVERIFY(!ws.reconciliation);
        QTRY_VERIFY(!w.isVisible());
    }

    void optionsDialogReadsColumnsAndTolerance() {
        QCOMPARE(ReconcileOptionsDialog::splitColumns(QStringLiteral(" 序号，备注, 电话 ,，")),
                 (std::vector<std::string>{"序号", "备注", "电话"}));
        QCOMPARE(ReconcileOptionsDialog::parseTolerance(QStringLiteral("")), std::optional<double>(0));
        QCOMPARE(ReconcileOptionsDialog::parseTolerance(QStringLiteral(" 0.01 ")), std::optional<double>(0.01));
        QCOMPARE(ReconcileOptionsDialog::parseTolerance(QStringLiteral("-1")), std::optional<double>());
        QCOMPARE(ReconcileOptionsDialog::parseTolerance(QStringLiteral("一分")), std::optional<double>());

        // A tolerance that is no number keeps the dialog open.
        ReconcileOptionsDialog dialog(ReconcileOptions{{"序号"}, 0.5});
        QCOMPARE(dialog.columnsEdit()->text(), QStringLiteral("序号"));
        QCOMPARE(dialog.toleranceEdit()->text(), QStringLiteral("0.5"));
        dialog.toleranceEdit()->setText(QStringLiteral("abc"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        dialog.toleranceEdit()->setText(QStringLiteral("2"));
        dialog.columnsEdit()->setText(QStringLiteral("备注"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.options().tolerance, 2.0);
        QCOMPARE(dialog.options().ignoreColumns, std::vector<std::string>{"备注"});
    }
};

QTEST_MAIN(ReconcileWindowTest)
#include "ReconcileWindowTest.moc"
