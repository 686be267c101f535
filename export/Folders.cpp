// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/Folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace corrivo {

namespace {
bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool folderExists(std::string_view path) {
    if (path.empty()) return false;
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return isFolder(std::string(path));
}

namespace {
// createFolderPath, giving 0 or why not as an errno value: EINVAL for a path
// it does not make, ENOTDIR for a file in the way, else mkdir's own.
int makeFolderPath(std::string_view path) {
    if (path.empty() || path.front() != '/') return EINVAL;
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return 0;

    // Every part is checked before anything is made, so a bad path leaves
    // no folders behind.
    std::vector<std::string_view> parts;
    for (size_t pos = 1; pos <= path.size();) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(pos, end - pos);
        if (part.empty() || part == "." || part == "..") return EINVAL;
        parts.push_back(part);
        pos = end + 1;
    }
    std::string sofar;
    for (std::string_view part : parts) {
        sofar += '/';
        sofar += part;
        if (isFolder(sofar)) continue;
        if (mkdir(sofar.c_str(), 0777) != 0) {
            const int error = errno;
            if (error == EEXIST && isFolder(sofar)) continue;
            return error == EEXIST ? ENOTDIR : error;
        }
    }
    return 0;
}
}  // namespace

bool createFolderPath(std::string_view path) { return makeFolderPath(path) == 0; }

std::string prepareResultFolder(std::string_view path) {
    const std::string folder(path);
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return "这是一个文件，不是文件夹";
    if (!folderExists(folder))
        if (const int error = makeFolderPath(folder); error != 0)
            return std::string("文件夹不存在，也无法创建（上级路径不可用或没有权限）：") + std::strerror(error);
    // Permissions do not tell (root passes every check, /proc and a disk
    // mounted read-only refuse anyway): a file is made and removed, and
    // whatever the system says against either is the reason.
    std::string probe = folder;
    if (probe.empty() || probe.back() != '/') probe += '/';
    probe += ".corrivo-probe-" + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        const char* what = error == EROFS                      ? "文件夹在只读的磁盘上，不能写入"
                           : error == EACCES || error == EPERM ? "没有在此文件夹中写入文件的权限"
                                                               : "无法在此文件夹中创建文件";
        return std::string(what) + "：" + std::strerror(error);
    }
    const bool written = ::write(fd, "x", 1) == 1;
    const int writeError = errno;
    ::close(fd);
    if (::unlink(probe.c_str()) != 0) return std::string("无法删除在此文件夹中创建的文件：") + std::strerror(errno);
    if (!written) return std::string("无法在此文件夹中写入文件：") + std::strerror(writeError);
    return {};
}

std::string homeFolder() {
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env == '/') {
        home = env;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') {
        home = pw->pw_dir;
    } else {
        home = "/";
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

}  // namespace corrivo
