// corrivo-cli: see app/cli/Cli.h.
#include <glib.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/Cli.h"

namespace {
// The .xls reader's container library logs what it finds odd in a damaged
// file; the reader reports the failure itself, with a reason, so the
// library's own chatter is left out of stderr.
void logHandler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
    const bool chatter = domain && std::strncmp(domain, "libgsf", 6) == 0 &&
                         (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO |
                                   G_LOG_LEVEL_DEBUG)) != 0;
    if (!chatter) g_log_default_handler(domain, level, message, data);
}
}  // namespace

int main(int argc, char** argv) {
    g_log_set_default_handler(logHandler, nullptr);
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    const int code = corrivo::cli::runCli(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
    std::cout.flush();
    return code;
}
