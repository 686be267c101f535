// SPDX-License-Identifier: GPL-3.0-or-later
// ReportDialog: a long report (a batch run over many pairs, a keyword
// deletion over many files) in a dialog that always fits the screen: the
// text scrolls inside it, "复制" puts it on the clipboard, "保存报告…" writes
// it to a text file, "确定" closes it. A short report stays a message box
// (QtPort::showReport decides).
#pragma once

#include <QDialog>
#include <QString>

#include "engine/UserPort.h"

class QPlainTextEdit;
class QPushButton;

namespace corrivo::shell {

class QtPort;

// A report is long when a message box would grow past a comfortable height:
// more than kShortReportLines lines or kShortReportChars characters.
inline constexpr int kShortReportLines = 20;
inline constexpr int kShortReportChars = 1500;
bool isLongReport(const QString& text);

// The dialog's height limit on a screen whose free area is
// `availableHeight` pixels high: kReportMaxHeight, less on a small screen,
// leaving room for the title bar and the taskbar.
inline constexpr int kReportMaxHeight = 600;
inline constexpr int kReportWidth = 640;
int reportDialogMaxHeight(int availableHeight);

class ReportDialog : public QDialog {
    Q_OBJECT
public:
    // `port` asks for the file of "保存报告…" and reports a failed save.
    ReportDialog(const Message& report, QtPort& port, QWidget* parent = nullptr);

    QPlainTextEdit* textArea() const { return text_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* okButton() const { return ok_; }

    // "保存报告…": asks for a file and writes the report there as UTF-8 text.
    // True when written.
    bool saveReport();

private:
    QtPort& port_;
    QString content_;
    QPlainTextEdit* text_;
    QPushButton* copy_;
    QPushButton* save_;
    QPushButton* ok_;
};

namespace reportText {
inline constexpr const char* kCopy = "复制";
inline constexpr const char* kSave = "保存报告…";
inline constexpr const char* kOk = "确定";
inline constexpr const char* kSaveTitle = "保存报告";
inline constexpr const char* kSaveName = "报告.txt";
inline constexpr const char* kSaveFilter = "文本文件 (*.txt)";
inline constexpr const char* kSaveFailed = "报告未能保存：";
}  // namespace reportText

}  // namespace corrivo::shell
