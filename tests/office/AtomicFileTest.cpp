// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "office/WorkbookWriter.h"
#include "support/RecordingPort.h"
#include "support/TempDir.h"

namespace corrivo::office {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

class AtomicFileTest : public ::testing::Test {
protected:
    testing::TempDir tmp_{"corrivo-atomic"};
    const fs::path dir_ = tmp_.path();
};

TEST_F(AtomicFileTest, ReplacesAnExistingFileOnlyAtCommitAndKeepsItsPermissions) {
    const fs::path target = dir_ / "结果.xlsx";
    writeFile(target, "old");
    chmod(target.c_str(), 0640);

    AtomicFile file(target);
    ASSERT_TRUE(file.create());
    EXPECT_EQ(fs::path(file.tempPath()).parent_path(), dir_);
    writeFile(file.tempPath(), "new content");
    EXPECT_EQ(readFile(target), "old");  // untouched until the commit

    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readFile(target), "new content");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(tmp_.entries(), std::vector<std::string>{"结果.xlsx"});
}

TEST_F(AtomicFileTest, NewFileGetsTheUsualPermissions) {
    const mode_t mask = umask(022);
    const fs::path target = dir_ / "new.xlsx";
    {
        AtomicFile file(target);
        ASSERT_TRUE(file.create());
        writeFile(file.tempPath(), "x");
        ASSERT_TRUE(file.commit());
    }
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);  // not mkstemp's 0600
}

TEST_F(AtomicFileTest, AbandonedWriteLeavesTheTargetAndNoTemporaryFile) {
    const fs::path target = dir_ / "keep.xls";
    writeFile(target, "precious");
    {
        AtomicFile file(target);
        ASSERT_TRUE(file.create());
        writeFile(file.tempPath(), "half written");
    }  // no commit
    EXPECT_EQ(readFile(target), "precious");
    EXPECT_EQ(tmp_.entries(), std::vector<std::string>{"keep.xls"});
}

TEST_F(AtomicFileTest, WritesThroughASymbolicLinkAndKeepsTheLink) {
    fs::create_directory(dir_ / "real");
    writeFile(dir_ / "real" / "book.xlsx", "old");
    fs::create_symlink(dir_ / "real" / "book.xlsx", dir_ / "link.xlsx");

    AtomicFile file((dir_ / "link.xlsx").string());
    ASSERT_TRUE(file.create());
    writeFile(file.tempPath(), "new");
    ASSERT_TRUE(file.commit());
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.xlsx"));
    EXPECT_EQ(readFile(dir_ / "real" / "book.xlsx"), "new");
}

TEST_F(AtomicFileTest, RefusesTargetsItCannotReplaceWithAReason) {
    fs::create_directory(dir_ / "folder.xlsx");
    writeFile(dir_ / "plain", "a file, not a folder");
    writeFile(dir_ / "readonly.xlsx", "locked");
    chmod((dir_ / "readonly.xlsx").c_str(), 0444);

    struct Case {
        fs::path target;
        OfficeError error;
        std::string reason;
    } cases[] = {
        {dir_ / "folder.xlsx", OfficeError::WriteFailed, "目标是一个文件夹"},
        {dir_ / "plain" / "x.xlsx", OfficeError::FileMissing, "目标文件夹不存在"},
        {dir_ / "missing" / "x.xlsx", OfficeError::FileMissing, "目标文件夹不存在"},
        {dir_ / "readonly.xlsx", OfficeError::NoPermission, "目标文件是只读的"},
        {dir_.string() + "/", OfficeError::WriteFailed, "没有给出文件名"},
    };
    for (const Case& c : cases) {
        AtomicFile file(c.target.string());
        const OfficeStatus status = file.create();
        EXPECT_EQ(status.error, c.error) << c.target;
        EXPECT_NE(status.reason.find(c.reason), std::string::npos) << status.reason;
    }
    EXPECT_EQ(readFile(dir_ / "readonly.xlsx"), "locked");
    EXPECT_EQ(tmp_.entries(), (std::vector<std::string>{"folder.xlsx", "plain", "readonly.xlsx"}));
}

// The system calls of a save, recorded by name and path, with one of them
// made to fail when `failing` names it.
struct CallLog {
    std::vector<std::string> calls;
    std::map<int, std::string> paths;  // open descriptors
    std::string failing;
    int error = 0;

    static CallLog* current;

    bool fails(const std::string& name) {
        if (name != failing) return false;
        failing.clear();  // once
        errno = error;
        return true;
    }
    std::string of(int fd) const {
        auto it = paths.find(fd);
        return it == paths.end() ? "?" : fs::path(it->second).filename().string();
    }

    static int open(const char* path, int flags) {
        current->calls.push_back("open " + fs::path(path).filename().string());
        if (current->fails("open")) return -1;
        const int fd = AtomicFile::realSystemCalls().open(path, flags);
        if (fd >= 0) current->paths[fd] = path;
        return fd;
    }
    static int fchmod(int fd, mode_t mode) {
        current->calls.push_back("fchmod " + current->of(fd));
        return current->fails("fchmod") ? -1 : AtomicFile::realSystemCalls().fchmod(fd, mode);
    }
    static int fsync(int fd) {
        current->calls.push_back("fsync " + current->of(fd));
        return current->fails("fsync") ? -1 : AtomicFile::realSystemCalls().fsync(fd);
    }
    static int close(int fd) {
        current->calls.push_back("close " + current->of(fd));
        current->paths.erase(fd);
        return AtomicFile::realSystemCalls().close(fd);
    }
    static int rename(const char* from, const char* to) {
        current->calls.push_back("rename " + fs::path(from).filename().string() + " " +
                                 fs::path(to).filename().string());
        return current->fails("rename") ? -1 : AtomicFile::realSystemCalls().rename(from, to);
    }
    static int unlink(const char* path) {
        current->calls.push_back("unlink " + fs::path(path).filename().string());
        return AtomicFile::realSystemCalls().unlink(path);
    }
};
CallLog* CallLog::current = nullptr;

