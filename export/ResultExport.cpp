// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ResultExport.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "engine/ResultTables.h"
#include "engine/StopAwarePort.h"
#include "engine/TextRules.h"
#include "export/Folders.h"
#include "export/ReconcileSummary.h"
#include "import/SpreadsheetHold.h"
#include "import/WorkbookImport.h"
#include "office/DocumentKinds.h"
#include "office/SheetNames.h"
#include "office/SpreadsheetHost.h"

namespace corrivo {

namespace {

bool pathTaken(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string offeredFileName(const Workspace& ws) {
    const std::string& name = ws.resultFileName;
    if (ws.conditionSummary.empty()) return name;
    const std::string separator = kNameSeparator;
    const std::string replacement = separator + ws.conditionSummary + separator;
    std::string out;
    size_t pos = 0;
    while (true) {
        const size_t hit = name.find(separator, pos);
        if (hit == std::string::npos) break;
        out.append(name, pos, hit - pos);
        out += replacement;
        pos = hit + separator.size();
    }
    out.append(name, pos, std::string::npos);
    return out;
}

std::string dateStamp(const DateTime& t) {
    return std::to_string(t.year) + std::to_string(t.month) + std::to_string(t.day);
}

std::string timeStamp(const DateTime& t) {
    return dateStamp(t) + std::to_string(t.hour) + std::to_string(t.minute) + std::to_string(t.second);
}

std::string defaultOutputFolder(const DateTime& t) {
    std::string home = homeFolder();
    if (home.back() != '/') home += '/';
    return home + dateStamp(t) + exportText::kFolderSuffix;
}

std::string withWorkbookExtension(const std::string& path) {
    // A folder name stays as it is (and is refused as a target), rather than
    // becoming the hidden file "folder/.xlsx".
    if (path.empty() || path.back() == '/') return path;
    const std::string ext = asciiLower(office::fileExtension(path));
    if (ext == ".xls" || ext == ".xlsx") return path;
    return path + ".xlsx";
}

std::string nextSeriesName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) dot = path.size();
    const std::string folder = nameStart == 0 ? std::string(".") : path.substr(0, nameStart);
    const std::string stem = path.substr(nameStart, dot - nameStart);
    const std::string ext = path.substr(dot);

    // The highest number of the series present in the folder.
    long highest = pathTaken(path) ? 1 : 0;
    const std::string prefix = stem + " (";
    const std::string suffix = ")" + ext;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string_view entry = e->d_name;
            if (entry.size() <= prefix.size() + suffix.size() || !entry.starts_with(prefix) ||
                !entry.ends_with(suffix))
                continue;
            const std::string_view digits =
                entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
            // Numbers as this function writes them: no sign, no leading zero.
            if (digits.size() > 9 || digits[0] == '0' ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            highest = std::max(highest, std::stol(std::string(digits)));
        }
        closedir(dir);
    }
    if (highest == 0) return path;
    const std::string base = path.substr(0, nameStart) + stem;
    for (long n = highest + 1;; ++n) {
        std::string candidate = base + " (" + std::to_string(n) + ")" + ext;
        if (!pathTaken(candidate)) return candidate;
    }
}

std::string offeredBatchFileName(const Workspace& ws) {
    const auto firstSelected = [](const DocumentList& list) -> const DocumentRow* {
        for (const DocumentRow& row : list.rows())
            if (row.checked) return &row;
        return nullptr;
    };
    const DocumentRow* query = firstSelected(ws.queryDocuments);
    const DocumentRow* source = firstSelected(ws.sourceDocuments);
    if (!query || !source) return {};
    const size_t slash = query->path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : query->path.substr(0, slash + 1);
    const auto stem = [](const std::string& path) {
        const std::string name = fileNamePart(path);
        const size_t dot = name.rfind('.');
        return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    };
    std::string extension = office::fileExtension(source->path);
    const std::string lower = asciiLower(extension);
    if (lower != ".xls" && lower != ".xlsx") extension = ".xlsx";
    return folder + stem(query->path) + kNameSeparator + stem(source->path) + extension;
}

