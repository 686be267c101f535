// SPDX-License-Identifier: GPL-3.0-or-later
// SplashWindow: the start-up window, 501 × 325, with its own drawn picture,
// the requirements (two lines) and the two labels "进入程序" and "退出".
#pragma once

#include <QWidget>

namespace corrivo::shell {

class ClickLabel;

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);

    // The requirements line: no Office needed, and every readable kind by
    // its extensions, from the table of readable kinds.
    static QString requirementsText();

signals:
    // A release over "进入程序".
    void enterRequested();
    // A release over "退出".
    void quitRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace corrivo::shell
