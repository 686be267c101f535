// SPDX-License-Identifier: GPL-3.0-or-later
// The batch run: every selected query document of the query document list
// against every selected source document of the source list, in list order
// (query documents outside, source documents inside). For each pair the
// query document is imported, then the source document, the pass runs with
// the conditions of the panel, and the result tables are exported under a
// name made without asking: one export per pair, or, with the 1-to-N
// summary, one per query document holding what every source document gave.
//
// The run never exports a stale result: without the summary the result
// tables are reset before every pair, and a pair whose pass did not run (a
// document unreadable, no table to compare, a header missing) exports
// nothing; a pair whose document was read only in part is exported and
// reported as incomplete, never as done. Without automatic naming a name the
// user chose in the save dialog (corrivo-cli's -o) is kept by every export:
// they form one series, "NAME.EXT", "NAME (2).EXT", …; when the offered name
// was taken as it was, each file is named after the pair it holds
// ("名单﹤——﹥户籍B.EXT", a summary after its query and source documents) in
// the chosen folder with the chosen extension. It never overwrites a result:
// a name already present gets the number after the highest one an earlier
// run left; a target that is one of the listed
// or loaded documents, or a folder of results that cannot be made or written
// to, is refused before the first pair. Failures are
// collected while the main window is hidden and reported once at the end.
// A stop request (the progress window's "停止") is read between pairs.
//
// With ws.batchJobs above 1 the pairs run side by side on that many worker
// threads, each holding one pair's documents and results at a time (memory
// grows with the number of workers), and everything the user sees is as with
// one worker: the same files under the same names, the same report in pair
// order, the same counts. Pairs are started in pair order and only on a free
// worker; "停止" lets the pairs under way end and starts no other, so a stop
// takes effect at the same pair as with one worker. The progress counts the
// pairs finished. A 1-to-N summary gathers a query document's pairs into one
// set of result tables and runs them one after another.
//
// With 核对差异 on (ws.reconcileMode) every pair is reconciled instead of
// extracted and its result workbook written by the same export; the
// operators must be "等同", and a 1-to-N summary is refused before the run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/UserPort.h"
#include "engine/Workspace.h"
#include "export/ResultExport.h"
#include "import/WorkbookImport.h"

namespace corrivo {

struct BatchFailure {
    enum Kind {
        Unreadable,  // a document could not be read
        NotRun,      // the pass did not run (no table to compare, a header missing)
        NotWritten,  // the result could not be written
        Incomplete,  // a document was read only in part: the result lacks its unread tables
    } kind;
    int queryRow = 0;   // 1-based rows of the pair in the two lists
    int sourceRow = 0;  // 0: every pair of the query document
    std::string document;  // the file concerned: a listed document or the export target
    std::string reason;
};

enum class BatchEnd {
    CheckFailed,  // a check of the request failed; its message was shown, nothing changed
    Busy,       // multi-document mode off or another long operation running; nothing changed
    Cancelled,  // the save dialog was cancelled
    Refused,    // the chosen target is one of the listed documents or a folder, or
                // the folder of the results cannot be made or written to
    Finished,   // every pair was attempted
    Stopped,    // "停止" ended the run between pairs
};

struct BatchReport {
    BatchEnd end = BatchEnd::CheckFailed;
    bool earlierResultsKept = false;  // the series began after files of an earlier run
    int pairs = 0;      // selected query × selected source documents
    int pairsDone = 0;  // pairs whose pass ran and whose results were written
    std::vector<std::string> written;  // export targets in order
    // What each file of `written` holds (same order): its query document and
    // the source documents compared into it (one, or a summary's several).
    struct Holds {
        std::string query;
        std::vector<std::string> sources;
    };
    std::vector<Holds> writtenHolds;
    std::vector<BatchFailure> failures;
    std::vector<OmittedSheets> omitted;  // each such document once, in the order first read
    int documentReads = 0;   // documents loaded from their files
    int documentReuses = 0;  // imports served from a document read earlier in the run

    int pairsNotDone() const { return pairs - pairsDone; }
    bool anyFileFailure() const;  // Unreadable, NotWritten or Incomplete
};

// Handler of 按钮自动比对.
BatchReport runBatch(Workspace& ws, UserPort& port);

// The progress window's commands.
void stopBatch(Workspace& ws);             // "停止"
void minimiseBatchProgress(Workspace& ws);  // "最小化窗口"
void closeBatchProgress(Workspace& ws);     // closed by hand: the run goes on

// The report shown when the run ends with pairs not done, when the chosen
// target or its numbered names existed before the run, or when a document
// had sheets past the tenth: the counts, every pair not done with its
// reason, every document with the sheets it left out, and every file
// written with the documents it holds.
std::string batchReportText(const BatchReport& report);

// The file name of a 1-to-N summary with automatic naming: the query
// document's stem, "﹤——﹥", and the stems of the source documents compared
// into it joined by "、", with the last one's extension. When that would make
// too long a name, the first source's stem followed by "等N个文档".
std::string summaryFileName(const std::string& queryPath, const std::vector<std::string>& sourcePaths);
// "（名单.xlsx × 户籍A.xlsx）": the file names of what a written file holds,
// a summary's source documents joined by "、".
std::string holdsText(const BatchReport::Holds& holds);

namespace batchText {
inline constexpr const char* kTitle = "温馨提示";
inline constexpr const char* kNoHeader = "你还未填入比对列头条件！";
inline constexpr const char* kNoDocuments = "你还未添加需提取或被提取的文件！";
inline constexpr const char* kFolderDialogTitle = "请选择比对结果保存的目录，如果未选择默认在主目录下";
inline constexpr const char* kProgressCaption = "努力提取过程中，请稍候……进度是：";
inline constexpr const char* kTotalPrefix = "总数：";
inline constexpr const char* kMinimise = "最小化窗口";
inline constexpr const char* kStop = "停止";
inline constexpr const char* kDone = "所有文件提取完毕，请继续……";
inline constexpr const char* kDoneWithFailuresPrefix = "所有文件提取完毕，其中 ";
inline constexpr const char* kDoneWithFailuresSuffix = " 对未完成，请查看报告……";
inline constexpr const char* kTargetIsInput = exportText::kTargetIsInput;
inline constexpr const char* kFolderUnusable = "结果文件夹无法使用，比对没有开始：";
inline constexpr const char* kTargetIsFolder = "结果文件不能是文件夹，请给出文件名，比对没有开始：";
inline constexpr const char* kReconcileNoSummary =
    "批量核对差异时每对文档各得一个结果文件，不做1对N汇总：请先取消“开启1对N汇总”，再开始核对。";
inline constexpr const char* kEarlierKept = "结果文件夹中已有同名的结果，均未替换；本次的结果接着编号写入。";
inline constexpr size_t kSummaryNameBytes = 200;
inline constexpr int kProgressWidth = 480;
inline constexpr int kProgressHeight = 59;
inline constexpr int kProgressOpacity = 140;  // of 255
}  // namespace batchText

}  // namespace corrivo
