// SPDX-License-Identifier: GPL-3.0-or-later
#include "editing/KeywordColumnDeletion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/TextRules.h"
#include "engine/Workspace.h"
#include "import/WorkbookImport.h"
#include "office/AtomicFile.h"
#include "office/DocumentKinds.h"

namespace corrivo::editing {

namespace {

using Outcome = FileReport::Outcome;

// The folder a file lies in, for finding the lock file beside it.
std::string containingFolder(const std::string& path) {
    // Examples: "a/b.xlsx" gives "a", "/b.xlsx" gives "/", and a bare "b.xlsx" gives ".".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// `name` without its first two characters (UTF-8), as a spreadsheet program
// names its lock file for a long name.
std::string dropTwoCharacters(const std::string& name) {
    // `i` moves past one lead byte, then past any continuation bytes (10xxxxxx), so each step
    // drops one whole UTF-8 character; a name of two characters or fewer gives "".
    size_t i = 0;
    for (int n = 0; n < 2 && i < name.size(); ++n) {
        ++i;
        while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) ++i;
    }
    return name.substr(i);
}

bool exists(const std::string& path) {
    // lstat, not stat, so a lock that is a dangling symbolic link still counts as present.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The lock file another program keeps beside a workbook it has open, or "".
std::string lockFileOf(const std::string& path) {
    const std::string folder = containingFolder(path);
    const std::string name = fileNamePart(path);
    // Three candidate lock names are tried in order: ".~lock.NAME#", "~$NAME", and "~$" followed
    // by the name without its first two characters.
    for (const std::string& lock :
         {".~lock." + name + "#", "~$" + name, "~$" + dropTwoCharacters(name)}) {
        // For a name of at most two characters the third candidate is just "~$"; it is skipped so
        // a stray file of that name is not taken for a lock.
        if (lock == "~$") continue;
        // Only the lock's file name is returned, not its path, because the caller quotes it in the
        // refusal message.
        if (exists(folder + "/" + lock)) return lock;
    }
    return {};
}

// Clears the sheet list so that a file reported as not changed never lists sheet deletions.
FileReport untouched(FileReport report, Outcome outcome, std::string reason) {
    report.outcome = outcome;
    report.reason = std::move(reason);
    report.sheets.clear();
    return report;
}

// What the engine would do with `source`, written to a scratch file in the
// temporary folder that is removed again; the source is only read.
FileReport dryRun(FileReport report, const std::string& source, bool isXlsx, const HeaderMatcher& matcher,
                  UserPort* port) {
    // An unset or empty TMPDIR falls back to /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corrivo-columns-XXXXXX";
    // mkstemp fills in the XXXXXX in place and creates the file. The descriptor is closed at once
    // because the engine opens `output` by path and expects an existing empty file.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return untouched(report, Outcome::Failed, "无法创建临时文件");
    close(fd);
    const FormatEditResult result = isXlsx ? deleteColumnsXlsx(source, pattern, matcher, port)
                                           : deleteColumnsXls(source, pattern, matcher, port);
    // The scratch file is removed before the status is looked at, so it is gone whatever the
    // engine returned.
    unlink(pattern.c_str());
    switch (result.status) {
        // Unchanged and Changed keep the caller's report as it is, with no sheets. The caller only
        // checks for Changed so it can report its own failure instead.
        case FormatEditResult::Status::Unchanged: report.outcome = Outcome::Unchanged; return report;
        case FormatEditResult::Status::Refused: return untouched(report, Outcome::Refused, result.reason);
        case FormatEditResult::Status::Failed: return untouched(report, Outcome::Failed, result.reason);
        case FormatEditResult::Status::Changed: report.outcome = Outcome::Changed; return report;
    }
    // Reached only for a status outside the four handled cases; the report is then returned as
    // passed in.
    return report;
}

}  // namespace

// The extensions are joined as a Chinese list: one kind gives "a", two give "a 和 b", three give
// "a、b 和 c", and none give "".
std::string rewritableKindsText() {
    std::vector<std::string_view> kinds;
    for (const office::DocumentType& t : office::readableDocumentTypes())
        if (t.rewritable) kinds.push_back(t.extension);
    std::string text;
    for (size_t i = 0; i < kinds.size(); ++i)
        text += (i == 0 ? "" : i + 1 == kinds.size() ? " 和 " : "、") + std::string(kinds[i]);
    return text;
}

// Recognises the same two name patterns that lockFileOf builds.
bool isLockFileName(std::string_view name) {
    return name.starts_with("~$") || (name.starts_with(".~lock.") && name.ends_with("#"));
}

bool isKeywordWorkbookPath(std::string_view path) {
    // This keeps a lock file that was added beside its workbook from ever being opened as a
    // workbook.
    return office::isRewritableDocument(path) && !isLockFileName(fileNamePart(path));
}

// Each full-width comma is replaced by an ASCII comma. The result then goes through stripSpaces,
// as header text does in headerHasKeyword, so that keywords and headers are compared in the same
// form.
std::string normaliseKeywordText(std::string_view text) {
    std::string replaced;
    replaced.reserve(text.size());
    static constexpr std::string_view kFullWidthComma = "，";
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, kFullWidthComma.size(), kFullWidthComma) == 0) {
            replaced += ',';
            i += kFullWidthComma.size();
        } else {
            replaced += text[i++];
        }
    }
    return stripSpaces(replaced);
}

