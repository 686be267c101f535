// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/ConsolePort.h"

#include <ctime>

#include "engine/TextRules.h"

namespace corrivo::cli {

ConsolePort::ConsolePort(std::ostream& err, bool showProgress) : err_(err), showProgress_(showProgress) {}

// The destructor clears any progress line still on the terminal.
ConsolePort::~ConsolePort() { endProgress(); }

// For example, "a\r\nb" and "a\rb" both become "a\nb".
std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

Answer ConsolePort::showMessage(const Message& message) {
    // Any progress line is erased first so the message starts on a clean line.
    endProgress();
    messages.push_back(message);
    err_ << "【" << message.title << "】" << printableText(message.text) << '\n';
    // Every yes/no question is answered No, and the answer is printed under the message.
    if (message.buttons == MessageButtons::YesNo) {
        err_ << "  → 否 (No)\n";
        err_.flush();
        return Answer::No;
    }
    err_.flush();
    return Answer::Ok;
}

Answer ConsolePort::showReport(const Message& report) {
    endProgress();
    messages.push_back(report);
    err_ << "【" << report.title << "】报告 (report)：\n" << printableText(report.text) << '\n';
    err_.flush();
    return Answer::Ok;
}

std::optional<std::string> ConsolePort::askOpenFile(const FileDialogRequest&) { return std::nullopt; }

// This answers with savePath, which stays nullopt unless the caller set it.
std::optional<std::string> ConsolePort::askSaveFile(const FileDialogRequest&) { return savePath; }

std::optional<std::string> ConsolePort::askFolder(const FileDialogRequest&) { return std::nullopt; }

void ConsolePort::yield(const Progress& progress) {
    if (!showProgress_) return;
    const auto now = std::chrono::steady_clock::now();
    // After the first draw, redraws are limited to one every 100 ms.
    if (progressShown_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
    lastDrawn_ = now;
    // The \r returns to the start of the line, and the trailing \x1b[K clears whatever a longer
    // earlier line left behind.
    err_ << '\r' << progress.what;
    if (progress.total > 0)
        err_ << ' ' << progress.done << '/' << progress.total;
    else if (progress.done > 0)
        err_ << ' ' << progress.done;
    err_ << "\x1b[K";
    err_.flush();
    progressShown_ = true;
}

void ConsolePort::endProgress() {
    if (!progressShown_) return;
    err_ << "\r\x1b[K";
    err_.flush();
    progressShown_ = false;
}

int ConsolePort::textWidth(std::string_view text) {
    // No font here: seven pixels per column of the double-byte convention.
    return 7 * displayLength(text);
}

DateTime ConsolePort::now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX thread-safe form; tm_year and tm_mon are converted to a calendar
    // year and a 1-based month.
    localtime_r(&t, &local);
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour, local.tm_min, local.tm_sec};
}

bool ConsolePort::openWithDesktop(const std::string&) { return false; }

}  // namespace corrivo::cli
