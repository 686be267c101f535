// SPDX-License-Identifier: GPL-3.0-or-later
// UserPort: everything the core asks of a person or of the desktop.
//
// The core never talks to a window system directly. The desktop program
// implements this port with Qt, the command-line program prints to stderr and
// answers from its options, and tests use a recording double.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corrivo {

enum class MessageIcon { None, Information, Warning, Critical, Question };
enum class MessageButtons { Ok, YesNo };

// What a message is about, so that a batch run can collect failures into a
// report instead of stopping at a modal box.
enum class MessageKind {
    Notice,         // an ordinary hint ("请填入比对条件！…", missing header, …)
    Busy,           // another import or export holds the spreadsheet layer
    ImportFailure,  // a document could not be read
    ExportFailure,  // a result workbook could not be written
    Question,       // a Yes/No question
};

struct Message {
    std::string title;
    std::string text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    MessageKind kind = MessageKind::Notice;
};

enum class Answer { Ok, Yes, No };

struct FileFilter {
    std::string description;  // e.g. "*.xls (Excel2000-2003文档)"
    std::string pattern;      // e.g. "*.xls"
};

struct FileDialogRequest {
    std::string title;
    std::string initialName;  // initial file name (or folder for folder dialogs)
    std::vector<FileFilter> filters;
    std::string defaultSuffix;  // e.g. "xls"
    // Save dialogs: called with the name the user accepts, before anyone asks
    // whether to replace an existing file. Returns the path that will be
    // written (the one the question is about), or nothing when the name is
    // refused: the function told the user why, and the dialog stays open.
    // Ports without a dialog of their own may ignore it (the caller checks
    // the answer again).
    std::function<std::optional<std::string>(const std::string&)> acceptTarget;
};

// How far a long operation has come. `total` is 0 when unknown.
struct Progress {
    std::string_view what;  // short description, e.g. "正在提取"
    long long done = 0;
    long long total = 0;
};

// The local wall-clock time.
struct DateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class UserPort {
public:
    virtual ~UserPort() = default;

    // A modal message box. Returns Ok for an OK box, Yes or No for a question.
    virtual Answer showMessage(const Message& message) = 0;
    // A report that may run to many lines (a batch run's pairs and files, a
    // keyword deletion over many workbooks). The desktop shows a long one in
    // a scrolling dialog that fits the screen, a short one as the message
    // box; by default it is the message box.
    virtual Answer showReport(const Message& report) { return showMessage(report); }

    // File dialogs; nullopt when cancelled.
    virtual std::optional<std::string> askOpenFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> askSaveFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> askFolder(const FileDialogRequest& request) = 0;
    // A multi-select open dialog: the chosen paths in the dialog's order;
    // nullopt when cancelled. By default the single-file dialog.
    virtual std::optional<std::vector<std::string>> askOpenFiles(const FileDialogRequest& request) {
        std::optional<std::string> one = askOpenFile(request);
        if (!one) return std::nullopt;
        return std::vector<std::string>{std::move(*one)};
    }

    // Lets the window process pending events and show progress. Long loops
    // call it every few thousand rows at least.
    virtual void yield(const Progress& progress) = 0;

    // Width in pixels of `text` drawn in the tables' cell font.
    virtual int textWidth(std::string_view text) = 0;
    // Width in pixels a table column needs to show the one-line `text`
    // whole: the text in the cell font and the cell's margins on both sides.
    virtual int cellWidth(std::string_view text) { return textWidth(text) + 10; }

    virtual DateTime now() = 0;

    // Opens a file with the desktop's default handler; false when that failed.
    virtual bool openWithDesktop(const std::string& path) = 0;

    // Whether the long operation under way should end at this pause. Loops
    // ask it right after a yield. The core answers it from
    // Workspace::stopRequested (StopAwarePort); a plain port never stops.
    virtual bool stopRequested() { return false; }

    // Convenience for the common OK box.
    Answer message(std::string title, std::string text, MessageKind kind = MessageKind::Notice,
                   MessageIcon icon = MessageIcon::None) {
        return showMessage(Message{std::move(title), std::move(text), icon, MessageButtons::Ok, kind});
    }
};

// Calls UserPort::yield once every `interval` ticks, so hot loops pay one
// counter increment per iteration. tick() and now() return false when the
// port asks to stop after that yield: the loop then ends at this pause.
class YieldTicker {
public:
    YieldTicker(UserPort& port, std::string_view what, long long total, int interval = 4096)
        : port_(port), what_(what), total_(total), interval_(interval) {}

    bool tick(long long done) {
        if (++count_ < interval_) return true;
        return now(done);
    }
    bool now(long long done) {
        count_ = 0;
        port_.yield(Progress{what_, done, total_});
        return !port_.stopRequested();
    }

private:
    UserPort& port_;
    std::string_view what_;
    long long total_;
    int interval_;
    int count_ = 0;
};

}  // namespace corrivo
