// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/AtomicFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace corrivo::office {

namespace {

std::string parentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// At most `limit` bytes of `text`, cut at a UTF-8 character boundary.
std::string prefixBytes(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The process's file-creation mask, read without changing it: setting it
// to 0 and back, even for an instant, would let a file another thread
// creates meanwhile (a batch run writes from several) come out writable by
// everyone. /proc gives it on every kernel since 4.7; the set-and-restore
// is the fallback.
mode_t currentUmask() {
    if (const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC); fd >= 0) {
        char buf[4096];
        size_t used = 0;
        ssize_t n;
        while (used < sizeof buf - 1 && (n = ::read(fd, buf + used, sizeof buf - 1 - used)) > 0) used += size_t(n);
        ::close(fd);
        buf[used] = '\0';
        if (const char* p = std::strstr(buf, "\nUmask:")) {
            p += 7;
            while (*p == ' ' || *p == '\t') ++p;
            if (*p >= '0' && *p <= '7') {
                mode_t mask = 0;
                while (*p >= '0' && *p <= '7') mask = mode_t(mask * 8 + mode_t(*p++ - '0'));
                return mask & 0777;
            }
        }
    }
    static std::mutex fallback;
    std::lock_guard lock(fallback);
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// --- System calls ------------------------------------------------------------

int realOpen(const char* path, int flags) { return ::open(path, flags); }
int realFchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int realFsync(int fd) { return ::fsync(fd); }
int realClose(int fd) { return ::close(fd); }
int realRename(const char* from, const char* to) { return ::rename(from, to); }
int realUnlink(const char* path) { return ::unlink(path); }

const AtomicFile::SystemCalls kRealCalls{realOpen, realFchmod, realFsync, realClose, realRename, realUnlink};
std::atomic<const AtomicFile::SystemCalls*> calls{&kRealCalls};

const AtomicFile::SystemCalls& sys() { return *calls.load(std::memory_order_acquire); }

// --- Temporary files an interrupting signal removes ---------------------------
//
// A fixed table, so the handler touches no allocator and no lock. A slot is
// claimed (free → writing), its path written, then published (→ ready); the
// handler reads only ready slots.

constexpr int kSlots = 32;
constexpr int kSignals[] = {SIGINT, SIGTERM};
enum SlotState : int { kFree, kWriting, kReady };
static_assert(std::atomic<int>::is_always_lock_free);

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
Slot slots[kSlots];

extern "C" void removeTemporaryFiles(int signal) {
    const int savedErrno = errno;
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == kReady) ::unlink(slot.path);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    errno = savedErrno;
    // Blocked while the handler runs; delivered with the default action as
    // soon as it returns.
    raise(signal);
}

// Puts the handler in place of the default action of each signal. Checked
// at every temporary file, so a program that gives a signal back its default
// action later is covered again; a signal handled or ignored otherwise is left
// as the program set it.
void installHandlers() {
    for (int signal : kSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0) continue;
        const bool isDefault = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
        if (!isDefault) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporaryFiles;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

// Keeps SIGINT and SIGTERM from this thread while a temporary file and its
// table entry change together, so the handler never sees one without the
// other. A signal that arrives meanwhile is delivered at the end.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : kSignals) sigaddset(&set, signal);
        pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

// The slot now holding `path`, or -1 when the table is full or the path too
// long (the file is then still removed on every ordinary path, just not by
// the handler).
int registerTemporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = slots[i];
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kWriting, std::memory_order_acquire)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(kReady, std::memory_order_release);
        return i;
    }
    return -1;
}

void unregisterTemporary(int& slot) {
    if (slot >= 0) slots[slot].state.store(kFree, std::memory_order_release);
    slot = -1;
}

}  // namespace

const AtomicFile::SystemCalls& AtomicFile::realSystemCalls() { return kRealCalls; }

void AtomicFile::setSystemCalls(const SystemCalls* replacement) {
    calls.store(replacement ? replacement : &kRealCalls, std::memory_order_release);
}

