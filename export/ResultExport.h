// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the result tables to a new workbook, one worksheet per result table
// in use, each named after its result tab; every cell written as text.
//
// A manual export asks for the target in a save dialog whose initial name is
// ResultFileName with the operator texts of the last run inserted once. A
// batch export names the file itself: OutputFolder (by default a dated folder
// in the user's home folder), a time stamp and the file-name part of
// ResultFileName; it never replaces an existing file (nextSeriesName).
//
// The target is never a document the user works on: a file loaded in the
// query or source tables or listed in a document list (the same file, by
// device and inode, whatever the path says) is refused with a message.
//
// The status line tells how it went: "   →→正在导出文件，请稍候……" follows
// the results text (the found count) before writing, then "   →→导出文件成功"
// (the whole line in magenta) or, when the file could not be written,
// "   →→导出文件失败" (in red) together with a message of kind ExportFailure
// naming the file and the reason. Each export's text replaces the one an
// earlier export left, so the line always ends with the latest outcome; after
// a notice that is not about the results (a paste, …) the export's text
// stands alone. The next status text brings its own colour.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo {

enum class ExportOutcome {
    Written,    // the workbook is at ws.documentPath
    Cancelled,  // the save dialog was cancelled; nothing changed
    Failed,     // reported to the user; no file was written or replaced
    Busy,       // an import or another export holds the spreadsheet layer, or
                // another long operation runs; nothing changed
    Stopped,    // a stop request ended it at a pause; no file was written or
                // replaced, the status line is as before
    Refused,    // the chosen target is a document loaded or listed; a message
                // said so, nothing changed
    NothingFound,  // no result table holds a row below its header row: a
                   // message said so, no dialog was shown, nothing written
};

// Handler of "导出" (also used by the batch run): chooses the target, then
// writeResultWorkbook. Outside a batch run, result tables holding nothing
// below their header rows are not exported (NothingFound); the batch run
// writes every pair's file, found or not, as its report lists them.
ExportOutcome exportResults(Workspace& ws, UserPort& port);
// Handler of "导出并打开": exportResults, then opens the written file with the
// desktop. Nothing is opened when no file was written.
ExportOutcome exportAndOpen(Workspace& ws, UserPort& port);
// Writes the result tables to ws.documentPath and appends the outcome to the
// status line. True when the file was written.
bool writeResultWorkbook(Workspace& ws, UserPort& port);

// --- Naming --------------------------------------------------------------
// The save dialog's initial name: ResultFileName with every "﹤——﹥"
// replaced by "﹤——﹥" + conditionSummary + "﹤——﹥". Computed afresh at
// every export, so the operator texts appear once however often one exports;
// ResultFileName itself is left as the import made it.
std::string offeredFileName(const Workspace& ws);
// Year, month, day (and hour, minute, second) written one after another
// without leading zeros: 14 May 2013 9:05:07 → "2013514" / "2013514957".
std::string dateStamp(const DateTime& t);
std::string timeStamp(const DateTime& t);
// The folder of automatically named files when none was chosen: the user's
// home folder, then the date stamp and "比对结果".
std::string defaultOutputFolder(const DateTime& t);
// ".xls" (BIFF8) and ".xlsx" (Office Open XML) targets stay as they are, in
// any letter case; any other name gets ".xlsx" appended. A path ending in "/"
// names no file and stays as it is.
std::string withWorkbookExtension(const std::string& path);
// The save dialog's initial name for a batch run writing one file: the
// folder and name of the first selected query document, "﹤——﹥" and the
// name of the first selected source document, as an import names the result
// ("名单﹤——﹥户籍.xls"); ".xlsx" when the source is not a workbook. Empty
// when a list has no selected document.
std::string offeredBatchFileName(const Workspace& ws);
// Whether `target` is the same file (device and inode) as a document loaded
// in the query or source tables or listed in one of the document lists.
bool targetIsInputDocument(const Workspace& ws, const std::string& target);
// The next name of the series "name.ext", "name (2).ext", "name (3).ext", …
// that `path` begins: `path` itself when neither it nor any numbered name of
// its series exists; otherwise the number after the highest one present
// ("name.ext" counting as 1), so a new file never lands among the files of
// an earlier run and nothing is replaced. Names are compared exactly.
std::string nextSeriesName(const std::string& path);
// The save dialog's check of an accepted name (FileDialogRequest::
// acceptTarget): the workbook name it gives, or nothing, with the refusal's
// message, when that is an input document.
std::function<std::optional<std::string>(const std::string&)> inputDocumentCheck(const Workspace& ws,
                                                                                  UserPort& port);
// Number of worksheets written: every result table up to the last one in use
// (queryTableCount, or a higher table holding text, as after a merged
// exclusion run over more source tables), at least one.
int exportedSheetCount(const Workspace& ws);
// Whether some result table holds text below its first (header) row.
bool resultsHoldRows(const Workspace& ws);

namespace exportText {
inline constexpr const char* kWorking = "   →→正在导出文件，请稍候……";
inline constexpr const char* kDone = "   →→导出文件成功";
inline constexpr const char* kFailed = "   →→导出文件失败";
inline constexpr const char* kFailureTitle = "信息：";
inline constexpr const char* kFailurePrefix = "导出失败：";
inline constexpr const char* kFolderSuffix = "比对结果";
inline constexpr const char* kOpenFailedTitle = "温馨提示";
inline constexpr const char* kOpenFailed = "文件已导出，但没有能打开它的程序：";
inline constexpr const char* kRefusedTitle = "温馨提示";
inline constexpr const char* kTargetIsInput = "结果文件不能是需提取或被提取的文档：";
inline constexpr const char* kNothingTitle = "温馨提示";
inline constexpr const char* kNothingFound = "结果表中没有找到的数据行，没有可导出的内容，未写入文件。";
}  // namespace exportText

}  // namespace corrivo
