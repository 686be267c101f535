// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo-cli run in-process for tests: its exit status and what it wrote to
// stdout and stderr.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "app/cli/Cli.h"

namespace corrivo::cli {

struct CliRun {
    int status;
    std::string out, err;
};

inline CliRun cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = runCli(args, out, err, false);
    return {status, out.str(), err.str()};
}

}  // namespace corrivo::cli
