// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/DocumentLists.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "engine/TextRules.h"
#include "import/WorkbookImport.h"
#include "office/DocumentKinds.h"

namespace corrivo {

namespace {

// Holds Workspace::documentListBusy for the length of a list command that
// yields, so that nothing else starts meanwhile.
class ListBusy {
public:
    // Sets the flag for the lifetime of the object and clears it on every way out of the command,
    // exceptions included.
    explicit ListBusy(Workspace& ws) : ws_(ws) { ws_.documentListBusy = true; }
    ~ListBusy() { ws_.documentListBusy = false; }
    ListBusy(const ListBusy&) = delete;
    ListBusy& operator=(const ListBusy&) = delete;

private:
    Workspace& ws_;
};

// `folder` must end in '/', since paths are formed as folder + name. The walk is depth-first: a
// folder's files are output before the contents of any of its sub-folders.
void collect(const std::string& folder, UserPort* port, std::vector<std::string>& out) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;  // unreadable: skipped
    std::vector<std::string> files, folders;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + name;
        struct stat st {};
        // lstat() does not follow links, so a link reaches the S_ISLNK branch instead of being
        // taken for its target.
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // Only hidden folders are left out; a file whose name begins with "." is still listed.
            if (name[0] != '.') folders.push_back(name);
        } else if (S_ISREG(st.st_mode)) {
            files.push_back(name);
        } else if (S_ISLNK(st.st_mode)) {
            // A link to a file is listed; a link to a folder is not followed.
            struct stat target {};
            // stat() follows the link; a dangling link, or one to anything but a regular file, is
            // not listed.
            if (stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) files.push_back(name);
        }
    }
    closedir(dir);
    // std::string compares by unsigned bytes: the order of the UTF-8 names.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& f : files) out.push_back(folder + f);
    // The count reported is the number of files found so far in the whole walk, with no total.
    if (port) port->yield(Progress{"正在查找文件", static_cast<long long>(out.size()), 0});
    for (const std::string& d : folders) collect(folder + d + "/", port, out);
}

}  // namespace

bool isDocumentPath(std::string_view path) { return kindByExtension(path) != DocumentKind::None; }

std::vector<std::string> CollectFolderFiles(const std::string& folder, UserPort* port) {
    std::vector<std::string> out;
    // An empty folder name gives no paths; any other gets a trailing '/' so collect() can join
    // names to it.
    if (folder.empty()) return out;
    std::string root = folder;
    if (root.back() != '/') root += '/';
    collect(root, port, out);
    return out;
}

int AppendPaths(DocumentList& list, const std::vector<std::string>& paths, UserPort* port) {
    int added = 0;
    long long done = 0;
    for (const std::string& path : paths) {
        if (list.append(path)) ++added;
        // Yields once per 1024 paths: at 1024, 2048 and so on, when the low ten bits of the count
        // are zero.
        if (port && (++done & 1023) == 0)
            port->yield(Progress{"正在添加文件", done, static_cast<long long>(paths.size())});
    }
    // Every row is checked, including rows the list held before this call.
    for (int i = 0; i < list.rowCount(); ++i)
        if (!list.row(i).checked) list.setChecked(i, true);
    return added;
}

std::vector<FileFilter> documentFileFilters() { return importFileFilters(); }

