// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ReconcileOptionsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <cmath>

namespace corrivo::shell {

// Fills both edit boxes from `options`: the ignored columns are joined with "，" so that
// splitColumns reads them back as the same list, and the tolerance is written with 15 significant
// digits, so 0.01 shows as "0.01" and not as a longer binary expansion.
ReconcileOptionsDialog::ReconcileOptionsDialog(const ReconcileOptions& options, QWidget* parent)
    : QDialog(parent), columns_(new QLineEdit(this)), tolerance_(new QLineEdit(this)), problem_(new QLabel(this)) {
    setObjectName(QStringLiteral("ReconcileOptionsDialog"));
    setWindowTitle(QStringLiteral("核对差异设置"));
    setModal(true);
    columns_->setObjectName(QStringLiteral("编辑框不比较的列"));
    tolerance_->setObjectName(QStringLiteral("编辑框数值容差"));
    QStringList names;
    for (const std::string& c : options.ignoreColumns) names << QString::fromStdString(c);
    columns_->setText(names.join(QStringLiteral("，")));
    columns_->setPlaceholderText(QStringLiteral("如：序号，备注"));
    columns_->setMinimumWidth(260);
    tolerance_->setText(QString::number(options.tolerance, 'g', 15));
    problem_->setStyleSheet(QStringLiteral("color: red"));
    // The red problem line stays hidden until accept finds a tolerance it cannot take.
    problem_->hide();

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("不比较的列（用“，”分隔）："), columns_);
    form->addRow(QStringLiteral("数值容差（相差不超过此值视为相同）："), tolerance_);
    form->addRow(problem_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    // "确定" goes through the overridden accept below, so a bad tolerance is caught before the
    // dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

std::vector<std::string> ReconcileOptionsDialog::splitColumns(const QString& text) {
    std::vector<std::string> out;
    // Splits at either comma. For example, " 序号 ,,备注" gives the parts " 序号 ", "" and "备注", and
    // after trimming and dropping empty parts the result is {"序号", "备注"}.
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[，,]")))) {
        const QString name = part.trimmed();
        if (!name.isEmpty()) out.push_back(name.toStdString());
    }
    return out;
}

std::optional<double> ReconcileOptionsDialog::parseTolerance(const QString& text) {
    const QString t = text.trimmed();
    // An empty or all-space box means a tolerance of 0, not an error.
    if (t.isEmpty()) return 0.0;
    bool ok = false;
    const double value = t.toDouble(&ok);
    // Refuses text that is not a number, non-finite values and negatives such as "-1"; 0 itself is
    // allowed.
    if (!ok || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

ReconcileOptions ReconcileOptionsDialog::options() const {
    // A tolerance that does not parse falls back to 0 here; after an accepted dialog this cannot
    // happen, because accept refuses such a tolerance.
    return ReconcileOptions{splitColumns(columns_->text()), parseTolerance(tolerance_->text()).value_or(0)};
}

void ReconcileOptionsDialog::accept() {
    // The dialog stays open: the problem is shown and focus returns to the tolerance box, so the
    // user can correct it.
    if (!parseTolerance(tolerance_->text())) {
        problem_->setText(QStringLiteral("数值容差须是 0 或更大的数，如 0.01。"));
        problem_->show();
        tolerance_->setFocus();
        return;
    }
    QDialog::accept();
}

}  // namespace corrivo::shell
