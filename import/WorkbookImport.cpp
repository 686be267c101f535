// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/WorkbookImport.h"

#include <algorithm>
#include <string>

#include "engine/ResultTables.h"
#include "engine/TextRules.h"
#include "engine/ClearTables.h"
#include "engine/StopAwarePort.h"
#include "import/AccessImport.h"
#include "import/SpreadsheetHold.h"
#include "office/DocumentKinds.h"
#include "office/SpreadsheetHost.h"

namespace corrivo {

namespace {

void clearSet(Workspace& ws, UserPort& port, SetRole role) {
    if (role == SetRole::Query)
        clearQueryTables(ws, port);
    else
        clearSourceTables(ws, port);
}

// A set of the same role as `set` in the cleared state (blank 7 × 5 tables
// with the same default text colour, boxes unchecked and disabled, design
// tab names): the document is read into it before anything on view changes.
TableSet clearedLike(const TableSet& set) {
    TableSet staged(set.role());
    for (int t = 1; t <= TableSet::kTables; ++t) {
        staged.table(t).setDefaultTextColour(set.table(t).defaultTextColour());
        staged.box(t) = CheckBox{set.box(t).caption, false, false};
    }
    return staged;
}

// The loaded document takes the place of the set's tables, tabs and boxes,
// and shows from its first table (the tab selected before may hold nothing
// of it: a one-sheet document fills 表一 only).
void adopt(TableSet& set, TableSet& staged) {
    for (int t = 1; t <= TableSet::kTables; ++t) {
        set.table(t) = std::move(staged.table(t));
        set.tabName(t) = std::move(staged.tabName(t));
        set.box(t) = staged.box(t);
    }
    set.currentTab = 1;
}

// Rows 0 … min(rows, 3) − 1, all columns: empty when every cell is "".
// A cell holding only spaces counts as content.
bool firstRowsEmpty(const Table& t) {
    const int rows = std::min(t.rowCount(), 3);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < t.columnCount(); ++c)
            if (!t.isEmptyCell(r, c)) return false;
    return true;
}

// Loads sheet after sheet into the set. A failure when the workbook or one of
// its first ten sheets cannot be read, or Stopped at a pause that brought a
// stop request.
// The names of the sheets past the tenth go to `omitted`.
office::OfficeStatus loadWorkbook(Workspace& ws, UserPort& port, TableSet& set, const std::string& path,
                                  std::vector<std::string>& omitted) {
    office::SpreadsheetHost host;
    host.create();
    SpreadsheetHold hold(ws);
    host.bindNewWorkbook();
    office::OfficeStatus status = host.open(path, &port);
    if (!status) {
        host.quit();
        return status;
    }

    const int n = host.sheetCount();
    for (int s = 1; s <= n; ++s) {
        port.yield(Progress{"正在导入工作表", s, n});
        if (port.stopRequested()) {
            host.quit();
            return office::OfficeStatus::stopped();
        }
        // Sheets past the tenth are not loaded; the import names them.
        if (s > TableSet::kTables) {
            omitted.push_back(host.sheetName(s));
            continue;
        }
        host.selectSheet(s);
        const std::string name = host.sheetName(s);
        set.tabName(s) = name;

        office::Worksheet sheet;
        status = host.takeWorksheet(s, sheet);
        if (!status) {
            if (status.error != office::OfficeError::Stopped)
                status.reason = "工作表“" + name + "”：" + status.reason;
            host.quit();
            return status;
        }

        Table& t = set.table(s);
        const Rgb colour = t.defaultTextColour();  // the operator colour of the query side
        t = std::move(sheet.cells);
        t.setDefaultTextColour(colour);
        if (t.rowCount() < 1 || t.columnCount() < 1) t.reset(1, 1);

        CheckBox& box = set.box(s);
        box.enabled = true;
        box.checked = true;
        if (set.role() == SetRole::Query) {
            fitColumnWidths(t, port);
            const bool empty = firstRowsEmpty(t);
            box.checked = box.enabled = !empty;
        } else {
            const bool empty = firstRowsEmpty(t);
            if (!empty) fitColumnWidths(t, port);
            box.checked = box.enabled = !empty;
        }
    }
    host.quit();
    return office::OfficeStatus::success();
}

ImportOutcome importDocument(Workspace& ws, UserPort& userPort, SetRole role, std::string* problem,
                             std::vector<std::string>* omittedOut) {
    if (problem) problem->clear();
    if (omittedOut) omittedOut->clear();
    TableSet& set = ws.set(role);
    Label& fileLabel = role == SetRole::Query ? ws.queryFileLabel : ws.sourceFileLabel;
    // A stop request left from earlier work does not stop a new import; the
    // batch run's own imports keep it.
    if (!ws.isBusy()) ws.stopRequested = false;
    StopAwarePort port(userPort, ws);
    if (role == SetRole::Query) port.yield(Progress{"正在导入", 0, 0});

    // Checked before anything is touched: the set, its boxes and the deep
    // extraction button stay exactly as they are.
    if (ws.importBusy || ws.spreadsheetInUse) {
        port.message(importText::kBusyTitle, importText::kBusy, MessageKind::Busy);
        return ImportOutcome::Busy;
    }
    // Any other long operation (a pass, deep extraction, keyword deletion)
    // refuses the import silently; the window does not offer it meanwhile.
    if (ws.busyBesidesBatch()) return ImportOutcome::Busy;
    if (ws.stopRequested) return ImportOutcome::Stopped;

    ws.importBusy = true;
    const bool deepButtonWasEnabled = ws.deepButton.enabled;
    ws.deepButton.enabled = false;

    // The document is read in full into a set of its own first. Only when it
    // loads is the set on view cleared and filled: a document that cannot be
    // read (or a stop request) leaves the loaded, perhaps edited, tables as
    // they are.
    TableSet staged = clearedLike(set);
    const std::string path = ws.documentPath;
    const DocumentKind kind = documentKind(path);
    std::string reason;
    std::vector<std::string> unreadTables;
    std::vector<std::string> omitted;  // sheets or tables past the tenth
    bool loaded = false;
    bool stopped = false;
    switch (kind) {
        case DocumentKind::Workbook: {
            const office::OfficeStatus status = loadWorkbook(ws, port, staged, path, omitted);
            loaded = status.ok();
            stopped = status.error == office::OfficeError::Stopped;
            reason = status.reason;
            break;
        }
        case DocumentKind::Access: {
            AccessLoad access = loadAccessDatabase(port, staged, path);
            loaded = access.loaded;
            reason = std::move(access.reason);
            unreadTables = std::move(access.unreadTables);
            omitted = std::move(access.omittedTables);
            break;
        }
        case DocumentKind::None: reason = importText::kUnknownKind; break;
    }

    if (loaded) {
        clearSet(ws, port, role);
        adopt(set, staged);
        fileLabel.text = fileNamePart(path);
        ws.deepButton.enabled = role == SetRole::Query || kind == DocumentKind::Workbook;
    } else {
        ws.deepButton.enabled = deepButtonWasEnabled;
    }
    if (loaded && (!ws.batch.batchRunActive || ws.autoNaming.checked))
        ws.resultFileName = composeResultFileName(ws);
    ws.importBusy = false;

    if (stopped) return ImportOutcome::Stopped;
    if (!loaded) {
        port.message(importText::kFailureTitle,
                     std::string(importText::kFailurePrefix) + path + "\n" + reason,
                     MessageKind::ImportFailure);
        if (problem) *problem = reason;
        return ImportOutcome::Failed;
    }
    // Sheets past the tenth are never left out without a word.
    const std::string omittedLine = omitted.empty() ? std::string() : "\n" + omittedSheetsText(omitted);
    if (omittedOut) *omittedOut = std::move(omitted);
    if (!unreadTables.empty()) {
        // Never shown as a success: every table left out is named.
        std::string lines, joined;
        for (const std::string& table : unreadTables) {
            lines += "\n" + table;
            joined += (joined.empty() ? "" : "；") + table;
        }
        port.message(importText::kFailureTitle,
                     std::string(importText::kPartialPrefix) + path + "\n" + importText::kPartialLead + lines +
                         omittedLine,
                     MessageKind::ImportFailure);
        if (problem) *problem = joined;
        return ImportOutcome::Partial;
    }
    if (!omittedLine.empty())
        port.message(importText::kFailureTitle, std::string(importText::kOmittedPrefix) + path + omittedLine,
                     MessageKind::Notice);
    return ImportOutcome::Loaded;
}

}  // namespace

