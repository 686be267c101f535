// SPDX-License-Identifier: GPL-3.0-or-later
// The layout pass and the two view modes of the main window.
//
// Controls are placed by hand from the window's client size W × H, as the
// rules below give them; every quantity on a right-hand side is the value a
// control holds when the rule runs, including values set earlier in the
// same pass. Halves are truncated toward zero.
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

#include "shell/ConditionPanelView.h"
#include "shell/DocumentListsPanel.h"
#include "shell/MainWindow.h"
#include "shell/TableSetWidget.h"

namespace corrivo::shell {

namespace {
// Drops the fraction toward zero, as the layout rules ask: with W 765, W / 2.0 - 10 is 372.5 and
// gives 372.
int trunc(double x) { return static_cast<int>(x); }

// Each helper changes one coordinate or one size and keeps the others the control already holds.
void setLeft(QWidget* w, int left) { w->move(left, w->y()); }
void setTop(QWidget* w, int top) { w->move(w->x(), top); }
void setWidth(QWidget* w, int width) { w->resize(width, w->height()); }
void setHeight(QWidget* w, int height) { w->resize(w->width(), height); }
}  // namespace

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPass();
}

void MainWindow::layoutPass() {
    int W = width(), H = height();
    // Below the minimum the window is resized to it, and the rest of the pass already uses the
    // clamped W and H.
    if (W < kMinWidth || H < kMinHeight) {
        W = std::max(W, kMinWidth);
        H = std::max(H, kMinHeight);
        resize(W, H);
    }
    // Read once: the pass moves these controls but never changes their heights.
    const int G2h = group2_->height();
    const int Lh = sourceFileLabel_->height();
    const int T3h = status_->height();
    const int G4h = panel_->height();
    QGroupBox* group4 = panel_;
    QGroupBox* group1 = panel_->inner();
    QGroupBox* group5 = lists_->panel();
    QTableView* queryDocs = lists_->view(0);
    QTableView* sourceDocs = lists_->view(1);
    QTableView* keywordList = lists_->view(2);
    QLineEdit* keywordEdit = lists_->keywordEdit();
    QPushButton* deleteButton = lists_->deleteButton();
    const bool normal = ws_.viewMode == ViewMode::Normal;

    setTop(group2_, 0);
    // Both upper sets share a top under the frame and its label. With W 800, H 600, G2h 60, Lh 20
    // and T3h 20, each is 390 wide and trunc(260 - 50) = 210 high at top 80, and the source set
    // starts at 8 + 390 = 398.
    query_->setGeometry(8, G2h + Lh, trunc(W / 2.0 - 10), trunc((H - G2h - T3h) / 2.0 - 50));
    source_->setGeometry(query_->x() + query_->width(), G2h + Lh, trunc(W / 2.0 - 10),
                         trunc((H - G2h - T3h) / 2.0 - 50));

    // In normal mode the result set goes below the query set and the status line: with the numbers
    // above and G4h 100 it starts at 210 + 20 + 60 + 20 = 310 and is trunc(260 - 100) = 160 high.
    // In maximised mode it starts at the query set's top.
    const int resultTop = normal ? query_->height() + T3h + G2h + Lh : query_->y();
    const int resultHeight = normal ? trunc((H - G2h - T3h) / 2.0 - G4h) : 2 * query_->height() - T3h;
    result_->setGeometry(query_->x(), resultTop, W - 20, resultHeight);
    // The status line's top. In normal mode it is T3h above the result set with one pixel of
    // overlap (310 - 20 + 1 = 291). In maximised mode it is at the query file-name label's top.
    const int S = normal ? result_->y() - T3h + 1 : queryFileLabel_->y();

    status_->setGeometry(result_->x(), S, result_->width(), status_->height());
    // Centred over the query set; group3_ below is centred over the source set at the same top.
    setLeft(group2_, trunc(query_->x() + (query_->width() - group2_->width()) / 2.0));
    // Read before the file-name label moves: its design top on the first pass.
    statusCopy_->setGeometry(status_->x(), queryFileLabel_->y(), status_->width(), statusCopy_->height());
    // The file-name labels sit directly under the frames, 10 pixels narrower than their sets.
    queryFileLabel_->setGeometry(query_->x(), group2_->y() + G2h, query_->width() - 10, queryFileLabel_->height());
    sourceFileLabel_->setGeometry(source_->x(), group2_->y() + G2h, source_->width() - 10,
                                  sourceFileLabel_->height());
    group3_->move(trunc(source_->x() + (source_->width() - group3_->width()) / 2.0), group2_->y());
    // The condition panel hangs under the result set with its width; the document lists panel then
    // takes exactly the result set's rectangle.
    group4->setGeometry(result_->x(), result_->y() + result_->height(), result_->width(), group4->height());
    setLeft(group1, trunc((group4->width() - group1->width()) / 2.0));
    group5->setGeometry(result_->geometry());

    // The grids are inset 5 by 22 from their sets. The document lists below read these new grid
    // sizes, so this step must come first.
    query_->setTableSize(query_->width() - 5, query_->height() - 22);
    source_->setTableSize(source_->width() - 5, source_->height() - 22);
    result_->setTableSize(result_->width() - 5, result_->height() - 22);

    setLeft(queryDocs, query_->view(1)->x());
    setLeft(sourceDocs, source_->x() - 3);
    setLeft(keywordList, queryDocs->x());
    setLeft(keywordEdit, keywordList->x());
    setWidth(queryDocs, query_->view(1)->width());
    setWidth(sourceDocs, source_->view(1)->width());
    setHeight(queryDocs, result_->view(1)->height() - 20);
    setHeight(sourceDocs, result_->view(1)->height() - 20);
    // The keyword list fills the result width less 10. The edit leaves room for the delete button
    // plus a gap: a 770-wide list and an 80-wide button give a 684-wide edit, with the button 5
    // pixels to its right.
    keywordList->resize(result_->width() - 10, queryDocs->height() - keywordEdit->height());
    setWidth(keywordEdit, keywordList->width() - deleteButton->width() - 6);
    setLeft(deleteButton, keywordEdit->x() + keywordEdit->width() + 5);
    setLeft(lists_->queryCaption(), trunc(queryDocs->x() + (queryDocs->width() - lists_->queryCaption()->width()) / 2.0));
    setLeft(lists_->sourceCaption(), trunc(sourceDocs->x() + (sourceDocs->width() - lists_->sourceCaption()->width()) / 2.0));

    // Column 1 takes what is left after a fixed 45 (60 for the keyword list).
    queryDocs->setColumnWidth(1, queryDocs->width() - 45);
    sourceDocs->setColumnWidth(1, sourceDocs->width() - 45);
    keywordList->setColumnWidth(1, keywordList->width() - 60);
}

