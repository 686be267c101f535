// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting, in many workbooks at once, every worksheet column whose row-1
// header holds one of a set of keywords, saving each changed workbook in
// place.
//
// A column goes when its row-1 text, with spaces (U+0020, U+3000) removed,
// contains at least one keyword (case-sensitive). Each file is handled by
// the engine of its format (ColumnDeletion.h) and saved safely: a workbook
// with nothing to delete is not written at all; a changed one is written to
// a temporary file beside it and renamed over it, keeping its permissions and
// owner. A file is left untouched, with the reason reported, when it is not
// a workbook we know, another program has it open, it has other hard links,
// its owner could not be kept, or it holds something that cannot be shifted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editing/ColumnDeletion.h"
#include "engine/UserPort.h"

namespace corrivo {
struct Workspace;
}

namespace corrivo::editing {

// The kinds of workbook the deletion rewrites, from the document-kinds
// table: ".xls、.xlsx 和 .xlsm".
std::string rewritableKindsText();
// Whether a file name is a lock or temporary file another program keeps
// beside a workbook it has open: "~$…" (Excel, WPS) or ".~lock.…#"
// (LibreOffice). Such a file is no workbook of its own.
bool isLockFileName(std::string_view name);
// The files the deletion takes, from a dialog or from a folder: a kind it
// can rewrite (office::isRewritableDocument), in any letter case, and no
// lock file.
bool isKeywordWorkbookPath(std::string_view path);

// The keyword text as the edit box keeps it: "，" replaced by "," and
// spaces removed.
std::string normaliseKeywordText(std::string_view text);
// The non-empty pieces of a normalised text split at ",".
std::vector<std::string> splitKeywords(std::string_view normalised);
// Whether a column with this row-1 text goes.
bool headerHasKeyword(std::string_view header, const std::vector<std::string>& keywords);

struct FileReport {
    enum class Outcome { Changed, Unchanged, Refused, Failed };
    std::string path;
    Outcome outcome = Outcome::Unchanged;
    std::string reason;               // Refused and Failed
    std::vector<SheetDeletion> sheets;  // Changed: the sheets that lost columns
    int columnsDeleted() const;
};

struct DeletionReport {
    std::vector<FileReport> files;
    bool stopped = false;  // a stop request ended the run before every file was handled
    int filesUntouchedWithReason() const;
};

// Deletes the keyword columns in one file. Never throws; the file is left as
// it was unless the outcome is Changed.
FileReport deleteKeywordColumnsInFile(const std::string& path, const std::vector<std::string>& keywords,
                                      UserPort* port);

// What deleteKeywordColumns yields before each file (done: files handled so far).
inline constexpr const char* kKeywordDeletionProgress = "正在删除关键字列";

// The same over a list of files, yielding to `port` before each file.
// `stop` (may be null) is looked at between files.
DeletionReport deleteKeywordColumns(const std::vector<std::string>& paths,
                                    const std::vector<std::string>& keywords, UserPort& port,
                                    const bool* stop = nullptr);

// The completion message: every file left untouched with its reason, and
// how many columns went where.
std::string completionText(const DeletionReport& report);

// The question asked once before the workbooks are rewritten in place: how
// many there are and which keywords (as normalised in the edit box).
inline constexpr const char* kConfirmTitle = "温馨提示";
std::string confirmationText(size_t workbooks, std::string_view keywords);

// The button "批量删除关键字列": checks, normalises the keyword edit box
// (written back), asks once (Yes/No) whether the checked workbooks of
// `keywordFiles` may be rewritten in place, then runs over them and shows the
// completion message. A No changes no file. Does nothing while another long
// operation runs.
void runKeywordDeletion(Workspace& ws, UserPort& port);

}  // namespace corrivo::editing
