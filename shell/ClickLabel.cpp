// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ClickLabel.h"

#include <QMouseEvent>

namespace corrivo::shell {

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    // Fires on any left press while enabled; the base handler still runs, so QLabel's own
    // behaviour is kept.
    if (event->button() == Qt::LeftButton && isEnabled()) emit pressed();
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Fires only when the pointer is released still inside the label, so dragging off before
    // letting go cancels it.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()))
        emit released();
    QLabel::mouseReleaseEvent(event);
}

}  // namespace corrivo::shell
