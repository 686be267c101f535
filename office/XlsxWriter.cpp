// SPDX-License-Identifier: GPL-3.0-or-later
// Writing .xlsx result workbooks with libxlsxwriter.
//
// libxlsxwriter runs in constant-memory mode: each row goes straight to a
// temporary XML file (in the target's folder, where the result has to fit
// anyway) and its cells are inline strings, so memory stays flat whatever the
// table size. Every cell is a string cell in the text format "@"; empty cells
// are not written. A sheet written with its styles (SheetToWrite::styled)
// also gets a format per pair of text colour and fill, filled empty cells
// as blank cells, and its notes as cell comments.
//
// Cell texts are carried exactly. SpreadsheetML text (ST_Xstring, ECMA-376
// Part 1, 22.9.2.19) escapes characters XML cannot hold as _xHHHH_:
// libxlsxwriter does so for the C0 control characters except TAB and LF (CR
// too, which XML parsers would otherwise turn into LF). We add the cases it
// leaves out, as a spreadsheet does:
//  * a literal "_xHHHH_" in the text gets its underscore escaped as _x005F_,
//    so a reader does not decode it into a character;
//  * NUL (which a C string cannot carry) becomes _x0000_, U+FFFE and U+FFFF
//    become _xFFFE_ and _xFFFF_;
//  * a byte sequence that is not UTF-8 becomes U+FFFD, since one invalid
//    byte would make the whole file unreadable.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>

#include "engine/Utf8.h"
#include "office/AtomicFile.h"
#include "office/LibraryOutput.h"
#include "office/SheetNames.h"
#include "office/WorkbookWriter.h"

namespace corrivo::office {
namespace {
// Set while libxlsxwriter packages our workbook; see deflateInit2_ below.
thread_local bool fastDeflate = false;
}  // namespace
}  // namespace corrivo::office

// libxlsxwriter 1.1.4 compresses every part of the package at zlib's default
// level and offers no option to change it. For a result table that is most of
// the saving time: deflating the worksheet XML of 2,000,000 cells takes about
// 1.5 s at the default level and about 0.5 s at the fastest, for a file some
// 40 % larger and just as valid. So while writeXlsx packages a workbook, the
// deflate streams opened in this thread (by libxlsxwriter's zip writer) use
// Z_BEST_SPEED. Every other use of zlib in the program, and any other thread,
// keeps the level it asks for.
extern "C" int deflateInit2_(z_streamp stream, int level, int method, int windowBits,
                             int memLevel, int strategy, const char* version, int streamSize) {
    using Init = int (*)(z_streamp, int, int, int, int, int, const char*, int);
    static const Init next = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "deflateInit2_"));
    if (!next) return Z_VERSION_ERROR;
    if (corrivo::office::fastDeflate) level = Z_BEST_SPEED;
    return next(stream, level, method, windowBits, memLevel, strategy, version, streamSize);
}

