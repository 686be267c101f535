// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/InsertRowsDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "editing/GridCommands.h"

namespace corrivo::shell {

// Both controls are children of the dialog and are deleted with it. Their positions are fixed
// pixels inside the fixed 229 × 86 size.
InsertRowsDialog::InsertRowsDialog(QWidget* parent)
    : QDialog(parent), edit_(new QLineEdit(this)), ok_(new QPushButton(QStringLiteral("确定"), this)) {
    setObjectName(QStringLiteral("InsertRowsDialog"));
    setWindowTitle(QString::fromUtf8(editing::message::kInsertRowsCaption));
    setModal(true);
    setFixedSize(229, 86);
    edit_->setObjectName(QStringLiteral("编辑框1"));
    edit_->setGeometry(16, 11, 144, 32);
    edit_->setToolTip(QString::fromUtf8(editing::message::kInsertRowsTip));
    ok_->setObjectName(QStringLiteral("插入多行按钮"));
    ok_->setGeometry(168, 12, 48, 30);
    // The button is the default and the edit's returnPressed also accepts. There is no cancel
    // button, so the dialog is rejected only by closing it.
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(edit_, &QLineEdit::returnPressed, this, &QDialog::accept);
    edit_->setFocus();
}

// Returns the text as typed; turning it into a row count is left to the caller.
QString InsertRowsDialog::text() const { return edit_->text(); }

}  // namespace corrivo::shell