void MainWindow::switchViewMode() {
    // Does nothing while the workspace's maximise label is disabled.
    if (!ws_.maximiseLabel.enabled) return;
    const int T3h = status_->height();
    int S;
    if (ws_.viewMode == ViewMode::Normal) {
        for (QWidget* w : {static_cast<QWidget*>(status_), static_cast<QWidget*>(queryFileLabel_),
                           static_cast<QWidget*>(sourceFileLabel_), static_cast<QWidget*>(query_),
                           static_cast<QWidget*>(source_)})
            w->hide();
        statusCopy_->show();
        result_->setGeometry(result_->x(), query_->y(), result_->width(), 2 * query_->height() - T3h);
        ws_.viewMode = ViewMode::Maximised;
        S = queryFileLabel_->y();
    } else {
        const int G2h = group2_->height(), Lh = sourceFileLabel_->height(), G4h = panel_->height();
        const int H = height(), W = width();
        // Recomputed from the current size with the pass's normal-mode rule.
        result_->setGeometry(query_->x(), query_->height() + T3h + G2h + Lh, W - 20,
                             trunc((H - G2h - T3h) / 2.0 - G4h));
        for (QWidget* w : {static_cast<QWidget*>(query_), static_cast<QWidget*>(source_),
                           static_cast<QWidget*>(queryFileLabel_), static_cast<QWidget*>(sourceFileLabel_)})
            w->show();
        statusCopy_->hide();
        status_->show();
        ws_.viewMode = ViewMode::Normal;
        S = result_->y() - T3h + 1;
    }
    // Only the status line, the lists panel's top and height and the result grid follow the new
    // rectangle; the other controls keep their places.
    status_->setGeometry(result_->x(), S, result_->width(), status_->height());
    setTop(lists_->panel(), result_->y());
    setHeight(lists_->panel(), result_->height());
    result_->setTableSize(result_->width() - 5, result_->height() - 22);
}

}  // namespace corrivo::shell
