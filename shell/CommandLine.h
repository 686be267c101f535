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

// Scans the raw arguments for --version or --help before Qt starts (Qt needs
// a display to start, these do not). Run when neither is there.
CommandLine::Action earlyAction(const std::vector<std::string>& args);

// "corrivo VERSION\n".
std::string versionText();
// The usage, Chinese first, then English.
const char* usageText();

}  // namespace corrivo::shell
