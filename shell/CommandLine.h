// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's command line: `corrivo [FILE…]`, `--version`,
// `--help`. Read before Qt starts, so that --version and --help work without
// a display; Qt's own options (-platform, -style, …) are left to Qt.
#pragma once

#include <string>
#include <vector>

namespace corrivo::shell {

struct CommandLine {
    enum Action { Run, Version, Help, UsageError } action = Run;
    // The documents to open, in order, as given (relative paths too).
    std::vector<std::string> files;
    // For UsageError: what was wrong.
    std::string error;
};

// Reads the arguments after the program name, once Qt has taken its own
// options out. "--" ends the options: what follows is a file even when it
// starts with "-".
CommandLine parseCommandLine(const std::vector<std::string>& args);

// Scans the raw arguments before Qt starts (Qt needs a display to start,
// these answers do not): --version, --help, or UsageError for an option
// written with "--" that is neither ours nor Qt's (`error` names it). Run
// otherwise; single-dash options are left to Qt and parseCommandLine.
CommandLine earlyCommandLine(const std::vector<std::string>& args);
CommandLine::Action earlyAction(const std::vector<std::string>& args);

// Whether the window can be shown at all: a display (DISPLAY or
// WAYLAND_DISPLAY), or a Qt platform chosen by QT_QPA_PLATFORM or -platform.
bool windowPossible(const std::vector<std::string>& args, const char* display, const char* waylandDisplay,
                    const char* qpaPlatform);

// The status and text of corrivo without a display.
inline constexpr int kExitNoDisplay = 3;
const char* noDisplayText();

// "corrivo VERSION\n".
std::string versionText();
// The usage, Chinese first, then English.
const char* usageText();

}  // namespace corrivo::shell