namespace corrivo::office {

namespace {

constexpr int kRowsPerYield = 1024;
// Above this estimated size of a worksheet's XML the package needs ZIP64.
constexpr unsigned long long kZip64Threshold = 2ULL << 30;

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// `text` as handed to libxlsxwriter (a NUL-terminated copy in `out`).
void prepareText(std::string_view text, std::string& out) {
    out.clear();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Copy the run of plain ASCII in one go.
        size_t j = i;
        while (j < n) {
            const auto b = static_cast<uint8_t>(text[j]);
            if (b >= 0x80 || b == 0 || b == '_') break;
            ++j;
        }
        out.append(text.data() + i, j - i);
        i = j;
        if (i >= n) break;

        const auto b = static_cast<uint8_t>(text[i]);
        if (b == '_') {
            if (i + 6 < n && text[i + 1] == 'x' && isHex(text[i + 2]) && isHex(text[i + 3]) &&
                isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_')
                out += "_x005F";
            out += '_';
            ++i;
        } else if (b == 0) {
            out += "_x0000_";
            ++i;
        } else {
            const utf8::Char c = utf8::decode(text.data() + i, text.data() + n);
            const size_t length = c.valid() ? size_t(c.length) : 0;
            if (length == 0) {
                out += "\xEF\xBF\xBD";  // U+FFFD
                ++i;
            } else if (length == 3 && b == 0xEF && static_cast<uint8_t>(text[i + 1]) == 0xBF &&
                       static_cast<uint8_t>(text[i + 2]) >= 0xBE) {
                out += static_cast<uint8_t>(text[i + 2]) == 0xBE ? "_xFFFE_" : "_xFFFF_";
                i += 3;
            } else {
                out.append(text.data() + i, length);
                i += length;
            }
        }
    }
}

std::string columnName(int column) {
    std::string letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    return letters;
}

// The failure for a libxlsxwriter error; `error` is errno right after the call.
OfficeStatus libraryFailure(lxw_error code, int error, const std::string& what) {
    switch (code) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return OfficeStatus::failure(OfficeError::WriteFailed, what + "：内存不足");
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_PARAMETER_ERROR:
            if (error != 0) return writeFailure(error, what);
            break;
        default:
            break;
    }
    return OfficeStatus::failure(OfficeError::WriteFailed,
                                 what + "（" + lxw_strerror(code) + "）");
}

// A rough size of the worksheet XML, to decide whether ZIP64 is needed.
unsigned long long estimatedXmlSize(const Table& t) {
    unsigned long long bytes = 0;
    for (int r = 0; r < t.rowCount(); ++r) {
        bytes += 32;
        for (int c = 0; c < t.columnCount(); ++c) {
            const size_t size = t.cell(r, c).size();
            if (size) bytes += size * 2 + 48;  // escapes may grow a text
        }
    }
    return bytes;
}

// libxlsxwriter 1.1.4 leaves files open when packaging fails part-way (the
// constant-memory row file of a worksheet not yet packaged, the part being
// compressed, the package itself). They are unlinked temporary files in the
// target's folder, so they would keep their disk space, often hundreds of
// megabytes and on a disk that is already full, for as long as the program
// runs. After a failure we close every descriptor opened during the write
// that refers to a deleted file in that folder or to our temporary package.
// The FILE objects themselves stay leaked, but nothing touches them again.
class OpenFiles {
public:
    OpenFiles() : before_(list()) {}

    void closeLeftOpen(const std::string& folder, const std::string& package) const {
        const auto resolved = [](const std::string& path) {
            std::string out = path;
            if (char* real = realpath(path.c_str(), nullptr)) {
                out = real;
                std::free(real);
            }
            return out;
        };
        std::string prefix = resolved(folder);
        if (prefix.empty() || prefix.back() != '/') prefix += '/';
        const std::string packagePath = resolved(package);
        for (int fd : list()) {
            if (before_.count(fd)) continue;
            char buffer[4096];
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
            if (n <= 0) continue;
            const std::string_view target(buffer, size_t(n));
            if (target == packagePath ||
                (target.starts_with(prefix) && target.ends_with(" (deleted)")))
                close(fd);
        }
    }

private:
    static std::set<int> list() {
        std::set<int> fds;
        DIR* dir = opendir("/proc/self/fd");
        if (!dir) return fds;
        const int own = dirfd(dir);
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            const int fd = std::atoi(e->d_name);
            if (fd != own) fds.insert(fd);
        }
        closedir(dir);
        return fds;
    }

    std::set<int> before_;
};

// The cell formats: the text format "@" of every plain cell, and for styled
// sheets one more per pair of text colour and fill, made when first used.
class CellFormats {
public:
    explicit CellFormats(lxw_workbook* wb) : wb_(wb) { text_ = make(std::nullopt, std::nullopt); }
    lxw_format* text() const { return text_; }
    // Null when the library could not make the format.
    lxw_format* get(std::optional<Rgb> font, std::optional<Rgb> fill) {
        if (!font && !fill) return text_;
        const auto key = std::make_pair(font ? int64_t(font->value) : -1, fill ? int64_t(fill->value) : -1);
        if (const auto it = formats_.find(key); it != formats_.end()) return it->second;
        lxw_format* format = make(font, fill);
        if (format) formats_.emplace(key, format);
        return format;
    }

private:
    // libxlsxwriter reads colour 0 as "no colour"; black has a value of its own.
    static lxw_color_t colourOf(Rgb c) { return c.value == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(c.value); }
    lxw_format* make(std::optional<Rgb> font, std::optional<Rgb> fill) {
        const QuietStderr quiet;
        lxw_format* format = workbook_add_format(wb_);
        if (!format) return nullptr;
        format_set_num_format(format, "@");
        if (font) format_set_font_color(format, colourOf(*font));
        if (fill) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, colourOf(*fill));
        }
        return format;
    }

    lxw_workbook* wb_;
    lxw_format* text_ = nullptr;
    std::map<std::pair<int64_t, int64_t>, lxw_format*> formats_;
};

