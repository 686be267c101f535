// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/BatchRun.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>

#include "batch/DocumentCache.h"
#include "batch/DocumentLists.h"
#include "engine/Extraction.h"
#include "engine/Reconciliation.h"
#include "engine/ResultTables.h"
#include "engine/TextRules.h"
#include "export/Folders.h"
#include "export/ResultExport.h"
#include "import/ChildProcess.h"
#include "import/WorkbookImport.h"
#include "office/DocumentKinds.h"

namespace corrivo {

namespace {

// Passes everything through to the window's port except message boxes: the
// main window is hidden during the run, so they are kept for the report.
class CollectingPort : public UserPort {
public:
    explicit CollectingPort(UserPort& inner) : inner_(inner) {}

    Answer showMessage(const Message& message) override {
        caught_.push_back(message);
        return message.buttons == MessageButtons::YesNo ? Answer::No : Answer::Ok;
    }
    std::optional<std::string> askOpenFile(const FileDialogRequest& r) override { return inner_.askOpenFile(r); }
    std::optional<std::string> askSaveFile(const FileDialogRequest& r) override { return inner_.askSaveFile(r); }
    std::optional<std::string> askFolder(const FileDialogRequest& r) override { return inner_.askFolder(r); }
    std::optional<std::vector<std::string>> askOpenFiles(const FileDialogRequest& r) override {
        return inner_.askOpenFiles(r);
    }
    void yield(const Progress& progress) override { inner_.yield(progress); }
    int textWidth(std::string_view text) override { return inner_.textWidth(text); }
    int cellWidth(std::string_view text) override { return inner_.cellWidth(text); }
    DateTime now() override { return inner_.now(); }
    bool openWithDesktop(const std::string& path) override { return inner_.openWithDesktop(path); }

