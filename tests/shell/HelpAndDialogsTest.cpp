// SPDX-License-Identifier: GPL-3.0-or-later
// The help page made from the README, the save dialog's checks and starting
// folder, opening files with the desktop, and starting without a display.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <regex>
#include <sstream>

#include "office/DocumentKinds.h"
#include "shell/CommandLine.h"
#include "shell/HelpMarkdown.h"
#include "shell/HelpPage.h"
#include "shell/QtPort.h"
#include "shell/SplashWindow.h"

using namespace corrivo;
using namespace corrivo::shell;

namespace {

// Reads the repository's README as raw bytes. A missing file gives an empty string, which the test
// rejects.
std::string readme() {
    std::ifstream in(CORRIVO_SOURCE_DIR "/README.md", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The README's Chinese part: everything before its English section.
std::string chinesePart(const std::string& text) { return text.substr(0, text.find("\n## English")); }

}  // namespace

class HelpAndDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs Markdown with the exact HTML expected. Lines join with no space after Chinese
    // text, but with one space between Latin words ("and\nmore" → "and more"). `<`, `>` and `&`
    // are escaped even inside bold and code. An indented list line continues its item. The first
    // table row becomes `th` cells. Indented code keeps its inner spacing and blank lines but
    // loses the four-space indent. HTML comments vanish.
    void markdownBecomesHtml_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("html");
        QTest::newRow("heading") << "## 其他 `x` 文档" << "<h2>其他 <code>x</code> 文档</h2>\n";
        QTest::newRow("Chinese lines join without a space")
            << "第一行，\n第二行 and\nmore" << "<p>第一行，第二行 and more</p>\n";
        QTest::newRow("escaped, bold and code") << "**A<B** & `<i>`"
                                                << "<p><strong>A&lt;B</strong> &amp; <code>&lt;i&gt;</code></p>\n";
        QTest::newRow("list with continuation") << "- **一** 甲\n  乙\n- 二" << "<ul>\n<li><strong>一</strong> 甲乙</li>\n<li>二</li>\n</ul>\n";
        QTest::newRow("table") << "| a | b |\n|---|---|\n| `1` | 二 |"
                               << "<table>\n<tr><th>a</th><th>b</th></tr>\n<tr><td><code>1</code></td><td>二</td></tr>\n</table>\n";
        QTest::newRow("code block keeps its lines") << "    make run   # 启动\n\n    make test"
                                                    << "<pre>make run   # 启动\n\nmake test\n</pre>\n";
        QTest::newRow("comments are dropped") << "<!-- x -->\n文字" << "<p>文字</p>\n";
    }
    // An exact comparison, including the trailing newline.
    void markdownBecomesHtml() {
        QFETCH(QString, markdown);
        QFETCH(QString, html);
        QCOMPARE(QString::fromStdString(markdownToHtml(markdown.toStdString())), html);
    }

    // Only text between a 帮助页 marker and its closing marker reaches the page, so "开发者" between the
    // two marked parts is dropped. The indented command loses its "build/app/" prefix inside
    // `<pre>`.
    void onlyTheMarkedPartsMakeThePage() {
        const std::string text = "# T\n<!-- 帮助页 -->\n用户甲\n<!-- /帮助页 -->\n开发者\n<!-- 帮助页 -->\n"
                                 "    build/app/corrivo-cli show a.xls\n<!-- /帮助页 -->\n";
        const std::string page = helpPageFromReadme(text);
        QVERIFY(page.find("用户甲") != std::string::npos);
        QVERIFY(page.find("开发者") == std::string::npos);
        QVERIFY(page.find("<pre>corrivo-cli show a.xls\n</pre>") != std::string::npos);
        // Text with no markers gives no Markdown at all.
        QVERIFY(helpMarkdown("no markers").empty());
    }

    // The program's page is the README's marked user sections, and it names
    // every feature the README names.
    void helpPageCoversTheReadmesFeatures() {
        const std::string text = readme();
        QVERIFY(!text.empty());
        const std::string& page = helpPageHtml();
        // The page compiled into the program must equal the page made from the README as it stands
        // now.
        QCOMPARE(page, helpPageFromReadme(text));  // built from this README
        const std::string chinese = chinesePart(text);
        // Each feature must be named both in the README's Chinese part and on the page made from
        // it.
        const char* features[] = {"多文档", "自动比对", "1对N汇总", "自动命名", "批量列删除", "批量删除关键字列",
                                  "规范化比对", "条件面板", "排序", "corrivo-cli", "深入提取", "导出并打开",
                                  "等同", "包含", "不等", "不含", "帮助更新", "粘贴", "所有等同", "模糊条件"};
        for (const char* feature : features) {
            QVERIFY2(chinese.find(feature) != std::string::npos, feature);
            QVERIFY2(page.find(feature) != std::string::npos, feature);
        }
        // Every readable kind, by the table of kinds.
        for (const office::DocumentType& type : office::readableDocumentTypes()) {
            const std::string ext(type.extension);
            QVERIFY2(page.find(ext + "、") != std::string::npos || page.find(ext + "，") != std::string::npos ||
                         page.find(ext + "。") != std::string::npos,
                     ext.c_str());
        }
        // Every control the Chinese README names in quotes (“…”) is on the page.
        const std::regex quoted("“([^”]{1,12})”");
        for (auto it = std::sregex_iterator(chinese.begin(), chinese.end(), quoted); it != std::sregex_iterator();
             ++it) {
            const std::string term = (*it)[1].str();
            QVERIFY2(page.find(term) != std::string::npos, term.c_str());
        }
    }

