// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RecordingPort.h"

namespace corrivo::testing {

// Every message is recorded. A message whose only button is Ok answers Ok without using a scripted
// answer. Any other message takes the next queued answer, or Yes once the queue is empty.
Answer RecordingPort::showMessage(const Message& message) {
    messages.push_back(message);
    if (message.buttons == MessageButtons::Ok) return Answer::Ok;
    if (answers.empty()) return Answer::Yes;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

// A report is recorded in both lists. It is answered like any message, so a report with question
// buttons also uses up a queued answer.
Answer RecordingPort::showReport(const Message& report) {
    reports.push_back(report);
    return showMessage(report);
}

// Takes the next scripted dialog result. An empty queue gives nullopt, the same as a cancelled
// dialog; a queued nullopt also cancels.
static std::optional<std::string> next(std::deque<std::optional<std::string>>& q) {
    if (q.empty()) return std::nullopt;
    auto a = q.front();
    q.pop_front();
    return a;
}

std::optional<std::string> RecordingPort::askOpenFile(const FileDialogRequest& request) {
    dialogs.push_back({DialogCall::Open, request});
    return next(dialogAnswers);
}

std::optional<std::string> RecordingPort::askSaveFile(const FileDialogRequest& request) {
    dialogs.push_back({DialogCall::Save, request});
    return next(dialogAnswers);
}

std::optional<std::string> RecordingPort::askFolder(const FileDialogRequest& request) {
    dialogs.push_back({DialogCall::Folder, request});
    return next(dialogAnswers);
}

// One answer holds all paths, split at each '\n'. For example "a\nb" gives {"a", "b"}, "" gives
// {""}, and a trailing newline adds an empty last path.
std::optional<std::vector<std::string>> RecordingPort::askOpenFiles(const FileDialogRequest& request) {
    dialogs.push_back({DialogCall::OpenMany, request});
    const std::optional<std::string> answer = next(dialogAnswers);
    if (!answer) return std::nullopt;
    std::vector<std::string> paths;
    size_t start = 0;
    while (true) {
        const size_t nl = answer->find('\n', start);
        paths.push_back(answer->substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return paths;
}

// The count and lastDone are updated before onYield runs, so the callback already sees this call
// recorded.
void RecordingPort::yield(const Progress& progress) {
    ++yields;
    lastDone = progress.done;
    if (onYield) onYield(progress);
}

// Width is per byte, not per character. For example, "abc" at letterWidth 7 gives 21, and each
// byte of a multi-byte UTF-8 character adds a full letter width.
int RecordingPort::textWidth(std::string_view text) {
    return letterWidth * int(text.size());
}

bool RecordingPort::openWithDesktop(const std::string& path) {
    opened.push_back(path);
    return openSucceeds;
}

std::vector<std::string> RecordingPort::messageLines() const {
    std::vector<std::string> lines;
    for (const Message& m : messages) lines.push_back(m.title + "|" + m.text);
    return lines;
}

}  // namespace corrivo::testing
