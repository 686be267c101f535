#include "office/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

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
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return writeFailure(errno, "无法在目标文件夹中创建文件");
    close(fd);
    temp_ = buffer.data();
    return OfficeStatus::success();
}

OfficeStatus AtomicFile::commit() {
    if (temp_.empty())
        return OfficeStatus::failure(OfficeError::WriteFailed, "没有可保存的临时文件");

    mode_t mode = 0666 & ~currentUmask();
    struct stat st {};
    if (stat(final_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;

    const int fd = open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        discard();
        return writeFailure(e, "无法写入文件");
    }
    if (fchmod(fd, mode) != 0 || fsync(fd) != 0) {
        const int e = errno;
        close(fd);
        discard();
        return writeFailure(e, "无法写入文件");
    }
    close(fd);

    if (rename(temp_.c_str(), final_.c_str()) != 0) {
        const int e = errno;
        discard();
        return writeFailure(e, "无法替换目标文件");
    }
    temp_.clear();
    committed_ = true;

    // Make the rename itself durable. The new file is already in place, so a
    // folder that cannot be flushed (some file systems refuse) is no failure.
    const int dir = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return OfficeStatus::success();
}

void AtomicFile::discard() {
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
}

}  // namespace corrivo::office
