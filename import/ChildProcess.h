// SPDX-License-Identifier: GPL-3.0-or-later
// Running untrusted work in a child process with time and memory limits.
//
// The child is forked from this process and runs `work` with a pipe to write
// its results into; the parent reads the pipe, hands each chunk to `onData`
// and calls `idle` between reads so a window stays responsive. The child's
// address space may grow by at most `memoryBytes` beyond what it inherited
// (RLIMIT_AS), it may use `cpuSeconds` of processor time (RLIMIT_CPU), and it
// is killed once `wallSeconds` have passed. Whatever the child does — crash,
// loop, allocate without bound, write garbage — the parent only sees an
// outcome and the bytes it wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>

namespace corrivo {

struct ChildLimits {
    uint64_t memoryBytes = uint64_t(2) << 30;  // growth beyond the inherited address space
    int cpuSeconds = 120;
    int wallSeconds = 300;
};

enum class ChildEnd {
    Exited,     // ran to its end; `exitCode` holds its code
    Crashed,    // ended by a signal (a fault, or the CPU limit)
    TimedOut,   // still running after wallSeconds; killed
    Refused,    // onData asked to stop; killed
    NotStarted  // no pipe or no fork
};

// The exit code of a child that ran out of memory: std::bad_alloc, or a
// fault or abort while its address space stood at the limit.
inline constexpr int kChildOutOfMemory = 3;

// Held exclusively while a child is forked. The child has only the thread
// that forked it: a lock another thread held at that moment (iconv's,
// libxml2's, glib's) stays locked in the child for ever. Threads that read
// or write documents beside one that may fork (the workers of a batch run)
// hold it shared meanwhile, so no such lock is held when the child starts.
std::shared_mutex& forkGuard();

struct ChildOutcome {
    ChildEnd end = ChildEnd::NotStarted;
    int exitCode = 0;
    int signal = 0;
};

// `work` runs in the child with the write end of the pipe and returns the
// exit code; the child then leaves with _exit (no destructors, no atexit
// handlers of the parent's). `onData` returns false to stop the child.
ChildOutcome runInChild(const std::function<int(int fd)>& work, const ChildLimits& limits,
                        const std::function<bool(const char* data, size_t size)>& onData,
                        const std::function<void()>& idle);

// Writes length-prefixed frames (tag byte, 32-bit little-endian length,
// payload) to a file descriptor through a buffer. A failed write (the parent
// has gone) ends the child at once.
class FrameWriter {
public:
    explicit FrameWriter(int fd) : fd_(fd) {}
    ~FrameWriter() { flush(); }
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    void begin(char tag);
    void appendField(std::string_view bytes);  // a 32-bit length, then the bytes
    void end();
    void frame(char tag, std::string_view payload);  // begin + raw payload + end
    void flush();

private:
    int fd_;
    std::string buffer_;
    size_t frameStart_ = 0;
};

// Parses the frames of a byte stream as it arrives. Frames longer than
// `maxFrame` are refused as damage.
class FrameReader {
public:
    explicit FrameReader(size_t maxFrame = size_t(1) << 30) : maxFrame_(maxFrame) {}

    // Feeds bytes; calls onFrame(tag, payload) for every complete frame.
    // False when the stream is malformed or onFrame returned false.
    bool feed(const char* data, size_t size,
              const std::function<bool(char tag, std::string_view payload)>& onFrame);
    // True when no partial frame is pending.
    bool atBoundary() const { return pending_.size() == offset_; }

private:
    size_t maxFrame_;
    std::string pending_;
    size_t offset_ = 0;
};

// Splits a payload made of appendField pieces. False when malformed.
bool splitFields(std::string_view payload, const std::function<void(std::string_view)>& onField);

}  // namespace corrivo