    // The splash names every readable kind.
    void splashNamesEveryReadableKind() {
        // The splash's requirements text must contain each readable extension, in the same table
        // the help page test uses.
        const QString text = SplashWindow::requirementsText();
        for (const office::DocumentType& type : office::readableDocumentTypes())
            QVERIFY2(text.contains(QString::fromUtf8(type.extension.data(), type.extension.size())),
                     qPrintable(text));
    }

    // A web page opens only when some handler exists and it is not Corrivo's own desktop file. A
    // workbook may open with Corrivo's own file. When the question cannot be asked at all, the
    // answer is to open anyway.
    void desktopOpensOnlyWithAProgramThatShowsTheFile_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("handler");  // "-": xdg-mime cannot be asked
        QTest::addColumn<bool>("opens");
        QTest::newRow("browser") << "/tmp/corrivo-help.html" << "firefox-esr.desktop" << true;
        QTest::newRow("no program for web pages") << "/tmp/corrivo-help.html" << "" << false;
        QTest::newRow("only Corrivo offered") << "/tmp/corrivo-help.html" << "org.corrivo.Corrivo.desktop" << false;
        QTest::newRow("Corrivo for a workbook") << "/tmp/结果.xlsx" << "org.corrivo.Corrivo.desktop" << true;
        QTest::newRow("no program for a workbook") << "/tmp/结果.xlsx" << "" << false;
        QTest::newRow("xdg-mime missing: Qt tries") << "/tmp/corrivo-help.html" << "-" << true;
    }
    void desktopOpensOnlyWithAProgramThatShowsTheFile() {
        QFETCH(QString, file);
        QFETCH(QString, handler);
        QFETCH(bool, opens);
        QString asked;
        // The lambda stands in for asking xdg-mime and records the type asked. `asked` must be
        // non-empty, so every case queries some type.
        const bool got = desktopCanOpen(file, [&](const QString& type) -> std::optional<QString> {
            asked = type;
            if (handler == QLatin1String("-")) return std::nullopt;
            return handler;
        });
        QCOMPARE(got, opens);
        QVERIFY(!asked.isEmpty());
    }

    // The three strings are the display, Wayland and platform values. Extra arguments can name a
    // platform with "-platform"; after "--" that word is a file name and counts for nothing.
    void windowNeedsADisplayOrAPlatform_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("possible");
        QTest::newRow("nothing") << QStringList{} << "" << "" << "" << false;
        QTest::newRow("X11") << QStringList{} << ":0" << "" << "" << true;
        QTest::newRow("Wayland") << QStringList{} << "" << "wayland-0" << "" << true;
        QTest::newRow("QT_QPA_PLATFORM") << QStringList{} << "" << "" << "offscreen" << true;
        QTest::newRow("-platform") << QStringList{"-platform", "offscreen"} << "" << "" << "" << true;
        QTest::newRow("-platform as a file after --") << QStringList{"--", "-platform"} << "" << "" << "" << false;
    }
    void windowNeedsADisplayOrAPlatform() {
        QFETCH(QStringList, args);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, platform);
        QFETCH(bool, possible);
        std::vector<std::string> raw;
        for (const QString& a : args) raw.push_back(a.toStdString());
        const std::string d = display.toStdString(), w = wayland.toStdString(), p = platform.toStdString();
        // Empty strings count as unset: the "nothing" row passes three empty strings and gets
        // false.
        QCOMPARE(windowPossible(raw, d.c_str(), w.c_str(), p.c_str()), possible);
        // With all three values null, only the arguments can allow a window. So only the
        // "-platform offscreen" row gives true here.
        QCOMPARE(windowPossible(raw, nullptr, nullptr, nullptr), possible && !args.isEmpty());
    }

    // Save dialogs start in the last folder saved to, else the documents
    // folder, never a folder the user cannot write.
    void saveDialogFolder() {
        // Test mode points `QStandardPaths` at test-specific folders, so the user's real documents
        // folder is not used.
        QStandardPaths::setTestModeEnabled(true);
        QTemporaryDir dir;
        const QString readOnly = dir.filePath(QStringLiteral("只读"));
        QVERIFY(QDir().mkpath(readOnly));
        // Owner read and execute only, so the folder exists but cannot be written.
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(QDir().mkpath(documents));
        // An existing, writable folder is kept as it is. An empty path or a folder that does not
        // exist falls back to the documents folder.
        QCOMPARE(shell::saveDialogFolder(dir.path()), dir.path());
        QCOMPARE(shell::saveDialogFolder(QString()), documents);
        QCOMPARE(shell::saveDialogFolder(dir.filePath(QStringLiteral("没有"))), documents);
        // The read-only case is checked only if the permission change actually took effect.
        if (!QFileInfo(readOnly).isWritable())  // root writes anywhere
            QCOMPARE(shell::saveDialogFolder(readOnly), documents);
        // Write permission is restored so the temporary folder can be removed at the end.
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The export dialog shows the filter of the offered suffix, and a filter
    // the user picks gives a bare name its suffix.
    void saveDialogPreselectsTheOfferedSuffix_data() {
        // The offered name's suffix picks the filter regardless of case, so ".XLS" selects the xls
        // filter. A name with no known suffix gets the first filter.
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("xlsx") << "/tmp/名单﹤——﹥户籍.xlsx" << "*.xlsx (Excel2007-2010文档)" << "xlsx";
        QTest::newRow("xls") << "/tmp/名单﹤——﹥户籍.XLS" << "*.xls (Excel文档)" << "xls";
        QTest::newRow("other: the first") << "/tmp/名单" << "*.xls (Excel文档)" << "xls";
    }
    void saveDialogPreselectsTheOfferedSuffix() {
        QFETCH(QString, offered);
        QFETCH(QString, filter);
        QFETCH(QString, suffix);
        FileDialogRequest request;
        request.initialName = offered.toStdString();
        request.filters = {{"*.xls (Excel文档)", "*.xls"}, {"*.xlsx (Excel2007-2010文档)", "*.xlsx"}};
        request.defaultSuffix = "xls";
        QFileDialog dialog;
        configureFileDialog(dialog, FileDialogKind::Save, request);
        QVERIFY(dialog.selectedNameFilter().startsWith(filter));
        QCOMPARE(dialog.defaultSuffix(), suffix);
        // Choosing the second filter and emitting `filterSelected`, as the dialog does when the
        // user picks one, switches the default suffix to xlsx.
        dialog.selectNameFilter(dialog.nameFilters().at(1));
        emit dialog.filterSelected(dialog.nameFilters().at(1));
        QCOMPARE(dialog.defaultSuffix(), QStringLiteral("xlsx"));
    }

    // A refused name keeps the dialog open and nobody is asked about
    // replacing it; an accepted existing file is asked about once.
    void saveDialogChecksTheNameBeforeAskingToReplace() {
        // Both files are created empty, so they exist for the replace question.
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("名单.xlsx"));
        const QString other = dir.filePath(QStringLiteral("旧结果.xlsx"));
        for (const QString& f : {input, other}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList checked, askedReplace;
        FileDialogRequest request;
        request.filters = {{"*.xlsx (Excel2007-2010文档)", "*.xlsx"}};
        // Refuses the input document, lets every other path through unchanged, and records each
        // path it is shown.
        request.acceptTarget = [&](const std::string& path) -> std::optional<std::string> {
            checked << QString::fromStdString(path);
            if (QString::fromStdString(path) == input) return std::nullopt;
            return path;
        };
        // Each case sets the answer `confirmReplace` gives, the dialog result expected, and how
        // many times replacing may be asked.
        struct Case {
            QString name;
            bool replace;
            int result;
            int asked;
        } cases[] = {
            {input, true, QDialog::Rejected, 0},   // refused: open, no question
            {other, false, QDialog::Rejected, 1},  // "取消": open
            {other, true, QDialog::Accepted, 1},
            {dir.filePath(QStringLiteral("新.xlsx")), false, QDialog::Accepted, 0},
        };
        for (const Case& c : cases) {
            checked.clear();
            askedReplace.clear();
            request.initialName = c.name.toStdString();
            SaveFileDialog dialog(nullptr, QStringLiteral("导出"), request);
            configureFileDialog(dialog, FileDialogKind::Save, request);
            dialog.confirmReplace = [&](const QString& path) {
                askedReplace << path;
                return c.replace;
            };
            // The result starts as Rejected, so a dialog that stays open still reads Rejected
            // after `accept()` has run its checks.
            dialog.setResult(QDialog::Rejected);
            dialog.accept();
            // The name is checked exactly once, before any question about replacing it.
            QCOMPARE(checked, QStringList{c.name});
            QCOMPARE(askedReplace.size(), c.asked);
            QCOMPARE(dialog.result(), c.result);
        }
    }
};

QTEST_MAIN(HelpAndDialogsTest)
#include "HelpAndDialogsTest.moc"
