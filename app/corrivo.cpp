// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo: the desktop program. Without files the splash window comes first;
// "进入程序" opens the main window, "退出" ends the program. With files
// (`corrivo FILE…`, as a file manager starts it) the main window opens at
// once and takes them.
#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "engine/Version.h"
#include "engine/Workspace.h"
#include "shell/CommandLine.h"
#include "shell/MainWindow.h"
#include "shell/ProcessCheck.h"
#include "shell/QtPort.h"
#include "shell/QtTranslations.h"
#include "shell/SplashWindow.h"

using namespace corrivo;

namespace {

std::vector<std::string> arguments(const QStringList& list) {
    std::vector<std::string> args;
    for (qsizetype i = 1; i < list.size(); ++i) args.push_back(list[i].toStdString());
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    // --version, --help and a mistyped option answer without a display.
    const std::vector<std::string> raw(argv + 1, argv + argc);
    const shell::CommandLine early = shell::earlyCommandLine(raw);
    switch (early.action) {
        case shell::CommandLine::Version: std::cout << shell::versionText(); return 0;
        case shell::CommandLine::Help: std::cout << shell::usageText(); return 0;
        case shell::CommandLine::UsageError:
            std::cerr << "corrivo: " << early.error << "\n\n" << shell::usageText();
            return 2;
        case shell::CommandLine::Run: break;
    }
    // Without a display Qt would abort (and advise reinstalling): say what is
    // wrong instead.
    if (!shell::windowPossible(raw, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                               std::getenv("QT_QPA_PLATFORM"))) {
        std::cerr << shell::noDisplayText();
        return shell::kExitNoDisplay;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corrivo"));
    QApplication::setApplicationVersion(QStringLiteral(CORRIVO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.corrivo.Corrivo"));
    // Qt's own dialog texts come from qt6-translations-l10n (recommended, not
    // required): without it they show in English, which is said once here.
    if (shell::installQtTranslations(app, QLocale::system()).isEmpty())
        std::cerr << "corrivo：未找到 Qt 的中文翻译（软件包 qt6-translations-l10n），Qt 对话框中的部分文字将显示为英文。\n"
                     "corrivo: Qt's Chinese translations (package qt6-translations-l10n) are missing: "
                     "some texts of Qt's dialogs show in English.\n";
    QApplication::setStyle(QStringLiteral("Fusion"));
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), font.family()});
    font.setPointSize(9);
    QApplication::setFont(font);

    const shell::CommandLine line = shell::parseCommandLine(arguments(QApplication::arguments()));
    if (line.action == shell::CommandLine::UsageError) {
        std::cerr << "corrivo: " << line.error << "\n\n" << shell::usageText();
        return 2;
    }

    // The global working state lives as long as the program.
    Workspace ws;
    shell::QtPort port;
    std::unique_ptr<shell::MainWindow> window;

    auto openMainWindow = [&] {
        window = std::make_unique<shell::MainWindow>(ws, port);
        window->show();
        // The download-manager check runs once the window is on screen, then
        // the documents given on the command line are taken.
        QTimer::singleShot(0, window.get(), [&] {
            shell::ProcessCheck check;
            check.run(port);
            QStringList files;
            for (const std::string& f : line.files) files << QString::fromStdString(f);
            window->openFiles(files);
        });
    };

    if (!line.files.empty()) {
        openMainWindow();
    } else {
        auto* splash = new shell::SplashWindow;
        QObject::connect(splash, &shell::SplashWindow::quitRequested, &app, [] { QCoreApplication::exit(0); });
        QObject::connect(splash, &shell::SplashWindow::enterRequested, &app, [&, splash] {
            if (window) return;
            splash->hide();
            openMainWindow();
            splash->deleteLater();
        });
        splash->show();
    }
    const int code = app.exec();
    window.reset();
    return code;
}
