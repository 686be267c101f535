// SPDX-License-Identifier: GPL-3.0-or-later
// Recognising a workbook file by its content and handing it to its reader.
#include "office/WorkbookReader.h"

#include "office/OldBiffReader.h"
#include "office/XlsbReader.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "office/DocumentKinds.h"
#include "office/LibraryOutput.h"

namespace corrivo::office {

namespace {

constexpr unsigned char kZipSignature[] = {'P', 'K', 3, 4};
constexpr unsigned char kOleSignature[] = {0xD0, 0xCF, 0x11, 0xE0};

bool isOpenDocument(const unsigned char* head, size_t size);

// Checks the zip signature first, then the OLE signature, then for an old BIFF header. A zip is
// split into OpenDocument or .xlsx by its first entry. Unknown leaves the choice to the extension
// in openWorkbook. With fewer than 4 bytes, only oldBiffVersion is consulted.
WorkbookFormat formatOf(const unsigned char* head, size_t size) {
    if (size >= 4 && std::memcmp(head, kZipSignature, 4) == 0)
        return isOpenDocument(head, size) ? WorkbookFormat::Ods : WorkbookFormat::Xlsx;
    if (size >= 4 && std::memcmp(head, kOleSignature, 4) == 0) return WorkbookFormat::Xls;
    if (oldBiffVersion(head, size) != 0) return WorkbookFormat::OldBiff;
    return WorkbookFormat::Unknown;
}

// An OpenDocument package stores its media type uncompressed as the first zip
// entry, named "mimetype".
bool isOpenDocument(const unsigned char* head, size_t size) {
    // A zip local file header has 30 fixed bytes before the entry name, so the first entry's name
    // starts at offset 30. The media type is searched for anywhere in the bytes read, so it is
    // only found if it lies within them.
    constexpr size_t kNameAt = 30;
    const std::string_view bytes(reinterpret_cast<const char*>(head), size);
    return bytes.size() > kNameAt + 8 && bytes.substr(kNameAt, 8) == "mimetype" &&
           bytes.find("application/vnd.oasis.opendocument") != std::string_view::npos;
}

// An OpenDocument spreadsheet (or its template), not a text or drawing.
bool isOpenDocumentSpreadsheet(const unsigned char* head, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(head), size);
    // A template's media type begins with the same text, so it matches here too.
    return bytes.find("application/vnd.oasis.opendocument.spreadsheet") != std::string_view::npos;
}

// A password-protected .xlsx is an OLE2 file holding the encrypted package
// and its EncryptionInfo stream (MS-OFFCRYPTO).
bool isEncryptedPackage(const std::string& path) {
    const QuietGsf quiet;
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(path.c_str(), &error);
    if (!input) {
        if (error) g_error_free(error);
        return false;
    }
    bool encrypted = false;
    // Any file that fails to open as an OLE compound file counts as not encrypted. The error that
    // call may set is freed below.
    GsfInfile* ole = gsf_infile_msole_new(input, &error);
    if (ole) {
        GsfInput* info = gsf_infile_child_by_name(ole, "EncryptionInfo");
        GsfInput* package = gsf_infile_child_by_name(ole, "EncryptedPackage");
        // Both streams must be present. Either one alone is read as an ordinary .xls.
        encrypted = info && package;
        if (info) g_object_unref(info);
        if (package) g_object_unref(package);
        g_object_unref(ole);
    }
    if (error) g_error_free(error);
    g_object_unref(input);
    return encrypted;
}

OfficeStatus readFailure(int error) {
    // Maps an errno to a status. A missing file or path component, or a name too long, is
    // FileMissing. A refused permission is NoPermission. Anything else is Damaged, with the errno
    // number and its strerror text in the message.
    switch (error) {
        case ENOENT:
        case ENOTDIR: return OfficeStatus::failure(OfficeError::FileMissing, "文件不存在");
        case EACCES:
        case EPERM: return OfficeStatus::failure(OfficeError::NoPermission, "没有读取该文件的权限");
        case ENAMETOOLONG: return OfficeStatus::failure(OfficeError::FileMissing, "文件路径太长");
        case EIO: return OfficeStatus::failure(OfficeError::Damaged, "读取磁盘时出错");
        default:
            return OfficeStatus::failure(OfficeError::Damaged, std::string("无法读取文件（系统错误 ") +
                                                                   std::to_string(error) + "：" +
                                                                   std::strerror(error) + "）");
    }
}

// Reads the first bytes of a regular file; the status says why not.
OfficeStatus readHead(const std::string& path, unsigned char* head, size_t capacity,
                      size_t& size) {
    // Reset first, so that a failure reports no bytes read.
    size = 0;
    struct stat st {};
    // stat before open, so that a folder or a device is refused without being opened.
    if (stat(path.c_str(), &st) != 0) return readFailure(errno);
    if (S_ISDIR(st.st_mode))
        return OfficeStatus::failure(OfficeError::NotAWorkbook, "这是一个文件夹，不是 Excel 工作簿");
    if (!S_ISREG(st.st_mode))
        return OfficeStatus::failure(OfficeError::NotAWorkbook, "不是普通文件，不是 Excel 工作簿");
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return readFailure(errno);
    // read may return fewer bytes than asked, so the loop goes on until `capacity` bytes or end of
    // file. EINTR is retried. A file shorter than `capacity` leaves `size` below it, and an empty
    // file leaves 0.
    while (size < capacity) {
        const ssize_t n = read(fd, head + size, capacity - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            close(fd);
            return readFailure(e);
        }
        if (n == 0) break;
        size += size_t(n);
    }
    close(fd);
    return OfficeStatus::success();
}

}  // namespace

