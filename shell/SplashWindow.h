// SplashWindow: the start-up window, 501 × 325, with its own drawn picture,
// the requirements line and the two labels "进入程序" and "退出".
#pragma once

#include <QWidget>

namespace corrivo::shell {

class ClickLabel;

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);

    static constexpr const char* kRequirements =
        "系统要求:无需安装 Office;支持Excel(03/07)、Access(97–2010)文档";

signals:
    // A release over "进入程序".
    void enterRequested();
    // A release over "退出".
    void quitRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace corrivo::shell