std::string cellName(const SheetToWrite& sheet, int r, int c) {
    return "工作表“" + sheet.name + "”的单元格 " + columnName(c) + std::to_string(r + 1);
}

// The cell's comment: its note, as the window shows it on hover.
OfficeStatus writeNote(lxw_worksheet* ws, const SheetToWrite& sheet, int r, int c, std::string& buffer) {
    const std::string_view note = sheet.cells->note(r, c);
    if (note.empty()) return OfficeStatus::success();
    prepareText(note, buffer);
    static char author[] = "Corrivo";
    lxw_comment_options options{};
    options.author = author;
    errno = 0;
    const lxw_error e = worksheet_write_comment_opt(ws, lxw_row_t(r), lxw_col_t(c), buffer.c_str(), &options);
    if (e == LXW_NO_ERROR) return OfficeStatus::success();
    return libraryFailure(e, errno, "无法写入" + cellName(sheet, r, c) + "的批注");
}

// One row's cells (and, for a styled sheet, fills, colours and comments).
OfficeStatus writeRow(lxw_worksheet* ws, const SheetToWrite& sheet, int r, CellFormats& formats,
                      std::string& buffer) {
    const Table& t = *sheet.cells;
    for (int c = 0; c < t.columnCount(); ++c) {
        const std::string_view value = t.cell(r, c);
        lxw_format* format = formats.text();
        if (sheet.styled) {
            format = formats.get(t.textColour(r, c), t.backgroundColour(r, c));
            if (!format) return OfficeStatus::failure(OfficeError::WriteFailed, "无法创建文件：内存不足");
            if (t.hasNotes())
                if (OfficeStatus s = writeNote(ws, sheet, r, c, buffer); !s) return s;
            if (value.empty() && t.backgroundColour(r, c)) {
                errno = 0;
                const lxw_error e = worksheet_write_blank(ws, lxw_row_t(r), lxw_col_t(c), format);
                if (e != LXW_NO_ERROR) return libraryFailure(e, errno, "无法写入" + cellName(sheet, r, c));
            }
        }
        if (value.empty()) continue;
        prepareText(value, buffer);
        errno = 0;
        const lxw_error e = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), buffer.c_str(), format);
        if (e == LXW_NO_ERROR) continue;
        const std::string where = cellName(sheet, r, c);
        if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            return OfficeStatus::failure(OfficeError::TooLarge,
                                         where + "的文本加上必要的转义后超出单元格的上限 32767 个字符");
        return libraryFailure(e, errno, "无法写入" + where);
    }
    return OfficeStatus::success();
}

