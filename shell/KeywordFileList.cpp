/*
 * Adds workbooks to the workspace's keyword file list, either from a folder dialog or from a
 * multi-select file dialog. Each command returns early while the workspace is busy or when its
 * dialog is cancelled. It then holds the list's busy flag through a scoped guard while it collects
 * and appends paths. Every path whose extension is not .xls, .xlsx or .xlsm, in any letter case,
 * is dropped before the rest reach AppendPaths.
 */
#include "shell/KeywordFileList.h"

#include <algorithm>

#include "batch/DocumentLists.h"
#include "engine/TextRules.h"
#include "import/WorkbookImport.h"

namespace corrivo::shell {

namespace {

// Holds the list's busy flag while the command yields, so that nothing else
// starts meanwhile.
struct ListBusy {
    // Sets the flag on construction and clears it on destruction, also when the command leaves
    // through an exception. Copying is deleted, so only one object clears it.
    explicit ListBusy(Workspace& w) : ws(w) { ws.documentListBusy = true; }
    ~ListBusy() { ws.documentListBusy = false; }
    ListBusy(const ListBusy&) = delete;
    ListBusy& operator=(const ListBusy&) = delete;
    Workspace& ws;
};

// The paths arrive by value, so filtering leaves the caller's vector untouched, and the kept paths
// stay in their order.
void appendWorkbooks(Workspace& ws, std::vector<std::string> paths, UserPort& port) {
    std::erase_if(paths, [](const std::string& p) { return !isKeywordWorkbookPath(p); });
    AppendPaths(ws.keywordFiles, paths, &port);
}

}  // namespace

// asciiLower folds the case, so "Report.XLSX" is accepted, while ".csv" or a name with no
// extension is not.
bool isKeywordWorkbookPath(std::string_view path) {
    const std::string ext = asciiLower(fileExtension(path));
    return ext == ".xls" || ext == ".xlsx" || ext == ".xlsm";
}

std::vector<FileFilter> keywordFileFilters() {
    return {{"Excel2000-2003文件", "*.xls"},
            {"Excel2007-2010文件", "*.xlsx"},
            {"Excel2007-2010启用宏的文件", "*.xlsm"}};
}

void addFolderToKeywordList(Workspace& ws, UserPort& port) {
    if (ws.isBusy()) return;
    FileDialogRequest request;
    request.title = listText::kFolderDialogTitle;
    const std::optional<std::string> folder = port.askFolder(request);
    // An empty folder name is treated like a cancelled dialog.
    if (!folder || folder->empty()) return;
    ListBusy busy(ws);
    appendWorkbooks(ws, CollectFolderFiles(*folder, &port), port);
}

void addFilesToKeywordList(Workspace& ws, UserPort& port) {
    if (ws.isBusy()) return;
    FileDialogRequest request;
    request.title = listText::kFilesDialogTitle;
    request.filters = keywordFileFilters();
    const std::optional<std::vector<std::string>> chosen = port.askOpenFiles(request);
    // Only a cancelled dialog returns here; an empty selection goes on and appends nothing.
    if (!chosen) return;
    ListBusy busy(ws);
    appendWorkbooks(ws, *chosen, port);
}

}  // namespace corrivo::shell
