// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls, tips and menus, the wiring of the menus to the
// grid commands, and how the window refuses work while long work runs.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolTip>
#include <QStyle>
#include <QtTest>

#include "engine/Version.h"
#include "engine/ResultTables.h"
#include "engine/Workspace.h"
#include "shell/InsertRowsDialog.h"
#include "shell/MainWindow.h"
#include "shell/QtPort.h"
#include "shell/SplashWindow.h"
#include "shell/TableSetWidget.h"

using namespace corrivo;
using namespace corrivo::shell;

namespace {

const QString kFixtures = QStringLiteral(CORRIVO_FIXTURES);

// Separators become "-", so a whole menu can be compared as one "|"-joined string.
QStringList menuItems(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return items;
}

// Drops `paths` on `target`; returns whether the drop was accepted.
bool dropOn(QWidget* target, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(20, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

// A small ready-to-run workspace: one query and one source table with a
// "姓名" column, condition 1 on it.
void fillForRun(Workspace& ws) {
    // Both tables get a 3×2 grid: a header of 姓名 and 电话, then two names with the phone cells left
    // empty. Condition 1 (header1) names the 姓名 column, and box 1 of each set is checked and
    // enabled, so a run has one table pair to compare.
    for (Table* t : {&ws.query.table(1), &ws.source.table(1)}) {
        t->resize(3, 2);
        t->setCell(0, 0, "姓名");
        t->setCell(0, 1, "电话");
        t->setCell(1, 0, "张三");
        t->setCell(2, 0, "李四");
    }
    ws.query.box(1).checked = true;
    ws.query.box(1).enabled = true;
    ws.source.box(1).checked = true;
    ws.source.box(1).enabled = true;
    ws.header1.text = "姓名";
}

}  // namespace

// init builds a fresh window for every test slot. calls collects what the recorded grid commands
// were asked to do.
class WindowTest : public QObject {
    Q_OBJECT

    Workspace* ws = nullptr;
    QtPort* port = nullptr;
    MainWindow* w = nullptr;
    QStringList calls;

    template <class T = QWidget>
    T* child(const QString& name) {
        // A missing control ends the whole run through qFatal, rather than letting a test go on
        // with a null pointer.
        T* c = w->findChild<T*>(name);
        if (!c) qFatal("no control %s", qPrintable(name));
        return c;
    }
    // Controls are found by the object names the engine gives each set and table, so a renamed
    // control fails here first.
    TableSetWidget* set(SetRole role) { return child<TableSetWidget>(QString::fromStdString(tabControlObjectName(role))); }
    GridView* view(SetRole role, int k) { return child<GridView>(QString::fromStdString(tableObjectName(role, k))); }
    // A right-click as the window system delivers it: the context-menu event.
    void rightClick(QWidget* v) {
        // For scroll areas the event is sent to the viewport, which is where a view receives mouse
        // events. processEvents then lets a menu opened by the event show before the caller checks
        // it.
        auto* grid = qobject_cast<QAbstractScrollArea*>(v);
        QWidget* target = grid ? grid->viewport() : v;
        const QPoint pos(30, 12);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
        QCoreApplication::sendEvent(target, &event);
        QCoreApplication::processEvents();
    }
    QAction* action(QMenu* menu, const char* text) {
        // Items are matched by their exact displayed text, and a missing item aborts the run.
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(text)) return a;
        qFatal("no item %s", text);
    }
    // Replaces the grid commands by recorders.
    void recordCommands() {
        // The entries of w->commands are replaced, so a menu item or key is seen to call the right
        // command with the right table, and nothing in the workspace changes. The copy recorder
        // returns a fixed two-row text that pasteAndCopyGoThroughTheClipboard expects to find on
        // the clipboard.
        auto name = [](SetRole r) { return r == SetRole::Query ? "query" : r == SetRole::Source ? "source" : "result"; };
        GridCommandSet& c = w->commands;
        c.paste = [this](Workspace&, int k, std::string_view text, UserPort&) {
            calls << QStringLiteral("paste %1 %2").arg(k).arg(QString::fromUtf8(text.data(), text.size()));
        };
        c.insertRow = [this](Workspace&, int k) { calls << QStringLiteral("insertRow %1").arg(k); };
        c.insertRowsConfirmed = [this](Workspace&, int k, std::string_view text, UserPort&) {
            calls << QStringLiteral("insertRows %1 [%2]").arg(k).arg(QString::fromUtf8(text.data(), text.size()));
        };
        c.insertColumn = [this](Workspace&, int k) { calls << QStringLiteral("insertColumn %1").arg(k); };
        c.deleteSelectedRows = [this, name](Workspace&, SetRole r, int k, UserPort&) {
            calls << QStringLiteral("deleteRows %1 %2").arg(name(r)).arg(k);
        };
        c.deleteSelectedColumns = [this, name](Workspace&, SetRole r, int k, UserPort&) {
            calls << QStringLiteral("deleteColumns %1 %2").arg(name(r)).arg(k);
        };
        c.deleteResultRows = [this](Workspace&, int k, UserPort&) { calls << QStringLiteral("deleteResultRows %1").arg(k); };
        c.copySelection = [this](const Workspace&, int k) -> std::optional<std::string> {
            calls << QStringLiteral("copy %1").arg(k);
            return std::string("a\tb\tc\r\nd\te\tf");
        };
        c.queryEditCommitted = [this](Workspace&, int k) { calls << QStringLiteral("editCommitted %1").arg(k); };
    }
    // Right-clicks table k of a set (selecting its tab first) and chooses `item`.
    void choose(SetRole role, int k, const char* item) {
        set(role)->setCurrentIndex(k - 1);
        rightClick(view(role, k));
        QMenu* menu = role == SetRole::Query ? w->queryMenu() : role == SetRole::Source ? w->sourceMenu() : w->resultMenu();
        QVERIFY2(menu->isVisible(), item);
        QCOMPARE(w->menuTable(), k);
        menu->hide();
        action(menu, item)->trigger();
    }

private slots:
    // Every message is answered Ok, and opening a file on the desktop reports success without
    // opening anything. Waiting for exposure makes the visibility and geometry checks below
    // meaningful.
    void init() {
        ws = new Workspace;
        port = new QtPort;
        port->messageAnswerer = [](const Message&) { return Answer::Ok; };
        port->desktopOpener = [](const std::string&) { return true; };
        w = new MainWindow(*ws, *port);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        calls.clear();
    }
    void cleanup() {
        delete w;
        delete port;
        delete ws;
    }

    void everyControlHasItsObjectName() {
        QStringList names = {"分组框1", "分组框2", "分组框3", "分组框4", "分组框5", "分组框6", "分组框7",
                             "透明标签1", "透明标签2", "透明标签3", "透明标签4", "透明标签5", "透明标签6",
                             "透明标签7", "透明标签8", "透明标签9", "透明标签10", "透明标签11", "透明标签12",
                             "透明标签13", "透明标签14", "透明标签16", "透明标签最大化", "导入的需文件名",
                             "导入的被文件名", "选择夹1", "选择夹2", "选择夹3", "编辑框1", "按钮批量删除",
                             "高级表格删除指定列", "高级表格多文档需提取", "高级表格多文档被提取",
                             "选择框模糊条件", "编辑框_比对列1", "编辑框_比对列2", "选择框所有", "按钮_比对提取",
                             "按钮_深入提取", "分隔条1", "选择框开启多文档", "选择框1toN", "按钮设置多文档",
                             "按钮自动比对", "选择框自动命名", "按钮_关于", "编辑框_暂存", "编辑框_暂存2",
                             "超级编辑框1", "画板1"};
        // Each of the three sets has ten tables. Only the query and source sets have a check box
        // per table.
        for (int k = 1; k <= 10; ++k)
            for (SetRole r : {SetRole::Query, SetRole::Source, SetRole::Result}) {
                names << QString::fromStdString(tableObjectName(r, k));
                if (r != SetRole::Result) names << QString::fromStdString(boxObjectName(r, k));
            }
        for (const QString& n : names)
            QVERIFY2(w->findChildren<QWidget*>(n).size() == 1, qPrintable(n));
        QCOMPARE(w->windowTitle(), QStringLiteral("Corrivo    当前版本:" CORRIVO_VERSION));
    }

    void captionsAndTabs() {
        QCOMPARE(child<QPushButton>("按钮_比对提取")->text(), QStringLiteral("比对提取"));
        QCOMPARE(child<QLabel>("透明标签14")->text(), QStringLiteral("模糊\n\n条件"));
        QCOMPARE(child<QLabel>("透明标签3")->text(), QStringLiteral("文档提取结果"));
        QCOMPARE(set(SetRole::Query)->tabText(9), QStringLiteral("表十"));
        // The result set has eleven tabs: the ten tables and, at index 10, the keyword list for
        // deleting columns.
        QCOMPARE(set(SetRole::Result)->count(), 11);
        QCOMPARE(set(SetRole::Result)->tabText(10), QStringLiteral("批量列删除"));
        QVERIFY(!child("分组框5")->isVisible());
        QVERIFY(!child("透明标签16")->isVisible());
    }

    void hoverTips_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tip");
        auto row = [](const char* n, const char* t) { QTest::newRow(n) << QString::fromUtf8(n) << QString::fromUtf8(t); };
        row("选择夹1", "支持文件拖入");
        row("选择夹2", "支持文件拖入");
        row("按钮_深入提取", "将提取的结果复制到被提取文档表格中\n便于您进入深入提取！");
        row("编辑框_比对列2", "等同内容查找的第2个条件！\n只在等同内容查找时有效，\n且与原表内容列的先后无关！");
        row("选择框_需10", "对应需提取表10");
        row("选择框_被3", "对应被提取表3");
        row("选择夹3", "双击表格头进行排序");
        row("编辑框1", "添加Excel表需要删除的列头关键字（标题）\n\n最好具有唯一性，多表头请用‘，’分隔");
        row("按钮批量删除", "谨慎操作：处理具有不可逆性，请操作前做好备份！");
    }
    void hoverTips() {
        QFETCH(QString, name);
        QFETCH(QString, tip);
        QCOMPARE(child(name)->toolTip(), tip);
    }

