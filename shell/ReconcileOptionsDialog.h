// SPDX-License-Identifier: GPL-3.0-or-later
// ReconcileOptionsDialog: the reconciliation's settings, "核对差异设置": the
// headers not compared (several separated by "，" or ",") and the tolerance
// within which two numbers are equal (0 or more). A tolerance that is not
// such a number keeps the dialog open and says so.
#pragma once

#include <QDialog>
#include <optional>

#include "shell/WindowActions.h"

class QLabel;
class QLineEdit;

namespace corrivo::shell {

class ReconcileOptionsDialog : public QDialog {
    Q_OBJECT
public:
    ReconcileOptionsDialog(const ReconcileOptions& options, QWidget* parent = nullptr);

    ReconcileOptions options() const;
    QLineEdit* columnsEdit() const { return columns_; }
    QLineEdit* toleranceEdit() const { return tolerance_; }

    void accept() override;

    // "序号，备注" → {"序号", "备注"}: split at "，" and ",", spaces trimmed,
    // empty parts dropped.
    static std::vector<std::string> splitColumns(const QString& text);
    // A tolerance: a number 0 or more ("" is 0); nothing when it is not one.
    static std::optional<double> parseTolerance(const QString& text);

private:
    QLineEdit* columns_;
    QLineEdit* tolerance_;
    QLabel* problem_;
};

}  // namespace corrivo::shell
