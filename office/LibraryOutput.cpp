// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/LibraryOutput.h"

#include <glib.h>

#include <mutex>

namespace corrivo::office {

namespace {

thread_local int gsfDepth = 0;

GLogFunc previousHandler = nullptr;

void dropInsideGsf(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (gsfDepth > 0) return;
    if (previousHandler)
        previousHandler(domain, level, message, nullptr);
    else
        g_log_default_handler(domain, level, message, nullptr);
}

ssize_t discardWrite(void*, const char*, size_t size) { return ssize_t(size); }

}  // namespace

QuietGsf::QuietGsf() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = g_log_set_default_handler(dropInsideGsf, nullptr); });
    ++gsfDepth;
}

QuietGsf::~QuietGsf() { --gsfDepth; }

namespace {
// Threads writing workbooks at once share one swap: the first in points the
// stream at the sink, the last out points it back.
std::mutex quietMutex;
int quietDepth = 0;
FILE* quietSaved = nullptr;
}  // namespace

QuietStderr::QuietStderr() {
    // One sink for the life of the process.
    static FILE* const sink = [] {
        cookie_io_functions_t functions{};
        functions.write = discardWrite;
        return fopencookie(nullptr, "w", functions);
    }();
    if (!sink) return;
    std::lock_guard lock(quietMutex);
    if (quietDepth++ == 0) {
        quietSaved = stderr;
        stderr = sink;
    }
    active_ = true;
}

QuietStderr::~QuietStderr() {
    if (!active_) return;
    std::lock_guard lock(quietMutex);
    if (--quietDepth == 0) stderr = quietSaved;
}

}  // namespace corrivo::office
