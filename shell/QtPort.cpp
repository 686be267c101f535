// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/QtPort.h"
#include "shell/TableModel.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>
#include <QWidget>

#include "shell/ReportDialog.h"

namespace corrivo::shell {

// Converts UTF-8 and normalises line ends, CRLF first so that it becomes one newline rather than
// two: "a\r\nb\rc" becomes "a\nb\nc".
QString displayText(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

QStringList nameFilters(const std::vector<FileFilter>& filters) {
    QStringList out;
    for (const FileFilter& f : filters) {
        const QStringList patterns =
            QString::fromStdString(f.pattern).split(QRegularExpression("[;\\s]+"), Qt::SkipEmptyParts);
        QString description = QString::fromStdString(f.description);
        if (description.isEmpty()) description = patterns.join(QLatin1Char(' '));
        out << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

void configureFileDialog(QFileDialog& dialog, FileDialogKind kind, const FileDialogRequest& request) {
    // Qt's own dialog: it matches the patterns in any letter case everywhere,
    // and shows each filter by its description alone.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    const QString initial = QString::fromStdString(request.initialName);
    switch (kind) {
        case FileDialogKind::Open:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
        case FileDialogKind::OpenMany:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFiles);
            break;
        case FileDialogKind::Save:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            break;
        case FileDialogKind::Folder:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            break;
    }
    // Folder dialogs get neither filters nor a default suffix.
    if (kind != FileDialogKind::Folder) {
        if (!request.filters.empty()) dialog.setNameFilters(nameFilters(request.filters));
        if (!request.defaultSuffix.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    }
    if (kind == FileDialogKind::Save && !request.filters.empty()) {
        // The filter of the offered name's suffix is the one shown, and the
        // filter the user picks gives a name typed without suffix its own.
        const QStringList filters = dialog.nameFilters();
        // Only a filter ending in one "(*.ext)" pattern yields a suffix. "表格 (*.xlsx)" gives
        // "xlsx"; "(*.txt *.csv)" and "(*)" give an empty string.
        const auto suffixOf = [](const QString& filter) {
            static const QRegularExpression single(QStringLiteral("\\(\\*\\.([^ ()*]+)\\)$"));
            const QRegularExpressionMatch m = single.match(filter);
            return m.hasMatch() ? m.captured(1) : QString();
        };
        // The first filter whose suffix equals the offered name's suffix, in any letter case, is
        // selected. When none matches, the request's default suffix stays.
        const QString offered = QFileInfo(initial).suffix();
        for (const QString& filter : filters) {
            if (!offered.isEmpty() && suffixOf(filter).compare(offered, Qt::CaseInsensitive) == 0) {
                dialog.selectNameFilter(filter);
                dialog.setDefaultSuffix(suffixOf(filter));
                break;
            }
        }
        // The connection's context is the dialog itself, so it ends with the dialog. A filter
        // without a single suffix leaves the current default suffix in place.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, suffixOf](const QString& filter) {
            const QString suffix = suffixOf(filter);
            if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
        });
    }
    // A folder request or a directory name opens that folder. For a file, the folder is set only
    // when it exists and is not empty or "."; a bare "a.txt" keeps the dialog's own folder and
    // only preselects the name.
    if (!initial.isEmpty()) {
        const QFileInfo info(initial);
        if (kind == FileDialogKind::Folder || info.isDir()) {
            dialog.setDirectory(initial);
        } else {
            if (info.dir().exists() && !info.path().isEmpty() && info.path() != QLatin1String("."))
                dialog.setDirectory(info.path());
            dialog.selectFile(info.fileName());
        }
    }
}

QtPort::QtPort(QWidget* owner) : owner_(owner) {}

// With a limit of 100, the 101st message erases the first 50 and leaves 51 entries.
void QtPort::record(const Message& message) {
    // A long session keeps only the latest messages: the oldest half goes
    // when the record is full.
    if (messages.size() >= kRecordedMessages)
        messages.erase(messages.begin(), messages.begin() + std::ptrdiff_t(kRecordedMessages / 2));
    messages.push_back(message);
}

Answer QtPort::showMessage(const Message& message) {
    record(message);
    // The empty progress lets the window show its changes before the box appears; an installed
    // answerer then replaces the box.
    if (syncStep) syncStep(Progress{});
    if (messageAnswerer) return messageAnswerer(message);

    QMessageBox box(owner_);
    box.setWindowTitle(QString::fromStdString(message.title));
    box.setText(displayText(message.text));
    switch (message.icon) {
        case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MessageIcon::Critical: box.setIcon(QMessageBox::Critical); break;
        case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    // Yes is the default button; any way of closing the box other than Yes counts as No.
    if (message.buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否"));
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
    return Answer::Ok;
}

Answer QtPort::showReport(const Message& report) {
    // Test answers and short texts go through showMessage, which records them itself, so nothing
    // is recorded twice.
    if (messageAnswerer || !isLongReport(displayText(report.text))) return showMessage(report);
    record(report);
    if (syncStep) syncStep(Progress{});
    ReportDialog dialog(report, *this, owner_);
    dialog.exec();
    return Answer::Ok;
}

std::optional<std::vector<std::string>> QtPort::runFileDialog(FileDialogKind kind,
                                                              const FileDialogRequest& request) {
    if (syncStep) syncStep(Progress{});
    // A files answerer serves only OpenMany. Otherwise the single-file answerer serves every kind,
    // and its path is wrapped in a one-element list.
    if (kind == FileDialogKind::OpenMany && filesAnswerer) return filesAnswerer(request);
    if (fileAnswerer) {
        std::optional<std::string> one = fileAnswerer(kind, request);
        if (!one) return std::nullopt;
        return std::vector<std::string>{std::move(*one)};
    }

    FileDialogRequest shown = request;
    // Only the offered file name is kept, placed in the save folder: "/data/in/报表.xlsx" with last
    // folder "/home/u/out" becomes "/home/u/out/报表.xlsx".
    if (kind == FileDialogKind::Save) {
        // The offered name in the folder the user last saved to (or the
        // documents folder), not beside an opened document.
        const QString name = QFileInfo(QString::fromStdString(request.initialName)).fileName();
        shown.initialName = QDir(saveDialogFolder(lastSaveFolder)).filePath(name).toStdString();
    }
    SaveFileDialog dialog(owner_, QString::fromStdString(request.title), shown);
    configureFileDialog(dialog, kind, shown);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    std::vector<std::string> chosen;
    for (const QString& f : dialog.selectedFiles()) chosen.push_back(f.toStdString());
    // Only a save moves the remembered folder, to the folder of the first chosen file.
    if (kind == FileDialogKind::Save) lastSaveFolder = QFileInfo(dialog.selectedFiles().first()).absolutePath();
    return chosen;
}

// Uses the last save folder, then the documents folder, as long as it exists, is a folder and is
// writable. Otherwise it falls back to the home folder, which is not checked.
QString saveDialogFolder(const QString& lastSaveFolder) {
    const auto usable = [](const QString& folder) {
        const QFileInfo info(folder);
        return !folder.isEmpty() && info.isDir() && info.isWritable();
    };
    if (usable(lastSaveFolder)) return lastSaveFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (usable(documents)) return documents;
    return QDir::homePath();
}

SaveFileDialog::SaveFileDialog(QWidget* parent, const QString& caption, const FileDialogRequest& request)
    : QFileDialog(parent, caption), acceptTarget_(request.acceptTarget) {
    // Our own question, asked after the name was checked.
    if (acceptTarget_) setOption(QFileDialog::DontConfirmOverwrite, true);
    // Replace answers Yes; Cancel is the default, so Enter keeps the existing file.
    confirmReplace = [this](const QString& path) {
        QMessageBox box(QMessageBox::Question, windowTitle(),
                        QStringLiteral("“%1”已存在。\n要替换它吗？").arg(QDir::toNativeSeparators(path)),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("替换"));
        box.button(QMessageBox::No)->setText(QStringLiteral("取消"));
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
}

// acceptTarget maps the typed name to the real target. A nullopt keeps the dialog open, and so
// does an existing target unless confirmReplace agrees.
void SaveFileDialog::accept() {
    const QStringList files = selectedFiles();
    // A folder name makes Qt's dialog open that folder: left to Qt.
    if (acceptMode() != QFileDialog::AcceptSave || !acceptTarget_ || files.isEmpty() ||
        QFileInfo(files.first()).isDir()) {
        QFileDialog::accept();
        return;
    }
    const std::optional<std::string> target = acceptTarget_(files.first().toStdString());
    if (!target) return;
    const QString path = QString::fromStdString(*target);
    if (QFileInfo::exists(path) && !(confirmReplace && confirmReplace(path))) return;
    QFileDialog::accept();
}

namespace {
// No answer and an empty choice both give nothing; otherwise the first path is moved out.
std::optional<std::string> first(std::optional<std::vector<std::string>> chosen) {
    if (!chosen || chosen->empty()) return std::nullopt;
    return std::move(chosen->front());
}
}  // namespace

std::optional<std::string> QtPort::askOpenFile(const FileDialogRequest& request) {
    return first(runFileDialog(FileDialogKind::Open, request));
}

std::optional<std::string> QtPort::askSaveFile(const FileDialogRequest& request) {
    return first(runFileDialog(FileDialogKind::Save, request));
}

std::optional<std::string> QtPort::askFolder(const FileDialogRequest& request) {
    return first(runFileDialog(FileDialogKind::Folder, request));
}

std::optional<std::vector<std::string>> QtPort::askOpenFiles(const FileDialogRequest& request) {
    return runFileDialog(FileDialogKind::OpenMany, request);
}

// syncStep runs before events are processed, so the window is current when clicks, a close among
// them, are handled during long work.
void QtPort::yield(const Progress& progress) {
    if (syncStep) syncStep(progress);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (yieldObserver) yieldObserver(progress);
}

int QtPort::textWidth(std::string_view text) {
    return QFontMetrics(cellFont).horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// A cell is as wide as the text the grid shows for it (control characters
// drawn visibly).
int QtPort::cellWidth(std::string_view text) {
    return QFontMetrics(cellFont).horizontalAdvance(gridText(text, controlPicturesDrawable())) + cellMargins;
}

// Local time, to the second; milliseconds are dropped.
DateTime QtPort::now() {
    const QDateTime t = QDateTime::currentDateTime();
    return DateTime{t.date().year(), t.date().month(), t.date().day(),
                    t.time().hour(), t.time().minute(), t.time().second()};
}

bool QtPort::openWithDesktop(const std::string& path) {
    if (desktopOpener) return desktopOpener(path);
    const QString file = QString::fromStdString(path);
    // Without a program for it Qt would start nothing, or a second Corrivo
    // that refuses the file; false lets the caller say where the file is.
    if (!desktopCanOpen(file, defaultDesktopHandler)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// Asks xdg-mime for the default handler of a MIME type. A missing tool, a wait longer than 3
// seconds or an abnormal exit gives nothing, the last two after killing the query. Otherwise it
// returns the trimmed output, which is empty when no handler is set.
std::optional<QString> defaultDesktopHandler(const QString& mimeType) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (program.isEmpty()) return std::nullopt;
    QProcess query;
    query.start(program, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit) {
        query.kill();
        query.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

// An unknown handler lets the open proceed and an empty one refuses it. A handler starting with
// the program's own desktop id refuses only HTML types: an HTML file with that handler gives
// false, a plain-text file gives true.
bool desktopCanOpen(const QString& path, const std::function<std::optional<QString>(const QString&)>& handlerOf) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    const std::optional<QString> handler = handlerOf(type.name());
    if (!handler) return true;
    if (handler->isEmpty()) return false;
    const bool ours = handler->startsWith(QStringLiteral("org.corrivo.Corrivo"));
    return !(ours && type.inherits(QStringLiteral("text/html")));
}

}  // namespace corrivo::shell