bool targetIsInputDocument(const Workspace& ws, const std::string& target) {
    struct stat t {};
    if (stat(target.c_str(), &t) != 0) return false;
    const auto same = [&t](const std::string& path) {
        struct stat s {};
        return !path.empty() && stat(path.c_str(), &s) == 0 && s.st_dev == t.st_dev && s.st_ino == t.st_ino;
    };
    if (same(ws.queryDocumentFile) || same(ws.sourceDocumentFile)) return true;
    for (const DocumentList* list : {&ws.queryDocuments, &ws.sourceDocuments, &ws.keywordFiles})
        for (const DocumentRow& row : list->rows())
            if (same(row.path)) return true;
    return false;
}

namespace {
// True, after saying so, when `target` is a document the tables were loaded
// from or a document list holds: no export writes over its own input.
bool refusedAsInputDocument(const Workspace& ws, UserPort& port, const std::string& target, MessageKind kind) {
    if (!targetIsInputDocument(ws, target)) return false;
    port.message(exportText::kRefusedTitle, exportText::kTargetIsInput + target, kind, MessageIcon::Warning);
    return true;
}
}  // namespace

std::function<std::optional<std::string>(const std::string&)> inputDocumentCheck(const Workspace& ws,
                                                                                  UserPort& port) {
    return [&ws, &port](const std::string& chosen) -> std::optional<std::string> {
        const std::string target = withWorkbookExtension(chosen);
        if (refusedAsInputDocument(ws, port, target, MessageKind::Notice)) return std::nullopt;
        return target;
    };
}

int exportedSheetCount(const Workspace& ws) {
    int n = std::clamp(ws.queryTableCount, 0, TableSet::kTables);
    for (int k = TableSet::kTables; k > n; --k)
        if (ws.result.table(k).holdsText()) {
            n = k;
            break;
        }
    return std::max(n, 1);
}

bool resultsHoldRows(const Workspace& ws) {
    for (int k = 1; k <= TableSet::kTables; ++k) {
        const Table& t = ws.result.table(k);
        for (int r = 1; r < t.rowCount(); ++r)
            for (int c = 0; c < t.columnCount(); ++c)
                if (!t.isEmptyCell(r, c)) return true;
    }
    return false;
}

namespace {

// Writes the workbook; Stopped when a stop request came at one of its pauses
// (nothing is written then, an existing file is left as it was).
ExportOutcome writeWorkbook(Workspace& ws, UserPort& userPort) {
    StopAwarePort port(userPort, ws);
    const std::string path = ws.documentPath;
    office::OfficeStatus status;
    {
        office::SpreadsheetHost host;
        host.create();
        SpreadsheetHold hold(ws);
        host.bindNewWorkbook();

        // A reconciliation that still describes the result tables gets its
        // summary as the first sheet.
        const Reconciliation* summarised = shownReconciliation(ws);
        const Table summary = summarised ? reconcileSummaryTable(ws, *summarised) : Table();
        const int first = summarised ? 2 : 1;  // the sheet of result table 1
        const int n = exportedSheetCount(ws) + first - 1;
        while (host.sheetCount() < n) host.addSheet();
        while (host.sheetCount() > n) {
            host.selectSheet(host.sheetCount());
            if (!host.deleteSheet()) break;
        }
        for (int i = 1; i <= host.sheetCount(); ++i) {
            host.selectSheet(i);
            host.setSheetName(office::temporarySheetName(i));
        }
        if (summarised) {
            host.selectSheet(1);
            host.setSheetCells(1, &summary, true);
            host.setSheetName(reconcileSummary::kSheetName);
        }
        for (int i = first; i <= host.sheetCount(); ++i) {
            const int a = i - first + 1;
            port.yield(Progress{"正在导出工作表", i, host.sheetCount()});
            if (port.stopRequested()) break;
            host.selectSheet(i);
            // Every row is written, a header row shown fixed included. A table
            // holding only its header row gives a named, empty sheet. The
            // result tables of a reconciliation keep their fills, text
            // colours and notes; the other modes' colours stay in the window.
            const Table& T = ws.result.table(a);
            if (T.rowCount() > 1) host.setSheetCells(i, &T, showsReconciliation(ws, a));
            // A name the spreadsheet refuses keeps the temporary "空表" + i.
            host.setSheetName(ws.result.tabName(a));
        }
        status = port.stopRequested() ? office::OfficeStatus::stopped() : host.saveAs(path, &port);
        host.quit();
    }

    if (status.error == office::OfficeError::Stopped) return ExportOutcome::Stopped;
    if (!status) {
        setExportStatus(ws, std::string(exportText::kWorking) + exportText::kFailed, kRed);
        mirrorStatus(ws);
        port.message(exportText::kFailureTitle,
                     std::string(exportText::kFailurePrefix) + path + "\n" + status.reason,
                     MessageKind::ExportFailure);
        return ExportOutcome::Failed;
    }
    setExportStatus(ws, std::string(exportText::kWorking) + exportText::kDone, kMagenta);
    mirrorStatus(ws);
    return ExportOutcome::Written;
}

}  // namespace

