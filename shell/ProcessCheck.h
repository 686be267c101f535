// SPDX-License-Identifier: GPL-3.0-or-later
// ProcessCheck: finds a running download manager ("Thunder.exe") among the
// processes of the current user and ends it when the user agrees.
//
// Processes are read from a /proc tree: each numeric folder is a process,
// its "comm" file holds the executable name and the folder's owner is the
// process's user. The /proc root, the user id and the signal call are
// injectable, so tests run against a fake tree and signal nothing real.
// No Qt here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "engine/UserPort.h"

namespace corrivo::shell {

struct ProcessEntry {
    pid_t pid = 0;
    std::string name;
};

class ProcessCheck {
public:
    // The executable name looked for, compared without regard to letter case.
    static constexpr const char* kTarget = "Thunder.exe";

    ProcessCheck();

    std::string procRoot = "/proc";
    uid_t user;  // only processes of this user are considered (getuid() by default)
    // Sends a signal; returns 0 on success, like kill(2).
    std::function<int(pid_t, int)> sendSignal;

    // The processes of `user` whose name matches, in ascending PID order.
    std::vector<ProcessEntry> matches() const;
    // The name of process `pid` as /proc shows it now (nullopt when gone).
    std::optional<std::string> nameOf(pid_t pid) const;

    // Ends the first match in PID order with SIGTERM, after checking its name
    // once more just before. Returns the PID signalled, if any.
    std::optional<pid_t> terminateFirst() const;

    // The start-up check: asks "温馨提示" Yes/No when a match runs and, on
    // Yes, looks again and ends the first match. Returns the PID signalled.
    std::optional<pid_t> run(UserPort& port) const;
};

bool sameNameIgnoringCase(std::string_view a, std::string_view b);

inline constexpr const char* kProcessQuestion = "系统中迅雷已开启，将影响程序正确操作，请问是否关闭迅雷？";
inline constexpr const char* kProcessTitle = "温馨提示";

}  // namespace corrivo::shell
