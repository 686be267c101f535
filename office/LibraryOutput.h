// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping the libraries' own diagnostics off the user's screen.
//
// libgsf (through GLib's log) and libxlsxwriter (with fprintf on stderr)
// print lines of their own when a file is damaged or a disk is full. Every
// such failure reaches the user as our own message, naming the file and the
// reason, so their lines would only repeat it in a form nobody can act on.
#pragma once

#include <cstdio>

namespace corrivo::office {

// While alive, this thread's calls into libgsf log nothing: GLib messages of
// any domain raised during those calls (libgsf's warnings, GLib's assertion
// failures that a damaged file provokes inside libgsf) are dropped. Messages
// logged outside such a scope go to the handler that was in force before.
class QuietGsf {
public:
    QuietGsf();
    ~QuietGsf();
    QuietGsf(const QuietGsf&) = delete;
    QuietGsf& operator=(const QuietGsf&) = delete;
};

// While alive, what libxlsxwriter writes to stderr goes nowhere: the C
// stream `stderr` points at a sink. The process's file descriptor 2 and the
// C++ streams on it are untouched, so the program's own messages still
// appear. Cheap (two pointer swaps), so it can wrap each library call and
// leave the progress calls between them alone. Threads may hold one each at
// once: the stream points at the sink until the last of them ends.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    bool active_ = false;
};

}  // namespace corrivo::office
