// SPDX-License-Identifier: GPL-3.0-or-later
// Long reports in a dialog that fits a 1280 × 1024 screen (the offscreen
// platform is given that screen), short ones in the message box; the
// dialog's "复制" and "保存报告…".
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "shell/QtPort.h"
#include "shell/ReportDialog.h"

using namespace corrivo;
using namespace corrivo::shell;

namespace {

// A batch report of `pairs` failed pairs, each line naming a long path.
std::string failingBatchReport(int pairs) {
    // One header line, then one line per pair, so 100 pairs give 101 lines.
    std::string text = "共 " + std::to_string(pairs) + " 对，完成 0 对，未完成 " + std::to_string(pairs) + " 对。";
    for (int i = 1; i <= pairs; ++i)
        text += "\n1/" + std::to_string(i) + "  /home/用户/文档/被提取/户籍登记表第" + std::to_string(i) +
                "号.xlsx：未比对，被提取的文档中有工作表没有列头“身份证号”";
    return text;
}

// Every report here goes out as the same notice with a single Ok button.
Message reportOf(std::string text) {
    return Message{"温馨提示", std::move(text), MessageIcon::Information, MessageButtons::Ok, MessageKind::Notice};
}

}  // namespace

class ReportDialogTest : public QObject {
    Q_OBJECT

private slots:
    // The fitting checks below depend on this screen height; on another screen they would test
    // something else.
    void initTestCase() { QCOMPARE(QGuiApplication::primaryScreen()->geometry().height(), 1024); }

    void longOrShort_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isLong");
        QTest::newRow("one line") << QStringLiteral("所有加入的文档的所有添加的含关键字的列处理完成！") << false;
        // 19 "行\n" plus a last "行" make 20 lines, still short; the next row's 21 lines is long.
        QTest::newRow("20 lines") << QString(QStringLiteral("行\n")).repeated(19) + QStringLiteral("行") << false;
        QTest::newRow("21 lines") << QString(QStringLiteral("行\n")).repeated(20) + QStringLiteral("行") << true;
        // 1500 characters stay short; 1501 are long even on one line, so length counts apart from
        // lines.
        QTest::newRow("1500 characters") << QString(1500, QChar(u'长')) << false;
        QTest::newRow("1501 characters in one line") << QString(1501, QChar(u'长')) << true;
        QTest::newRow("100 failing pairs") << QString::fromStdString(failingBatchReport(100)) << true;
    }
    void longOrShort() {
        QFETCH(QString, text);
        QFETCH(bool, isLong);
        QCOMPARE(isLongReport(text), isLong);
    }

    // The port shows a long report in the dialog and a short one in the
    // message box, and records both.
    void portRoutesByLength() {
        QtPort port;
        QStringList seen;
        // The zero-delay timer fires only once showReport's modal loop runs; it records which
        // widget is modal and clicks its Ok so showReport returns. Call it before each showReport.
        auto closeWhatOpens = [&] {
            QTimer::singleShot(0, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                QVERIFY(modal);
                seen << QString::fromLatin1(modal->metaObject()->className());
                if (auto* box = qobject_cast<QMessageBox*>(modal))
                    box->button(QMessageBox::Ok)->click();
                else if (auto* dialog = qobject_cast<ReportDialog*>(modal))
                    dialog->okButton()->click();
                else
                    modal->close();
            });
        };
        closeWhatOpens();
        QCOMPARE(port.showReport(reportOf(failingBatchReport(100))), Answer::Ok);
        closeWhatOpens();
        QCOMPARE(port.showReport(reportOf("共 3 对，完成 2 对，未完成 1 对。")), Answer::Ok);
        // The long report went to ReportDialog and the short one to QMessageBox, in call order.
        QCOMPARE(seen, (QStringList{QStringLiteral("corrivo::shell::ReportDialog"), QStringLiteral("QMessageBox")}));
        // Both reports are recorded, whichever widget showed them.
        QCOMPARE(port.messages.size(), size_t(2));
    }

    // 100 failing pairs on a 1024-pixel screen: the dialog stays within the
    // screen with its buttons on it, and the text scrolls.
    void longReportFitsTheScreen() {
        QtPort port;
        ReportDialog dialog(reportOf(failingBatchReport(100)), port);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The frame includes the window decorations; the failure message prints its rectangle.
        QVERIFY2(screen.contains(dialog.frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                .arg(dialog.frameGeometry().x())
                                .arg(dialog.frameGeometry().y())
                                .arg(dialog.frameGeometry().width())
                                .arg(dialog.frameGeometry().height())));
        QCOMPARE(dialog.maximumHeight(), kReportMaxHeight);
        QVERIFY(dialog.height() <= kReportMaxHeight);
        // Each button's rectangle, mapped to screen coordinates, must lie inside the available
        // area, so none is pushed off the screen.
        for (QPushButton* button : {dialog.copyButton(), dialog.saveButton(), dialog.okButton()}) {
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(screen.contains(onScreen), qPrintable(button->text()));
            QVERIFY(button->isVisible());
        }
        QCOMPARE(dialog.copyButton()->text(), QStringLiteral("复制"));
        QCOMPARE(dialog.saveButton()->text(), QStringLiteral("保存报告…"));
        // A scroll range above zero means the text is taller than its area and scrolls instead of
        // growing the dialog.
        QVERIFY(dialog.textArea()->verticalScrollBar()->maximum() > 0);
        QVERIFY(dialog.textArea()->isReadOnly());
        QVERIFY(dialog.textArea()->toPlainText().endsWith(QStringLiteral("第100号.xlsx：未比对，被提取的文档中有工作表没有列头“身份证号”")));
        // A small screen lowers the limit; a tall one does not raise it.
        QCOMPARE(reportDialogMaxHeight(500), 420);
        QCOMPARE(reportDialogMaxHeight(2160), kReportMaxHeight);
    }

    void copyAndSave() {
        QTemporaryDir dir;
        QtPort port;
        port.messageAnswerer = [](const Message&) { return Answer::Ok; };
        const std::string text = failingBatchReport(30);
        ReportDialog dialog(reportOf(text), port);
        // The clipboard gets the report text exactly, with no newline added.
        dialog.copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(text));

        FileDialogRequest asked;
        std::optional<std::string> answer = dir.filePath(QStringLiteral("报告.txt")).toStdString();
        // Answers only Save requests and keeps the request so its title can be checked.
        port.fileAnswerer = [&](FileDialogKind kind, const FileDialogRequest& r) -> std::optional<std::string> {
            if (kind != FileDialogKind::Save) return std::nullopt;
            asked = r;
            return answer;
        };
        QVERIFY(dialog.saveReport());
        QCOMPARE(asked.title, std::string("保存报告"));
        QFile saved(QString::fromStdString(*answer));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The file holds the report plus one trailing newline, read back as UTF-8.
        QCOMPARE(QString::fromUtf8(saved.readAll()), QString::fromStdString(text + "\n"));

        // A file that cannot be written: a message names it, nothing else happens.
        answer = dir.filePath(QStringLiteral("没有/报告.txt")).toStdString();
        // The folder "没有" was never created, so the write fails and saveReport returns false.
        QVERIFY(!dialog.saveReport());
        // Exactly one message: the copy and the first save showed none.
        QCOMPARE(port.messages.size(), size_t(1));
        // The message starts with the fixed prefix followed by the full path that was chosen.
        QVERIFY(QString::fromStdString(port.messages[0].text).startsWith(QStringLiteral("报告未能保存：") + QString::fromStdString(*answer)));
    }
};

QTEST_MAIN(ReportDialogTest)
#include "ReportDialogTest.moc"
