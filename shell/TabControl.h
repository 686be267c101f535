// SPDX-License-Identifier: GPL-3.0-or-later
// TabControl: a tab bar over pages whose widgets sit at fixed places inside
// the control, as the main window's tab controls place their tables (a
// table at 3, 20 of its tab control). Only the current page's widgets are
// shown. Files dropped on the control are offered through filesDropped.
#pragma once

#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>

class QTabBar;

namespace corrivo::shell {

class TabControl : public QWidget {
    Q_OBJECT
public:
    explicit TabControl(QWidget* parent = nullptr);

    // Adds a page holding `widgets` (children of this control). Returns its index.
    int addPage(const QString& text, const QList<QWidget*>& widgets);
    int count() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    QString tabText(int index) const;
    void setTabText(int index, const QString& text);
    QTabBar* tabBar() const { return bar_; }

    // A widget of a page kept hidden even while its page is current.
    void setSuppressed(QWidget* widget, bool suppressed);

    // Whether a drop is accepted now; drops are refused when it says no.
    std::function<bool()> dropsAccepted;

signals:
    void currentChanged(int index);
    void filesDropped(const QStringList& paths);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showCurrent();
    bool acceptsNow() const { return !dropsAccepted || dropsAccepted(); }

    QTabBar* bar_;
    QList<QList<QWidget*>> pages_;
    QSet<QWidget*> suppressed_;
};

}  // namespace corrivo::shell
