// SPDX-License-Identifier: GPL-3.0-or-later
// Starting the desktop program: its command line, Qt's own texts in Chinese,
// and the documents given on the command line (`corrivo FILE…`).
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include "engine/Version.h"
#include "engine/Workspace.h"
#include "shell/CommandLine.h"
#include "shell/MainWindow.h"
#include "shell/QtPort.h"
#include "shell/QtTranslations.h"
#include "shell/TableSetWidget.h"

using namespace corrivo;
using namespace corrivo::shell;

namespace {

const QString kFixtures = QDir::cleanPath(QStringLiteral(CORRIVO_FIXTURES));

// Paths are kept in list order and with every entry, so a comparison also checks order and whether
// a repeated file was dropped.
std::vector<std::string> listed(const DocumentList& list) {
    std::vector<std::string> out;
    for (const DocumentRow& r : list.rows()) out.push_back(r.path);
    return out;
}

// Each message becomes "title|text". This lets two whole message sequences be compared in one
// QCOMPARE, as when opening from the command line must repeat what the import dialog gave.
QStringList messageTexts(const QtPort& port) {
    QStringList out;
    for (const Message& m : port.messages) out << QString::fromStdString(m.title + "|" + m.text);
    return out;
}

// Removes every translator a test installed.
void removeTranslators() {
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

}  // namespace

// Each test slot runs on a fresh workspace, port and window made by init. newWindow lets a test
// start over in the middle to compare two ways of doing the same thing.
class StartupTest : public QObject {
    Q_OBJECT

    Workspace* ws = nullptr;
    // The port records the messages the window shows; tests read them through messageTexts.
    QtPort* port = nullptr;
    MainWindow* w = nullptr;

    // The window is deleted before the port and workspace because it was built on references to
    // both. The answerer returns Ok for every message so no message box ever waits for a click.
    void newWindow() {
        delete w;
        delete port;
        delete ws;
        ws = new Workspace;
        port = new QtPort;
        port->messageAnswerer = [](const Message&) { return Answer::Ok; };
        w = new MainWindow(*ws, *port);
        w->show();
    }

private slots:
    void init() { newWindow(); }
    // Resetting to null lets the next init call newWindow, whose deletes are then no-ops instead
    // of double deletes.
    void cleanup() {
        delete w;
        delete port;
        delete ws;
        w = nullptr;
        port = nullptr;
        ws = nullptr;
    }

    // Each row has the arguments, the action parseCommandLine must choose, the files it must keep,
    // and what earlyAction gives on the same arguments before Qt has taken its own options out.
    void commandLineReadsFilesAndOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("early");
        using L = CommandLine;
        QTest::newRow("none") << QStringList{} << int(L::Run) << QStringList{} << int(L::Run);
        QTest::newRow("two files") << QStringList{"a.xlsx", "/tmp/b.xls"} << int(L::Run)
                                   << QStringList{"a.xlsx", "/tmp/b.xls"} << int(L::Run);
        // "--version" wins even after a file, and the file is then not kept.
        QTest::newRow("version after a file") << QStringList{"a.xlsx", "--version"} << int(L::Version) << QStringList{}
                                              << int(L::Version);
        QTest::newRow("help") << QStringList{"-h"} << int(L::Help) << QStringList{} << int(L::Help);
        // A "--" option that is neither ours nor Qt's is refused before Qt
        // starts (so also without a display); single-dash ones once Qt has
        // taken its own out.
        QTest::newRow("unknown option") << QStringList{"--open", "a.xlsx"} << int(L::UsageError) << QStringList{}
                                        << int(L::UsageError);
        // With "-open", the early check lets it through (Run), since single-dash options are only
        // judged after Qt has removed its own. The full parse then refuses it.
        QTest::newRow("unknown single-dash option") << QStringList{"-open"} << int(L::UsageError) << QStringList{}
                                                    << int(L::Run);
        // A Qt option written with two dashes passes the early check but is refused by the full
        // parse.
        QTest::newRow("Qt's option with two dashes") << QStringList{"--platform=offscreen", "a.xlsx"}
                                                     << int(L::UsageError) << QStringList{} << int(L::Run);
        // After "--" every argument is a file name, even one spelled like an option, such as
        // "--version".
        QTest::newRow("after -- a dash is a file") << QStringList{"--", "-名单.xlsx", "--version"} << int(L::Run)
                                                   << QStringList{"-名单.xlsx", "--version"} << int(L::Run);
        QTest::newRow("a lone dash is a file") << QStringList{"-"} << int(L::Run) << QStringList{"-"} << int(L::Run);
    }
    void commandLineReadsFilesAndOptions() {
        QFETCH(QStringList, args);
        QFETCH(int, action);
        QFETCH(QStringList, files);
        QFETCH(int, early);
        std::vector<std::string> raw;
        for (const QString& a : args) raw.push_back(a.toStdString());
        const CommandLine line = parseCommandLine(raw);
        QCOMPARE(int(line.action), action);
        QStringList got;
        for (const std::string& f : line.files) got << QString::fromStdString(f);
        QCOMPARE(got, files);
        // An error text is present exactly when the action is UsageError, and absent for every
        // other action.
        QCOMPARE(line.error.empty(), action != int(CommandLine::UsageError));
        // The early check runs on the same raw strings the full parse saw.
        QCOMPARE(int(earlyAction(raw)), early);
    }

