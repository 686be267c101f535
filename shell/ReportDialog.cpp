// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ReportDialog.h"

#include <QApplication>

#include <algorithm>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/QtPort.h"

namespace corrivo::shell {

// The line count is the number of newlines plus one. A text with 20 newlines has 21 lines, so it
// is long, even when it is well under 1500 characters.
bool isLongReport(const QString& text) {
    return text.size() > kShortReportChars || text.count(QLatin1Char('\n')) + 1 > kShortReportLines;
}

// Worked values: a free height of 1040 gives min(600, 960) = 600; 500 gives 420; 200 gives
// max(200, 120) = 200.
int reportDialogMaxHeight(int availableHeight) {
    // Title bar and frame take some 40 pixels above the dialog's own height.
    return std::max(200, std::min(kReportMaxHeight, availableHeight - 80));
}

namespace {
// Turns the UTF-8 literals of reportText into QString.
QString q(const char* text) { return QString::fromUtf8(text); }

// Information and None both map to the information icon, although the constructor asks for an icon
// only when there is one.
QStyle::StandardPixmap pixmapOf(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Warning: return QStyle::SP_MessageBoxWarning;
        case MessageIcon::Critical: return QStyle::SP_MessageBoxCritical;
        case MessageIcon::Question: return QStyle::SP_MessageBoxQuestion;
        case MessageIcon::Information:
        case MessageIcon::None: break;
    }
    return QStyle::SP_MessageBoxInformation;
}
}  // namespace

ReportDialog::ReportDialog(const Message& report, QtPort& port, QWidget* parent)
    : QDialog(parent), port_(port), content_(displayText(report.text)) {
    setObjectName(QStringLiteral("ReportDialog"));
    setWindowTitle(QString::fromStdString(report.title));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    // The first line (the counts) stays in view above the scrolling text.
    const qsizetype nl = content_.indexOf(QLatin1Char('\n'));
    auto* head = new QHBoxLayout;
    if (report.icon != MessageIcon::None) {
        auto* icon = new QLabel(this);
        icon->setPixmap(style()->standardIcon(pixmapOf(report.icon)).pixmap(32, 32));
        head->addWidget(icon, 0, Qt::AlignTop);
    }
    // Without a newline, the whole report is both the summary and the scrolling text.
    auto* summary = new QLabel(nl < 0 ? content_ : content_.left(nl), this);
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    head->addWidget(summary, 1);
    layout->addLayout(head);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("reportText"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The lines below the first; "复制" and "保存报告…" take the whole report.
    text_->setPlainText(nl < 0 ? content_ : content_.mid(nl + 1));
    layout->addWidget(text_, 1);

    auto* buttons = new QHBoxLayout;
    copy_ = new QPushButton(q(reportText::kCopy), this);
    save_ = new QPushButton(q(reportText::kSave), this);
    ok_ = new QPushButton(q(reportText::kOk), this);
    ok_->setDefault(true);
    buttons->addWidget(copy_);
    buttons->addWidget(save_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);

    // Copies content_, the whole report, not just the lines shown in the text area.
    connect(copy_, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(content_); });
    connect(save_, &QPushButton::clicked, this, [this] { saveReport(); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    // A fixed limit on the height, from the screen the dialog opens on; the
    // text scrolls inside it however long the report is.
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int maxHeight = reportDialogMaxHeight(area.height());
    // 640 wide, or 40 pixels less than the area on a narrow screen, and the dialog is centred in
    // the free area.
    const int width = std::min(kReportWidth, area.width() - 40);
    setMaximumHeight(maxHeight);
    resize(width, maxHeight);
    move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - maxHeight) / 2);
}

bool ReportDialog::saveReport() {
    FileDialogRequest request;
    request.title = reportText::kSaveTitle;
    // The suggested name is placed in the home folder. The question goes through
    // port_.askSaveFile, so a fileAnswerer answers it in tests.
    request.initialName = QDir(QDir::homePath()).filePath(q(reportText::kSaveName)).toStdString();
    request.filters = {{reportText::kSaveFilter, "*.txt"}};
    request.defaultSuffix = "txt";
    const std::optional<std::string> path = port_.askSaveFile(request);
    // A cancelled dialog or an empty path writes nothing and returns false.
    if (!path || path->empty()) return false;
    QSaveFile file(QString::fromStdString(*path));
    // The report is written with a trailing newline. QSaveFile writes to a temporary file and
    // replaces the target only on commit, so a failed write leaves any existing file as it was.
    const QByteArray bytes = content_.toUtf8() + '\n';
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return true;
    // The failure names the path and Qt's error text. It goes through port_.showMessage, so a
    // messageAnswerer sees it too.
    port_.showMessage(Message{"温馨提示", reportText::kSaveFailed + *path + "\n" + file.errorString().toStdString(),
                              MessageIcon::Warning, MessageButtons::Ok, MessageKind::Notice});
    return false;
}

}  // namespace corrivo::shell
