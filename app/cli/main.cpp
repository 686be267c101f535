// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo-cli: see app/cli/Cli.h.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/Cli.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    const int code = corrivo::cli::runCli(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
    std::cout.flush();
    return code;
}
