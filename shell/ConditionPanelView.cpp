// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ConditionPanelView.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <sstream>

#include "batch/DocumentLists.h"
#include "engine/ConditionPanel.h"
#include "shell/ClickLabel.h"
#include "shell/Controls.h"
#include "shell/QtPort.h"

namespace corrivo::shell {

using namespace controls;

namespace {

// A caption of several lines is shown whole: as tall and wide as its text
// needs, centred on its design place, kept between `top` and `bottom` (the
// box above it and its frame's lower edge).
void fitCaptionBelowBox(QLabel* caption, int top, int bottom) {
    // The caption only grows, never shrinks. Example: design 6,28 24×36 in a box 73 high, with a
    // text that needs 30×50: the centre x 18 gives r = (3, 28, 30×50). Its bottom 77 passes 71 (73
    // − 2), so it moves up to top 22. That is above 24 (8 + 16), so it moves back down to top 24:
    // `top` wins when both limits cannot hold.
    const QSize need = caption->sizeHint();
    QRect r = caption->geometry();
    const int w = std::max(r.width(), need.width());
    const int h = std::max(r.height(), need.height());
    r = QRect(r.center().x() - w / 2, r.y(), w, h);
    if (r.bottom() > bottom) r.moveBottom(bottom);
    if (r.top() < top) r.moveTop(top);
    // Top alignment puts any spare height below the text.
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption->setGeometry(r);
}

// A check box whose caption is shown whole in any font: as wide as it needs,
// moved left when `rightEdge` would cut it, never left of `leftmost`.
void fitBoxCaption(QCheckBox* box, int leftmost, int rightEdge) {
    // The width only grows. left = max(leftmost, min(x, rightEdge − need)). Example for the
    // reconcile box (x 337, right edge 413): need 90 gives 323. Need 200 gives 213, raised to
    // leftmost 232, and the box then reaches past the right edge: `leftmost` wins.
    const int need = std::max(box->width(), box->sizeHint().width());
    const int left = std::max(leftmost, std::min(box->x(), rightEdge - need));
    box->setGeometry(left, box->y(), need, box->height());
}

}  // namespace

// Controls exist before the tips are attached (showReconcileTip reads the box and the workspace),
// and wiring comes last, so no signal reaches the workspace during construction.
ConditionPanelView::ConditionPanelView(Workspace& ws, QWidget* parent) : QGroupBox(parent), ws_(ws) {
    setObjectName(q("分组框4"));
    setGeometry(8, 454, 744, 73);
    createControls();
    attachTips();
    wire();
}

void ConditionPanelView::createControls() {
    group1_ = group(this, "分组框1", 8, 0, 730, 73);
    QWidget* p = group1_;
    fuzzyBox_ = place(new QCheckBox(p), "选择框模糊条件", 12, 8, 16, 16);
    fuzzyCaption_ = label(p, "透明标签14", "模糊\n\n条件", 6, 28, 24, 36);
    // Kept below the fuzzy box's lower edge (8 + 16) and two pixels above the group's lower edge.
    fitCaptionBelowBox(fuzzyCaption_, 8 + 16, group1_->height() - 2);
    label(p, "透明标签4", "提取条件1:列头", 45, 17, 88, 16);
    header1_ = place(new QLineEdit(p), "编辑框_比对列1", 40, 41, 98, 20);
    operator1_ = clickLabel(p, "透明标签12", "等同", 142, 43, 28, 16);
    allBox_ = place(new QCheckBox(q("所有等同"), p), "选择框所有", 149, 15, 70, 20);
    join_ = clickLabel(p, "透明标签11", "and", 174, 43, 20, 16);
    operator2_ = clickLabel(p, "透明标签13", "等同", 198, 43, 28, 16);
    label(p, "透明标签5", "提取条件2:列头", 237, 17, 88, 16);
    header2_ = place(new QLineEdit(p), "编辑框_比对列2", 232, 41, 98, 20);
    runButton_ = place(new QPushButton(q("比对提取"), p), "按钮_比对提取", 337, 15, 69, 20);
    deepButton_ = place(new QPushButton(q("深入提取"), p), "按钮_深入提取", 337, 41, 69, 20);
    // The reconciliation switch: in the free strip along the panel's top,
    // right above the button whose run it turns into a reconciliation; no
    // control moves.
    reconcileBox_ = place(new QCheckBox(q(ws_.reconcileMode.caption), p), "选择框核对差异", 337, 0, 76, 15);
    fitBoxCaption(reconcileBox_, 232, 413);
    auto* divider = place(new QFrame(p), "分隔条1", 415, 7, 3, 64);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    multiBox_ = place(new QCheckBox(q("开启多个文档"), p), "选择框开启多文档", 426, 17, 94, 15);
    summaryBox_ = place(new QCheckBox(q("开启1对N汇总"), p), "选择框1toN", 426, 43, 94, 16);
    listsButton_ = place(new QPushButton(q("添加多文档"), p), "按钮设置多文档", 526, 15, 69, 20);
    batchButton_ = place(new QPushButton(q("自动比对"), p), "按钮自动比对", 526, 41, 69, 20);
    autoNamingBox_ = place(new QCheckBox(q("开启自动命名功能"), p), "选择框自动命名", 607, 17, 116, 16);
    // Its caption is shown whole in any font (the buttons beside it end at 595).
    fitBoxCaption(autoNamingBox_, listsButton_->geometry().right() + 6, group1_->width() - 3);
    modeLabel_ = clickLabel(p, "透明标签最大化", "最大化", 607, 43, 43, 16);
    helpButton_ = place(new QPushButton(q("帮助更新"), p), "按钮_关于", 654, 41, 69, 20);
    // The panel's caption while any key fold is on: in the free strip at its
    // top left, beside the fuzzy box and its "模糊 条件" caption and above
    // "提取条件1", where a group box shows its title; no control moves.
    foldCaption_ = label(p, "条件规范化标记", "条件*", 30, 1, 40, 15);
    foldCaption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Stays hidden until showFolds finds a key fold on.
    foldCaption_->hide();
}

void ConditionPanelView::attachTips() {
    auto tip = [](QWidget* w, const char* text) { w->setToolTip(displayText(text)); };
    tip(deepButton_, "将提取的结果复制到被提取文档表格中\r\n便于您进入深入提取！");
    tip(runButton_, "按选择的条件进行比对提取！");
    tip(allBox_, "查找被提取文档中等同于需提取文档的所有项！");
    tip(header2_, "等同内容查找的第2个条件！\r\n只在等同内容查找时有效，\r\n且与原表内容列的先后无关！");
    tip(header1_, "所有查找选项的必备条件项！");
    tip(helpButton_, "程序简要说明！");
    showReconcileTip();
}

void ConditionPanelView::wire() {
    // A box the workspace refused to change shows the workspace's value again.
    auto box = [this](QCheckBox* b, CheckBox Workspace::*field, auto&& change) {
        connect(b, &QCheckBox::clicked, this, [this, b, field, change](bool on) {
            handle([this, on, change] { change(on); });
            setBox(b, ws_.*field, true);
            // Only these two boxes are greyed out while busy; apply() does the same whenever the
            // busy state changes.
            if (ws_.isBusy() && (b == multiBox_ || b == reconcileBox_)) b->setEnabled(false);
        });
    };
    // textEdited fires only on edits by the user, not on setText, so setEdit in apply() does not
    // feed back into the workspace.
    connect(header1_, &QLineEdit::textEdited, this,
            [this](const QString& text) { handle([this, text] { setHeader1Text(ws_, text.toStdString()); }); });
    connect(header2_, &QLineEdit::textEdited, this,
            [this](const QString& text) { handle([this, text] { ws_.header2.text = text.toStdString(); }); });
    // Operator and join labels act on press; the mode label acts on release over it.
    connect(operator1_, &ClickLabel::pressed, this, [this] { handle([this] { cycleOperator1(ws_); }); });
    connect(operator2_, &ClickLabel::pressed, this, [this] { handle([this] { cycleOperator2(ws_); }); });
    connect(join_, &ClickLabel::pressed, this, [this] { handle([this] { toggleJoin(ws_); }); });
    connect(modeLabel_, &ClickLabel::released, this, &ConditionPanelView::modeClicked);
    box(allBox_, &Workspace::allSwitch, [this](bool) { clickAllSwitch(ws_); });
    box(fuzzyBox_, &Workspace::fuzzyHeader, [this](bool on) { ws_.fuzzyHeader.checked = on; });
    box(summaryBox_, &Workspace::summary1toN, [this](bool on) { ws_.summary1toN.checked = on; });
    box(autoNamingBox_, &Workspace::autoNaming, [this](bool on) { ws_.autoNaming.checked = on; });
    // Refused while long work runs: the box shows the workspace's value again.
    box(multiBox_, &Workspace::multiDocument, [this](bool on) {
        if (!ws_.isBusy()) setMultiDocumentMode(ws_, on);
    });
    box(reconcileBox_, &Workspace::reconcileMode, [this](bool on) {
        if (!ws_.isBusy()) ws_.reconcileMode.checked = on;
    });
    connect(listsButton_, &QPushButton::clicked, this, &ConditionPanelView::listsClicked);
    connect(batchButton_, &QPushButton::clicked, this, &ConditionPanelView::batchClicked);
    connect(runButton_, &QPushButton::clicked, this, &ConditionPanelView::runClicked);
    connect(deepButton_, &QPushButton::clicked, this, &ConditionPanelView::deepClicked);
    connect(helpButton_, &QPushButton::clicked, this, &ConditionPanelView::helpClicked);
    // A right click anywhere on the group asks for the panel menu at global screen coordinates.
    group1_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(group1_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit menuRequested(group1_->mapToGlobal(pos)); });
}

