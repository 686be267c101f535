// corrivo: the desktop program. The splash window first; "进入程序" opens the
// main window, "退出" ends the program.
#include <QApplication>
#include <QFont>
#include <QTimer>
#include <memory>

#include "engine/Workspace.h"
#include "shell/MainWindow.h"
#include "shell/ProcessCheck.h"
#include "shell/QtPort.h"
#include "shell/SplashWindow.h"

using namespace corrivo;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corrivo"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), font.family()});
    font.setPointSize(9);
    QApplication::setFont(font);

    // The global working state lives as long as the program.
    Workspace ws;
    shell::QtPort port;
    std::unique_ptr<shell::MainWindow> window;

    auto* splash = new shell::SplashWindow;
    QObject::connect(splash, &shell::SplashWindow::quitRequested, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(splash, &shell::SplashWindow::enterRequested, &app, [&] {
        if (window) return;
        splash->hide();
        window = std::make_unique<shell::MainWindow>(ws, port);
        window->show();
        splash->deleteLater();
        // The download-manager check runs once the window is on screen.
        QTimer::singleShot(0, window.get(), [&] {
            shell::ProcessCheck check;
            check.run(port);
        });
    });
    splash->show();
    const int code = app.exec();
    window.reset();
    return code;
}
