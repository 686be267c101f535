// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's hand-made layout at its minimum size and in both view
// modes, with W × H the client size.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "engine/Workspace.h"
#include "shell/ClickLabel.h"
#include "shell/MainWindow.h"
#include "shell/QtPort.h"

using namespace corrivo;
using namespace corrivo::shell;

class LayoutTest : public QObject {
    Q_OBJECT

    Workspace* ws = nullptr;
    QtPort* port = nullptr;
    MainWindow* w = nullptr;

    QWidget* child(const char* name) {
        QWidget* c = w->findChild<QWidget*>(QString::fromUtf8(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    // Events are processed so the window's layout for the new size runs before anything is
    // checked.
    void resizeTo(int width, int height) {
        w->resize(width, height);
        QCoreApplication::processEvents();
    }
    void clickModeLabel() {
        QTest::mouseClick(child("透明标签最大化"), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

private slots:
    // Each test gets a fresh window, resized to 765 × 580, which is the minimum size.
    void init() {
        ws = new Workspace;
        port = new QtPort;
        w = new MainWindow(*ws, *port);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        resizeTo(765, 580);
    }
    // The window goes first because it holds references to the port and the workspace.
    void cleanup() {
        delete w;
        delete port;
        delete ws;
    }

    void normalViewAtMinimumSize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("expected");  // a negative field is not checked
        // The rectangles are relative to each control's parent. For example, every query table
        // sits at (3, 20) inside its tab widget.
        auto row = [](const char* name, QRect r) { QTest::newRow(name) << QString::fromUtf8(name) << r; };
        row("选择夹1", QRect(8, 69, 372, 205));
        row("选择夹2", QRect(380, 69, 372, 205));
        row("选择夹3", QRect(8, 290, 745, 182));
        row("分组框5", QRect(8, 290, 745, 182));
        row("透明标签3", QRect(8, 275, 745, 16));
        row("导入的需文件名", QRect(8, 53, 362, 16));
        row("导入的被文件名", QRect(380, 53, 362, 16));
        row("分组框2", QRect(6, 0, 376, 53));
        row("分组框3", QRect(378, 0, 376, 53));
        row("分组框4", QRect(8, 472, 745, 73));
        row("分组框1", QRect(7, 0, 730, 73));
        row("高级表格_需提取1", QRect(3, 20, 367, 183));
        row("高级表格_需提取10", QRect(3, 20, 367, 183));
        row("高级表格_被提取4", QRect(3, 20, 367, 183));
        row("高级表格_被提出1", QRect(2, 21, 740, 160));
        row("高级表格_被提出5", QRect(2, 21, 740, 160));
        row("高级表格多文档需提取", QRect(3, 38, 367, 140));
        row("高级表格多文档被提取", QRect(377, 38, 367, 140));
        row("高级表格删除指定列", QRect(3, 55, 735, 116));
        row("编辑框1", QRect(3, 25, 625, 24));
        row("按钮批量删除", QRect(633, 25, 104, 24));
        row("分组框6", QRect(114, 8, 144, 30));
        row("分组框7", QRect(488, 8, 144, 30));
    }
    void normalViewAtMinimumSize() {
        QFETCH(QString, name);
        QFETCH(QRect, expected);
        QCOMPARE(w->size(), QSize(765, 580));
        QCOMPARE(child(name.toUtf8().constData())->geometry(), expected);
    }

    // At the minimum size every caption of the control panel is shown whole:
    // "开启自动命名功能" is as wide as its text needs and inside the panel,
    // clear of the buttons beside it.
    void autoNamingCaptionIsNotClipped() {
        QWidget* box = child("选择框自动命名");
        QWidget* panel = child("分组框1");
        QVERIFY(box->width() >= box->sizeHint().width());
        // `right()` is x + width − 1, so this requires at least one free pixel before the panel's
        // edge.
        QVERIFY(box->geometry().right() < panel->width() - 1);
        QVERIFY(box->x() > child("按钮设置多文档")->geometry().right());
        QVERIFY(box->x() > child("按钮自动比对")->geometry().right());
        QVERIFY(!box->geometry().intersects(child("按钮_关于")->geometry()));
    }

    void documentListColumnsFollowTheirWidth() {
        auto* list = static_cast<QTableView*>(child("高级表格多文档需提取"));
        // 40 + 322 = 362, which leaves 5 pixels of the 367-wide list for its frame.
        QCOMPARE(list->columnWidth(0), 40);
        QCOMPARE(list->columnWidth(1), 322);
        QCOMPARE(static_cast<QTableView*>(child("高级表格多文档被提取"))->columnWidth(1), 322);
        QCOMPARE(static_cast<QTableView*>(child("高级表格删除指定列"))->columnWidth(1), 675);
    }

    void halvesAreTruncated() {
        // One more pixel of width makes each half 373 wide, and the second half starts at 8 + 373
        // = 381.
        resizeTo(766, 580);
        QCOMPARE(child("选择夹1")->width(), 373);
        QCOMPARE(child("选择夹2")->geometry(), QRect(381, 69, 373, 205));
        resizeTo(765, 582);  // (582 − 53 − 16) / 2 − 50 = 206.5
        QCOMPARE(child("选择夹1")->height(), 206);
        QCOMPARE(child("选择夹3")->height(), 183);  // (582 − 53 − 16) / 2 − 73 = 183.5
    }

    void smallerSizesSnapBackToTheMinimum() {
        // Below the minimum, the window returns to 765 × 580 and its layout matches the minimum
        // layout.
        resizeTo(700, 500);
        QCOMPARE(w->size(), QSize(765, 580));
        QCOMPARE(child("选择夹3")->geometry(), QRect(8, 290, 745, 182));
    }

    void statusCopyTakesTheDesignTopOnlyOnTheFirstPass() {
        Workspace ws2;
        QtPort port2;
        MainWindow fresh(ws2, port2);
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        // Before any layout pass, the status copy sits at 55. The first pass moves it to 53.
        QCOMPARE(fresh.findChild<QWidget*>(QStringLiteral("透明标签16"))->y(), 55);
        fresh.layoutPass();
        QCOMPARE(fresh.findChild<QWidget*>(QStringLiteral("透明标签16"))->y(), 53);
    }

    void switchToTheMaximisedViewAndBack() {
        auto* label = static_cast<QLabel*>(child("透明标签最大化"));
        QCOMPARE(label->text(), QStringLiteral("最大化"));
        clickModeLabel();
        QCOMPARE(label->text(), QStringLiteral("还原"));
        QCOMPARE(ws->viewMode, ViewMode::Maximised);
        // The results take the space of both upper halves: 69 + 394 = 463, where the control panel
        // moves at the next pass.
        QCOMPARE(child("选择夹3")->geometry(), QRect(8, 69, 745, 394));
        QCOMPARE(child("分组框5")->geometry(), QRect(8, 69, 745, 394));
        // The grid is the tab widget less 5 pixels of width and 22 of height: 745 − 5 = 740 and
        // 394 − 22 = 372. In the normal view, 182 − 22 = 160.
        QCOMPARE(child("高级表格_被提出1")->size(), QSize(740, 372));
        QCOMPARE(child("高级表格_被提出10")->size(), QSize(740, 372));
        QCOMPARE(child("透明标签16")->geometry(), QRect(8, 53, 745, 16));
        QVERIFY(child("透明标签16")->isVisible());
        QCOMPARE(child("透明标签3")->y(), 53);
        for (const char* hidden : {"透明标签3", "导入的需文件名", "导入的被文件名", "选择夹1", "选择夹2"})
            QVERIFY2(!child(hidden)->isVisible(), hidden);
        QVERIFY(child("分组框2")->isVisible());
        QVERIFY(child("分组框3")->isVisible());
        // The control panel moves only at the next pass.
        QCOMPARE(child("分组框4")->y(), 472);
        w->layoutPass();
        // 463 is the results' bottom edge, 69 + 394.
        QCOMPARE(child("分组框4")->y(), 463);
        QCOMPARE(child("选择夹3")->geometry(), QRect(8, 69, 745, 394));

        // Clicking again restores every normal-view rectangle checked in the minimum-size test.
        clickModeLabel();
        QCOMPARE(label->text(), QStringLiteral("最大化"));
        QCOMPARE(child("选择夹3")->geometry(), QRect(8, 290, 745, 182));
        QCOMPARE(child("透明标签3")->geometry(), QRect(8, 275, 745, 16));
        QCOMPARE(child("高级表格_被提出1")->size(), QSize(740, 160));
        QCOMPARE(child("分组框5")->geometry(), QRect(8, 290, 745, 182));
        for (const char* shown : {"透明标签3", "导入的需文件名", "导入的被文件名", "选择夹1", "选择夹2"})
            QVERIFY2(child(shown)->isVisible(), shown);
        QVERIFY(!child("透明标签16")->isVisible());
    }

    void resizingKeepsTheMaximisedView() {
        clickModeLabel();
        resizeTo(1000, 800);
        // 选择夹1 is hidden but still placed: 8, 69, 490, (800 − 69) / 2 − 50 = 315.
        QCOMPARE(child("选择夹1")->geometry(), QRect(8, 69, 490, 315));
        // The results span both halves, less the 16-pixel status strip: 2 × 315 − 16 = 614.
        QCOMPARE(child("选择夹3")->geometry(), QRect(8, 69, 980, 2 * 315 - 16));
        QCOMPARE(child("高级表格_被提出1")->size(), QSize(975, 2 * 315 - 16 - 22));
        QVERIFY(!child("选择夹1")->isVisible());
        QVERIFY(!child("选择夹2")->isVisible());
        QVERIFY(!child("高级表格_需提取1")->isVisible());
    }

    void aDisabledModeLabelSwitchesNothing() {
        ws->maximiseLabel.enabled = false;
        // `showChanges` pushes the model's disabled state onto the label before the click.
        w->showChanges();
        clickModeLabel();
        QCOMPARE(ws->viewMode, ViewMode::Normal);
        QCOMPARE(child("选择夹3")->y(), 290);
    }
};

QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
