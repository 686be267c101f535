// SPDX-License-Identifier: GPL-3.0-or-later
// Library diagnostics are dropped only while the library is at work: GLib
// messages raised inside a libgsf call, libxlsxwriter's lines on stderr.
// Everything else still reaches its usual place.
#include "office/LibraryOutput.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace corrivo::office {
namespace {

std::vector<std::string> logged;

void record(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
    logged.push_back(std::string(domain ? domain : "") + ": " + message);
}

TEST(LibraryOutput, GLibMessagesAreDroppedOnlyInsideLibgsfCalls) {
    // The handler in force before the first quiet scope keeps receiving
    // everything logged outside such scopes.
    const GLogFunc before = g_log_set_default_handler(record, nullptr);
    {
        const QuietGsf quiet;
        g_log("libgsf:msole", G_LOG_LEVEL_CRITICAL, "ole_seek_block: assertion failed");
        g_log("GLib-GObject", G_LOG_LEVEL_CRITICAL, "g_object_unref: assertion failed");
        {
            const QuietGsf nested;
        }
        g_log("libgsf", G_LOG_LEVEL_WARNING, "still inside");
    }
    g_log("corrivo", G_LOG_LEVEL_WARNING, "outside");
    g_log_set_default_handler(before, nullptr);
    EXPECT_EQ(logged, std::vector<std::string>{"corrivo: outside"});
}

TEST(LibraryOutput, StderrLinesAreDroppedWhileQuietAndTheDescriptorIsUntouched) {
    testing::TempDir dir;
    const std::string captured = dir / "stderr";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* file = std::fopen(captured.c_str(), "w");
    ASSERT_TRUE(file);
    dup2(fileno(file), STDERR_FILENO);
    {
        const QuietStderr quiet;
        std::fprintf(stderr, "[ERROR] workbook_close(): No space left on device\n");
        (void)!write(STDERR_FILENO, "ours\n", 5);  // the program's own output on fd 2
    }
    std::fprintf(stderr, "after\n");
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(file);
    EXPECT_EQ(testing::readFile(captured), "ours\nafter\n");
}

}  // namespace
}  // namespace corrivo::office
