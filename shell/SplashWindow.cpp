// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/SplashWindow.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "office/DocumentKinds.h"
#include "shell/ClickLabel.h"

namespace corrivo::shell {

namespace {
// A ClickLabel at a fixed place, with a transparent background and near-white text, so the picture
// drawn in paintEvent shows behind it.
ClickLabel* label(QWidget* parent, const char* name, const QString& text, QRect place) {
    auto* l = new ClickLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setGeometry(place);
    l->setAttribute(Qt::WA_TranslucentBackground);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0xF4, 0xF7, 0xFB));
    l->setPalette(p);
    return l;
}
}  // namespace

// A frameless top-level window fixed at 501 × 325, the size that the label places and the drawing
// coordinates below are laid out for.
SplashWindow::SplashWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("SplashWindow"));
    setWindowTitle(QStringLiteral("Corrivo"));
    setGeometry(50, 50, 501, 325);
    setFixedSize(501, 325);
    // Placed between the separator lines that paintEvent draws at y 250 and y 296: it spans y 257
    // to 293.
    ClickLabel* requirements = label(this, "透明标签3", requirementsText(), QRect(24, 257, 453, 36));
    requirements->setWordWrap(true);
    ClickLabel* quit = label(this, "透明标签2", QStringLiteral("退出"), QRect(44, 307, 32, 16));
    ClickLabel* enter = label(this, "透明标签1", QStringLiteral("进入程序"), QRect(409, 307, 48, 16));
    quit->setCursor(Qt::PointingHandCursor);
    enter->setCursor(Qt::PointingHandCursor);
    // A release over either label is passed on as the window's own signal.
    connect(quit, &ClickLabel::released, this, &SplashWindow::quitRequested);
    connect(enter, &ClickLabel::released, this, &SplashWindow::enterRequested);
}

// The extensions follow the colon, separated by spaces, in the order readableDocumentTypes gives
// them.
QString SplashWindow::requirementsText() {
    QString text = QStringLiteral("系统要求：无需安装 Office。能读取 Excel、WPS、OpenDocument 表格，文本名单和 Access 数据库：");
    QStringList extensions;
    for (const office::DocumentType& type : office::readableDocumentTypes())
        extensions << QString::fromUtf8(type.extension.data(), static_cast<qsizetype>(type.extension.size()));
    return text + extensions.join(QLatin1Char(' '));
}

// Our own picture: two lists side by side, matching rows joined by lines,
// over a deep blue ground.
void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A vertical gradient, lighter blue at the top and darker at the bottom.
    QLinearGradient ground(0, 0, 0, height());
    ground.setColorAt(0, QColor(0x1B, 0x3A, 0x5C));
    ground.setColorAt(1, QColor(0x0C, 0x1D, 0x30));
    p.fillRect(rect(), ground);

    QFont title = font();
    title.setPointSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0xFF, 0xFF, 0xFF));
    p.drawText(QRect(24, 18, 300, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Corrivo"));
    QFont sub = font();
    sub.setPointSize(12);
    p.setFont(sub);
    p.setPen(QColor(0xA9, 0xC8, 0xE8));
    p.drawText(QRect(26, 72, 440, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("表格名单比对与提取"));

    // Two lists of rows.
    const int top = 112, rowH = 16, rows = 7;
    const QRect left(40, top, 150, rows * rowH), right(310, top, 150, rows * rowH);
    const bool matched[rows] = {true, false, true, false, false, true, false};
    // Right row i is joined to left row partner[i]: right 0 to left 2, right 2 to left 0, and
    // right 5 to left 5. The value -1 appears only where matched is false, so it is never drawn.
    const int partner[rows] = {2, -1, 0, -1, -1, 5, -1};
    for (const QRect& list : {left, right}) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xFF, 0xFF, 30));
        // Each list gets a translucent rounded panel 6 pixels larger on every side, with stripes
        // alternating between alpha 70 and alpha 40.
        p.drawRoundedRect(list.adjusted(-6, -6, 6, 6), 6, 6);
        for (int i = 0; i < rows; ++i) {
            p.setBrush(QColor(0xFF, 0xFF, 0xFF, i % 2 ? 40 : 70));
            // Rows are inset 2 pixels at the top and bottom, leaving a 4-pixel gap between
            // stripes.
            p.drawRect(QRect(list.left(), list.top() + i * rowH + 2, list.width(), rowH - 4));
        }
    }
    for (int i = 0; i < rows; ++i) {
        if (!matched[i]) continue;
        // The line runs from 4 pixels right of the left list to 4 pixels left of the right list,
        // at each row's middle (top + i × 16 + 8).
        const QPointF a(left.right() + 4, left.top() + partner[i] * rowH + rowH / 2.0);
        const QPointF b(right.left() - 4, right.top() + i * rowH + rowH / 2.0);
        QPainterPath path(a);
        // Control points 50 pixels straight out from each end make an S-shaped curve between rows
        // of different heights.
        path.cubicTo(a + QPointF(50, 0), b - QPointF(50, 0), b);
        p.setPen(QPen(QColor(0xFF, 0xC8, 0x3D), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xC8, 0x3D, 170));
        // Both joined rows are painted amber over their stripes.
        p.drawRect(QRect(right.left(), right.top() + i * rowH + 2, right.width(), rowH - 4));
        p.drawRect(QRect(left.left(), left.top() + partner[i] * rowH + 2, left.width(), rowH - 4));
    }

    p.setPen(QColor(0xFF, 0xFF, 0xFF, 60));
    // The two separators frame the requirements text.
    p.drawLine(20, 250, width() - 20, 250);
    p.drawLine(20, 296, width() - 20, 296);
}

}  // namespace corrivo::shell