class RecordedCalls {
public:
    explicit RecordedCalls(CallLog& log) {
        CallLog::current = &log;
        AtomicFile::setSystemCalls(&kCalls);
    }
    ~RecordedCalls() {
        AtomicFile::setSystemCalls(nullptr);
        CallLog::current = nullptr;
    }

private:
    static constexpr AtomicFile::SystemCalls kCalls{CallLog::open,  CallLog::fchmod, CallLog::fsync,
                                                    CallLog::close, CallLog::rename, CallLog::unlink};
};

// The new content is on disk before the rename makes it the target, and the
// folder is flushed after the rename so the new name lasts too.
TEST_F(AtomicFileTest, FlushesTheContentBeforeTheRenameAndTheFolderAfterIt) {
    const fs::path target = dir_ / "结果.xlsx";
    writeFile(target, "old");
    CallLog log;
    {
        const RecordedCalls recorded(log);
        AtomicFile file(target);
        ASSERT_TRUE(file.create());
        writeFile(file.tempPath(), "new");
        const std::string temp = fs::path(file.tempPath()).filename();
        const std::string folder = dir_.filename();
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(log.calls, (std::vector<std::string>{"open " + temp, "fchmod " + temp, "fsync " + temp,
                                                       "close " + temp, "rename " + temp + " 结果.xlsx",
                                                       "open " + folder, "fsync " + folder,
                                                       "close " + folder}));
    }
    EXPECT_EQ(readFile(target), "new");
}

// A call of the save that fails: the reason is reported, the old file is as
// it was and the temporary file is gone.
TEST_F(AtomicFileTest, FailedFlushOrRenameKeepsTheOldFile) {
    const struct {
        const char* call;
        int error;
        const char* reason;
    } cases[] = {
        {"open", EMFILE, "同时打开的文件太多"},
        {"fchmod", EPERM, "没有写入权限"},
        {"fsync", EIO, "读写磁盘时出错"},
        {"fsync", ENOSPC, "磁盘空间不足"},
        {"rename", EACCES, "没有写入权限"},
    };
    const fs::path target = dir_ / "keep.xls";
    writeFile(target, "precious");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + c.reason);
        CallLog log;
        log.failing = c.call;
        log.error = c.error;
        const RecordedCalls recorded(log);
        AtomicFile file(target);
        ASSERT_TRUE(file.create());
        writeFile(file.tempPath(), "half");
        const OfficeStatus status = file.commit();
        EXPECT_FALSE(status);
        EXPECT_NE(status.reason.find(c.reason), std::string::npos) << status.reason;
        EXPECT_EQ(readFile(target), "precious");
        EXPECT_EQ(tmp_.entries(), std::vector<std::string>{"keep.xls"});
        EXPECT_TRUE(log.paths.empty()) << "a descriptor was left open";
    }
}

// SIGTERM or SIGINT in the middle of a large export: the child writing the
// workbook ends by that signal, its temporary file is gone and the old file
// is as it was. The child stops inside the writer's progress call once the
// temporary file exists, so the signal lands mid-write every time.
TEST_F(AtomicFileTest, InterruptedExportLeavesNoTemporaryFileAndTheOldFile) {
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGTERM, "结果.xlsx"}, {SIGINT, "结果.xls"}, {SIGTERM, "结果.xls"}};
    Table t(30000, 3);
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.columnCount(); ++c) t.setCell(r, c, "行" + std::to_string(r) + "列" + std::to_string(c));

    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + strsignal(c.signal));
        const fs::path target = dir_ / c.name;
        writeFile(target, "old workbook");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // As in a program started from a terminal.
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            testing::RecordingPort port;
            port.onYield = [&](const Progress&) {
                for (const auto& e : fs::directory_iterator(dir_))
                    if (e.path().filename().string().starts_with(".")) {
                        (void)!write(ready[1], "x", 1);
                        for (;;) pause();
                    }
            };
            const bool xls = fs::path(c.name).extension() == ".xls";
            const std::vector<SheetToWrite> sheets{{"数据", &t}};
            xls ? writeXls(target, sheets, &port) : writeXlsx(target, sheets, &port);
            _exit(3);  // finished without being stopped
        }
        ::close(ready[1]);
        pollfd wait{ready[0], POLLIN, 0};
        const bool midWrite = poll(&wait, 1, 60000) == 1;
        ::close(ready[0]);
        if (midWrite) {
            EXPECT_EQ(tmp_.entries().size(), 2u) << "no temporary file while writing";
            kill(child, c.signal);
        } else {
            kill(child, SIGKILL);
            ADD_FAILURE() << "the writer never reached its progress call with a temporary file";
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
        EXPECT_EQ(tmp_.entries(), std::vector<std::string>{c.name});
        EXPECT_EQ(readFile(target), "old workbook");
        fs::remove(target);
    }
}

}  // namespace
}  // namespace corrivo::office
