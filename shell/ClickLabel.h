// SPDX-License-Identifier: GPL-3.0-or-later
// ClickLabel: a transparent label that reports presses and releases of the
// left mouse button (the operator labels act on a press, the mode label and
// the splash labels on a release over them).
#pragma once

#include <QLabel>

namespace corrivo::shell {

class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void pressed();
    void released();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace corrivo::shell
