// SPDX-License-Identifier: GPL-3.0-or-later
// ConsolePort: the UserPort of the command-line program.
//
// Message boxes are printed to stderr (title and text) and recorded, so the
// program can tell how a run ended and put them into its JSON output.
// Questions are answered "No", the safe default; the save dialog is answered
// with the output path given on the command line; other dialogs are
// cancelled. Progress goes to stderr only when it is a terminal.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/UserPort.h"

namespace corrivo::cli {

class ConsolePort : public UserPort {
public:
    // `showProgress`: draw a progress line on `err` (when it is a terminal).
    ConsolePort(std::ostream& err, bool showProgress);
    ~ConsolePort() override;

    Answer showMessage(const Message& message) override;
    // A report is printed whole, like a message, under a line that marks it.
    Answer showReport(const Message& report) override;
    std::optional<std::string> askOpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> askSaveFile(const FileDialogRequest& request) override;
    std::optional<std::string> askFolder(const FileDialogRequest& request) override;
    void yield(const Progress& progress) override;
    int textWidth(std::string_view text) override;
    DateTime now() override;
    bool openWithDesktop(const std::string& path) override;

    // Removes a progress line left on the terminal.
    void endProgress();

    // The answer of the save dialog.
    std::optional<std::string> savePath;
    // Every message shown, in order.
    std::vector<Message> messages;

private:
    std::ostream& err_;
    bool showProgress_;
    bool progressShown_ = false;
    std::chrono::steady_clock::time_point lastDrawn_{};
};

// A message's text as printed: CR LF and lone CR become LF.
std::string printableText(std::string_view text);

}  // namespace corrivo::cli
