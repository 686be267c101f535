// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

bool createFolderPath(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return true;

    // Every part is checked before anything is made, so a bad path leaves
    // no folders behind.
    std::vector<std::string_view> parts;
    for (size_t pos = 1; pos <= path.size();) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(pos, end - pos);
        if (part.empty() || part == "." || part == "..") return false;
        parts.push_back(part);
        pos = end + 1;
    }
    std::string sofar;
    for (std::string_view part : parts) {
        sofar += '/';
        sofar += part;
        if (isFolder(sofar)) continue;
        if (mkdir(sofar.c_str(), 0777) != 0 && !(errno == EEXIST && isFolder(sofar))) return false;
    }
    return true;
}

std::string prepareResultFolder(std::string_view path) {
    const std::string folder(path);
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return "这是一个文件，不是文件夹";
    if (!folderExists(folder) && !createFolderPath(folder))
        return "文件夹不存在，也无法创建（上级路径不可用或没有权限）";
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return errno == EROFS ? "文件夹在只读的磁盘上，不能写入" : "没有在此文件夹中写入文件的权限";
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