    // The reason given by the last message caught since the last call (an
    // export's): the text after its first line (which names the file), else
    // the whole text.
    std::string takeReason(const std::string& fallback) {
        std::string reason = fallback;
        if (!caught_.empty()) {
            const std::string& text = caught_.back().text;
            const size_t nl = text.find('\n');
            reason = nl == std::string::npos ? text : text.substr(nl + 1);
        }
        caught_.clear();
        return reason;
    }
    void forget() { caught_.clear(); }

private:
    UserPort& inner_;
    std::vector<Message> caught_;
};

std::string trimSpaces(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

int checkedCount(const DocumentList& list) {
    int n = 0;
    for (const DocumentRow& row : list.rows()) n += row.checked ? 1 : 0;
    return n;
}

// The controls step 2 disables and the end of the run enables again.
void setRunControls(Workspace& ws, bool enabled) {
    ws.multiDocument.enabled = enabled;
    ws.multiDocButton.enabled = enabled;
    ws.summary1toN.enabled = enabled;
    ws.autoNaming.enabled = enabled;
    ws.batchButton.enabled = enabled;
    ws.maximiseLabel.enabled = enabled;
}

// Why an import did not load its document, from what it reported.
std::string importProblem(ImportOutcome outcome, const std::string& problem) {
    if (!problem.empty()) return problem;
    return outcome == ImportOutcome::Stopped ? "读取被停止" : "无法读取";
}

// The folder a target path lies in, absolute ("." for a bare file name).
std::string absoluteTargetFolder(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    return ec ? folder : absolute.lexically_normal().string();
}

// A document's file name without its extension (a name without one, or a
// hidden file's, whole).
std::string nameWithoutExtension(const std::string& path) {
    const std::string name = fileNamePart(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A 1-to-N summary's name is its query document's name, the separator and
// the names of the sources compared into it, with the last source's
// extension.
std::string summaryExtension(const std::vector<std::string>& sourcePaths) {
    return sourcePaths.empty() ? std::string() : office::fileExtension(sourcePaths.back());
}

// The summary's name without its extension. A file name holds at most 255
// bytes; room is left for the time stamp and a number of the series, so
// past that the sources are named by the first and their number.
std::string summaryStem(const std::string& queryPath, const std::vector<std::string>& sourcePaths) {
    const std::string head = fileStem(fileNamePart(queryPath)) + kNameSeparator;
    std::string sources;
    for (const std::string& path : sourcePaths) {
        if (!sources.empty()) sources += "、";
        sources += fileStem(fileNamePart(path));
    }
    if (sourcePaths.size() > 1 &&
        head.size() + sources.size() + summaryExtension(sourcePaths).size() > batchText::kSummaryNameBytes)
        sources = fileStem(fileNamePart(sourcePaths.front())) + "等" + std::to_string(sourcePaths.size()) + "个文档";
    return head + sources;
}

std::string passReason(PassOutcome outcome, const Workspace& ws) {
    const std::string h1 = stripSpaces(ws.header1.text);
    const std::string h2 = stripSpaces(ws.header2.text);
    std::string headers = "“" + h1 + "”";
    if (!h2.empty()) headers += "或“" + h2 + "”";
    switch (outcome) {
        case PassOutcome::NoTables: return "没有可比对的表格（表格为空或未勾选）";
        case PassOutcome::NoCondition: return "未填入比对条件";
        case PassOutcome::QueryHeaderMissing: return "需提取的文档中有工作表没有列头" + headers;
        case PassOutcome::SourceHeaderMissing: return "被提取的文档中有工作表没有列头" + headers;
        case PassOutcome::Refused: return "比对未能开始";
        case PassOutcome::Stopped: return "比对被停止，这一对的结果未导出";
        case PassOutcome::Ran: break;
    }
    return {};
}

// What the work on one pair finds for the report, in the order found: the
// report itself with one worker, a pair's record replayed in pair order with
// several.
struct PairNotes {
    std::vector<BatchFailure> failures;
    std::vector<OmittedSheets> omitted;
    void fail(BatchFailure::Kind kind, int i, int j, const std::string& document, const std::string& reason) {
        failures.push_back(BatchFailure{kind, i, j, document, reason});
    }
    void noteOmitted(const std::string& document, std::vector<std::string>& sheets) {
        if (!sheets.empty()) omitted.push_back(OmittedSheets{document, std::move(sheets)});
    }
};

// The comparison of a pair: the extraction pass, or with 核对差异 on the
// reconciliation of the two documents' tables.
PassOutcome compareTables(Workspace& ws, UserPort& port) {
    if (!ws.reconcileMode.checked) return beginPass(ws, port);
    const ReconcileOutcome outcome =
        beginReconciliation(ws, port, readReconcileRequest(ws, ws.reconcileIgnoreColumns, ws.reconcileTolerance));
    switch (outcome) {
        case ReconcileOutcome::Ran: return PassOutcome::Ran;
        case ReconcileOutcome::NoTables: return PassOutcome::NoTables;
        case ReconcileOutcome::NoCondition: return PassOutcome::NoCondition;
        case ReconcileOutcome::QueryHeaderMissing: return PassOutcome::QueryHeaderMissing;
        case ReconcileOutcome::SourceHeaderMissing: return PassOutcome::SourceHeaderMissing;
        case ReconcileOutcome::Stopped: return PassOutcome::Stopped;
        case ReconcileOutcome::Refused:
        case ReconcileOutcome::WrongOperator: break;  // the operators are checked before the first pair
    }
    return PassOutcome::Refused;
}

// A worker's hold on the fork guard while it reads or writes a document
// beside others that may start a child: none for an Access database, whose
// reading starts one itself, nor with one worker.
std::shared_lock<std::shared_mutex> libraryHold(const std::string& path, bool severalWorkers) {
    if (!severalWorkers || documentKind(path) == DocumentKind::Access) return {};
    return std::shared_lock(forkGuard());
}

// One pair once its query document is in the workspace: the source document
// read (or reused), the comparison run. True when it ran; `whole` tells
// whether both documents were read whole.
bool runPair(Workspace& ws, CollectingPort& quiet, DocumentCache& cache, int i, int j, const std::string& queryPath,
             const std::string& sourcePath, bool queryPartial, const std::string& queryProblem, PairNotes& notes,
             bool& whole, bool severalWorkers) {
    ws.documentPath = sourcePath;
    quiet.forget();
    std::string sourceProblem;
    std::vector<std::string> omitted;
    ImportOutcome sourceRead;
    {
        const auto hold = libraryHold(sourcePath, severalWorkers);
        sourceRead = cache.import(ws, quiet, SetRole::Source, true, &sourceProblem, &omitted);
    }
    quiet.forget();
    notes.noteOmitted(sourcePath, omitted);
    const bool sourcePartial = sourceRead == ImportOutcome::Partial;
    // A document read in part is named with its unread tables whatever
    // the pass then does.
    if (queryPartial) notes.fail(BatchFailure::Incomplete, i, j, queryPath, queryProblem);
    if (sourcePartial) notes.fail(BatchFailure::Incomplete, i, j, sourcePath, sourceProblem);
    whole = !queryPartial && !sourcePartial;
    if (sourceRead != ImportOutcome::Loaded && !sourcePartial) {
        notes.fail(BatchFailure::Unreadable, i, j, sourcePath, importProblem(sourceRead, sourceProblem));
        return false;
    }
    const PassOutcome outcome = compareTables(ws, quiet);
    ws.maximiseLabel.enabled = false;  // endRun enables it; the run keeps it locked
    quiet.forget();
    if (outcome == PassOutcome::Ran) return true;
    const bool queryHeader = outcome == PassOutcome::QueryHeaderMissing;
    notes.fail(BatchFailure::NotRun, i, j, queryHeader ? queryPath : sourcePath, passReason(outcome, ws));
    return false;
}

// The port of a worker thread. Messages are kept for the report as with one
// worker; it never draws (the main thread shows the progress) and never asks
// (no dialog opens during the pairs); widths and the clock come from the
// window's port one call at a time; it stops at its next pause when the
// run's hard stop (the window closed) is set.
class WorkerPort : public CollectingPort {
public:
    WorkerPort(UserPort& inner, std::mutex& innerMutex, const std::atomic<bool>& hardStop)
        : CollectingPort(inner), inner_(inner), innerMutex_(innerMutex), hardStop_(hardStop) {}

    std::optional<std::string> askOpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> askSaveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> askFolder(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::vector<std::string>> askOpenFiles(const FileDialogRequest&) override { return std::nullopt; }
    void yield(const Progress&) override {}
    int textWidth(std::string_view text) override {
        std::lock_guard lock(innerMutex_);
        return inner_.textWidth(text);
    }
    int cellWidth(std::string_view text) override {
        std::lock_guard lock(innerMutex_);
        return inner_.cellWidth(text);
    }
    DateTime now() override {
        std::lock_guard lock(innerMutex_);
        return inner_.now();
    }
    bool openWithDesktop(const std::string&) override { return false; }
    bool stopRequested() override { return hardStop_.load(std::memory_order_relaxed); }

private:
    UserPort& inner_;
    std::mutex& innerMutex_;
    const std::atomic<bool>& hardStop_;
};

// A pair handed to a worker; `seq` is its place in pair order.
struct PairJob {
    size_t seq = 0;
    int i = 0, j = 0;
    bool firstOfQuery = false;  // the first selected pair of its query document
    bool lastSource = false;
};

// What a worker did with a pair, replayed by the main thread in pair order.
struct PairRecord {
    bool done = false;
    int worker = -1;
    bool queryLoaded = false;
    PairNotes notes;
    bool ran = false;
    bool whole = false;
    bool exportTried = false;
    bool written = false;
    std::string temp;          // the workbook as written, under a name of the run's own
    std::string writeProblem;  // not written: why
    std::string autoNamePart;  // automatic naming: the file-name part the import gave
    std::string documentPath;  // the worker's documentPath after the pair
};

// A query document shared by the workers that run its pairs: read once, by
// the first of them, as one worker reads it once for all its pairs.
struct QuerySlot {
    bool reading = false;
    bool ready = false;
    ImportOutcome outcome = ImportOutcome::Failed;
    std::string problem;
    std::vector<std::string> omitted;
    std::shared_ptr<const DocumentCache::Snapshot> snapshot;
    int pending = 0;         // pairs handed out that have not yet taken the tables
    bool handedAll = false;  // no more pairs of it will be handed out
    void release() {
        if (pending == 0 && handedAll) snapshot.reset();
    }
};

struct WorkerPool {
    std::mutex mutex;
    std::condition_variable work;     // a job was queued, or the queue closed
    std::condition_variable changed;  // a worker fell idle or finished a pair, a query was read
    std::deque<PairJob> queue;
    bool closed = false;
    size_t idle = 0;
    std::vector<PairRecord> records;  // by seq
    long long finished = 0;
    std::map<int, QuerySlot> queries;
    std::atomic<bool> hardStop{false};
    std::exception_ptr error;
    std::mutex portMutex;  // calls on the window's port from the workers
};

// Moves `from` to `to` unless `to` exists. 0, or the errno (EEXIST when a
// file of that name appeared).
int moveWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without it: a hard link is refused on an existing name too.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

class BatchRunner {
public:
    BatchRunner(Workspace& ws, UserPort& port) : ws_(ws), port_(port), quiet_(port) {}

    BatchReport run();

private:
    void restoreWindow();
    bool chooseTarget();
    // Checks a reconciliation can run on every pair before the first one.
    bool reconcileChecked();
    // Makes and checks the folder of the results before the first pair; a
    // folder that cannot be made or written to refuses the run with a message naming it.
    bool resultFolderReady(const std::string& folder);
    void runQueryDocument(int i);
    // Exports the result tables, which hold query document `queryRow`
    // against `sources`; true when written.
    bool exportNow(int queryRow, int sourceRow, const std::vector<std::string>& sources);
    // Sets ResultFileName for the next export as one worker names it (not
    // with automatic naming, which exportResults names).
    void nameNextExport(int queryRow, int sourceRow, const std::vector<std::string>& sources);

    // Several workers: pairs handed out in pair order, at most one a worker,
    // each written under a name of the run's own and given its name in pair
    // order.
    void runInParallel(int workers);
    void showLastPair(const WorkerPool& pool, const std::vector<PairJob>& jobs,
                      const std::vector<std::unique_ptr<Workspace>>& spaces);
    void workerLoop(WorkerPool& pool, Workspace& w, int index);
    void runJob(WorkerPool& pool, Workspace& w, WorkerPort& wp, const PairJob& job, int& holds, PairRecord& rec);
    void exportToTemporary(Workspace& w, WorkerPort& wp, const PairJob& job, PairRecord& rec);
    void commit(const PairJob& job, PairRecord& rec, std::mutex& portMutex);
    // The folder the results go to.
    std::string resultFolder() const {
        if (ws_.autoNaming.checked) return withSlash(ws_.outputFolder);
        const size_t slash = chosenTarget_.rfind('/');
        return slash == std::string::npos ? std::string() : chosenTarget_.substr(0, slash + 1);
    }

    const std::string& queryPath(int i) const { return ws_.queryDocuments.row(i - 1).path; }
    const std::string& sourcePath(int j) const { return ws_.sourceDocuments.row(j - 1).path; }
    bool querySelected(int i) const { return ws_.queryDocuments.row(i - 1).checked; }
    bool sourceSelected(int j) const { return ws_.sourceDocuments.row(j - 1).checked; }
    void fail(BatchFailure::Kind kind, int i, int j, const std::string& document, const std::string& reason) {
        report_.failures.push_back(BatchFailure{kind, i, j, document, reason});
    }
    // Names a document's sheets past the tenth in the report, once.
    void noteOmitted(const std::string& document, std::vector<std::string>& sheets) {
        if (sheets.empty()) return;
        for (const OmittedSheets& o : report_.omitted)
            if (o.document == document) return;
        report_.omitted.push_back(OmittedSheets{document, std::move(sheets)});
    }
    void replay(PairNotes& notes) {
        for (OmittedSheets& o : notes.omitted) noteOmitted(o.document, o.sheets);
        for (BatchFailure& f : notes.failures) report_.failures.push_back(std::move(f));
        notes = PairNotes{};
    }

    Workspace& ws_;
    UserPort& port_;
    CollectingPort quiet_;
    DocumentCache cache_;
    BatchReport report_;
    std::string chosenTarget_;  // automatic naming off: the file chosen in the save dialog
    bool userNamed_ = false;    // …and it is not the name the dialog offered
    int exports_ = 0;
    int lastSource_ = 0;        // the last selected source row
    std::string workerFolder_;  // several workers: the folder of the results, as they start
    int pairIndex_ = 0;
    bool stopped_ = false;
};

BatchReport BatchRunner::run() {
    // The button exists only in multi-document mode and while nothing else runs.
    if (!ws_.multiDocument.checked || ws_.isBusy()) {
        report_.end = BatchEnd::Busy;
        return report_;
    }
    // 1. The checks: nothing is changed before them.
    const std::string header1 = stripSpaces(ws_.header1.text);
    if (header1.empty()) {
        port_.message(batchText::kTitle, batchText::kNoHeader, MessageKind::Notice, MessageIcon::Information);
        return report_;
    }
    const int nq = ws_.queryDocuments.rowCount();
    const int ns = ws_.sourceDocuments.rowCount();
    if (nq == 0 || ns == 0) {
        port_.message(batchText::kTitle, batchText::kNoDocuments, MessageKind::Notice, MessageIcon::Information);
        return report_;
    }
    if (!reconcileChecked()) return report_;
    // 2. The screen: the panel shown, the options locked, the window hidden.
    ws_.batchRunning = true;
    ws_.resultTabsVisible = false;
    ws_.multiDocPanelVisible = true;
    ws_.multiDocButton.caption = listText::kBackToSettings;
    setRunControls(ws_, false);
    ws_.mainWindowVisible = false;

    // 3. The target.
    if (!chooseTarget()) return report_;

    // 4. The run begins.
    ws_.batch.batchRunActive = true;
    ws_.stopRequested = false;
    ws_.batchStopRequested = false;
    BatchProgressState& progress = ws_.batchProgress;
    progress = BatchProgressState{};
    progress.open = true;
    progress.caption = batchText::kProgressCaption;
    progress.total = std::string(batchText::kTotalPrefix) + std::to_string(nq) + "/" + std::to_string(ns);
    progress.stopCaption = batchText::kStop;
    report_.pairs = checkedCount(ws_.queryDocuments) * checkedCount(ws_.sourceDocuments);
    for (int j = 1; j <= ns; ++j)
        if (sourceSelected(j)) lastSource_ = j;

    // 5. The pairs. A 1-to-N summary gathers a query document's pairs into
    // one workspace, so it runs them one after another.
    const int workers = std::min(ws_.batchJobs, report_.pairs);
    if (workers > 1 && !ws_.summary1toN.checked) {
        runInParallel(workers);
    } else {
        for (int i = 1; i <= nq && !stopped_; ++i) {
            port_.yield(Progress{"正在批量比对", pairIndex_, report_.pairs});
            if (ws_.stopRequested || ws_.batchStopRequested) {
                stopped_ = true;
                break;
            }
            resetResultTables(ws_);
            if (!querySelected(i)) continue;
            runQueryDocument(i);
        }
    }

    // 6–8. The end.
    progress.open = false;
    progress.stopEnabled = false;
    report_.end = stopped_ ? BatchEnd::Stopped : BatchEnd::Finished;
    report_.documentReads = cache_.reads();
    report_.documentReuses = cache_.reuses();
    setRunControls(ws_, true);
    ws_.batchRunning = false;
    ws_.stopRequested = false;
    ws_.batchStopRequested = false;
    if (!ws_.autoNaming.checked) {
        // A later "导出" from the menu asks again instead of writing over the
        // batch's file.
        ws_.batch.batchRunActive = false;
        ws_.resultFileName = chosenTarget_;
    }
    const int notDone = report_.pairsNotDone();
    setStatus(ws_, notDone == 0 ? std::string(batchText::kDone)
                                : batchText::kDoneWithFailuresPrefix + std::to_string(notDone) +
                                      batchText::kDoneWithFailuresSuffix);
    mirrorStatus(ws_);
    ws_.mainWindowVisible = true;
    if (notDone > 0 || report_.earlierResultsKept || !report_.omitted.empty())
        port_.showReport(Message{batchText::kTitle, batchReportText(report_), MessageIcon::Information,
                                 MessageButtons::Ok, MessageKind::Notice});
    return report_;
}

bool BatchRunner::reconcileChecked() {
    if (!ws_.reconcileMode.checked) return true;
    if (ws_.summary1toN.checked) {
        port_.message(batchText::kTitle, batchText::kReconcileNoSummary, MessageKind::Notice, MessageIcon::Information);
        return false;
    }
    const ReconcileRequest request = readReconcileRequest(ws_);
    if (request.keys.op1 != MatchOperator::Equal ||
        (request.keys.twoConditions() && request.keys.op2 != MatchOperator::Equal)) {
        port_.message(message::kHintTitle, message::kReconcileOperator, MessageKind::Notice,
                      MessageIcon::Information);
        return false;
    }
    return true;
}

void BatchRunner::restoreWindow() {
    setRunControls(ws_, true);
    ws_.batchRunning = false;
    ws_.mainWindowVisible = true;
}

bool BatchRunner::chooseTarget() {
    if (ws_.autoNaming.checked) {
        FileDialogRequest request;
        request.title = batchText::kFolderDialogTitle;
        const std::optional<std::string> folder = port_.askFolder(request);
        // Cancelled: the exports go to the dated folder under the home folder.
        ws_.outputFolder = folder ? trimSpaces(*folder) : std::string();
        if (ws_.outputFolder.empty()) ws_.outputFolder = defaultOutputFolder(port_.now());
        return resultFolderReady(ws_.outputFolder);
    }
    FileDialogRequest request;
    request.title = "导出";
    // A name of our own, never an input document's.
    request.initialName = offeredBatchFileName(ws_);
    request.filters = {{"*.xls (Excel文档)", "*.xls"}, {"*.xlsx (Excel2007-2010文档)", "*.xlsx"}};
    request.defaultSuffix = "xls";
    request.acceptTarget = inputDocumentCheck(ws_, port_);
    const std::optional<std::string> chosen = port_.askSaveFile(request);
    if (!chosen || chosen->empty()) {
        report_.end = BatchEnd::Cancelled;
        restoreWindow();
        return false;
    }
    // A folder is no result file (it would become "FOLDER.xlsx" beside it).
    if (chosen->back() == '/' || folderExists(*chosen)) {
        report_.end = BatchEnd::Refused;
        restoreWindow();
        port_.message(batchText::kTitle, batchText::kTargetIsFolder + *chosen, MessageKind::Notice,
                      MessageIcon::Warning);
        return false;
    }
    const std::string target = withWorkbookExtension(*chosen);
    if (targetIsInputDocument(ws_, target)) {
        report_.end = BatchEnd::Refused;
        restoreWindow();
        port_.message(exportText::kRefusedTitle, exportText::kTargetIsInput + target, MessageKind::Notice,
                      MessageIcon::Warning);
        return false;
    }
    if (!resultFolderReady(absoluteTargetFolder(target))) return false;
    chosenTarget_ = target;
    // The offered name kept, in whatever folder (the dialog may start in
    // another one than the query document's), is no name of the user's.
    userNamed_ = fileNamePart(target) != fileNamePart(withWorkbookExtension(request.initialName));
    ws_.resultFileName = target;
    return true;
}

bool BatchRunner::resultFolderReady(const std::string& folder) {
    const std::string problem = prepareResultFolder(folder);
    if (problem.empty()) return true;
    report_.end = BatchEnd::Refused;
    restoreWindow();
    port_.message(batchText::kTitle, batchText::kFolderUnusable + folder + "\n" + problem, MessageKind::Notice,
                  MessageIcon::Warning);
    return false;
}

void BatchRunner::runQueryDocument(int i) {
    const bool gathering = ws_.summary1toN.checked;
    const int ns = ws_.sourceDocuments.rowCount();
    const int sources = checkedCount(ws_.sourceDocuments);

    ws_.documentPath = queryPath(i);
    quiet_.forget();
    std::string queryProblem;
    std::vector<std::string> omitted;
    const ImportOutcome queryRead =
        cache_.import(ws_, quiet_, SetRole::Query, /*keep=*/false, &queryProblem, &omitted);
    quiet_.forget();
    noteOmitted(queryPath(i), omitted);
    if (queryRead != ImportOutcome::Loaded && queryRead != ImportOutcome::Partial) {
        fail(BatchFailure::Unreadable, i, 0, queryPath(i), importProblem(queryRead, queryProblem));
        pairIndex_ += sources;
        return;
    }
    const bool queryPartial = queryRead == ImportOutcome::Partial;
    // With the summary the counts start at zero for every query document
    // (the reset before it has zeroed them).

    int gathered = 0;       // pairs whose pass ran into the summary
    int gatheredWhole = 0;  // of them, those whose documents were read whole
    std::vector<std::string> contributed;  // their source documents
    // The summary is named after the documents it holds (automatic naming).
    auto exportSummary = [&] {
        if (ws_.autoNaming.checked) ws_.resultFileName = summaryFileName(queryPath(i), contributed);
        return exportNow(i, 0, contributed);
    };
    bool summaryExported = false;
    for (int j = 1; j <= ns; ++j) {
        port_.yield(Progress{"正在批量比对", pairIndex_, report_.pairs});
        if (ws_.stopRequested || ws_.batchStopRequested) {
            stopped_ = true;
            break;
        }
        if (ws_.batchProgress.open) ws_.batchProgress.pair = std::to_string(i) + "/" + std::to_string(j);
        ws_.batch.isLastDocument = j == lastSource_;
        if (!sourceSelected(j)) continue;
        ++pairIndex_;
        // No stale result: every pair starts from empty result tables unless
        // a summary is gathering.
        if (!gathering) resetResultTables(ws_);

        PairNotes notes;
        bool whole = true;
        const bool ran =
            runPair(ws_, quiet_, cache_, i, j, queryPath(i), sourcePath(j), queryPartial, queryProblem, notes, whole,
                    /*severalWorkers=*/false);
        replay(notes);

        if (!gathering) {
            if (ran && exportNow(i, j, {sourcePath(j)}) && whole) ++report_.pairsDone;
            continue;
        }
        if (ran) {
            ++gathered;
            if (whole) ++gatheredWhole;
            contributed.push_back(sourcePath(j));
        }
        // The summary is exported at the last source document, also when
        // that document failed, as long as some document gave results.
        if (j == lastSource_ && gathered > 0) {
            summaryExported = true;
            if (exportSummary()) report_.pairsDone += gatheredWhole;
        }
    }
    // Stopped while gathering: what the summary holds is exported.
    if (gathering && !summaryExported && gathered > 0 && exportSummary()) report_.pairsDone += gatheredWhole;
}

void BatchRunner::nameNextExport(int queryRow, int sourceRow, const std::vector<std::string>& sources) {
    if (!ws_.autoNaming.checked && userNamed_) {
        // The user's name: the run's files form one series after whatever an
        // earlier run left, the chosen name when none of the series exists,
        // else the number after the highest one present. Nothing is replaced.
        ws_.resultFileName = nextSeriesName(chosenTarget_);
        if (exports_ == 0 && ws_.resultFileName != chosenTarget_) report_.earlierResultsKept = true;
    } else if (!ws_.autoNaming.checked) {
        // The offered name taken as it was: each file is named after what it
        // holds, in the chosen folder and with the chosen extension; a name
        // already present gets the next number of its own series.
        const std::string extension = office::fileExtension(chosenTarget_);
        const std::string name =
            sourceRow > 0 ? nameWithoutExtension(queryPath(queryRow)) + kNameSeparator +
                                nameWithoutExtension(sourcePath(sourceRow))
                          : summaryStem(queryPath(queryRow), sources);
        const std::string wanted = resultFolder() + name + extension;
        ws_.resultFileName = nextSeriesName(wanted);
        if (ws_.resultFileName != wanted) report_.earlierResultsKept = true;
    }
}

bool BatchRunner::exportNow(int queryRow, int sourceRow, const std::vector<std::string>& sources) {
    nameNextExport(queryRow, sourceRow, sources);
    ++exports_;
    quiet_.forget();
    const ExportOutcome outcome = exportResults(ws_, quiet_);
    if (outcome == ExportOutcome::Written) {
        report_.written.push_back(ws_.documentPath);
        report_.writtenHolds.push_back(BatchReport::Holds{queryPath(queryRow), sources});
        return true;
    }
    fail(BatchFailure::NotWritten, queryRow, sourceRow, ws_.documentPath, quiet_.takeReason("无法写入结果文件"));
    return false;
}

// --- Several workers ---------------------------------------------------------
//
// Threads, each with a workspace of its own copied from the run's: the
// import, pass and export work on the workspace they are given and share no
// state but the document cache (made for it) and the port (whose few calls
// from the workers are taken one at a time), so every worker runs the same
// code as one worker does. The main thread hands out the pairs in pair order
// (a pair only to a worker that is free, so no pair past a stop is started),
// shows the progress, reads the stop, and replays each pair's record in pair
// order: its report lines, then the name of its file, chosen then as one
// worker would choose it, given to the file the worker wrote under a name of
// the run's own.

void BatchRunner::runInParallel(int workers) {
    const int nq = ws_.queryDocuments.rowCount();
    const int ns = ws_.sourceDocuments.rowCount();
    WorkerPool pool;
    pool.records.resize(size_t(report_.pairs));
    workerFolder_ = resultFolder();
    std::vector<PairJob> jobs;
    jobs.reserve(size_t(report_.pairs));
    std::vector<std::unique_ptr<Workspace>> spaces;
    for (int n = 0; n < workers; ++n) spaces.push_back(std::make_unique<Workspace>(ws_));
    std::vector<std::thread> threads;
    // Should the main thread fail (no memory), the workers end at their next
    // pause and are waited for before their workspaces go.
    struct Joiner {
        WorkerPool& pool;
        std::vector<std::thread>& threads;
        ~Joiner() {
            {
                std::lock_guard lock(pool.mutex);
                pool.closed = true;
                pool.hardStop = true;
            }
            pool.work.notify_all();
            for (std::thread& t : threads)
                if (t.joinable()) t.join();
        }
    } joiner{pool, threads};
    for (int n = 0; n < workers; ++n)
        threads.emplace_back([this, &pool, &spaces, n] { workerLoop(pool, *spaces[size_t(n)], n); });

    size_t committed = 0;
    auto commitFinished = [&] {
        for (;;) {
            {
                std::lock_guard lock(pool.mutex);
                if (committed >= jobs.size() || !pool.records[committed].done) return;
            }
            // A finished record is the main thread's alone.
            commit(jobs[committed], pool.records[committed], pool.portMutex);
            ++committed;
        }
    };
    // A pause of the main thread: the files finished so far named, the
    // progress shown (pairs finished), the stop read. True when stopped.
    auto pause = [&] {
        commitFinished();
        long long finished;
        {
            std::lock_guard lock(pool.mutex);
            finished = pool.finished;
        }
        port_.yield(Progress{"正在批量比对", finished, report_.pairs});
        // The window closed: the pairs under way end at their next pause.
        if (ws_.stopRequested) pool.hardStop = true;
        return ws_.stopRequested || ws_.batchStopRequested;
    };
    auto waitForChange = [&](const auto& ready) {
        std::unique_lock lock(pool.mutex);
        return pool.changed.wait_for(lock, std::chrono::milliseconds(40), ready);
    };

    bool resetSinceLastPair = false;  // the result tables were reset after the last pair was handed out
    for (int i = 1; i <= nq && !stopped_; ++i) {
        if (pause()) {
            stopped_ = true;
            break;
        }
        resetResultTables(ws_);
        resetSinceLastPair = true;
        if (!querySelected(i)) continue;
        bool first = true;
        for (int j = 1; j <= ns && !stopped_; ++j) {
            // A pair starts only on a free worker.
            if (sourceSelected(j)) {
                while (!waitForChange([&] { return pool.idle > pool.queue.size(); }))
                    if (pause()) {
                        stopped_ = true;
                        break;
                    }
                if (stopped_) break;
            }
            if (pause()) {
                stopped_ = true;
                break;
            }
            if (ws_.batchProgress.open) ws_.batchProgress.pair = std::to_string(i) + "/" + std::to_string(j);
            if (!sourceSelected(j)) continue;
            const PairJob job{jobs.size(), i, j, first, j == lastSource_};
            first = false;
            resetSinceLastPair = false;
            jobs.push_back(job);
            {
                std::lock_guard lock(pool.mutex);
                ++pool.queries[i].pending;
                pool.queue.push_back(job);
            }
            pool.work.notify_one();
        }
        std::lock_guard lock(pool.mutex);
        if (const auto it = pool.queries.find(i); it != pool.queries.end()) {
            it->second.handedAll = true;
            it->second.release();
        }
    }
    {
        std::lock_guard lock(pool.mutex);
        pool.closed = true;
    }
    pool.work.notify_all();
    // The pairs under way end; the progress goes on meanwhile.
    while (!waitForChange([&] { return pool.finished == static_cast<long long>(jobs.size()) || pool.error; }))
        pause();
    for (std::thread& t : threads) t.join();
    if (pool.error) std::rethrow_exception(pool.error);
    commitFinished();

    showLastPair(pool, jobs, spaces);
    // One worker reset them before a query document it then passed over.
    if (resetSinceLastPair) resetResultTables(ws_);
}

// The workspace shows the last pair, as after one worker.
void BatchRunner::showLastPair(const WorkerPool& pool, const std::vector<PairJob>& jobs,
                               const std::vector<std::unique_ptr<Workspace>>& spaces) {
    for (size_t k = jobs.size(); k-- > 0;) {
        const PairRecord& last = pool.records[k];
        if (!last.queryLoaded || last.worker < 0) continue;
        const Workspace& w = *spaces[size_t(last.worker)];
        ws_.query = w.query;
        ws_.source = w.source;
        ws_.result = w.result;
        ws_.resultHidden = w.resultHidden;
        ws_.queryFileLabel = w.queryFileLabel;
        ws_.sourceFileLabel = w.sourceFileLabel;
        ws_.queryDocumentFile = w.queryDocumentFile;
        ws_.sourceDocumentFile = w.sourceDocumentFile;
        ws_.queryTableCount = w.queryTableCount;
        ws_.sourceTableCount = w.sourceTableCount;
        ws_.scratch = w.scratch;
        ws_.scratch2 = w.scratch2;
        ws_.deepButton = w.deepButton;
        ws_.runButton = w.runButton;
        ws_.join = w.join;
        ws_.operator1 = w.operator1;
        ws_.operator2 = w.operator2;
        ws_.allSwitch = w.allSwitch;
        ws_.conditionSummary = w.conditionSummary;
        ws_.missingHeader = w.missingHeader;
        ws_.reconciliation = w.reconciliation;
        ws_.batch = w.batch;
        ws_.runInProgress = w.runInProgress;
        ws_.status = w.status;
        ws_.statusCopy = w.statusCopy;
        ws_.statusResults = w.statusResults;
        if (ws_.autoNaming.checked) ws_.resultFileName = w.resultFileName;
        if (k + 1 == jobs.size() && !(last.exportTried && last.written)) ws_.documentPath = last.documentPath;
        break;
    }
}

void BatchRunner::workerLoop(WorkerPool& pool, Workspace& w, int index) {
    WorkerPort wp(port_, pool.portMutex, pool.hardStop);
    int holds = 0;  // the query document whose tables `w` holds
    for (;;) {
        PairJob job;
        {
            std::unique_lock lock(pool.mutex);
            ++pool.idle;
            pool.changed.notify_all();
            pool.work.wait(lock, [&] { return !pool.queue.empty() || pool.closed; });
            --pool.idle;
            if (pool.queue.empty()) return;
            job = pool.queue.front();
            pool.queue.pop_front();
        }
        PairRecord rec;
        rec.worker = index;
        try {
            runJob(pool, w, wp, job, holds, rec);
        } catch (...) {
            std::lock_guard lock(pool.mutex);
            if (!pool.error) pool.error = std::current_exception();
            pool.hardStop = true;
        }
        {
            std::lock_guard lock(pool.mutex);
            rec.done = true;
            pool.records[job.seq] = std::move(rec);
            ++pool.finished;
        }
        pool.changed.notify_all();
    }
}

void BatchRunner::runJob(WorkerPool& pool, Workspace& w, WorkerPort& wp, const PairJob& job, int& holds,
                         PairRecord& rec) {
    const int i = job.i;
    // The query document, read by the first worker that needs it; the others
    // take its tables as they are read.
    ImportOutcome queryRead;
    std::string queryProblem;
    std::vector<std::string> queryOmitted;
    std::shared_ptr<const DocumentCache::Snapshot> snapshot;
    {
        std::unique_lock lock(pool.mutex);
        QuerySlot& slot = pool.queries[i];
        pool.changed.wait(lock, [&] { return slot.ready || !slot.reading; });
        if (!slot.ready) {
            slot.reading = true;
            lock.unlock();
            w.documentPath = queryPath(i);
            wp.forget();
            std::string problem;
            std::vector<std::string> omitted;
            ImportOutcome outcome = ImportOutcome::Failed;
            std::shared_ptr<const DocumentCache::Snapshot> taken;
            try {
                const auto hold = libraryHold(queryPath(i), /*severalWorkers=*/true);
                outcome = cache_.import(w, wp, SetRole::Query, /*keep=*/false, &problem, &omitted);
                if (outcome == ImportOutcome::Loaded || outcome == ImportOutcome::Partial)
                    taken = std::make_shared<const DocumentCache::Snapshot>(
                        DocumentCache::take(w, SetRole::Query, outcome, problem, omitted));
            } catch (...) {
                lock.lock();
                slot.reading = false;
                pool.changed.notify_all();
                throw;
            }
            wp.forget();
            lock.lock();
            slot.reading = false;
            slot.ready = true;
            slot.outcome = outcome;
            slot.problem = problem;
            slot.omitted = omitted;
            slot.snapshot = taken;
            pool.changed.notify_all();
            if (taken) holds = i;
        } else if (holds != i) {
            snapshot = slot.snapshot;
        }
        queryRead = slot.outcome;
        queryProblem = slot.problem;
        queryOmitted = slot.omitted;
        --slot.pending;
        slot.release();
    }
    const bool loaded = queryRead == ImportOutcome::Loaded || queryRead == ImportOutcome::Partial;
    if (snapshot) {
        DocumentCache::apply(w, wp, SetRole::Query, queryPath(i), *snapshot);
        holds = i;
    }
    if (job.firstOfQuery) {
        rec.notes.noteOmitted(queryPath(i), queryOmitted);
        if (!loaded)
            rec.notes.fail(BatchFailure::Unreadable, i, 0, queryPath(i), importProblem(queryRead, queryProblem));
    }
    if (!loaded) return;
    rec.queryLoaded = true;

    resetResultTables(w);
    w.batch.isLastDocument = job.lastSource;
    rec.ran = runPair(w, wp, cache_, i, job.j, queryPath(i), sourcePath(job.j),
                      queryRead == ImportOutcome::Partial, queryProblem, rec.notes, rec.whole, /*severalWorkers=*/true);
    if (rec.ran) exportToTemporary(w, wp, job, rec);
    rec.documentPath = w.documentPath;
}

void BatchRunner::exportToTemporary(Workspace& w, WorkerPort& wp, const PairJob& job, PairRecord& rec) {
    const std::string& folder = workerFolder_;
    std::string extension;
    if (w.autoNaming.checked) {
        rec.autoNamePart = fileNamePart(w.resultFileName);
        // The extension exportResults gives the name (a time stamp before it).
        extension = office::fileExtension(withWorkbookExtension(folder + "0" + rec.autoNamePart));
    } else {
        extension = office::fileExtension(chosenTarget_);
    }
    // Hidden, and unique to this run and pair.
    std::string temp;
    struct stat st {};
    for (int n = 0; temp.empty() || ::lstat(temp.c_str(), &st) == 0; ++n)
        temp = folder + ".~corrivo-" + std::to_string(::getpid()) + "-" + std::to_string(job.seq) +
               (n > 0 ? "-" + std::to_string(n) : std::string()) + extension;

    const bool autoNaming = w.autoNaming.checked;
    const std::string name = w.resultFileName;
    w.autoNaming.checked = false;
    w.resultFileName = temp;
    wp.forget();
    ExportOutcome outcome;
    {
        const auto hold = libraryHold(temp, /*severalWorkers=*/true);
        outcome = exportResults(w, wp);
    }
    w.autoNaming.checked = autoNaming;
    w.resultFileName = name;
    rec.exportTried = true;
    if (outcome == ExportOutcome::Written) {
        rec.written = true;
        rec.temp = temp;
    } else {
        rec.temp = temp;
        rec.writeProblem = wp.takeReason("无法写入结果文件");
        ::unlink(temp.c_str());
    }
}

void BatchRunner::commit(const PairJob& job, PairRecord& rec, std::mutex& portMutex) {
    replay(rec.notes);
    if (!rec.exportTried) return;
    const int i = job.i, j = job.j;
    // The name, as one worker names it at this export.
    auto name = [&] {
        if (!ws_.autoNaming.checked) {
            nameNextExport(i, j, {sourcePath(j)});
            return withWorkbookExtension(ws_.resultFileName);
        }
        DateTime t;
        {
            std::lock_guard lock(portMutex);
            t = port_.now();
        }
        ws_.outputFolder = withSlash(ws_.outputFolder);
        return nextSeriesName(withWorkbookExtension(ws_.outputFolder + timeStamp(t) + fileNamePart(rec.autoNamePart)));
    };
    std::string target = name();
    ++exports_;
    ws_.documentPath = target;
    if (!rec.written) {
        fail(BatchFailure::NotWritten, i, j, target, replaceAll(rec.writeProblem, rec.temp, target));
        return;
    }
    if (targetIsInputDocument(ws_, target)) {
        ::unlink(rec.temp.c_str());
        fail(BatchFailure::NotWritten, i, j, target, exportText::kTargetIsInput + target);
        return;
    }
    int error = moveWithoutReplacing(rec.temp, target);
    // A file of that name made meanwhile by someone else: the next free name.
    for (int tries = 0; error == EEXIST && tries < 100; ++tries) {
        target = nextSeriesName(target);
        error = moveWithoutReplacing(rec.temp, target);
    }
    ws_.documentPath = target;
    if (error != 0) {
        ::unlink(rec.temp.c_str());
        fail(BatchFailure::NotWritten, i, j, target, std::string("无法写入结果文件：") + std::strerror(error));
        return;
    }
    report_.written.push_back(target);
    report_.writtenHolds.push_back(BatchReport::Holds{queryPath(i), {sourcePath(j)}});
    if (rec.whole) ++report_.pairsDone;
}

}  // namespace

bool BatchReport::anyFileFailure() const {
    for (const BatchFailure& f : failures)
        if (f.kind != BatchFailure::NotRun) return true;
    return false;
}

BatchReport runBatch(Workspace& ws, UserPort& port) { return BatchRunner(ws, port).run(); }

std::string summaryFileName(const std::string& queryPath, const std::vector<std::string>& sourcePaths) {
    return summaryStem(queryPath, sourcePaths) + summaryExtension(sourcePaths);
}

void stopBatch(Workspace& ws) {
    if (!ws.batchRunning) return;
    // Read between pairs only: the pair under way runs to its end.
    ws.batchStopRequested = true;
    ws.batchProgress.stopEnabled = false;
}

void minimiseBatchProgress(Workspace& ws) { ws.batchProgress.minimised = true; }

void closeBatchProgress(Workspace& ws) { ws.batchProgress.open = false; }

std::string batchReportText(const BatchReport& report) {
    std::string text = "共 " + std::to_string(report.pairs) + " 对，完成 " + std::to_string(report.pairsDone) +
                       " 对，未完成 " + std::to_string(report.pairsNotDone()) + " 对。";
    if (report.end == BatchEnd::Stopped) text += "\n比对已按“停止”结束，其后的文档未比对。";
    for (const BatchFailure& f : report.failures) {
        text += "\n";
        text += std::to_string(f.queryRow) + "/" + (f.sourceRow > 0 ? std::to_string(f.sourceRow) : "*");
        text += "  " + f.document + "：";
        switch (f.kind) {
            case BatchFailure::Unreadable: text += "无法读取，"; break;
            case BatchFailure::NotRun: text += "未比对，"; break;
            case BatchFailure::NotWritten: text += "结果未写入，"; break;
            case BatchFailure::Incomplete: text += "只读出部分数据表，结果不含其余的表："; break;
        }
        text += f.reason;
    }
    for (const OmittedSheets& o : report.omitted) text += "\n" + o.document + "：" + omittedSheetsText(o.sheets);
    if (report.earlierResultsKept) text += std::string("\n") + batchText::kEarlierKept;
    if (!report.written.empty()) {
        text += "\n\n已写入 " + std::to_string(report.written.size()) + " 个结果文件：";
        for (size_t k = 0; k < report.written.size(); ++k) {
            text += "\n" + report.written[k];
            if (k < report.writtenHolds.size()) text += holdsText(report.writtenHolds[k]);
        }
    }
    return text;
}

std::string holdsText(const BatchReport::Holds& holds) {
    std::string sources;
    for (const std::string& path : holds.sources) {
        if (!sources.empty()) sources += "、";
        sources += fileNamePart(path);
    }
    return "（" + fileNamePart(holds.query) + " × " + sources + "）";
}

}  // namespace corrivo
