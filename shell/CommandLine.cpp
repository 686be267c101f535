#include "shell/CommandLine.h"

#include "app/Version.h"

namespace corrivo::shell {

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    bool options = true;
    for (const std::string& arg : args) {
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

CommandLine::Action earlyAction(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--version") return CommandLine::Version;
        if (arg == "--help" || arg == "-h") return CommandLine::Help;
    }
    return CommandLine::Run;
}

std::string versionText() { return std::string("corrivo ") + CORRIVO_VERSION + "\n"; }

const char* usageText() {
    return R"(用法：corrivo [文件…]
  不带文件时显示启动窗口。带文件时直接打开主窗口：第一个文件作为需提取文档导入，
  第二个作为被提取文档导入；三个或更多文件放入多文档列表（第一个为需提取，
  其余为被提取）并开启多个文档。
  --version  显示版本号
  --help     显示本说明
命令行比对见 corrivo-cli --help。

Usage: corrivo [FILE…]
  Without files the start window opens. With files the main window opens at
  once: the first file is imported as the query document, the second as the
  source document; three or more files go into the document lists of
  multi-document mode (the first as query, the others as sources).
  --version  print the version
  --help     print this text
For comparisons without a window see corrivo-cli --help.
)";
}

}  // namespace corrivo::shell
