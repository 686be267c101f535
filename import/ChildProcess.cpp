// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>

namespace corrivo {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A size line of /proc/self/status ("VmSize:", "VmPeak:") in bytes, 0 if
// unknown. Uses only open/read, so that it is safe right after fork and in
// a signal handler.
uint64_t statusBytes(const char* key) {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[4096];
    size_t used = 0;
    ssize_t n;
    while (used < sizeof buf - 1 && (n = ::read(fd, buf + used, sizeof buf - 1 - used)) > 0) used += size_t(n);
    ::close(fd);
    buf[used] = '\0';
    const char* p = std::strstr(buf, key);
    if (!p) return 0;
    p += std::strlen(key);
    while (*p == ' ' || *p == '\t') ++p;
    uint64_t kb = 0;
    while (*p >= '0' && *p <= '9') kb = kb * 10 + uint64_t(*p++ - '0');
    return kb * 1024;
}

// Set in the child before `work` runs: the address-space limit, for the
// fault handler below.
uint64_t gChildAddressLimit = 0;
uint64_t gChildAddressSlack = 0;

// A library that does not check what malloc returns faults, and glib
// aborts, when the address-space limit refuses an allocation. Such an end
// counts as running out of memory when the address space came close to the
// limit (within a quarter of the allowed growth, at most 64 MB); any other
// fault ends the child as it would have.
void onFatalSignal(int sig) {
    if (gChildAddressLimit > 0 && statusBytes("VmPeak:") + gChildAddressSlack >= gChildAddressLimit)
        ::_exit(kChildOutOfMemory);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void catchFatalSignals() {
    static char altStack[1 << 16];
    stack_t st{};
    st.ss_sp = altStack;
    st.ss_size = sizeof altStack;
    ::sigaltstack(&st, nullptr);
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT}) ::sigaction(sig, &sa, nullptr);
}

[[noreturn]] void runChild(const std::function<int(int)>& work, const ChildLimits& limits, int fd) {
    // No core files of a child that a hostile file brought down.
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    if (limits.cpuSeconds > 0) {
        rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds) + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
    }
    // The sanitizers reserve terabytes of shadow memory up front, so a
    // limit on the address space would only break their allocator.
    if (!kSanitized && limits.memoryBytes > 0) {
        const uint64_t base = statusBytes("VmSize:");
        if (base > 0) {
            rlimit as{rlim_t(base + limits.memoryBytes), rlim_t(base + limits.memoryBytes)};
            if (::setrlimit(RLIMIT_AS, &as) == 0) {
                gChildAddressLimit = base + limits.memoryBytes;
                gChildAddressSlack = std::min(limits.memoryBytes / 4, uint64_t(64) << 20);
                catchFatalSignals();
            }
        }
    }
    ::signal(SIGPIPE, SIG_DFL);
    // The child speaks only through its pipe. Whatever a library in it
    // prints (libmdb dumps pages of a damaged file on standard output), and
    // whatever the caller's standard output buffer held when it forked, goes
    // nowhere: the caller's standard output carries only the caller's own.
    if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    int code = 1;
    try {
        code = work(fd);
    } catch (const std::bad_alloc&) {
        code = kChildOutOfMemory;
    } catch (...) {
        code = 4;
    }
    ::_exit(code);
}

}  // namespace

std::shared_mutex& forkGuard() {
    static std::shared_mutex guard;
    return guard;
}

ChildOutcome runInChild(const std::function<int(int fd)>& work, const ChildLimits& limits,
                        const std::function<bool(const char* data, size_t size)>& onData,
                        const std::function<void()>& idle) {
    ChildOutcome outcome;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return outcome;
    pid_t pid;
    {
        // No other thread is inside a library's locked section (see forkGuard).
        std::unique_lock guard(forkGuard());
        pid = ::fork();
    }
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return outcome;
    }
    if (pid == 0) {
        ::close(fds[0]);
        runChild(work, limits, fds[1]);
    }
    ::close(fds[1]);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(limits.wallSeconds > 0 ? limits.wallSeconds : 1 << 30);
    bool killed = false;
    auto kill = [&](ChildEnd why) {
        if (!killed) ::kill(pid, SIGKILL);
        killed = true;
        outcome.end = why;
    };

    static thread_local char chunk[1 << 18];
    bool open = true;
    while (open && !killed) {
        if (Clock::now() >= deadline) {
            kill(ChildEnd::TimedOut);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
            if (n > 0) {
                if (!onData(chunk, size_t(n))) kill(ChildEnd::Refused);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                open = false;
            }
        }
        if (idle) idle();
    }
    ::close(fds[0]);

    // The child has closed its end; it may still be running (or looping).
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, killed ? 0 : WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return outcome;
        if (r == 0) {
            if (Clock::now() >= deadline) {
                kill(ChildEnd::TimedOut);
                continue;
            }
            ::usleep(2000);
            if (idle) idle();
        }
    }
    if (killed) return outcome;
    if (WIFEXITED(status)) {
        outcome.end = ChildEnd::Exited;
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.end = ChildEnd::Crashed;
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

namespace {
void putU32(std::string& out, uint32_t v) {
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out.append(b, 4);
}
uint32_t getU32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}
}  // namespace

void FrameWriter::begin(char tag) {
    frameStart_ = buffer_.size();
    buffer_.push_back(tag);
    putU32(buffer_, 0);
}

void FrameWriter::appendField(std::string_view bytes) {
    putU32(buffer_, uint32_t(bytes.size()));
    buffer_.append(bytes);
}

void FrameWriter::end() {
    const uint32_t length = uint32_t(buffer_.size() - frameStart_ - 5);
    for (int i = 0; i < 4; ++i) buffer_[frameStart_ + 1 + i] = char((length >> (8 * i)) & 0xFF);
    if (buffer_.size() >= (size_t(1) << 16)) flush();
}

void FrameWriter::frame(char tag, std::string_view payload) {
    begin(tag);
    buffer_.append(payload);
    end();
}

void FrameWriter::flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::_exit(5);  // the reader has gone
        }
        done += size_t(n);
    }
    buffer_.clear();
    frameStart_ = 0;
}

bool FrameReader::feed(const char* data, size_t size,
                       const std::function<bool(char tag, std::string_view payload)>& onFrame) {
    pending_.append(data, size);
    for (;;) {
        const size_t available = pending_.size() - offset_;
        if (available < 5) break;
        const char* p = pending_.data() + offset_;
        const uint32_t length = getU32(p + 1);
        if (length > maxFrame_) return false;
        if (available < 5 + size_t(length)) break;
        if (!onFrame(p[0], std::string_view(p + 5, length))) return false;
        offset_ += 5 + size_t(length);
    }
    // Drop what was consumed once it outweighs what is left.
    if (offset_ > 0 && offset_ >= pending_.size() / 2) {
        pending_.erase(0, offset_);
        offset_ = 0;
    }
    return true;
}

bool splitFields(std::string_view payload, const std::function<void(std::string_view)>& onField) {
    size_t at = 0;
    while (at < payload.size()) {
        if (payload.size() - at < 4) return false;
        const uint32_t length = getU32(payload.data() + at);
        at += 4;
        if (payload.size() - at < length) return false;
        onField(payload.substr(at, length));
        at += length;
    }
    return true;
}

}  // namespace corrivo