// Updates only the parts flagged in `c`. A change of the busy state also refreshes every control
// whose enabled state depends on `busy`: each button is enabled only when its workspace flag is
// set and no long work runs.
void ConditionPanelView::apply(const ViewChanges& c, bool busy) {
    const bool busyMoved = c.has(ViewPart::Busy);
    if (c.has(ViewPart::Operators)) {
        setLabel(operator1_, ws_.operator1);
        setLabel(join_, ws_.join);
        setLabel(operator2_, ws_.operator2);
    }
    if (c.has(ViewPart::Captions)) setColour(fuzzyCaption_, ws_.fuzzyCaption.colour);
    if (c.has(ViewPart::Header1)) setEdit(header1_, ws_.header1);
    if (c.has(ViewPart::Header2)) setEdit(header2_, ws_.header2);
    if (c.has(ViewPart::AllSwitch)) setBox(allBox_, ws_.allSwitch, true);
    if (c.has(ViewPart::FuzzyHeader)) setBox(fuzzyBox_, ws_.fuzzyHeader, false);
    if (c.has(ViewPart::Summary)) setBox(summaryBox_, ws_.summary1toN, true);
    if (c.has(ViewPart::AutoNaming)) setBox(autoNamingBox_, ws_.autoNaming, true);
    if (c.has(ViewPart::MultiDocument) || busyMoved) {
        setBox(multiBox_, ws_.multiDocument, true);
        if (busy) multiBox_->setEnabled(false);
    }
    if (c.has(ViewPart::Reconcile) || busyMoved) {
        setBox(reconcileBox_, ws_.reconcileMode, true);
        if (busy) reconcileBox_->setEnabled(false);
        showReconcileTip();
    }
    if (c.has(ViewPart::RunButtons) || busyMoved) {
        runButton_->setEnabled(ws_.runButton.enabled && !busy);
        deepButton_->setEnabled(ws_.deepButton.enabled && !busy);
    }
    if (c.has(ViewPart::MultiDocButtons) || busyMoved) {
        // An empty caption in the workspace leaves the current text; the text is set only when it
        // differs.
        if (!ws_.multiDocButton.caption.empty() && listsButton_->text() != q(ws_.multiDocButton.caption))
            listsButton_->setText(q(ws_.multiDocButton.caption));
        listsButton_->setEnabled(ws_.multiDocButton.enabled && !busy);
        batchButton_->setEnabled(ws_.batchButton.enabled && !busy);
    }
    if (c.has(ViewPart::ViewMode)) {
        const QString mode = q(viewModeCaption(ws_.viewMode));
        // Compared before setting, so an unchanged caption is not reset.
        if (modeLabel_->text() != mode) modeLabel_->setText(mode);
        modeLabel_->setEnabled(ws_.maximiseLabel.enabled);
    }
    if (c.has(ViewPart::KeyFolds)) showFolds();
}

