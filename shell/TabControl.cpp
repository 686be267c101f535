// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/TabControl.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QUrl>

namespace corrivo::shell {

namespace {
// The tab bar takes the top 20 pixels of the control; the frame in paintEvent and the pages placed
// by the owner start from this height.
constexpr int kBarHeight = 20;
}

TabControl::TabControl(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)) {
    bar_->setObjectName(QStringLiteral("tabBar"));
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    bar_->setUsesScrollButtons(true);
    bar_->setFocusPolicy(Qt::NoFocus);
    // width() at construction is only the initial size; resizeEvent stretches the bar again every
    // time the control is resized.
    bar_->setGeometry(0, 0, width(), kBarHeight);
    // Visibility is updated before the signal is re-emitted, so listeners already find the new
    // page's widgets shown.
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        showCurrent();
        emit currentChanged(index);
    });
}

// The widgets are reparented and hidden but not moved; the caller places them afterwards. pages_
// is appended before addTab, so a currentChanged raised by the bar already finds the new page.
int TabControl::addPage(const QString& text, const QList<QWidget*>& widgets) {
    pages_.append(widgets);
    for (QWidget* w : widgets) {
        w->setParent(this);
        w->hide();
    }
    const int index = bar_->addTab(text);
    // Page widgets made children later stack above the bar; raising it keeps the tabs visible
    // where a page reaches into the top 20 pixels.
    bar_->raise();
    showCurrent();
    return index;
}

int TabControl::count() const { return bar_->count(); }
int TabControl::currentIndex() const { return bar_->currentIndex(); }
void TabControl::setCurrentIndex(int index) { bar_->setCurrentIndex(index); }
QString TabControl::tabText(int index) const { return bar_->tabText(index); }
void TabControl::setTabText(int index, const QString& text) {
    // Callers may pass the same text on every pass; an unchanged text is not set again.
    if (bar_->tabText(index) != text) bar_->setTabText(index, text);
}

void TabControl::setSuppressed(QWidget* widget, bool suppressed) {
    // Asking for the state a widget already has returns without touching any visibility.
    if (suppressed == suppressed_.contains(widget)) return;
    if (suppressed)
        suppressed_.insert(widget);
    else
        suppressed_.remove(widget);
    showCurrent();
}

void TabControl::showCurrent() {
    // With no tabs the index is -1, so every page widget is hidden.
    const int current = bar_->currentIndex();
    for (int i = 0; i < pages_.size(); ++i)
        for (QWidget* w : pages_[i]) w->setVisible(i == current && !suppressed_.contains(w));
}

void TabControl::resizeEvent(QResizeEvent*) { bar_->setGeometry(0, 0, width(), kBarHeight); }

void TabControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // The frame starts one pixel above the bar's bottom edge so the two overlap. For a height of
    // 200 the rect runs from y 19 with height 181, ending at y 199.
    frame.rect = QRect(0, kBarHeight - 1, width(), height() - kBarHeight + 1);
    frame.shape = QTabBar::RoundedNorth;
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &p, this);
}

void TabControl::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && acceptsNow())
        event->acceptProposedAction();
    else
        event->ignore();
}

// The acceptance is checked again on every move, because acceptsNow() can change while a drag
// hovers.
void TabControl::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls() && acceptsNow())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TabControl::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls() || !acceptsNow()) {
        event->ignore();
        return;
    }
    // Only local files are kept; other URLs are dropped silently.
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    // When no local file remains, the drop is refused and filesDropped is never emitted with an
    // empty list.
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(paths);
}

}  // namespace corrivo::shell
