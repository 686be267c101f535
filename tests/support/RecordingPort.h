// SPDX-License-Identifier: GPL-3.0-or-later
// RecordingPort: a UserPort for tests. Records every call and answers from a
// script set up by the test (answers to questions, dialog results, clock).
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/UserPort.h"

namespace corrivo::testing {

class RecordingPort : public UserPort {
public:
    struct DialogCall {
        enum Kind { Open, Save, Folder, OpenMany } kind;
        FileDialogRequest request;
    };

    Answer showMessage(const Message& message) override;
    // Recorded among the messages (in order) and in `reports`.
    Answer showReport(const Message& report) override;
    std::optional<std::string> askOpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> askSaveFile(const FileDialogRequest& request) override;
    std::optional<std::string> askFolder(const FileDialogRequest& request) override;
    // Answered from dialogAnswers: the chosen paths joined by "\n".
    std::optional<std::vector<std::string>> askOpenFiles(const FileDialogRequest& request) override;
    void yield(const Progress& progress) override;
    int textWidth(std::string_view text) override;
    DateTime now() override { return clock; }
    bool openWithDesktop(const std::string& path) override;

    // Script.
    std::deque<Answer> answers;                              // Yes/No questions; default Yes
    std::deque<std::optional<std::string>> dialogAnswers;    // default: cancelled
    DateTime clock{2013, 5, 14, 9, 5, 7};
    int letterWidth = 7;   // width of one ASCII character in pixels
    bool openSucceeds = true;
    // Called at every yield, e.g. to look at the state in the middle of a run.
    std::function<void(const Progress&)> onYield;

    // Record.
    std::vector<Message> messages;
    std::vector<Message> reports;  // the messages that came as reports
    std::vector<DialogCall> dialogs;
    std::vector<std::string> opened;
    long long yields = 0;
    long long lastDone = -1;

    // "title|text" of every message, for compact assertions.
    std::vector<std::string> messageLines() const;
};

}  // namespace corrivo::testing