void ConditionPanelView::showFolds() {
    const KeyNormalisation& rules = ws_.keyNormalisation;
    foldCaption_->setVisible(rules.any());
    // The tip lists the active normalisation rules; it is empty when no rule is on.
    const QString tip = rules.any() ? q("规范化比对：") + q(normalisationLabels(rules)) : QString();
    // The group and the fold caption share one tip, updated only when its text changes.
    if (group1_->toolTip() != tip) {
        group1_->setToolTip(tip);
        foldCaption_->setToolTip(tip);
    }
}

// Rebuilt from the workspace on each call, at construction and from apply() whenever the reconcile
// box or the busy state changes.
void ConditionPanelView::showReconcileTip() {
    // What the box does and the options in force (set in the panel's menu).
    std::string tip = "勾选后，“比对提取”和“自动比对”按提取条件的列头（等同）配对两边的行，\n"
                      "标出相同、有变化的单元格、仅在一边的行、疑似同一和重复键。\n"
                      "不比较的列：";
    if (ws_.reconcileIgnoreColumns.empty()) tip += "无";
    for (size_t i = 0; i < ws_.reconcileIgnoreColumns.size(); ++i)
        tip += (i ? "，" : "") + ws_.reconcileIgnoreColumns[i];
    std::ostringstream tolerance;
    // Default stream formatting gives at most 6 significant digits: 0.005 prints as "0.005", 1e-7
    // as "1e-07".
    tolerance << ws_.reconcileTolerance;
    tip += "\n数值容差：" + tolerance.str() + "（在条件面板上单击右键设置）";
    const QString text = q(tip);
    // Set only when the text changed, so a tip already showing is not replaced.
    if (reconcileBox_->toolTip() != text) reconcileBox_->setToolTip(text);
}

}  // namespace corrivo::shell