const std::vector<ReadableKind>& readableKinds() {
    // The office layer's table of readable types, one kind per group.
    static const std::vector<ReadableKind> kinds = [] {
        std::vector<ReadableKind> out;
        for (const office::DocumentType& t : office::readableDocumentTypes()) {
            if (out.empty() || out.back().caption != t.group) {
                const DocumentKind kind =
                    t.family == office::DocumentFamily::Access ? DocumentKind::Access : DocumentKind::Workbook;
                out.push_back(ReadableKind{kind, t.group, {}});
            }
            out.back().extensions.push_back(t.extension);
        }
        return out;
    }();
    return kinds;
}

DocumentKind kindByExtension(std::string_view path) {
    const std::string extension = asciiLower(office::fileExtension(path));
    for (const ReadableKind& k : readableKinds())
        for (std::string_view e : k.extensions)
            if (extension == e) return k.kind;
    return DocumentKind::None;
}

std::vector<FileFilter> fileFiltersFor(const std::vector<ReadableKind>& kinds) {
    auto patternsOf = [](const ReadableKind& k) {
        std::string patterns;
        for (std::string_view e : k.extensions) {
            if (!patterns.empty()) patterns += ' ';
            patterns += '*';
            patterns += e;
        }
        return patterns;
    };
    auto filter = [](std::string_view caption, const std::string& patterns) {
        return FileFilter{std::string(caption) + " (" + patterns + ")", patterns};
    };
    std::vector<FileFilter> filters;
    if (kinds.size() > 1) {
        std::string all;
        for (const ReadableKind& k : kinds) all += (all.empty() ? "" : " ") + patternsOf(k);
        filters.push_back(filter(kAllReadableCaption, all));
    }
    for (const ReadableKind& k : kinds) filters.push_back(filter(k.caption, patternsOf(k)));
    return filters;
}