std::vector<std::string> splitKeywords(std::string_view normalised) {
    std::vector<std::string> keywords;
    size_t i = 0;
    // Looping while `i <= size` also examines the piece after the last comma. Empty pieces are
    // skipped, so "a,,b," gives {"a", "b"} and "" or "," gives no keywords.
    while (i <= normalised.size()) {
        size_t j = normalised.find(',', i);
        if (j == std::string_view::npos) j = normalised.size();
        if (j > i) keywords.emplace_back(normalised.substr(i, j - i));
        i = j + 1;
    }
    return keywords;
}

bool headerHasKeyword(std::string_view header, const std::vector<std::string>& keywords) {
    const std::string text = stripSpaces(header);
    for (const std::string& k : keywords)
        if (!k.empty() && containsText(text, k, false)) return true;
    return false;
}

// The sum of the columns deleted on every listed sheet.
int FileReport::columnsDeleted() const {
    int n = 0;
    for (const SheetDeletion& s : sheets) n += s.columnsDeleted;
    return n;
}

// Only Refused and Failed count; an Unchanged file is untouched but needs no reason.
int DeletionReport::filesUntouchedWithReason() const {
    int n = 0;
    for (const FileReport& f : files)
        if (f.outcome == Outcome::Refused || f.outcome == Outcome::Failed) ++n;
    return n;
}