OfficeStatus writeFailure(int error, const std::string& what) {
    const auto with = [&](OfficeError code, const char* reason) {
        return OfficeStatus::failure(code, what + "：" + reason);
    };
    switch (error) {
        case EACCES:
        case EPERM: return with(OfficeError::NoPermission, "没有写入权限");
        case EROFS: return with(OfficeError::NoPermission, "目标位置是只读的");
        case ENOSPC: return with(OfficeError::WriteFailed, "磁盘空间不足");
        case EDQUOT: return with(OfficeError::WriteFailed, "超出磁盘配额");
        case ENOENT:
        case ENOTDIR: return with(OfficeError::FileMissing, "目标文件夹不存在");
        case ENAMETOOLONG: return with(OfficeError::WriteFailed, "文件名太长");
        case EISDIR: return with(OfficeError::WriteFailed, "目标是一个文件夹");
        case EIO: return with(OfficeError::WriteFailed, "读写磁盘时出错");
        case EMFILE:
        case ENFILE: return with(OfficeError::WriteFailed, "同时打开的文件太多");
        case ENOMEM: return with(OfficeError::WriteFailed, "内存不足");
        case EFBIG: return with(OfficeError::WriteFailed, "文件超过了文件系统允许的大小");
        default:
            return OfficeStatus::failure(OfficeError::WriteFailed,
                                         what + "（系统错误 " + std::to_string(error) + "：" +
                                             std::strerror(error) + "）");
    }
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() { discard(); }

OfficeStatus AtomicFile::create() {
    discard();
    committed_ = false;
    if (target_.empty() || target_.back() == '/')
        return OfficeStatus::failure(OfficeError::WriteFailed, "没有给出文件名");

    final_ = target_;
    struct stat st {};
    if (lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Write through a symbolic link: replace the file it points to and
        // keep the link.
        if (char* real = realpath(target_.c_str(), nullptr)) {
            final_ = real;
            std::free(real);
        }
    }
    folder_ = parentFolder(final_);

    struct stat folderStat {};
    if (stat(folder_.c_str(), &folderStat) != 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR)
            return OfficeStatus::failure(OfficeError::FileMissing, "目标文件夹不存在");
        return writeFailure(e, "无法访问目标文件夹");
    }
    if (!S_ISDIR(folderStat.st_mode))
        return OfficeStatus::failure(OfficeError::FileMissing,
                                     "目标文件夹不存在（路径中的“" + baseName(folder_) +
                                         "”是文件，不是文件夹）");

    if (stat(final_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return OfficeStatus::failure(OfficeError::WriteFailed,
                                         "目标是一个文件夹，不能保存为文件");
        if (!S_ISREG(st.st_mode))
            return OfficeStatus::failure(OfficeError::WriteFailed, "目标不是普通文件");
        // A file without any write permission bit was made read-only on
        // purpose; respect that even where access() would allow writing.
        if ((st.st_mode & 0222) == 0)
            return OfficeStatus::failure(OfficeError::NoPermission, "目标文件是只读的");
        if (access(final_.c_str(), W_OK) != 0) {
            if (errno == EROFS)
                return OfficeStatus::failure(OfficeError::NoPermission, "目标位置是只读的");
            return OfficeStatus::failure(OfficeError::NoPermission, "没有写入目标文件的权限");
        }
    } else if (errno != ENOENT) {
        return writeFailure(errno, "无法访问目标文件");
    }

    // A hidden name in the same folder, short enough for any file system.
    std::string pattern = folder_ + "/." + prefixBytes(baseName(final_), 200) + ".corrivo-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    installHandlers();
    const SignalsHeld held;
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return writeFailure(errno, "无法在目标文件夹中创建文件");
    close(fd);
    temp_ = buffer.data();
    slot_ = registerTemporary(temp_);
    return OfficeStatus::success();
}

OfficeStatus AtomicFile::commit() {
    if (temp_.empty())
        return OfficeStatus::failure(OfficeError::WriteFailed, "没有可保存的临时文件");

    mode_t mode = 0666 & ~currentUmask();
    struct stat st {};
    if (stat(final_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;

    const SystemCalls& call = sys();
    const int fd = call.open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        discard();
        return writeFailure(e, "无法写入文件");
    }
    // The content must be on disk before the rename makes it the target:
    // otherwise a crash right after could leave an empty or partial file
    // under the target's name.
    if (call.fchmod(fd, mode) != 0 || call.fsync(fd) != 0) {
        const int e = errno;
        call.close(fd);
        discard();
        return writeFailure(e, "无法写入文件");
    }
    call.close(fd);

    {
        const SignalsHeld held;
        if (call.rename(temp_.c_str(), final_.c_str()) != 0) {
            const int e = errno;
            discard();
            return writeFailure(e, "无法替换目标文件");
        }
        unregisterTemporary(slot_);
        temp_.clear();
    }
    committed_ = true;

    // Make the rename itself durable. The new file is already in place, so a
    // folder that cannot be flushed (some file systems refuse) is no failure.
    const int dir = call.open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        call.fsync(dir);
        call.close(dir);
    }
    return OfficeStatus::success();
}

void AtomicFile::discard() {
    if (!temp_.empty()) {
        const SignalsHeld held;
        sys().unlink(temp_.c_str());
        unregisterTemporary(slot_);
        temp_.clear();
    }
}

}  // namespace corrivo::office