// `room` is called again each time the buffer grows, and reading continues at buffer + size. So it
// must return room for at least `capacity` bytes that keeps the first `size` bytes already read.
OfficeStatus readWholeFile(const std::string& path, const std::function<char*(size_t)>& room, size_t& size) {
    size = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return readFailure(errno);
    struct stat st {};
    // fstat on the open descriptor, so the check applies to the very file being read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return OfficeStatus::failure(OfficeError::NotAWorkbook, "不是普通文件，不是 Excel 工作簿");
    }
    // One byte past the size seen, so that reaching the end needs no second
    // buffer; a file that grew meanwhile gets more room.
    size_t capacity = size_t(st.st_size) + 1;
    char* buffer = room(capacity);
    for (;;) {
        // A full buffer means the file grew past the size seen. Growth is by half the capacity
        // plus 64 KiB. For example, a 100-byte stat gives capacity 101; if 101 bytes arrive, the
        // next capacity is 101 + 50 + 65536 = 65687.
        if (size == capacity) {
            capacity += capacity / 2 + (size_t{1} << 16);
            buffer = room(capacity);
        }
        const ssize_t n = read(fd, buffer + size, capacity - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            close(fd);
            return readFailure(e);
        }
        if (n == 0) break;
        size += size_t(n);
    }
    close(fd);
    return OfficeStatus::success();
}

OfficeStatus readWholeFile(const std::string& path, std::string& out) {
    out.clear();
    size_t size = 0;
    OfficeStatus status = readWholeFile(
        path,
        [&](size_t capacity) {
            // Resizing a std::string keeps its earlier bytes, which the growth above relies on.
            out.resize(capacity);
            return out.data();
        },
        size);
    // Trimmed to the bytes actually read, or emptied on failure.
    out.resize(status ? size : 0);
    return status;
}

WorkbookFormat detectFormat(const std::string& path) {
    unsigned char head[8];
    size_t size = 0;
    // Only 8 bytes are read here. Any failure to read is reported as Unknown rather than as a
    // status.
    if (!readHead(path, head, sizeof head, size)) return WorkbookFormat::Unknown;
    return formatOf(head, size);
}

std::unique_ptr<WorkbookReader> openWorkbook(const std::string& path, UserPort* port,
                                             OfficeStatus& status) {
    // 128 bytes cover the zip signature, the first entry's name at offset 30 and the media type
    // stored after it.
    unsigned char head[128];
    size_t size = 0;
    status = readHead(path, head, sizeof head, size);
    if (!status) return nullptr;
    // An empty file is refused unless its extension is read as a text list. In that case it goes
    // on through format detection with no bytes.
    if (size == 0) {
        // An empty text list is an empty table, as an empty sheet is.
        const DocumentType* type = documentTypeOf(path);
        if (!type || type->readAs != ReadAs::TextList) {
            status = OfficeStatus::failure(OfficeError::NotAWorkbook, "文件是空的，不是 Excel 工作簿");
            return nullptr;
        }
    }

    // The content decides first; what it cannot tell, the extension does.
    // A new kind plugs in here: its signature in formatOf, or its extension
    // in DocumentKinds and below.
    std::unique_ptr<WorkbookReader> reader;
    switch (formatOf(head, size)) {
        case WorkbookFormat::Xlsx:
            // A zip package may be a binary workbook as well as .xlsx, so the package's content
            // decides which reader opens it.
            reader = isBinaryWorkbookPackage(path) ? makeXlsbReader() : makeXlsxReader();
            break;
        case WorkbookFormat::Ods:
            if (!isOpenDocumentSpreadsheet(head, size)) {
                status = OfficeStatus::failure(OfficeError::NotAWorkbook,
                                               "这是 OpenDocument 文档，但不是表格（如文字文档或演示文稿）");
                return nullptr;
            }
            reader = makeOdsReader();
            break;
        case WorkbookFormat::Xls:
            // An OLE file may be an encrypted package rather than an .xls. It is refused here with
            // its own error, before the .xls reader sees it.
            if (isEncryptedPackage(path)) {
                status = OfficeStatus::failure(
                    OfficeError::Encrypted, "工作簿设有打开密码，请先在 Excel 中取消密码再使用");
                return nullptr;
            }
            reader = makeXlsReader();
            break;
        case WorkbookFormat::OldBiff:
            reader = makeOldBiffReader();
            break;
        // Content matched no signature, so only the extension can make it a text list or a flat
        // OpenDocument file. Any other extension is refused.
        case WorkbookFormat::Unknown: {
            const DocumentType* type = documentTypeOf(path);
            if (type && type->readAs == ReadAs::TextList) {
                reader = makeTextListReader();
            } else if (type && type->extension == ".fods") {
                reader = makeFlatOdsReader();
            } else {
                status = OfficeStatus::failure(
                    OfficeError::NotAWorkbook,
                    "不是能读取的表格文件（文件内容既不是 .xlsx、.xlsb、.xls（含 .et）也不是 .ods 格式）");
                return nullptr;
            }
            break;
        }
    }
    // A make function may return null, for a kind that has no reader.
    if (!reader) {
        status = OfficeStatus::failure(OfficeError::Unsupported, "无法读取这种工作簿");
        return nullptr;
    }
    // The reader is opened before it is returned. On failure it is discarded and only the status
    // is kept.
    status = reader->open(path, port);
    if (!status) return nullptr;
    return reader;
}

}  // namespace corrivo::office
