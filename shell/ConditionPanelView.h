// SPDX-License-Identifier: GPL-3.0-or-later
// ConditionPanelView: the control panel below the result tables (分组框4
// with 分组框1): the two conditions with their operators and join, the
// switches, the start buttons and the mode label.
//
// Clicks that only set the workspace's state (a header typed, an operator
// cycled, a box ticked) are handled here through the window's `handle`;
// starting long work is the window's, asked for by the signals below. The
// panel updates its controls from the change notices it is given.
#pragma once

#include <QGroupBox>
#include <functional>

#include "engine/ViewNotices.h"
#include "engine/Workspace.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corrivo::shell {

class ClickLabel;

class ConditionPanelView : public QGroupBox {
    Q_OBJECT
public:
    ConditionPanelView(Workspace& ws, QWidget* parent);

    // Runs a handler of the panel and shows what it changed (the window's).
    std::function<void(const std::function<void()>&)> handle;

    // Updates the controls of the parts named in `changes`.
    void apply(const ViewChanges& changes, bool busy);

    QGroupBox* inner() const { return group1_; }  // 分组框1

signals:
    void runClicked();
    void deepClicked();
    void batchClicked();
    void helpClicked();
    void modeClicked();
    void listsClicked();
    // A right-click on 分组框1 (its menu), at a global position.
    void menuRequested(const QPoint& globalPos);

private:
    void createControls();
    void attachTips();
    void wire();
    void showFolds();
    void showReconcileTip();

    Workspace& ws_;
    QGroupBox* group1_ = nullptr;  // 分组框1
    QCheckBox* fuzzyBox_ = nullptr;
    QLabel* fuzzyCaption_ = nullptr;
    QLabel* foldCaption_ = nullptr;  // "条件*" while a key fold is on
    QLineEdit* header1_ = nullptr;
    QLineEdit* header2_ = nullptr;
    ClickLabel* operator1_ = nullptr;
    ClickLabel* join_ = nullptr;
    ClickLabel* operator2_ = nullptr;
    QCheckBox* allBox_ = nullptr;
    QPushButton* runButton_ = nullptr;
    QPushButton* deepButton_ = nullptr;
    QCheckBox* reconcileBox_ = nullptr;  // 选择框核对差异
    QCheckBox* multiBox_ = nullptr;
    QCheckBox* summaryBox_ = nullptr;
    QPushButton* listsButton_ = nullptr;
    QPushButton* batchButton_ = nullptr;
    QCheckBox* autoNamingBox_ = nullptr;
    ClickLabel* modeLabel_ = nullptr;
    QPushButton* helpButton_ = nullptr;
};

}  // namespace corrivo::shell
