// SPDX-License-Identifier: GPL-3.0-or-later
// The batch run's progress window: a small translucent window of its own
// showing which pair runs ("1/3") and the document counts ("总数：2/3"), with
// "最小化窗口" and "停止". It shows Workspace::batchProgress and changes it
// only through the batch commands: "停止" asks the run to end after the
// current pair, and closing the window by hand neither stops the run nor
// ends the program (the run just stops writing the labels).
#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;

namespace corrivo {

struct Workspace;

class BatchProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit BatchProgressWindow(Workspace& ws, QWidget* parent = nullptr);

    // Takes the labels from the workspace; hides the window once the run has
    // closed it.
    void sync();

    QLabel* pairLabel() const { return pair_; }
    QLabel* totalLabel() const { return total_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* minimiseButton() const { return minimise_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Workspace& ws_;
    QGroupBox* group_;
    QLabel* caption_;
    QLabel* pair_;
    QLabel* total_;
    QPushButton* minimise_;
    QPushButton* stop_;
};

}  // namespace corrivo
