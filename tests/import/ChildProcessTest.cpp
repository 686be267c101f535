// SPDX-License-Identifier: GPL-3.0-or-later
// The child process that reads untrusted files: whatever it does, the parent
// learns how it ended and keeps running.
#include "import/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace corrivo {
namespace {

struct ChildRun {
    ChildOutcome outcome;
    std::string bytes;
    int idles = 0;
};

ChildRun run(const std::function<int(int)>& work, ChildLimits limits = {}) {
    ChildRun r;
    r.outcome = runInChild(
        work, limits,
        [&](const char* d, size_t n) {
            r.bytes.append(d, n);
            return true;
        },
        [&] { ++r.idles; });
    return r;
}

TEST(ChildProcess, FramesArriveWholeInOrder) {
    const ChildRun r = run([](int fd) {
        FrameWriter w(fd);
        for (int i = 0; i < 20000; ++i) {
            w.begin('R');
            w.appendField(std::to_string(i));
            w.appendField("");
            w.appendField(std::string(size_t(i % 300), 'x'));
            w.end();
        }
        w.frame('Z', {});
        return 0;
    });
    ASSERT_EQ(r.outcome.end, ChildEnd::Exited);
    EXPECT_EQ(r.outcome.exitCode, 0);

    // Fed in uneven pieces, the frames come out the same.
    FrameReader reader;
    int rows = 0;
    bool ended = false;
    for (size_t at = 0; at < r.bytes.size(); at += 997) {
        const size_t n = std::min<size_t>(997, r.bytes.size() - at);
        ASSERT_TRUE(reader.feed(r.bytes.data() + at, n, [&](char tag, std::string_view payload) {
            if (tag == 'Z') {
                ended = true;
                return true;
            }
            std::vector<std::string> fields;
            EXPECT_TRUE(splitFields(payload, [&](std::string_view f) { fields.emplace_back(f); }));
            EXPECT_EQ(fields.size(), 3u);
            EXPECT_EQ(fields[0], std::to_string(rows));
            EXPECT_EQ(fields[2].size(), size_t(rows % 300));
            ++rows;
            return true;
        }));
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(rows, 20000);
    EXPECT_TRUE(reader.atBoundary());
}

TEST(ChildProcess, MalformedStreamsAreRefused) {
    FrameReader reader(100);
    const auto any = [](char, std::string_view) { return true; };
    const char huge[] = {'R', char(0xFF), char(0xFF), 0, 0};  // longer than the reader accepts
    EXPECT_FALSE(reader.feed(huge, sizeof huge, any));
    FrameReader partial;
    const char half[] = {'R', 10, 0, 0, 0, 'a'};
    EXPECT_TRUE(partial.feed(half, sizeof half, any));
    EXPECT_FALSE(partial.atBoundary());
    // A field length past the payload's end.
    EXPECT_FALSE(splitFields(std::string_view("\x09\0\0\0abc", 7), [](std::string_view) {}));
}

TEST(ChildProcess, CrashExitAndRefusalAreTold) {
    const ChildRun crash = run([](int) {
        std::raise(SIGSEGV);
        return 0;
    });
    EXPECT_EQ(crash.outcome.end, ChildEnd::Crashed);
    EXPECT_EQ(crash.outcome.signal, SIGSEGV);

    const ChildRun exit = run([](int) { return 7; });
    EXPECT_EQ(exit.outcome.end, ChildEnd::Exited);
    EXPECT_EQ(exit.outcome.exitCode, 7);

    // The parent stops a child whose output it does not accept.
    const ChildOutcome refused = runInChild(
        [](int fd) {
            for (;;) (void)!::write(fd, "garbage", 7);
            return 0;
        },
        {}, [](const char*, size_t) { return false; }, {});
    EXPECT_EQ(refused.end, ChildEnd::Refused);
}

TEST(ChildProcess, LimitsStopLoopingSleepingAndGreedyChildren) {
    ChildLimits limits;
    limits.cpuSeconds = 1;
    limits.wallSeconds = 20;
    const ChildRun loop = run(
        [](int) {
            volatile unsigned long n = 0;
            for (;;) n = n + 1;
            return 0;
        },
        limits);
    EXPECT_EQ(loop.outcome.end, ChildEnd::Crashed);
    EXPECT_TRUE(loop.outcome.signal == SIGXCPU || loop.outcome.signal == SIGKILL) << loop.outcome.signal;

    limits.cpuSeconds = 20;
    limits.wallSeconds = 1;
    const ChildRun sleeper = run(
        [](int) {
            for (;;) ::pause();
            return 0;
        },
        limits);
    EXPECT_EQ(sleeper.outcome.end, ChildEnd::TimedOut);
    EXPECT_GT(sleeper.idles, 0);  // the parent stayed responsive while it waited

    // Its pipe closed, the child hangs on: the parent still waits for it
    // only until the wall-clock limit.
    const ChildRun closedThenHung = run(
        [](int fd) {
            {
                FrameWriter w(fd);
                w.frame('Z', {});
            }
            ::close(fd);
            for (;;) ::pause();
            return 0;
        },
        limits);
    EXPECT_EQ(closedThenHung.outcome.end, ChildEnd::TimedOut);
    EXPECT_EQ(closedThenHung.bytes, std::string("Z\0\0\0\0", 5));  // what it wrote arrived

#if !defined(__SANITIZE_ADDRESS__)
    limits.wallSeconds = 20;
    limits.memoryBytes = uint64_t(64) << 20;
    const ChildRun greedy = run(
        [](int) {
            std::vector<std::string> hoard;
            for (;;) hoard.emplace_back(size_t(1) << 20, 'x');
            return 0;
        },
        limits);
    EXPECT_EQ(greedy.outcome.end, ChildEnd::Exited);
    EXPECT_EQ(greedy.outcome.exitCode, kChildOutOfMemory);  // std::bad_alloc at the limit

    // A C library that uses what malloc returned unchecked faults at the
    // limit; that too is running out of memory, not a crash.
    const ChildRun unchecked = run(
        [](int) {
            for (;;) {
                volatile char* block = static_cast<volatile char*>(std::malloc(size_t(1) << 20));
                block[0] = 1;
            }
            return 0;
        },
        limits);
    EXPECT_EQ(unchecked.outcome.end, ChildEnd::Exited);
    EXPECT_EQ(unchecked.outcome.exitCode, kChildOutOfMemory);
#endif
    // A fault far below the limit stays a crash.
    const ChildRun fault = run([](int) {
        volatile char* nothing = nullptr;
        nothing[0] = 1;
        return 0;
    }, limits);
    EXPECT_EQ(fault.outcome.end, ChildEnd::Crashed);
    EXPECT_EQ(fault.outcome.signal, SIGSEGV);
}

}  // namespace
}  // namespace corrivo