std::string kindsInWords(const std::vector<ReadableKind>& kinds) {
    std::string words;
    for (const ReadableKind& k : kinds) {
        if (!words.empty()) words += "、";
        words += k.caption;
        words += "（";
        for (size_t i = 0; i < k.extensions.size(); ++i) {
            if (i > 0) words += "、";
            words += k.extensions[i];
        }
        words += "）";
    }
    return words;
}

DocumentKind documentKind(std::string_view path) {
    // A known extension decides, whatever its letter case.
    if (const DocumentKind kind = kindByExtension(path); kind != DocumentKind::None) return kind;
    // Otherwise the name is searched, as old versions did: "x.xls.bak" is a
    // workbook and "x.mdb.old" a database.
    const std::string lower = asciiLower(path);
    if (lower.find(".xls") != std::string::npos) return DocumentKind::Workbook;
    if (lower.find(".mdb") != std::string::npos || lower.find(".accdb") != std::string::npos)
        return DocumentKind::Access;
    return DocumentKind::None;
}

std::vector<FileFilter> importFileFilters() { return fileFiltersFor(readableKinds()); }

namespace {
// The import, then what the window keeps of it: the loaded document's path,
// and 深入提取 locked while multi-document mode is on (as the other run
// buttons are).
ImportOutcome importAndNote(Workspace& ws, UserPort& port, SetRole role, std::string* problem,
                            std::vector<std::string>* omitted) {
    const std::string path = ws.documentPath;
    const ImportOutcome outcome = importDocument(ws, port, role, problem, omitted);
    if (outcome == ImportOutcome::Loaded)
        (role == SetRole::Query ? ws.queryDocumentFile : ws.sourceDocumentFile) = path;
    if (ws.multiDocument.checked) ws.deepButton.enabled = false;
    return outcome;
}
}  // namespace

ImportOutcome importQueryDocument(Workspace& ws, UserPort& port, std::string* problem,
                                  std::vector<std::string>* omitted) {
    return importAndNote(ws, port, SetRole::Query, problem, omitted);
}

ImportOutcome importSourceDocument(Workspace& ws, UserPort& port, std::string* problem,
                                   std::vector<std::string>* omitted) {
    return importAndNote(ws, port, SetRole::Source, problem, omitted);
}

std::string omittedSheetsText(const std::vector<std::string>& names) {
    std::string text = importText::kOmittedLead;
    for (size_t i = 0; i < names.size(); ++i) text += (i > 0 ? "、“" : "“") + names[i] + "”";
    return text;
}

std::string columnLetters(int n) {
    std::string letters;
    while (n > 0) {
        const int digit = (n - 1) % 26;
        letters.insert(letters.begin(), char('A' + digit));
        n = (n - 1) / 26;
    }
    return letters;
}

namespace {
int usedCount(office::SpreadsheetHost& host, int sheet, bool rows) {
    const int index = sheet == 0 ? 1 : sheet;
    const int remembered = host.currentSheet();
    if (!host.selectSheet(index)) return -1;
    const int count = rows ? host.usedRows(index) : host.usedColumns(index);
    if (remembered > 0) host.selectSheet(remembered);
    return count;
}
}  // namespace

int usedRowCount(office::SpreadsheetHost& host, int sheet) { return usedCount(host, sheet, true); }
int usedColumnCount(office::SpreadsheetHost& host, int sheet) { return usedCount(host, sheet, false); }

std::string fileNamePart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string fileStem(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

std::string composeResultFileName(const Workspace& ws) {
    const std::string& path = ws.documentPath;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string extension = office::fileExtension(path);
    return folder + fileStem(ws.queryFileLabel.text) + kNameSeparator +
           fileStem(ws.sourceFileLabel.text) + extension;
}

}  // namespace corrivo
