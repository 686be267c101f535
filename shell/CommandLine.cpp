// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CommandLine.h"

#include <string_view>

#include "engine/Version.h"

namespace corrivo::shell {

// The first --version, --help or unknown option returns at once and drops any files already
// collected, e.g. {"a.xlsx", "--x"} gives UsageError. Empty arguments are skipped, and a lone "-"
// is taken as a file because of the size test.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    bool options = true;
    for (const std::string& arg : args) {
        // After "--", every non-empty argument is a file, even "--version" or "-h": {"--", "-b"}
        // gives files {"-b"}.
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--version") {
            return CommandLine{CommandLine::Version, {}, {}};
        } else if (options && (arg == "--help" || arg == "-h")) {
            return CommandLine{CommandLine::Help, {}, {}};
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return CommandLine{CommandLine::UsageError, {}, "未知选项 (unknown option): " + arg};
        } else if (!arg.empty()) {
            line.files.push_back(arg);
        }
    }
    return line;
}

namespace {

// Qt's own command-line options (QGuiApplication and QApplication), which Qt
// also takes with two dashes.
bool qtOption(std::string_view name) {
    // Names are held without dashes; the caller strips "--".
    static constexpr std::string_view names[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
        "qwindowtitle", "reverse", "session", "style", "stylesheet", "widgetcount", "display", "geometry",
        "title", "name", "visual", "ncols", "cmap", "nograb", "dograb", "sync", "qmljsdebugger", "graphicssystem",
        "fn", "font", "bg", "background", "fg", "foreground", "btn", "button", "im", "inputstyle"};
    const size_t eq = name.find('=');
    // A value after '=' is dropped, so "style=fusion" matches "style".
    if (eq != std::string_view::npos) name = name.substr(0, eq);
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

}  // namespace

// Two passes, each stopping at "--": help and version are looked for first, so {"--bogus",
// "--help"} gives Help rather than UsageError.
CommandLine earlyCommandLine(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--version") return CommandLine{CommandLine::Version, {}, {}};
        if (arg == "--help" || arg == "-h") return CommandLine{CommandLine::Help, {}, {}};
    }
    for (const std::string& arg : args) {
        if (arg == "--") break;
        // Only arguments starting with "--" and longer than two characters are checked, so
        // single-dash options reach Qt untouched: "--style=x" passes, "--foo" is refused.
        if (arg.size() > 2 && arg.rfind("--", 0) == 0 && !qtOption(std::string_view(arg).substr(2)))
            return CommandLine{CommandLine::UsageError, {}, "未知选项 (unknown option): " + arg};
    }
    return CommandLine{};
}

CommandLine::Action earlyAction(const std::vector<std::string>& args) { return earlyCommandLine(args).action; }

bool windowPossible(const std::vector<std::string>& args, const char* display, const char* waylandDisplay,
                    const char* qpaPlatform) {
    // A null and an empty environment value both count as unset.
    const auto set = [](const char* v) { return v && *v; };
    if (set(display) || set(waylandDisplay) || set(qpaPlatform)) return true;
    for (const std::string& arg : args) {
        if (arg == "--") break;
        // Accepts -platform with one or two dashes, given either as a separate argument or with
        // "=", but only before "--".
        if (arg == "-platform" || arg == "--platform" || arg.rfind("-platform=", 0) == 0 ||
            arg.rfind("--platform=", 0) == 0)
            return true;
    }
    return false;
}

// Printed when windowPossible is false; the matching exit status is kExitNoDisplay.
const char* noDisplayText() {
    return R"(corrivo：没有图形显示（DISPLAY 和 WAYLAND_DISPLAY 都为空），无法打开窗口。
  在桌面上从菜单“办公”启动 Corrivo；在服务器上用 xvfb-run -a corrivo；
  不开窗口的比对见 corrivo-cli --help。
corrivo: no display (DISPLAY and WAYLAND_DISPLAY are empty): the window cannot open.
  On a desktop start Corrivo from the Office menu; on a server use xvfb-run -a corrivo;
  for comparisons without a window see corrivo-cli --help.
)";
}

// The version comes from the CORRIVO_VERSION macro; the text ends with a newline.
std::string versionText() { return std::string("corrivo ") + CORRIVO_VERSION + "\n"; }

// The exit statuses listed here must match the program's exit codes; 3 is kExitNoDisplay.
const char* usageText() {
    return R"(用法：corrivo [文件…]
  不带文件时显示启动窗口。带文件时直接打开主窗口：第一个文件作为需提取文档导入，
  第二个作为被提取文档导入；三个或更多文件放入多文档列表（第一个为需提取，
  其余为被提取）并开启多个文档。
  --version  显示版本号
  --help     显示本说明
退出状态：0 正常退出，2 用法错误，3 没有图形显示（不能打开窗口）。
命令行比对见 corrivo-cli --help。

Usage: corrivo [FILE…]
  Without files the start window opens. With files the main window opens at
  once: the first file is imported as the query document, the second as the
  source document; three or more files go into the document lists of
  multi-document mode (the first as query, the others as sources).
  --version  print the version
  --help     print this text
Exit status: 0 normal end, 2 usage error, 3 no display (no window can open).
For comparisons without a window see corrivo-cli --help.
)";
}

}  // namespace corrivo::shell
