// SPDX-License-Identifier: GPL-3.0-or-later
// InsertRowsDialog: asks how many rows "插入多行" inserts.
//
// 229 × 86, caption "输入要插入的行数"; Enter in the edit box is the same as
// "确定". Accepted with the edit box's text; closing by the title bar
// rejects it (nothing is inserted).
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace corrivo::shell {

class InsertRowsDialog : public QDialog {
    Q_OBJECT
public:
    explicit InsertRowsDialog(QWidget* parent = nullptr);

    QString text() const;
    QLineEdit* edit() const { return edit_; }
    QPushButton* okButton() const { return ok_; }

private:
    QLineEdit* edit_;
    QPushButton* ok_;
};

}  // namespace corrivo::shell
