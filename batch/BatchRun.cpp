// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/BatchRun.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "batch/DocumentCache.h"
#include "batch/DocumentLists.h"
#include "engine/Extraction.h"
#include "engine/ResultTables.h"
#include "engine/TextRules.h"
#include "export/Folders.h"
#include "export/ResultExport.h"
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

class BatchRunner {
public:
    BatchRunner(Workspace& ws, UserPort& port) : ws_(ws), port_(port), quiet_(port) {}

    BatchReport run();

private:
    void restoreWindow();
    bool chooseTarget();
    // Makes and checks the folder of the results before the first pair; a
    // folder that cannot be used refuses the run with a message naming it.
    bool resultFolderReady(const std::string& folder);
    void runQueryDocument(int i);
    // Exports the result tables, which hold query document `queryRow`
    // against `sources`; true when written.
    bool exportNow(int queryRow, int sourceRow, const std::vector<std::string>& sources);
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

    Workspace& ws_;
    UserPort& port_;
    CollectingPort quiet_;
    DocumentCache cache_;
    BatchReport report_;
    std::string chosenTarget_;  // automatic naming off: the file chosen in the save dialog
    bool userNamed_ = false;    // …and it is not the name the dialog offered
    int exports_ = 0;
    int lastSource_ = 0;        // the last selected source row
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

    // 5. The pairs.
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

        bool ran = false;
        ws_.documentPath = sourcePath(j);
        quiet_.forget();
        std::string sourceProblem;
        const ImportOutcome sourceRead = cache_.import(ws_, quiet_, SetRole::Source, true, &sourceProblem, &omitted);
        quiet_.forget();
        noteOmitted(sourcePath(j), omitted);
        const bool sourcePartial = sourceRead == ImportOutcome::Partial;
        // A document read in part is named with its unread tables whatever
        // the pass then does.
        if (queryPartial) fail(BatchFailure::Incomplete, i, j, queryPath(i), queryProblem);
        if (sourcePartial) fail(BatchFailure::Incomplete, i, j, sourcePath(j), sourceProblem);
        const bool whole = !queryPartial && !sourcePartial;
        if (sourceRead != ImportOutcome::Loaded && !sourcePartial) {
            fail(BatchFailure::Unreadable, i, j, sourcePath(j), importProblem(sourceRead, sourceProblem));
        } else {
            const PassOutcome outcome = beginPass(ws_, quiet_);
            ws_.maximiseLabel.enabled = false;  // endRun enables it; the run keeps it locked
            quiet_.forget();
            if (outcome == PassOutcome::Ran) {
                ran = true;
            } else {
                const bool queryHeader = outcome == PassOutcome::QueryHeaderMissing;
                fail(BatchFailure::NotRun, i, j, queryHeader ? queryPath(i) : sourcePath(j),
                     passReason(outcome, ws_));
            }
        }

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

bool BatchRunner::exportNow(int queryRow, int sourceRow, const std::vector<std::string>& sources) {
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
        const size_t slash = chosenTarget_.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : chosenTarget_.substr(0, slash + 1);
        const std::string extension = office::fileExtension(chosenTarget_);
        const std::string name =
            sourceRow > 0 ? nameWithoutExtension(queryPath(queryRow)) + kNameSeparator +
                                nameWithoutExtension(sourcePath(sourceRow))
                          : summaryStem(queryPath(queryRow), sources);
        const std::string wanted = folder + name + extension;
        ws_.resultFileName = nextSeriesName(wanted);
        if (ws_.resultFileName != wanted) report_.earlierResultsKept = true;
    }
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
