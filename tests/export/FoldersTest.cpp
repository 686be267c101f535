// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/Folders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "import/ImportTestSupport.h"

namespace corrivo {
namespace {

using testing::TempDir;
namespace fs = testing::fs;

// folderExists is true for a folder, for the same path with a trailing "/" and for a symbolic link
// to a folder; it is false for a plain file, for a missing path and for the empty string.
TEST(Folders, FolderExistsOnlyForFolders) {
    TempDir dir;
    fs::create_directory(dir.path() / "比对结果");
    testing::writeFile(dir / "文件", "x");
    fs::create_directory_symlink(dir.path() / "比对结果", dir.path() / "链接");
    const std::pair<std::string, bool> cases[] = {
        {dir / "比对结果", true}, {dir / "比对结果/", true}, {dir / "链接", true},
        {dir / "文件", false},    {dir / "没有", false},      {"", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(folderExists(path), expected) << path;
}

TEST(Folders, CreateFolderPathMakesEveryMissingFolder) {
    TempDir dir;
    const std::string root = dir.path().string();
    testing::writeFile(dir / "文件", "x");
    // The cases run in order, so the second entry finds the folder the first one made and must
    // still report success.
    const std::pair<std::string, bool> cases[] = {
        {root + "/a/b/2013514比对结果", true},
        {root + "/a/b/2013514比对结果", true},  // already there
        {root + "/c/", true},                    // one trailing "/" is ignored
        {root + "/文件/d", false},               // a file in the way
        {root + "//e", false},                   // an empty part
        {root + "/f/../g", false},
        {root + "/./h", false},
        {"相对/路径", false},                     // not absolute
        {"", false},
    };
    // Each case is streamed with its path, so a failure names the input that broke.
    for (const auto& [path, expected] : cases) EXPECT_EQ(createFolderPath(path), expected) << path;
    EXPECT_TRUE(folderExists(root + "/a/b/2013514比对结果"));
    EXPECT_TRUE(folderExists(root + "/c"));
    EXPECT_FALSE(fs::exists(dir.path() / "f"));  // checked before anything is made

    // The superuser writes regardless of permission bits, so the read-only check would fail for
    // the wrong reason when run as root.
    if (geteuid() != 0) {
        fs::create_directory(dir.path() / "只读");
        // Owner read and execute without write: the folder can be listed and entered, but nothing
        // can be created inside it.
        fs::permissions(dir.path() / "只读", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(createFolderPath(root + "/只读/新"));
    }
}

TEST(Folders, ResultFolderIsMadeOrRefusedWithTheReason) {
    TempDir dir;
    testing::writeFile(dir / "文件", "x");
    // An empty reason means success, and missing parents are made along the way.
    EXPECT_EQ(prepareResultFolder(dir / "新/一/二"), "");
    EXPECT_TRUE(folderExists(dir / "新/一/二"));
    EXPECT_EQ(prepareResultFolder(dir.path().string()), "");
    EXPECT_EQ(prepareResultFolder(dir / "文件"), "这是一个文件，不是文件夹");
    // A file in the middle of the path gives the "cannot create" text followed by the system's
    // ENOTDIR text.
    EXPECT_EQ(prepareResultFolder(dir / "文件/下面"),
              std::string("文件夹不存在，也无法创建（上级路径不可用或没有权限）：") + std::strerror(ENOTDIR));
    EXPECT_FALSE(fs::exists(dir / "文件/下面"));
    if (geteuid() != 0) {  // the superuser writes into any folder
        fs::create_directory(dir / "只读");
        fs::permissions(dir / "只读", fs::perms::owner_read | fs::perms::owner_exec);
        // An existing folder that cannot be written gets its own message, while a missing child
        // under it gets the "cannot create" message with EACCES.
        EXPECT_EQ(prepareResultFolder(dir / "只读"), std::string("没有在此文件夹中写入文件的权限：") + std::strerror(EACCES));
        EXPECT_EQ(prepareResultFolder(dir / "只读/新"),
                  std::string("文件夹不存在，也无法创建（上级路径不可用或没有权限）：") + std::strerror(EACCES));
    }
}

TEST(Folders, HomeFolderFromTheEnvironment) {
    const char* old = std::getenv("HOME");
    // The value is copied because setenv may overwrite the text getenv pointed to.
    const std::string saved = old ? old : "";
    setenv("HOME", "/home/用户/", 1);
    EXPECT_EQ(homeFolder(), "/home/用户");
    setenv("HOME", "relative", 1);  // not a path: the password database decides
    EXPECT_EQ(homeFolder().front(), '/');
    // HOME is put back, or unset if it was absent, so later tests see the original environment.
    if (old)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

}  // namespace
}  // namespace corrivo
