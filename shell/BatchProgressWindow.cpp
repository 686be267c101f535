// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/BatchProgressWindow.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "batch/BatchRun.h"
#include "engine/Workspace.h"

namespace corrivo {

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

// Builds the fixed layout first and wires the buttons, then ends with sync() so the labels hold
// the workspace's values before the window is first shown.
BatchProgressWindow::BatchProgressWindow(Workspace& ws, QWidget* parent)
    : QWidget(parent, Qt::Window), ws_(ws) {
    setObjectName("批量比对进度");
    setWindowTitle(qs(batchText::kProgressCaption));
    // The design size, 480 × 59, grown by one row for "停止".
    setFixedSize(batchText::kProgressWidth, batchText::kProgressHeight + 30);
    // Translucent where the window system allows it.
    setWindowOpacity(batchText::kProgressOpacity / 255.0);
    // Closing it must never end the program while the main window is hidden.
    setAttribute(Qt::WA_QuitOnClose, false);

    // Child geometry is in pixels: the labels and the minimise button are placed inside the group
    // box, while the stop button belongs to the window itself and sits below the box, in the row
    // added by setFixedSize.
    group_ = new QGroupBox(this);
    group_->setObjectName("分组框1");
    group_->setGeometry(7, 0, 459, 48);
    caption_ = new QLabel(qs(batchText::kProgressCaption), group_);
    caption_->setObjectName("透明标签1");
    caption_->setGeometry(11, 13, 198, 24);
    pair_ = new QLabel(group_);
    pair_->setObjectName("透明标签2");
    pair_->setGeometry(209, 13, 56, 24);
    total_ = new QLabel(group_);
    total_->setObjectName("透明标签3");
    total_->setGeometry(265, 13, 112, 24);
    minimise_ = new QPushButton(qs(batchText::kMinimise), group_);
    minimise_->setObjectName("按钮1");
    minimise_->setGeometry(380, 13, 72, 24);
    stop_ = new QPushButton(qs(batchText::kStop), this);
    stop_->setObjectName("按钮停止");
    stop_->setGeometry(387, 54, 72, 24);

    // Reports the minimise to the workspace first, then minimises this window.
    connect(minimise_, &QPushButton::clicked, this, [this] {
        minimiseBatchProgress(ws_);
        showMinimized();
    });
    // Re-reads the workspace right after stopBatch, so the button's enabled state follows whatever
    // the command changed.
    connect(stop_, &QPushButton::clicked, this, [this] {
        stopBatch(ws_);
        sync();
    });
    sync();
}

// Never shows the window; showing is left to the caller. When the workspace marks the progress as
// closed, the window is only hidden and the labels keep their last text.
void BatchProgressWindow::sync() {
    const BatchProgressState& p = ws_.batchProgress;
    if (!p.open) {
        if (isVisible()) hide();
        return;
    }
    caption_->setText(qs(p.caption));
    pair_->setText(qs(p.pair));
    total_->setText(qs(p.total));
    // Enabled only when the progress state allows it and a batch is still running.
    stop_->setEnabled(p.stopEnabled && ws_.batchRunning);
}

// A close by hand goes through closeBatchProgress before Qt hides the window; WA_QuitOnClose being
// off keeps that close from quitting the application.
void BatchProgressWindow::closeEvent(QCloseEvent* event) {
    closeBatchProgress(ws_);
    event->accept();
}

}  // namespace corrivo
