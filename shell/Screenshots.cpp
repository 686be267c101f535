// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo-screenshots: pictures of the main window in both view modes, with
// documents loaded and an extraction run, and of the multi-document panel,
// for the documentation.
//
//   corrivo-screenshots FIXTURE_FOLDER OUTPUT_FOLDER
//
// Refuses to write pictures when the window's font cannot draw Chinese text.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTableView>
#include <cstdio>

#include "batch/DocumentLists.h"
#include "engine/ConditionPanel.h"
#include "engine/Workspace.h"
#include "shell/MainWindow.h"
#include "shell/QtPort.h"

using namespace corrivo;

int main(int argc, char** argv) {
    // QApplication is built before argv is checked, so the Qt options it recognises are taken out
    // of argc and argv first.
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: corrivo-screenshots FIXTURE_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    // Fusion style and a 9-point font, with the named Chinese families tried first.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), font.family()});
    font.setPointSize(9);
    QApplication::setFont(font);
    const QString sample = QStringLiteral("比对提取结果表一姓名电话");
    const QFontMetrics metrics(font);
    // Every character of the sample must be in the chosen font; otherwise the program exits with 1
    // before any window is built.
    for (QChar c : sample)
        if (!metrics.inFont(c)) {
            std::fprintf(stderr, "the font %s cannot draw Chinese text; install fonts-wqy-microhei\n",
                         qPrintable(QFontInfo(font).family()));
            return 1;
        }

    const QString fixtures = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    Workspace ws;
    shell::QtPort port;
    // The file answerer hands out these paths in order, one per dialog. The first import gets
    // 名单.xlsx, the second gets 户籍.xlsx, and any later dialog is answered as cancelled.
    QStringList opens = {fixtures + QStringLiteral("/名单.xlsx"), fixtures + QStringLiteral("/户籍.xlsx")};
    port.fileAnswerer = [&](shell::FileDialogKind, const FileDialogRequest&) -> std::optional<std::string> {
        if (opens.isEmpty()) return std::nullopt;
        return opens.takeFirst().toStdString();
    };
    // Messages are printed to stderr and answered Ok, so no message box waits for a click.
    port.messageAnswerer = [](const Message& m) {
        std::fprintf(stderr, "%s: %s\n", m.title.c_str(), m.text.c_str());
        return Answer::Ok;
    };
    shell::MainWindow window(ws, port);
    window.show();
    window.resize(900, 640);
    QCoreApplication::processEvents();

    // This order matters: Query takes the first queued path and Source takes the second.
    window.importDocument(SetRole::Query);
    window.importDocument(SetRole::Source);
    setHeader1Text(ws, "姓名");
    window.showChanges();
    window.startRun();
    QCoreApplication::processEvents();

    // ok collects every save. Each later save runs before `&& ok` is tested, so all three pictures
    // are attempted even when one fails.
    bool ok = window.grab().save(out + QStringLiteral("/main-window-normal.png"));
    window.switchViewMode();
    window.layoutPass();
    window.showChanges();
    QCoreApplication::processEvents();
    ok = window.grab().save(out + QStringLiteral("/main-window-maximised.png")) && ok;

    // The multi-document panel with both lists filled.
    window.switchViewMode();
    window.layoutPass();
    setMultiDocumentMode(ws, true);
    AppendPaths(ws.queryDocuments, {(fixtures + QStringLiteral("/名单.xlsx")).toStdString()});
    AppendPaths(ws.sourceDocuments, {(fixtures + QStringLiteral("/户籍.xlsx")).toStdString(),
                                     (fixtures + QStringLiteral("/名单.xlsx")).toStdString()});
    swapMultiDocumentPanel(ws);
    window.showChanges();
    QCoreApplication::processEvents();
    ok = window.grab().save(out + QStringLiteral("/main-window-multi-document.png")) && ok;
    // Exit code 0 only when all three pictures were written.
    return ok ? 0 : 1;
}
