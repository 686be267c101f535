// QtPort: the desktop program's UserPort.
//
// Message boxes and file dialogs are Qt's, modal over the main window; a test
// answers them instead through the answerers below. yield() runs the window's
// sync step (so the views show what the core changed) and lets Qt process
// pending events, which keeps the window painting and movable during long
// work.
#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/UserPort.h"

class QFileDialog;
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
    // The window's sync step, run at every yield before events are processed,
    // and before every message box and dialog (so that the window the box
    // belongs to shows the state it is about).
    std::function<void(const Progress&)> syncStep;
    // Observes every yield after events were processed (tests act from here).
    std::function<void(const Progress&)> yieldObserver;

    // The font of the table cells and the margins of a cell (both sides and
    // the grid line), for textWidth and cellWidth.
    QFont cellFont;
    int cellMargins = 10;

    // Every message shown, in order.
    std::vector<Message> messages;

private:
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

// A text for a Qt label or message: CR LF and lone CR become LF.
QString displayText(std::string_view text);

}  // namespace corrivo::shell