FileReport deleteKeywordColumnsInFile(const std::string& path, const std::vector<std::string>& keywords,
                                      UserPort* port) {
    FileReport report;
    report.path = path;
    // The extension is lowercased so that ".XLS" picks the same engine as ".xls".
    const std::string ext = asciiLower(office::fileExtension(path));
    if (!office::isRewritableDocument(path)) {
        // Documents that are read but not rewritten are named as such.
        const std::string only = "（只处理 " + rewritableKindsText() + " 文件）";
        // A document family that can be read but not rewritten gets a different reason from a file
        // that is no workbook at all.
        if (office::documentFamilyOf(path) != office::DocumentFamily::None)
            return untouched(report, Outcome::Failed, "不支持删除 " + ext + " 文件中的列" + only);
        return untouched(report, Outcome::Failed, "不是能处理的工作簿" + only);
    }
    // The rewritable kinds are the binary workbook and the zip packages.
    const bool isXlsx = ext != ".xls";

    struct stat st {};
    // stat follows symbolic links, so the checks below apply to the file the path finally names.
    if (stat(path.c_str(), &st) != 0)
        return untouched(report, Outcome::Failed,
                         errno == ENOENT ? "文件不存在" : std::string("无法访问文件：") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return untouched(report, Outcome::Failed, "不是普通文件");
    std::string real = path;
    // When realpath fails, the given path is used as it is.
    if (char* r = realpath(path.c_str(), nullptr)) {
        real = r;
        std::free(r);
    }
    // Refused because putting a new file in place would leave the other hard links on the old
    // content.
    if (st.st_nlink > 1)
        return untouched(report, Outcome::Refused,
                         "该文件另有硬链接，替换后其他链接仍指向旧内容，因此未作修改");
    // Both the given path and the resolved path are checked, because a symbolic link and its
    // target may lie in different folders, each with its own lock file.
    for (const std::string& where : {path, real}) {
        const std::string lock = lockFileOf(where);
        if (!lock.empty())
            return untouched(report, Outcome::Refused,
                             "文件正被其他程序打开（旁边有锁定文件“" + lock + "”），请关闭后再处理");
    }

    // The matcher captures `keywords` by reference, so it is valid only while this call runs.
    const HeaderMatcher matcher = [&keywords](std::string_view text) { return headerHasKeyword(text, keywords); };
    office::AtomicFile file(path);
    if (office::OfficeStatus s = file.create(); !s) {
        // The file cannot be replaced (read-only, folder not writable …).
        // That only matters when some column would go: find out with a
        // scratch output elsewhere, and report that reason only then.
        const FileReport dry = dryRun(report, real, isXlsx, matcher, port);
        // The failure to create the output matters only when some column would go. Otherwise the
        // dry run's own outcome (Unchanged, Refused or Failed) is reported.
        if (dry.outcome == Outcome::Changed) return untouched(report, Outcome::Failed, s.reason);
        return dry;
    }

    const FormatEditResult result = isXlsx ? deleteColumnsXlsx(real, file.tempPath(), matcher, port)
                                           : deleteColumnsXls(real, file.tempPath(), matcher, port);
    // Every outcome other than Changed discards the temporary file, so the workbook is left as it
    // was.
    switch (result.status) {
        case FormatEditResult::Status::Unchanged:
            file.discard();
            report.outcome = Outcome::Unchanged;
            return report;
        case FormatEditResult::Status::Refused:
            file.discard();
            return untouched(report, Outcome::Refused, result.reason);
        case FormatEditResult::Status::Failed:
            file.discard();
            return untouched(report, Outcome::Failed, result.reason);
        case FormatEditResult::Status::Changed: break;
    }

    // The workbook must not have changed while it was being read.
    struct stat now {};
    // The fresh stat must match the one taken before reading in size, modification time (seconds
    // and nanoseconds) and inode. Any difference, or a failed stat, means the file changed
    // underneath, and nothing is committed.
    if (stat(real.c_str(), &now) != 0 || now.st_size != st.st_size || now.st_mtim.tv_sec != st.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != st.st_mtim.tv_nsec || now.st_ino != st.st_ino) {
        file.discard();
        return untouched(report, Outcome::Failed, "处理期间文件被其他程序修改，未作修改");
    }
    // The new file belongs to whoever runs the program; give it the old
    // file's owner and group, or leave the old file as it is.
    if (st.st_uid != geteuid() || st.st_gid != getegid()) {
        // If the owner cannot be carried over, the new file is discarded rather than committed
        // with a different owner.
        if (chown(file.tempPath().c_str(), st.st_uid, st.st_gid) != 0) {
            file.discard();
            return untouched(report, Outcome::Refused, "无法保留文件的所有者，因此未作修改");
        }
    }
    if (port) port->yield(Progress{"正在替换原文件", 1, 1});
    // A failed commit is reported as Failed with no sheets, because untouched clears them.
    if (office::OfficeStatus s = file.commit(); !s) return untouched(report, Outcome::Failed, s.reason);
    report.outcome = Outcome::Changed;
    // The sheet list is copied into the report only once the new file is in place.
    report.sheets = result.sheets;
    return report;
}

DeletionReport deleteKeywordColumns(const std::vector<std::string>& paths,
                                    const std::vector<std::string>& keywords, UserPort& port, const bool* stop) {
    DeletionReport report;
    const long long total = (long long)paths.size();
    for (size_t i = 0; i < paths.size(); ++i) {
        // Progress counts the files already done. The stop flag is checked before each file, so
        // every file in `report.files` has been fully processed and the rest are never opened.
        port.yield(Progress{kKeywordDeletionProgress, (long long)i, total});
        if (stop && *stop) {
            report.stopped = true;
            break;
        }
        report.files.push_back(deleteKeywordColumnsInFile(paths[i], keywords, &port));
    }
    // The final "all done" progress is sent only when the run was not stopped.
    if (!report.stopped) port.yield(Progress{"正在删除关键字列", total, total});
    return report;
}

// Builds a headline that depends on whether the run stopped and how many files were left
// untouched. Then come the sections for untouched, changed and unchanged files, in that order,
// each only when it has entries. A changed file appears as "\npath：删除 3 列（S1 2 列，S2 1 列）".
std::string completionText(const DeletionReport& report) {
    std::string text;
    const int untouchedCount = report.filesUntouchedWithReason();
    if (report.stopped) {
        text = "处理已停止：已处理 " + std::to_string(report.files.size()) + " 个文档，其余文档未作修改。";
    } else if (untouchedCount == 0) {
        text = "所有加入的文档的所有添加的含关键字的列处理完成！";
    } else {
        text = "处理完成，但有 " + std::to_string(untouchedCount) + " 个文档未作修改。";
    }
    std::string changed, unchanged, failed;
    for (const FileReport& f : report.files) {
        switch (f.outcome) {
            case Outcome::Changed: {
                changed += "\n" + f.path + "：删除 " + std::to_string(f.columnsDeleted()) + " 列（";
                for (size_t i = 0; i < f.sheets.size(); ++i) {
                    if (i) changed += "，";
                    changed += f.sheets[i].sheet + " " + std::to_string(f.sheets[i].columnsDeleted) + " 列";
                }
                changed += "）";
                break;
            }
            case Outcome::Unchanged: unchanged += "\n" + f.path; break;
            case Outcome::Refused:
            case Outcome::Failed: failed += "\n" + f.path + "：" + f.reason; break;
        }
    }
    if (!failed.empty()) text += "\n\n未作修改的文档：" + failed;
    if (!changed.empty()) text += "\n\n已删除列的文档：" + changed;
    if (!unchanged.empty()) text += "\n\n没有含关键字的列（未改动）的文档：" + unchanged;
    return text;
}

std::string confirmationText(size_t workbooks, std::string_view keywords) {
    return "将在 " + std::to_string(workbooks) + " 个工作簿中删除表头含关键字“" + std::string(keywords) +
           "”的列，并直接保存回原文件，无法撤销。\r\n确定要继续吗？";
}

void runKeywordDeletion(Workspace& ws, UserPort& port) {
    if (ws.isBusy()) return;  // a second click while a run goes on does nothing
    // The raw text is tested before normalising; a text that is only commas passes here and is
    // caught by the empty-keywords check below.
    if (stripSpaces(ws.keywordText.text).empty() || ws.keywordFiles.rows().empty()) {
        port.message("温馨提示", "处理表头关键字为空或未添加需要处理的表", MessageKind::Notice,
                     MessageIcon::Critical);
        return;
    }
    // The normalised text is written back to the workspace, so the confirmation names the keywords
    // as they will be used.
    ws.keywordText.text = normaliseKeywordText(ws.keywordText.text);
    const std::vector<std::string> keywords = splitKeywords(ws.keywordText.text);
    if (keywords.empty()) {
        port.message("温馨提示", "处理表头关键字添加错误", MessageKind::Notice, MessageIcon::Critical);
        return;
    }
    std::vector<std::string> paths;
    // Only checked rows are processed. With none checked there is no question, and the run covers
    // zero files, which still shows the completion report.
    for (const DocumentRow& row : ws.keywordFiles.rows())
        if (row.checked) paths.push_back(row.path);

    // The workbooks are rewritten in place: one question first, naming how
    // many and the keywords.
    if (!paths.empty() && port.showMessage(Message{kConfirmTitle, confirmationText(paths.size(), ws.keywordText.text),
                                                   MessageIcon::Question, MessageButtons::YesNo,
                                                   MessageKind::Question}) != Answer::Yes)
        return;

    // The stop flag is reset so that a stop requested earlier does not end this run at once.
    ws.keywordDeletionRunning = true;
    ws.stopRequested = false;
    const DeletionReport report = deleteKeywordColumns(paths, keywords, port, &ws.stopRequested);
    ws.keywordDeletionRunning = false;
    // A stop that is still set after the run means the window is closing, so no report is shown.
    if (report.stopped && ws.stopRequested) {
        // The window is closing: no message box.
        return;
    }
    // The icon is a warning whenever any file was refused or failed.
    port.showReport(Message{"温馨提示", completionText(report),
                            report.filesUntouchedWithReason() == 0 ? MessageIcon::Information : MessageIcon::Warning,
                            MessageButtons::Ok, MessageKind::Notice});
}

}  // namespace corrivo::editing
