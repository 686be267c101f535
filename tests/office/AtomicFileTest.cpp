#include "office/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace corrivo::office