    void versionComesFromTheBuild() {
        // The version text ends in a newline, and the version must be dotted numbers with at least
        // two parts, for example "1.2".
        QCOMPARE(QString::fromStdString(versionText()), QStringLiteral("corrivo " CORRIVO_VERSION "\n"));
        QVERIFY(QString(CORRIVO_VERSION).contains(QRegularExpression(QStringLiteral("^[0-9]+(\\.[0-9]+)+$"))));
    }

    // Each row gives the locale, the file installQtTranslations must load and the expected text of
    // "Cancel". A regional locale without its own file takes its language's file (de_AT gives
    // qtbase_de). Any locale without a Qt translation, including "C" and en_US, falls back to
    // simplified Chinese.
    void qtTextsInTheLocalesLanguageElseChinese_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("zh_CN") << "zh_CN" << "qtbase_zh_CN.qm" << "取消";
        QTest::newRow("zh_TW has its own") << "zh_TW" << "qtbase_zh_TW.qm" << "取消";
        QTest::newRow("de_AT takes German") << "de_AT" << "qtbase_de.qm" << "Abbrechen";
        QTest::newRow("en_US gets Chinese") << "en_US" << "qtbase_zh_CN.qm" << "取消";
        QTest::newRow("C gets Chinese") << "C" << "qtbase_zh_CN.qm" << "取消";
        QTest::newRow("no Qt translation: Chinese") << "sw_KE" << "qtbase_zh_CN.qm" << "取消";
    }
    void qtTextsInTheLocalesLanguageElseChinese() {
        QFETCH(QString, locale);
        QFETCH(QString, file);
        QFETCH(QString, cancel);
        const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // Every row needs Qt's translation files, so the test is skipped rather than failed where
        // the Chinese one is absent.
        if (!QFileInfo::exists(dir + "/qtbase_zh_CN.qm")) QSKIP("qt6-translations-l10n is not installed");
        const QString loaded = installQtTranslations(*QCoreApplication::instance(), QLocale(locale));
        // Only the file name is compared, because the translations folder differs from one
        // installation to another.
        QCOMPARE(QFileInfo(loaded).fileName(), file);
        // The standard buttons of every dialog and message box.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        removeTranslators();
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    void noTranslationsFolderLeavesQtsTexts() {
        QTemporaryDir empty;
        // With a third argument naming an empty folder nothing is loaded, the function returns an
        // empty string, and Qt's English texts stay.
        QCOMPARE(installQtTranslations(*QCoreApplication::instance(), QLocale(QStringLiteral("zh_CN")), empty.path()),
                 QString());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    void twoFilesAreImportedAsQueryAndSource() {
        const QString query = kFixtures + "/cn/名单.xlsx", source = kFixtures + "/cn/户籍.xls";
        // The first file goes to the query set and the second to the source set. Each label shows
        // only the file name.
        w->openFiles({query, source});
        QCOMPARE(ws->queryFileLabel.text, std::string("名单.xlsx"));
        QCOMPARE(ws->sourceFileLabel.text, std::string("户籍.xls"));
        QCOMPARE(w->findChild<QLabel*>("导入的需文件名")->text(), QStringLiteral("名单.xlsx"));
        QCOMPARE(w->findChild<QLabel*>("导入的被文件名")->text(), QStringLiteral("户籍.xls"));
        QVERIFY(ws->query.box(1).checked && ws->source.box(1).checked);
        QVERIFY(w->findChild<QCheckBox*>("选择框_需1")->isChecked());
        QVERIFY(!ws->multiDocument.checked);
        QVERIFY(ws->resultTabsVisible);
        QCOMPARE(messageTexts(*port), QStringList{});
    }

    void oneFileIsTheQueryDocumentAndARelativePathIsTaken() {
        const QString previous = QDir::currentPath();
        // The relative name must be resolved against the current folder at the time of openFiles.
        // The folder is restored right after, so a failing check below cannot leave it changed for
        // later tests.
        QVERIFY(QDir::setCurrent(kFixtures + "/cn"));
        w->openFiles({QStringLiteral("户籍.xlsx")});
        QDir::setCurrent(previous);
        QCOMPARE(ws->queryFileLabel.text, std::string("户籍.xlsx"));
        // documentPath holds the absolute path, built from the folder that was current when the
        // file was opened.
        QCOMPARE(QString::fromStdString(ws->documentPath), kFixtures + "/cn/户籍.xlsx");
        QCOMPARE(ws->sourceFileLabel.text, std::string());
    }

    // A document that cannot be read gives the messages the window's own
    // "导入" gives for it, and does not keep the other one from loading.
    void unreadableFilesGiveTheImportsOwnMessages() {
        QTemporaryDir dir;
        // The missing file is never created. The damaged one has bytes that are not a workbook.
        const QString missing = dir.filePath(QStringLiteral("没有.xlsx"));
        const QString damaged = dir.filePath(QStringLiteral("坏.xls"));
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
        f.close();

        QStringList byDialog;
        // Each document goes through the window's own import with the dialog answered by the path.
        // The query gets the missing file and the source gets the damaged one, giving one message
        // each, in that order.
        for (SetRole role : {SetRole::Query, SetRole::Source}) {
            const QString path = role == SetRole::Query ? missing : damaged;
            port->fileAnswerer = [&](FileDialogKind, const FileDialogRequest&) -> std::optional<std::string> {
                return path.toStdString();
            };
            w->importDocument(role);
        }
        byDialog = messageTexts(*port);
        QCOMPARE(byDialog.size(), 2);

        // A fresh window starts with no messages, so opening the same two files from a list must
        // give the very same sequence.
        newWindow();
        w->openFiles({missing, damaged});
        QCOMPARE(messageTexts(*port), byDialog);

        newWindow();
        // A missing query file gives only its own message and still lets a readable source
        // document load.
        w->openFiles({missing, kFixtures + "/cn/户籍.xls"});
        QCOMPARE(messageTexts(*port), byDialog.mid(0, 1));
        QCOMPARE(ws->sourceFileLabel.text, std::string("户籍.xls"));
    }

    void threeOrMoreFilesGoIntoTheDocumentLists() {
        const QString a = kFixtures + "/cn/名单.xlsx", b = kFixtures + "/cn/户籍.xls", c = kFixtures + "/cn/户籍.xlsx";
        // Four paths, with b given twice: the first goes to the query list, the rest to the source
        // list, where b appears once. Three or more paths switch on multi-document mode instead of
        // importing.
        w->openFiles({a, b, c, b});
        QVERIFY(ws->multiDocument.checked);
        QVERIFY(w->findChild<QCheckBox*>("选择框开启多文档")->isChecked());
        QCOMPARE(listed(ws->queryDocuments), std::vector<std::string>{a.toStdString()});
        QCOMPARE(listed(ws->sourceDocuments), (std::vector<std::string>{b.toStdString(), c.toStdString()}));
        // The lists are shown, ready for 自动比对; nothing was imported.
        QVERIFY(w->findChild<QGroupBox*>("分组框5")->isVisible());
        // The result tabs stay hidden while the document lists are shown.
        QVERIFY(!w->findChild<QWidget*>("选择夹3")->isVisible());
        QVERIFY(w->findChild<QWidget*>("按钮自动比对")->isEnabled());
        QCOMPARE(ws->queryFileLabel.text, std::string());
        QCOMPARE(messageTexts(*port), QStringList{});
    }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