bool writeResultWorkbook(Workspace& ws, UserPort& port) {
    return writeWorkbook(ws, port) == ExportOutcome::Written;
}

ExportOutcome exportResults(Workspace& ws, UserPort& port) {
    if (ws.importBusy || ws.spreadsheetInUse) {
        port.message(importText::kBusyTitle, importText::kBusy, MessageKind::Busy);
        return ExportOutcome::Busy;
    }
    // During a pass or deep extraction the results are not finished: the
    // export is refused without a message (the window does not offer it).
    if (ws.busyBesidesBatch()) return ExportOutcome::Busy;
    // A stop request left from earlier work does not stop a new export; the
    // batch run's own exports keep it.
    if (!ws.isBusy()) ws.stopRequested = false;
    // An empty workbook reported as a success would hide that nothing was
    // found; the batch run writes every pair's file all the same.
    if (!ws.batchRunning && !resultsHoldRows(ws)) {
        port.message(exportText::kNothingTitle, exportText::kNothingFound, MessageKind::Notice,
                     MessageIcon::Information);
        return ExportOutcome::NothingFound;
    }

    if (ws.batch.batchRunActive && ws.autoNaming.checked) {
        // One reading of the clock for the folder and the stamp.
        const DateTime t = port.now();
        if (stripSpaces(ws.outputFolder).empty()) {
            ws.outputFolder = defaultOutputFolder(t);
            // A folder that cannot be made shows as a failed write below.
            if (!folderExists(ws.outputFolder)) createFolderPath(ws.outputFolder);
        }
        if (ws.outputFolder.empty() || ws.outputFolder.back() != '/') ws.outputFolder += '/';
        const std::string name = ws.outputFolder + timeStamp(t) + fileNamePart(ws.resultFileName);
        ws.documentPath = nextSeriesName(withWorkbookExtension(name));
    } else if (ws.batch.batchRunActive) {
        ws.documentPath = withWorkbookExtension(ws.resultFileName);
    } else {
        FileDialogRequest request;
        request.title = "导出";
        request.initialName = offeredFileName(ws);
        request.filters = {{"*.xls (Excel文档)", "*.xls"}, {"*.xlsx (Excel2007-2010文档)", "*.xlsx"}};
        request.defaultSuffix = "xls";
        request.acceptTarget = inputDocumentCheck(ws, port);
        const std::optional<std::string> chosen = port.askSaveFile(request);
        if (!chosen) return ExportOutcome::Cancelled;
        const std::string target = withWorkbookExtension(*chosen);
        if (refusedAsInputDocument(ws, port, target, MessageKind::Notice)) return ExportOutcome::Refused;
        ws.documentPath = target;
    }
    // A batch target named by the run: the same refusal, so that no path
    // through export writes over an input document.
    if (ws.batch.batchRunActive &&
        refusedAsInputDocument(ws, port, ws.documentPath, MessageKind::ExportFailure))
        return ExportOutcome::Refused;

    const Label statusBefore = ws.status;
    // The text an earlier export wrote gives way to this export's.
    setExportStatus(ws, exportText::kWorking, kBlack);
    const ExportOutcome outcome = writeWorkbook(ws, port);
    if (outcome == ExportOutcome::Stopped) {  // nothing was exported
        ws.status = statusBefore;
    }
    return outcome;
}

ExportOutcome exportAndOpen(Workspace& ws, UserPort& port) {
    const ExportOutcome outcome = exportResults(ws, port);
    if (outcome == ExportOutcome::Written && !port.openWithDesktop(ws.documentPath))
        port.message(exportText::kOpenFailedTitle, std::string(exportText::kOpenFailed) + ws.documentPath);
    return outcome;
}

}  // namespace corrivo
