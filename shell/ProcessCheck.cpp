// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ProcessCheck.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace corrivo::shell {

// Folds only ASCII A to Z; every other byte, UTF-8 ones included, must be equal, and names of
// different lengths never match.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

ProcessCheck::ProcessCheck() : user(getuid()), sendSignal([](pid_t pid, int sig) { return ::kill(pid, sig); }) {}

namespace {
// An empty name fails, and so does any folder name with a non-digit, such as self.
bool allDigits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}
}  // namespace

// Only the first line is kept, without its newline. An empty comm gives an empty name; a process
// already gone gives nothing.
std::optional<std::string> ProcessCheck::nameOf(pid_t pid) const {
    std::ifstream in(procRoot + "/" + std::to_string(pid) + "/comm");
    if (!in) return std::nullopt;
    std::string name;
    std::getline(in, name);
    return name;
}

std::vector<ProcessEntry> ProcessCheck::matches() const {
    std::vector<ProcessEntry> found;
    DIR* dir = opendir(procRoot.c_str());
    if (!dir) return found;  // no snapshot: nothing found, nothing asked
    while (dirent* entry = readdir(dir)) {
        if (!allDigits(entry->d_name)) continue;
        const long pid = std::strtol(entry->d_name, nullptr, 10);
        if (pid <= 0) continue;
        struct stat st {};
        // A folder whose stat fails, because the process ended meanwhile, is skipped like one
        // owned by another user.
        if (stat((procRoot + "/" + entry->d_name).c_str(), &st) != 0 || st.st_uid != user) continue;
        const std::optional<std::string> name = nameOf(static_cast<pid_t>(pid));
        if (name && sameNameIgnoringCase(*name, kTarget)) found.push_back({static_cast<pid_t>(pid), *name});
    }
    closedir(dir);
    // Directory order is unspecified, so the list is sorted to make the first match the lowest
    // PID.
    std::sort(found.begin(), found.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return found;
}

std::optional<pid_t> ProcessCheck::terminateFirst() const {
    for (const ProcessEntry& p : matches()) {
        // The PID may have been reused since the list was read.
        const std::optional<std::string> name = nameOf(p.pid);
        if (!name || !sameNameIgnoringCase(*name, kTarget)) continue;
        // The signal's result is ignored; the PID is returned once the signal was sent.
        sendSignal(p.pid, SIGTERM);
        return p.pid;
    }
    return std::nullopt;
}

std::optional<pid_t> ProcessCheck::run(UserPort& port) const {
    // This scan only decides whether to ask. terminateFirst scans again after the answer, since
    // the process may have ended while the question waited.
    if (matches().empty()) return std::nullopt;
    const Answer answer = port.showMessage(
        Message{kProcessTitle, kProcessQuestion, MessageIcon::None, MessageButtons::YesNo, MessageKind::Question});
    if (answer != Answer::Yes) return std::nullopt;
    return terminateFirst();
}

}  // namespace corrivo::shell
