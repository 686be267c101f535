// SPDX-License-Identifier: GPL-3.0-or-later
// QtPort: the desktop program's UserPort.
//
// Message boxes and file dialogs are Qt's, modal over the main window; a test
// (or the screenshot tool) answers them instead through the answerers below.
// yield() runs the window's step (so the views show what the core changed)
// and lets Qt process pending events, which keeps the window painting and
// movable during long work.
#pragma once

#include <QFileDialog>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/UserPort.h"

class QWidget;

namespace corrivo::shell {

enum class FileDialogKind { Open, OpenMany, Save, Folder };

class QtPort : public UserPort {
public:
    explicit QtPort(QWidget* owner = nullptr);

    void setOwner(QWidget* owner) { owner_ = owner; }

    Answer showMessage(const Message& message) override;
    // A long report in a ReportDialog, a short one as showMessage's box.
    Answer showReport(const Message& report) override;
    std::optional<std::string> askOpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> askSaveFile(const FileDialogRequest& request) override;
    std::optional<std::string> askFolder(const FileDialogRequest& request) override;
    std::optional<std::vector<std::string>> askOpenFiles(const FileDialogRequest& request) override;
    void yield(const Progress& progress) override;
    int textWidth(std::string_view text) override;
    int cellWidth(std::string_view text) override;
    DateTime now() override;
    bool openWithDesktop(const std::string& path) override;

    // When set, messages are answered here instead of by a message box.
    std::function<Answer(const Message&)> messageAnswerer;
    // When set, file dialogs are answered here instead of by a dialog.
    std::function<std::optional<std::string>(FileDialogKind, const FileDialogRequest&)> fileAnswerer;
    // When set, multi-select open dialogs are answered here; otherwise by
    // fileAnswerer (kind OpenMany) with one file, when that is set.
    std::function<std::optional<std::vector<std::string>>(const FileDialogRequest&)> filesAnswerer;
    // When set, desktop openings are answered here (tests open nothing real).
    std::function<bool(const std::string&)> desktopOpener;
    // The window's step (MainWindow::showChanges and the keyword progress),
    // run at every yield before events are processed, and before every
    // message box and dialog (so that the window the box belongs to shows
    // the state it is about).
    std::function<void(const Progress&)> syncStep;
    // Observes every yield after events were processed (tests act from here).
    std::function<void(const Progress&)> yieldObserver;

    // The font of the table cells and the margins of a cell (both sides and
    // the grid line), for textWidth and cellWidth.
    QFont cellFont;
    int cellMargins = 10;

    // The messages shown, oldest first: at most kRecordedMessages, the
    // oldest half dropped when full, so a long session does not keep every
    // message it ever showed.
    static constexpr size_t kRecordedMessages = 256;
    std::vector<Message> messages;

    // The folder the user last saved a file to; save dialogs start there
    // (see saveDialogFolder).
    QString lastSaveFolder;

private:
    void record(const Message& message);
    std::optional<std::vector<std::string>> runFileDialog(FileDialogKind kind, const FileDialogRequest& request);

    QPointer<QWidget> owner_;
};

// The Qt name filters for a request's filters: "description (patterns)".
// The dialogs hide the "(patterns)" part, so the user reads the description
// as the core wrote it; Qt's own dialog matches the patterns in any letter
// case.
QStringList nameFilters(const std::vector<FileFilter>& filters);

// Sets up Qt's own file dialog for a request: the kind, the filters shown
// by their descriptions, the default suffix, the initial folder and name.
void configureFileDialog(QFileDialog& dialog, FileDialogKind kind, const FileDialogRequest& request);

// The folder a save dialog starts in: `lastSaveFolder` when it is a folder
// the user can write to, else the user's documents folder, else the home
// folder, never the folder of an opened document (which may be read-only,
// as the installed examples are).
QString saveDialogFolder(const QString& lastSaveFolder);

// Qt's file dialog, which for a save request with FileDialogRequest::
// acceptTarget checks the accepted name before it asks whether to replace
// an existing file: a refused name keeps the dialog open, and the question
// is about the file that will really be written.
class SaveFileDialog : public QFileDialog {
public:
    SaveFileDialog(QWidget* parent, const QString& caption, const FileDialogRequest& request);
    void accept() override;

    // Asks whether to replace `path`; a Chinese message box by default.
    std::function<bool(const QString& path)> confirmReplace;

private:
    std::function<std::optional<std::string>(const std::string&)> acceptTarget_;
};

// The desktop file xdg-mime names as the default program for `mimeType`
// ("" when there is none); nothing when xdg-mime cannot be asked (not
// installed, or no answer within three seconds).
std::optional<QString> defaultDesktopHandler(const QString& mimeType);

// Whether the desktop has a program to show `path`, by `handlerOf` (as
// defaultDesktopHandler): not when it names none, nor when the one it names
// is Corrivo itself for a web page (which Corrivo would refuse). True when
// the handler cannot be asked: Qt then tries, and says whether it could.
bool desktopCanOpen(const QString& path, const std::function<std::optional<QString>(const QString&)>& handlerOf);

// A text for a Qt label or message: CR LF and lone CR become LF.
QString displayText(std::string_view text);

}  // namespace corrivo::shell