// Writes every sheet's rows into the workbook (libxlsxwriter's row files).
OfficeStatus writeSheets(lxw_workbook* wb, const std::vector<SheetToWrite>& plan, UserPort* port,
                         long long totalRows) {
    CellFormats formats(wb);
    if (!formats.text()) return OfficeStatus::failure(OfficeError::WriteFailed, "无法创建文件：内存不足");

    std::optional<YieldTicker> ticker;
    if (port) ticker.emplace(*port, "正在写入工作簿", totalRows, kRowsPerYield);
    long long rowsDone = 0;
    std::string buffer;

    for (const SheetToWrite& sheet : plan) {
        lxw_worksheet* ws = nullptr;
        {
            const QuietStderr quiet;
            const lxw_error nameError = workbook_validate_sheet_name(wb, sheet.name.c_str());
            if (nameError != LXW_NO_ERROR)
                return libraryFailure(nameError, 0, "工作表名称“" + sheet.name + "”无效");
            ws = workbook_add_worksheet(wb, sheet.name.c_str());
        }
        if (!ws)
            return OfficeStatus::failure(OfficeError::WriteFailed,
                                         "无法添加工作表“" + sheet.name + "”");
        if (!sheet.cells) continue;
        for (int r = 0; r < sheet.cells->rowCount(); ++r) {
            {
                // Quiet while the library works, not while progress is shown.
                const QuietStderr quiet;
                if (OfficeStatus s = writeRow(ws, sheet, r, formats, buffer); !s) return s;
            }
            ++rowsDone;
            if (ticker && !ticker->tick(rowsDone)) return OfficeStatus::stopped();
        }
    }
    if (port) {
        port->yield(Progress{"正在写入工作簿", rowsDone, totalRows});
        if (port->stopRequested()) return OfficeStatus::stopped();
    }
    return OfficeStatus::success();
}

}  // namespace

OfficeStatus writeXlsx(const std::string& path, const std::vector<SheetToWrite>& sheets,
                       UserPort* port) {
    if (OfficeStatus limits = checkLimits(false, sheets); !limits) return limits;

    // A workbook needs at least one worksheet.
    static const Table kEmpty;
    std::vector<SheetToWrite> plan = sheets;
    if (plan.empty()) plan.push_back({"Sheet1", &kEmpty});

    std::vector<std::string> names;
    for (const SheetToWrite& s : plan) names.push_back(s.name);
    for (size_t i = 0; i < plan.size(); ++i) {
        const SheetNameProblem problem = checkRename(names, i, names[i]);
        if (problem != SheetNameProblem::None)
            return OfficeStatus::failure(OfficeError::WriteFailed,
                                         "工作表名称“" + names[i] + "”无效：" +
                                             describeSheetNameProblem(problem));
    }

    long long totalRows = 0;
    bool zip64 = false;
    for (const SheetToWrite& s : plan) {
        if (!s.cells) continue;
        totalRows += s.cells->rowCount();
        if (estimatedXmlSize(*s.cells) > kZip64Threshold) zip64 = true;
    }

    AtomicFile file(path);
    if (OfficeStatus created = file.create(); !created) return created;

    std::string tmpdir = file.folder();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    options.use_zip64 = zip64 ? LXW_TRUE : LXW_FALSE;

    const OpenFiles openBefore;
    // libxlsxwriter prints "[ERROR] …" lines of its own on failures (a full
    // disk, say); the failure is reported to the user with file and reason,
    // so every call into it runs with its stderr output dropped.
    lxw_workbook* wb = nullptr;
    {
        const QuietStderr quiet;
        errno = 0;
        wb = workbook_new_opt(file.tempPath().c_str(), &options);
    }
    if (!wb) return writeFailure(errno ? errno : ENOMEM, "无法创建文件");

    OfficeStatus status = writeSheets(wb, plan, port, totalRows);
    if (status) {
        // Packages the parts into the temporary file and frees the workbook.
        fastDeflate = true;
        lxw_error closed;
        {
            const QuietStderr quiet;
            errno = 0;
            closed = workbook_close(wb);
        }
        fastDeflate = false;
        if (closed != LXW_NO_ERROR) status = libraryFailure(closed, errno, "无法写入文件");
    } else {
        const QuietStderr quiet;
        lxw_workbook_free(wb);  // nothing worth packaging
    }
    if (!status) {
        openBefore.closeLeftOpen(file.folder(), file.tempPath());
        return status;  // the temporary file goes with `file`
    }
    return file.commit();
}

}  // namespace corrivo::office

// libxlsxwriter stamps docProps/core.xml with gmtime(), whose result lives in
// one buffer for the whole process: two workbooks finished at once on two
// threads (the workers of a batch run) would write into it together. This
// program's gmtime keeps that buffer per thread, as POSIX allows; being
// defined here it takes the C library's place for the library as well.
extern "C" struct tm* gmtime(const time_t* timer) noexcept {
    thread_local struct tm result;
    return gmtime_r(timer, &result);
}