    void keywordTabSetsItsListHeaders() {
        auto* list = child<QTableView>("高级表格删除指定列");
        // The first column is set to 90 first, so the check below shows that switching to the tab
        // sets the widths: 40 for the first column, and the list's width less 60 for the second.
        list->setColumnWidth(0, 90);
        set(SetRole::Result)->setCurrentIndex(10);
        QVERIFY(list->isVisible());
        QVERIFY(!view(SetRole::Result, 1)->isVisible());
        QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("选定"));
        QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("处理文件名"));
        QCOMPARE(list->columnWidth(0), 40);
        QCOMPARE(list->columnWidth(1), list->width() - 60);
        // Showing the keyword tab does not count as choosing another result table.
        QCOMPARE(ws->result.currentTab, 1);  // the result tables' current table is unchanged
    }

    void sixContextMenus() {
        QCOMPARE(menuItems(w->queryMenu()).join('|'),
                 QStringLiteral("导入|粘贴|-|插入行|-|插入多行|-|插入列|-|整行删除|-|整列删除|-|清除|-|换肤"));
        QCOMPARE(menuItems(w->sourceMenu()).join('|'), QStringLiteral("导入|-|整行删除|-|整列删除|-|清除|-|换肤"));
        QCOMPARE(menuItems(w->resultMenu()).join('|'),
                 QStringLiteral("导出|导出并打开|-|删除选定行|删除选定列|-|复制|-|清除|-|换肤|-|-|修复OpenClipboard失败"));
        QCOMPARE(menuItems(w->documentMenus()[0]).join('|'), QStringLiteral("添加文件夹|-|添加文件|-|删除选定文件|-|清空列表"));
        QCOMPARE(menuItems(w->documentMenus()[1]).join('|'), QStringLiteral("添加文件夹|-|添加文件|-|删除选定文件|-|清空列表"));
        QCOMPARE(menuItems(w->documentMenus()[2]).join('|'), QStringLiteral("添加文件夹|-|添加文件|-|删除选定的文件|-|清空列表"));
    }

    // The key folds: 分组框1's menu sets them, its caption and tip show them,
    // a run compares under them and its found rows say why they matched.
    void conditionPanelMenuSetsTheKeyFolds() {
        // The menu is opened by a real right-click on the panel. The fuzzy box's geometry is
        // recorded so the test can show that the caption appearing moves nothing.
        QGroupBox* panel = child<QGroupBox>("分组框1");
        rightClick(panel);
        QMenu* menu = w->conditionMenu();
        QVERIFY(menu->isVisible());
        menu->hide();
        QCOMPARE(menuItems(menu).join('|'), QStringLiteral("忽略全角半角|忽略大小写|忽略不可见字符|繁简视为相同|-|全部关闭|-|核对差异设置…"));
        QLabel* caption = child<QLabel>("条件规范化标记");
        QVERIFY(caption->isHidden());
        const QRect before = child("选择框模糊条件")->geometry();

        fillForRun(*ws);
        // The query now has 張三 while the source keeps 张三, so only the folding of traditional and
        // simplified forms makes this row match.
        ws->query.table(1).setCell(1, 0, "張三");
        action(menu, "繁简视为相同")->trigger();
        action(menu, "忽略大小写")->trigger();
        QVERIFY(ws->keyNormalisation.variant && ws->keyNormalisation.letterCase);
        QVERIFY(!ws->keyNormalisation.width && !ws->keyNormalisation.invisible);
        QVERIFY(!caption->isHidden());
        QCOMPARE(caption->text(), QStringLiteral("条件*"));
        // Beside the fuzzy box and its "模糊 条件" caption, above "提取条件1",
        // touching no control of the panel.
        QVERIFY(caption->geometry().left() <= child("透明标签14")->geometry().right() + 4);
        QVERIFY(caption->geometry().bottom() < child("透明标签4")->geometry().top());
        for (QWidget* other : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != caption && other->isVisible())
                QVERIFY2(!caption->geometry().intersects(other->geometry()), qPrintable(other->objectName()));
        QCOMPARE(caption->toolTip(), QStringLiteral("规范化比对：忽略大小写、繁简视为相同"));
        QCOMPARE(panel->toolTip(), caption->toolTip());
        QCOMPARE(child("选择框模糊条件")->geometry(), before);

        QTest::mouseClick(child("按钮_比对提取"), Qt::LeftButton);
        QVERIFY(child<QLabel>("透明标签3")->text().endsWith(QStringLiteral("（已规范化比对）")));
        QAbstractItemModel* model = view(SetRole::Result, 1)->model();
        // The found row shows the source's 张三, and its tip names the query's form 張三 that matched
        // after folding. 李四 matched without folding, so its row has no tip.
        QCOMPARE(model->data(model->index(1, 0)).toString(), QStringLiteral("张三"));
        QCOMPARE(model->data(model->index(1, 0), Qt::ToolTipRole).toString(), QStringLiteral("规范化后相同：張三"));
        QVERIFY(model->data(model->index(2, 0), Qt::ToolTipRole).isNull());

        // 全部关闭 clears every fold, hides the caption and unchecks the items. The next run's status
        // then lacks the marker.
        action(menu, "全部关闭")->trigger();
        QVERIFY(!ws->keyNormalisation.any());
        QVERIFY(caption->isHidden());
        QVERIFY(!action(menu, "繁简视为相同")->isChecked());
        QTest::mouseClick(child("按钮_比对提取"), Qt::LeftButton);
        QVERIFY(!child<QLabel>("透明标签3")->text().endsWith(QStringLiteral("（已规范化比对）")));
    }

    void menuItemsCallTheirCommandOnTheRightTable_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("table");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("call");
        auto row = [](SetRole r, int k, const char* item, const char* call) {
            // The row name is built from the role's number, the table and the item text, so each
            // data row gets its own name.
            QTest::newRow(QStringLiteral("%1 %2 %3").arg(int(r)).arg(k).arg(QString::fromUtf8(item)).toUtf8())
                << int(r) << k << QString::fromUtf8(item) << QString::fromUtf8(call);
        };
        row(SetRole::Query, 3, "插入行", "insertRow 3");
        row(SetRole::Query, 1, "插入列", "insertColumn 1");
        row(SetRole::Query, 10, "整行删除", "deleteRows query 10");
        row(SetRole::Query, 2, "整列删除", "deleteColumns query 2");
        row(SetRole::Source, 4, "整行删除", "deleteRows source 4");
        row(SetRole::Source, 5, "整列删除", "deleteColumns source 5");
        row(SetRole::Result, 6, "删除选定行", "deleteResultRows 6");
        row(SetRole::Result, 7, "删除选定列", "deleteColumns result 7");
        row(SetRole::Result, 2, "复制", "copy 2");
    }
    // Each item must lead to exactly one call, carrying the table the menu was opened on.
    void menuItemsCallTheirCommandOnTheRightTable() {
        QFETCH(int, role);
        QFETCH(int, table);
        QFETCH(QString, item);
        QFETCH(QString, call);
        recordCommands();
        choose(SetRole(role), table, item.toUtf8().constData());
        QCOMPARE(calls, QStringList{call});
    }

    void pasteAndCopyGoThroughTheClipboard() {
        recordCommands();
        QGuiApplication::clipboard()->setText(QStringLiteral("1,234.50\t张三\n"));
        choose(SetRole::Query, 2, "粘贴");
        // The clipboard text reaches the paste command unchanged, trailing newline included.
        QCOMPARE(calls, QStringList{QStringLiteral("paste 2 1,234.50\t张三\n")});
        choose(SetRole::Result, 1, "复制");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a\tb\tc\r\nd\te\tf"));
    }

    // Ctrl+V in a focused query table does what its menu's "粘贴" does (the
    // table grows to hold a long list); Ctrl+C in a focused table of any set
    // does what "复制" does.
    void pasteAndCopyKeysInAFocusedTable() {
        QString names;
        // One hundred lines go into a query table that starts with 7 rows. The table grows to 100,
        // and the status reports 100 − 7 = 93 added rows.
        for (int i = 1; i <= 100; ++i) names += QStringLiteral("姓名%1\r\n").arg(i);
        QGuiApplication::clipboard()->setText(names);
        QTableView* query = view(SetRole::Query, 1);
        query->setFocus();
        QTest::keyClick(query, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ws->query.table(1).rowCount(), 100);
        QCOMPARE(ws->query.table(1).cell(99, 0), std::string_view("姓名100"));
        QCOMPARE(query->model()->rowCount(), 100);
        QCOMPARE(child<QLabel>("透明标签3")->text(), QStringLiteral("粘贴完成，表格增加了 93 行以容纳粘贴的内容"));

        // Rows 1 to 2 of column 0 hold 姓名2 and 姓名3 (row 0 holds 姓名1). The copy joins them with
        // CRLF and adds no line end after the last.
        ws->query.table(1).setSelection({1, 0, 2, 0});
        w->showChanges();
        QTest::keyClick(query, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("姓名2\r\n姓名3"));

        // Result tables: Ctrl+C as "复制"; Ctrl+V changes nothing there.
        set(SetRole::Result)->setCurrentIndex(0);
        QTableView* result = view(SetRole::Result, 1);
        // A 2×2 table with one cell empty in each row. The expected text fixes how empty cells are
        // written: in the first row as a pair of quotes, in the second as nothing.
        ws->result.table(1) = Table(2, 2);
        ws->result.table(1).setCell(0, 0, "键");
        ws->result.table(1).setCell(1, 1, "值");
        ws->result.table(1).setCurrentCell(0, 0);
        ws->result.table(1).selectAll();
        w->showChanges();
        result->setFocus();
        QTest::keyClick(result, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("键\t\"\"\r\n\t值"));
        // Ctrl+V in a result table must leave its cells as they were.
        QTest::keyClick(result, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ws->result.table(1).cell(0, 0), std::string_view("键"));
    }

    void insertSeveralRowsAsksForTheCount() {
        recordCommands();
        // The answer goes to the command exactly as typed, spaces and sign included. An empty
        // answer, as when the dialog is closed from the title bar, calls nothing, so only one call
        // is recorded.
        std::optional<QString> answer = QStringLiteral(" +3");
        w->askRowCount = [&] { return answer; };
        choose(SetRole::Query, 4, "插入多行");
        answer.reset();  // closed by the title bar
        choose(SetRole::Query, 4, "插入多行");
        QCOMPARE(calls, QStringList{QStringLiteral("insertRows 4 [ +3]")});
    }

    void insertRowsDialogAsDesigned() {
        InsertRowsDialog dialog(w);
        QCOMPARE(dialog.size(), QSize(229, 86));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("输入要插入的行数"));
        QCOMPARE(dialog.edit()->objectName(), QStringLiteral("编辑框1"));
        QCOMPARE(dialog.edit()->geometry(), QRect(16, 11, 144, 32));
        QCOMPARE(dialog.edit()->toolTip(), QStringLiteral("请输入一个大于0的整数！"));
        QCOMPARE(dialog.okButton()->objectName(), QStringLiteral("插入多行按钮"));
        QCOMPARE(dialog.okButton()->text(), QStringLiteral("确定"));
        QCOMPARE(dialog.okButton()->geometry(), QRect(168, 12, 48, 30));

        dialog.open();
        QTest::keyClicks(dialog.edit(), QStringLiteral("3abc"));
        QTest::keyClick(dialog.edit(), Qt::Key_Return);
        // Return accepts even text that is not a number; the text is handed on as typed.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.text(), QStringLiteral("3abc"));

        InsertRowsDialog closed(w);
        closed.open();
        closed.close();
        QCOMPARE(closed.result(), int(QDialog::Rejected));
    }

    void committedEditsOfQueryTablesRefreshTheirBox() {
        recordCommands();
        GridView* q5 = view(SetRole::Query, 5);
        // Only the edit in a query table reaches editCommitted. The same edit in a source table
        // records nothing.
        q5->model()->setData(q5->model()->index(3, 0), QStringLiteral("x"));
        GridView* s5 = view(SetRole::Source, 5);
        s5->model()->setData(s5->model()->index(3, 0), QStringLiteral("x"));
        QCOMPARE(calls, QStringList{QStringLiteral("editCommitted 5")});
    }

    void droppedWorkbookIsImportedIntoItsSet() {
        const QString list = kFixtures + QStringLiteral("/cn/名单.xlsx");
        // Two files dropped on the source set: only the first is imported, and the query table
        // stays as new, 7 rows by 5 columns and empty.
        QVERIFY(dropOn(set(SetRole::Source), {list, kFixtures + QStringLiteral("/cn/户籍.xlsx")}));
        QCOMPARE(ws->sourceFileLabel.text, std::string("名单.xlsx"));
        QCOMPARE(child<QLabel>("导入的被文件名")->text(), QStringLiteral("名单.xlsx"));
        QVERIFY(ws->source.box(1).checked);
        QVERIFY(child<QCheckBox>("选择框_被1")->isChecked());
        QCOMPARE(set(SetRole::Source)->tabText(0), QString::fromStdString(ws->source.tabName(1)));
        QVERIFY(ws->query.table(1).sameContent(Table(7, 5)));
        // The file left out is named.
        QCOMPARE(port->messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(port->messages[0].text),
                 QStringLiteral("一次只导入一个文件：已处理“名单.xlsx”，以下文件未导入：\n户籍.xlsx"));

        // One file: no message.
        port->messages.clear();
        QVERIFY(dropOn(set(SetRole::Query), {list}));
        QVERIFY(port->messages.empty());
    }

    // A workbook of twelve sheets fills the ten tables and the window says
    // which sheets were left out.
    void workbookOfTwelveSheetsNamesTheSheetsLeftOut() {
        // Ten tables take the first ten sheets, so tab 10 shows S10. The message names the
        // workbook's path and then the sheets left out.
        QVERIFY(dropOn(set(SetRole::Query), {kFixtures + QStringLiteral("/cn/十二表.xlsx")}));
        QCOMPARE(set(SetRole::Query)->tabText(9), QStringLiteral("S10"));
        QCOMPARE(port->messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(port->messages[0].title), QStringLiteral("信息："));
        const QString text = QString::fromStdString(port->messages[0].text);
        QVERIFY2(text.startsWith(QStringLiteral("只载入了前十张表：")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("/cn/十二表.xlsx\n以下工作表超出十张表，未载入：“S11”、“S12”")),
                 qPrintable(text));
    }

    // In multi-document mode every run button stays off, 深入提取 too, even
    // after a document is dropped; leaving the mode gives them back.
    void deepExtractionStaysOffInMultiDocumentMode() {
        // Clicks on the check box toggle the mode, like a user would, rather than setting the
        // workspace flag.
        QTest::mouseClick(child("选择框开启多文档"), Qt::LeftButton);
        QVERIFY(ws->multiDocument.checked);
        QVERIFY(dropOn(set(SetRole::Query), {kFixtures + QStringLiteral("/cn/名单.xlsx")}));
        QVERIFY(dropOn(set(SetRole::Source), {kFixtures + QStringLiteral("/cn/户籍.xlsx")}));
        QCOMPARE(ws->queryFileLabel.text, std::string("名单.xlsx"));
        QVERIFY(!child("按钮_深入提取")->isEnabled());
        QVERIFY(!child("按钮_比对提取")->isEnabled());
        QTest::mouseClick(child("选择框开启多文档"), Qt::LeftButton);
        QVERIFY(child("按钮_深入提取")->isEnabled());
        QVERIFY(child("按钮_比对提取")->isEnabled());
    }

    // Every cell of the first ten rows of an imported document shows whole:
    // 18-digit IDs, Chinese names, dates. The width is checked the way the
    // cell draws its text: the column less the delegate's margins and the
    // grid line must hold the text unelided.
    void importedColumnsShowTheirTextWhole() {
        QVERIFY(dropOn(set(SetRole::Query), {kFixtures + QStringLiteral("/cn/名单.xlsx")}));
        QVERIFY(dropOn(set(SetRole::Source), {kFixtures + QStringLiteral("/cn/户籍.xls")}));
        // The two counters prove the fixtures really hold 18-character IDs and Chinese text, so
        // the width check below does not pass on empty or trivial cells.
        int idCells = 0, chineseCells = 0;
        for (SetRole role : {SetRole::Query, SetRole::Source}) {
            GridView* v = view(role, 1);
            const Table& t = *v->table();
            const QFontMetrics metrics(v->font());
            // The room for text is the column width less one margin (the style's focus-frame
            // margin plus one) on each side and one pixel of grid line. For example, a 100-pixel
            // column with a 2-pixel margin metric leaves 100 − 2·3 − 1 = 93.
            const int margin = v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1;
            for (int r = 0; r < std::min(t.rowCount(), 10); ++r)
                for (int c = 0; c < t.columnCount(); ++c) {
                    const QString text = QString::fromStdString(t.cellString(r, c));
                    if (text.isEmpty()) continue;
                    const int room = v->columnWidth(c) - 2 * margin - 1;
                    for (const QString& line : text.split(QLatin1Char('\n'))) {
                        QVERIFY2(metrics.horizontalAdvance(line) <= room, qPrintable(line));
                        QCOMPARE(metrics.elidedText(line, Qt::ElideRight, room), line);
                    }
                    // A cell of several lines shows its first only: its tip has them all.
                    QCOMPARE(v->cellElided(r, c), text.contains(QLatin1Char('\n')));
                    if (text.size() == 18 && text[0].isDigit()) ++idCells;
                    if (text[0].unicode() >= 0x4E00) ++chineseCells;
                }
        }
        QVERIFY(idCells > 0);
        QVERIFY(chineseCells > 0);
    }

    // A column is shown no wider than half its view; the text it cannot show
    // is the cell's hover tip. A multi-line cell is as wide as its longest line.
    void longTextIsCappedAndShownAsTip() {
        Table& t = ws->result.table(1);
        // One cell holds 300 characters, far wider than half the view. Another holds two lines,
        // one short and one long.
        const std::string longText(300, 'x');
        t = Table(3, 3);
        t.setCell(0, 0, "地址");
        t.setCell(1, 0, longText);
        t.setCell(0, 1, "短\r\n这一行比较长一些");
        t.setCell(1, 2, "张三");
        fitColumnWidths(t, *port);
        w->showChanges();
        GridView* v = view(SetRole::Result, 1);
        // The view caps the column at half its own width, while the model keeps the wider fitted
        // width (next line). The capped cell counts as elided.
        QCOMPARE(v->columnWidth(0), v->width() / 2);
        QVERIFY(t.columnWidth(0) > v->width() / 2);  // the model keeps the fitted width
        QVERIFY(v->cellElided(1, 0));
        QVERIFY(!v->cellElided(1, 2));
        const QFontMetrics metrics(v->font());
        QVERIFY(v->columnWidth(1) >= metrics.horizontalAdvance(QStringLiteral("这一行比较长一些")));
        // The two-line cell's column is at least as wide as its longer line and less than both
        // lines side by side plus 20, so line widths are not added together.
        QVERIFY(v->columnWidth(1) < metrics.horizontalAdvance(QStringLiteral("短这一行比较长一些")) + 20);

        const QRect cell = v->visualRect(v->model()->index(1, 0));
        QHelpEvent tip(QEvent::ToolTip, cell.center(), v->viewport()->mapToGlobal(cell.center()));
        QVERIFY(QCoreApplication::sendEvent(v->viewport(), &tip));
        // The tip shows after the event is handled, so the comparison is retried until it appears.
        QTRY_COMPARE(QToolTip::text(), QString::fromStdString(longText));
    }

    // Dragging a border in the header row widens the column (beyond the cap
    // too); a double-click on the border fits it to its content.
    void borderDragWidensAndDoubleClickFits() {
        Table& t = ws->query.table(1);
        t = Table(3, 2);
        t.setCell(0, 0, "姓名");
        t.setCell(1, 0, "欧阳娜娜");
        t.setColumnWidth(0, 40);
        t.setColumnWidth(1, 60);
        w->showChanges();
        GridView* v = view(SetRole::Query, 1);
        QCOMPARE(v->columnWidth(0), 40);
        // The point lies on the right border of column 0 (x + 40), five pixels into the header
        // row. Twenty-four pixels lower is outside the header row, and borderAt gives −1 there.
        const QPoint border(v->columnViewportPosition(0) + 40, v->rowViewportPosition(0) + 5);
        QCOMPARE(v->borderAt(border), 0);
        QCOMPARE(v->borderAt(border + QPoint(0, 24)), -1);  // not in the header row
        QTest::mousePress(v->viewport(), Qt::LeftButton, {}, border);
        QMouseEvent move(QEvent::MouseMove, QPointF(border + QPoint(250, 0)), v->viewport()->mapToGlobal(QPointF(border + QPoint(250, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v->viewport(), &move);
        QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, border + QPoint(250, 0));
        // Dragging 250 pixels widens the column from 40 to 290 in both the view and the table.
        // Refreshing keeps the user's width even above the half-view cap.
        QCOMPARE(v->columnWidth(0), 290);
        QCOMPARE(t.columnWidth(0), 290);
        w->showChanges();
        QCOMPARE(v->columnWidth(0), 290);  // above half the view: the user's width stays

        const QPoint fitted(v->columnViewportPosition(0) + 290, 5);
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, fitted);
        // Fitting is judged against the longest text, 欧阳娜娜, with less than 20 pixels to spare.
        const int needed = QFontMetrics(v->font()).horizontalAdvance(QStringLiteral("欧阳娜娜"));
        QVERIFY(v->columnWidth(0) >= needed);
        QVERIFY(v->columnWidth(0) < needed + 20);
        QCOMPARE(t.columnWidth(0), v->columnWidth(0));
    }

    // A double-click on a header cell of a result table sorts its data rows
    // by that column in pinyin order, colours moving with their rows; again
    // reverses. The header row stays; query tables do not sort.
    void headerDoubleClickSortsResultTables() {
        Table& t = ws->result.table(1);
        t = Table(5, 2);
        // In pinyin the names order as an (安娜), li (李四), wang (王五), zhang (张三). Row 2 (李四) is
        // coloured blue and, after sorting, lands on row 2 again with its colour.
        const char* rows[5][2] = {{"姓名", "身份证号"},
                                  {"张三", "110101199001011235"},
                                  {"李四", "110101199001011234"},
                                  {"王五", "9"},
                                  {"安娜", "11010119900101123X"}};
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 2; ++c) t.setCell(r, c, rows[r][c]);
        t.setRowTextColour(2, kBlue);
        w->showChanges();
        GridView* v = view(SetRole::Result, 1);
        auto column = [&](int c) {
            QStringList out;
            for (int r = 0; r < t.rowCount(); ++r) out << QString::fromStdString(t.cellString(r, c));
            return out;
        };
        auto doubleClickHeader = [&](int c) {
            const QRect cell = v->visualRect(v->model()->index(0, c));
            QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, cell.center());
        };
        doubleClickHeader(0);
        QCOMPARE(column(0), (QStringList{"姓名", "安娜", "李四", "王五", "张三"}));
        QVERIFY(t.effectiveTextColour(2, 1) == kBlue);  // 李四's row
        QCOMPARE(v->model()->index(2, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
        doubleClickHeader(0);
        QCOMPARE(column(0), (QStringList{"姓名", "张三", "王五", "李四", "安娜"}));
        doubleClickHeader(1);
        // The expected order puts the one-digit "9" before the 18-character IDs, and the ID ending
        // in X after those ending in digits.
        QCOMPARE(column(1), (QStringList{"身份证号", "9", "110101199001011234", "110101199001011235",
                                          "11010119900101123X"}));
        QVERIFY(!ws->result.table(1).isEmptyCell(0, 0));

        Table& q = ws->query.table(1);
        q = Table(3, 1);
        q.setCell(0, 0, "h");
        q.setCell(1, 0, "b");
        q.setCell(2, 0, "a");
        w->showChanges();
        GridView* qv = view(SetRole::Query, 1);
        // The same double-click on a query table's header leaves its rows in place.
        QTest::mouseDClick(qv->viewport(), Qt::LeftButton, {}, qv->visualRect(qv->model()->index(0, 0)).center());
        QCOMPARE(q.cellString(1, 0), std::string("b"));
    }

    // The fuzzy box's three-line caption fits its label and its frame.
    void fuzzyCaptionIsNotClipped() {
        auto* caption = child<QLabel>("透明标签14");
        // The label must be at least its size hint in both directions and lie wholly inside its
        // parent.
        QVERIFY(caption->height() >= caption->sizeHint().height());
        QVERIFY(caption->width() >= caption->sizeHint().width());
        QVERIFY(caption->parentWidget()->rect().contains(caption->geometry()));
    }

    void importAnswersTheOpenDialog() {
        FileDialogRequest seen;
        // The request is kept for the filter check. Only an Open dialog gets the fixture path, and
        // any other kind is answered as cancelled.
        port->fileAnswerer = [&](FileDialogKind kind, const FileDialogRequest& r) -> std::optional<std::string> {
            seen = r;
            if (kind != FileDialogKind::Open) return std::nullopt;
            return (kFixtures + QStringLiteral("/cn/户籍.xls")).toStdString();
        };
        choose(SetRole::Query, 1, "导入");
        QCOMPARE(ws->queryFileLabel.text, std::string("户籍.xls"));
        QStringList patterns;
        for (const FileFilter& f : seen.filters) patterns << QString::fromStdString(f.pattern);
        // The first filter holds every readable kind, followed by one filter per family of
        // formats.
        QCOMPARE(patterns, (QStringList{"*.xls *.xlsx *.xlsm *.xlsb *.mdb *.accdb *.et *.ett *.ods *.fods *.csv *.tsv *.txt",
                                        "*.xls *.xlsx *.xlsm *.xlsb", "*.mdb *.accdb", "*.et *.ett", "*.ods *.fods",
                                        "*.csv *.tsv *.txt"}));
    }

    void nothingStartsWhileARunYields() {
        fillForRun(*ws);
        w->showChanges();
        // depth is one only in the outermost yield, so work the observer triggers that yields
        // again is not checked twice. checks makes the block run once.
        int depth = 0, checks = 0;
        QMenu* documentMenu = w->documentMenus()[0];
        port->yieldObserver = [&](const Progress&) {
            ++depth;
            if (depth == 1 && checks == 0) {
                ++checks;
                QVERIFY(ws->isBusy());
                rightClick(view(SetRole::Query, 1));
                QVERIFY(!w->queryMenu()->isVisible());
                rightClick(view(SetRole::Result, 1));
                QVERIFY(!w->resultMenu()->isVisible());
                QVERIFY(!dropOn(set(SetRole::Query), {kFixtures + QStringLiteral("/cn/名单.xlsx")}));
                QCOMPARE(ws->queryFileLabel.text, std::string());
                QVERIFY(!child("按钮_比对提取")->isEnabled());
                QVERIFY(!child("按钮_深入提取")->isEnabled());
                QVERIFY(!child("按钮自动比对")->isEnabled());
                QVERIFY(!child("选择框开启多文档")->isEnabled());
                QTest::mouseClick(child("按钮_比对提取"), Qt::LeftButton);
                QTest::mouseClick(child("按钮_深入提取"), Qt::LeftButton);
                // Starting runs, deep extraction or an import from code during the run must do
                // nothing either, as the checks after the run confirm.
                w->startRun();
                w->startDeepExtraction();
                w->importDocument(SetRole::Source);
                GridView* q = view(SetRole::Query, 1);
                QVERIFY(!q->model()->setData(q->model()->index(1, 1), QStringLiteral("x")));
                for (QAction* a : w->queryMenu()->actions()) QVERIFY(a->isSeparator() || !a->isEnabled());
                // The document lists' menus still open, their items greyed.
                rightClick(child("高级表格多文档需提取"));
                QVERIFY(documentMenu->isVisible());
                documentMenu->hide();
                for (QAction* a : documentMenu->actions()) QVERIFY(a->isSeparator() || !a->isEnabled());
                QVERIFY(QApplication::overrideCursor());
                QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            }
            --depth;
        };
        port->fileAnswerer = [](FileDialogKind, const FileDialogRequest&) -> std::optional<std::string> {
            return (kFixtures + QStringLiteral("/cn/名单.xlsx")).toStdString();
        };
        QTest::mouseClick(child("按钮_比对提取"), Qt::LeftButton);
        QCOMPARE(checks, 1);
        QVERIFY(!ws->isBusy());
        QVERIFY(child("按钮_比对提取")->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(ws->sourceFileLabel.text, std::string());  // the import asked for meanwhile never ran
        rightClick(view(SetRole::Query, 1));
        QVERIFY(w->queryMenu()->isVisible());
        w->queryMenu()->hide();
    }

    void nothingStartsWhileAnImportYields() {
        fillForRun(*ws);
        w->showChanges();
        int checks = 0;
        port->yieldObserver = [&](const Progress&) {
            // The checks run only in a yield that happens while the import is busy, and only once.
            if (!ws->importBusy || checks++ > 0) return;
            rightClick(view(SetRole::Source, 1));
            QVERIFY(!w->sourceMenu()->isVisible());
            QVERIFY(!dropOn(set(SetRole::Source), {kFixtures + QStringLiteral("/cn/户籍.xlsx")}));
            QVERIFY(!child("按钮_比对提取")->isEnabled());
            QTest::mouseClick(child("按钮_比对提取"), Qt::LeftButton);
            w->startDeepExtraction();
            // The run button click and the direct start were both refused, so neither flag is set.
            QVERIFY(!ws->runInProgress);
            QVERIFY(!ws->deepExtractionRunning);
        };
        port->fileAnswerer = [](FileDialogKind, const FileDialogRequest&) -> std::optional<std::string> {
            return (kFixtures + QStringLiteral("/cn/名单.xlsx")).toStdString();
        };
        choose(SetRole::Query, 1, "导入");
        QVERIFY(checks > 0);
        QCOMPARE(ws->queryFileLabel.text, std::string("名单.xlsx"));
        QCOMPARE(ws->sourceFileLabel.text, std::string());
        QCOMPARE(ws->status.text, std::string("文档提取结果"));  // no run happened
    }

    void closingDuringLongWorkStopsItThenCloses() {
        fillForRun(*ws);
        w->showChanges();
        bool closedAtOnce = true;
        port->yieldObserver = [&](const Progress&) {
            // The first yield asks to close. Later yields return at once because a stop has
            // already been requested.
            if (ws->stopRequested) return;
            // close() returns false while work runs. It only requests a stop, and the window hides
            // once the run has ended.
            closedAtOnce = w->close();
            QVERIFY(ws->stopRequested);
            QVERIFY(w->isVisible());
        };
        QTest::mouseClick(child("按钮_比对提取"), Qt::LeftButton);
        QVERIFY(!closedAtOnce);
        QTRY_VERIFY(!w->isVisible());
    }

    // Without a program to open it the user learns where the page is; the
    // page goes to the user's cache folder, never beside the program.
    void helpWithoutBrowserSaysWhereThePageIs() {
        QTemporaryDir cache;
        // The cache folder is pointed at a temporary folder and restored right after the click, so
        // other tests and the user's cache are untouched.
        const QByteArray before = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        port->desktopOpener = [](const std::string&) { return false; };
        QTest::mouseClick(child("按钮_关于"), Qt::LeftButton);
        qputenv("XDG_CACHE_HOME", before);
        QCOMPARE(port->messages.size(), size_t(1));
        const QString text = QString::fromStdString(port->messages[0].text);
        QVERIFY2(text.startsWith(QStringLiteral("没有能打开帮助文件的程序。帮助文件在：\n") + cache.path()), qPrintable(text));
        // The message's second line is the page's path, and the page must exist there.
        const QString page = text.section(QLatin1Char('\n'), 1);
        QVERIFY(QFile::exists(page));
        QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/corrivo-help.html")));
    }

    void helpPageIsWrittenAndOpened() {
        QTemporaryDir dir;
        std::string opened;
        port->desktopOpener = [&](const std::string& path) {
            opened = path;
            return true;
        };
        // The help page is written into the temporary folder rather than the user's cache, so the
        // test can inspect the file it opens.
        w->writeHelp = [&] { return writeHelpPageForTest(dir.path().toStdString()); };
        QTest::mouseClick(child("按钮_关于"), Qt::LeftButton);
        QTest::mouseClick(child("按钮_关于"), Qt::LeftButton);  // twice: replaced and opened again
        QCOMPARE(QString::fromStdString(opened), dir.filePath(QStringLiteral("corrivo-help.html")));
        QFile page(dir.filePath(QStringLiteral("corrivo-help.html")));
        QVERIFY(page.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(page.readAll()).contains(QStringLiteral("比对提取")));
        // Writing the page twice leaves only the page itself in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);  // no temporary file left
    }

    void clipboardRepairOnlyExplains() {
        choose(SetRole::Result, 1, "修复OpenClipboard失败");
        QCOMPARE(port->messages.size(), size_t(1));
        QCOMPARE(port->messages[0].buttons, MessageButtons::Ok);
        // The item shows one message with only an Ok button and changes nothing.
        QVERIFY(QString::fromStdString(port->messages[0].text).contains(QStringLiteral("无需")));
    }

    void skinItemsDoNothing() {
        recordCommands();
        const Table before = ws->query.table(1);
        choose(SetRole::Query, 1, "换肤");
        choose(SetRole::Result, 1, "换肤");
        // The skin items call no command, show no message and leave the table unchanged.
        QVERIFY(calls.isEmpty());
        QVERIFY(port->messages.empty());
        QVERIFY(ws->query.table(1).sameContent(before));
    }

    void operatorLabelsCycleOnPress() {
        QTest::mouseClick(child("透明标签12"), Qt::LeftButton);
        QCOMPARE(child<QLabel>("透明标签12")->text(), QStringLiteral("包含"));
        // The colour of the operator in force: the heading and the query tables' text.
        QCOMPARE(child<QLabel>("透明标签1")->palette().color(QPalette::WindowText), QColor(Qt::magenta));
        GridView* q = view(SetRole::Query, 3);
        QCOMPARE(q->model()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::magenta));
        QVERIFY(!child("选择框所有")->isEnabled());
        QTest::mouseClick(child("透明标签11"), Qt::LeftButton);
        QCOMPARE(child<QLabel>("透明标签11")->text(), QStringLiteral("or"));
    }

    void splashWindowLabels() {
        SplashWindow splash;
        QCOMPARE(splash.size(), QSize(501, 325));
        auto* enter = splash.findChild<QLabel*>(QStringLiteral("透明标签1"));
        auto* quit = splash.findChild<QLabel*>(QStringLiteral("透明标签2"));
        QCOMPARE(enter->text(), QStringLiteral("进入程序"));
        QCOMPARE(quit->text(), QStringLiteral("退出"));
        QCOMPARE(splash.findChild<QLabel*>(QStringLiteral("透明标签3"))->geometry(),
                 QRect(24, 257, 453, 36));  // two lines: every readable kind
        QSignalSpy entered(&splash, &SplashWindow::enterRequested);
        QSignalSpy quitted(&splash, &SplashWindow::quitRequested);
        splash.show();
        QTest::mouseClick(enter, Qt::LeftButton);
        QCOMPARE(entered.count(), 1);
        QCOMPARE(quitted.count(), 0);
        QTest::mouseClick(quit, Qt::LeftButton);
        QCOMPARE(quitted.count(), 1);
    }

private:
    static std::optional<std::string> writeHelpPageForTest(const std::string& folder);
};

#include "shell/HelpPage.h"
std::optional<std::string> WindowTest::writeHelpPageForTest(const std::string& folder) {
    // The first folder sits under /proc, where it cannot be created, so the page ends up in the
    // second folder; helpPageIsWrittenAndOpened expects exactly that.
    return writeHelpPage({"/proc/no-such-folder", folder});
}

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