namespace {

// "添加文件夹" of a list that keeps the paths `keeps` accepts.
void addFolder(Workspace& ws, DocumentList& list, UserPort& port, bool (*keeps)(std::string_view)) {
    if (ws.isBusy()) return;
    FileDialogRequest request;
    request.title = listText::kFolderDialogTitle;
    const std::optional<std::string> folder = port.askFolder(request);
    // A cancelled dialog or an empty folder name ends the command with nothing changed.
    if (!folder || folder->empty()) return;
    // The busy flag is taken only after the dialog, and held while the folder is walked and the
    // paths appended.
    ListBusy busy(ws);
    std::vector<std::string> paths = CollectFolderFiles(*folder, &port);
    // Paths are filtered after the whole walk, so the progress count includes files the list will
    // not take.
    std::erase_if(paths, [keeps](const std::string& p) { return !keeps(p); });
    AppendPaths(list, paths, &port);
}

// "添加文件": the multi-select dialog offering `kinds`. A file of another
// kind (a name typed outside the dialog's filter) is not listed; one message
// names every such file and the kinds the list takes.
void addFiles(Workspace& ws, DocumentList& list, UserPort& port, const std::vector<ReadableKind>& kinds,
              bool (*keeps)(std::string_view)) {
    if (ws.isBusy()) return;
    FileDialogRequest request;
    request.title = listText::kFilesDialogTitle;
    request.filters = fileFiltersFor(kinds);
    std::optional<std::vector<std::string>> chosen = port.askOpenFiles(request);
    if (!chosen) return;
    ListBusy busy(ws);
    std::string refused;
    // Each refused path is appended on its own line, then removed from the paths to append.
    std::erase_if(*chosen, [&](const std::string& p) {
        if (keeps(p)) return false;
        refused += "\n" + p;
        return true;
    });
    AppendPaths(list, *chosen, &port);
    // The message comes after the accepted files are appended, and only when at least one file was
    // refused.
    if (!refused.empty())
        port.message(listText::kRefusedTitle,
                     listText::kRefusedFiles + refused + "\n\n" + listText::kAcceptedKinds + kindsInWords(kinds),
                     MessageKind::Notice, MessageIcon::Warning);
}

// The workbooks the keyword deletion rewrites in place: fewer than the
// readable kinds, since it writes the file back in its own format.
const std::vector<ReadableKind>& keywordWorkbookKinds() {
    // A single kind; isKeywordWorkbookPath reads its extensions through front().
    static const std::vector<ReadableKind> kinds = {{DocumentKind::Workbook, "Excel 工作簿", {".xls", ".xlsx", ".xlsm"}}};
    return kinds;
}

}  // namespace

void addFolderToList(Workspace& ws, DocumentList& list, UserPort& port) {
    addFolder(ws, list, port, isDocumentPath);
}

void addFilesToList(Workspace& ws, DocumentList& list, UserPort& port) {
    addFiles(ws, list, port, readableKinds(), isDocumentPath);
}

bool isKeywordWorkbookPath(std::string_view path) {
    // The extension is lowercased before it is compared, so "A.XLSX" and "A.xlsx" are treated
    // alike.
    const std::string ext = asciiLower(office::fileExtension(path));
    for (std::string_view e : keywordWorkbookKinds().front().extensions)
        if (ext == e) return true;
    return false;
}

std::vector<FileFilter> keywordFileFilters() { return fileFiltersFor(keywordWorkbookKinds()); }

void addFolderToKeywordList(Workspace& ws, UserPort& port) {
    addFolder(ws, ws.keywordFiles, port, isKeywordWorkbookPath);
}

void addFilesToKeywordList(Workspace& ws, UserPort& port) {
    addFiles(ws, ws.keywordFiles, port, keywordWorkbookKinds(), isKeywordWorkbookPath);
}

void deleteSelectedFile(Workspace& ws, DocumentList& list) {
    if (ws.isBusy()) return;
    // A negative current row means no row is selected, and nothing is removed.
    if (list.currentRow() < 0) return;
    list.remove(list.currentRow());
}

void clearList(Workspace& ws, DocumentList& list) {
    if (ws.isBusy()) return;
    if (list.rowCount() == 0) return;
    list.clear();
}

void swapMultiDocumentPanel(Workspace& ws) {
    // Decided by resultTabsVisible alone; after each call the two visibility flags are opposite.
    if (!ws.resultTabsVisible) {
        ws.multiDocButton.caption = listText::kShowPanel;
        ws.resultTabsVisible = true;
        ws.multiDocPanelVisible = false;
    } else {
        ws.multiDocButton.caption = listText::kBackToSettings;
        ws.resultTabsVisible = false;
        ws.multiDocPanelVisible = true;
    }
}

void setMultiDocumentMode(Workspace& ws, bool checked) {
    ws.multiDocument.checked = checked;
    // Turning the mode on enables the batch controls and disables the single-pair run and deep
    // buttons.
    if (checked) {
        ws.multiDocButton.enabled = true;
        ws.batchButton.enabled = true;
        ws.summary1toN.enabled = true;
        ws.autoNaming.enabled = true;
        ws.runButton.enabled = false;
        ws.deepButton.enabled = false;
    } else {
        // Turning it off brings the result tabs back if the panel was shown. It unchecks the
        // summary and automatic naming so neither stays in force outside multi-document mode.
        if (!ws.resultTabsVisible) swapMultiDocumentPanel(ws);
        ws.multiDocButton.enabled = false;
        ws.batchButton.enabled = false;
        ws.summary1toN.checked = false;
        ws.summary1toN.enabled = false;
        ws.autoNaming.checked = false;
        ws.autoNaming.enabled = false;
        ws.runButton.enabled = true;
        ws.deepButton.enabled = true;
    }
}

}  // namespace corrivo
