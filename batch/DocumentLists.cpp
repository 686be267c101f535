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
    explicit ListBusy(Workspace& ws) : ws_(ws) { ws_.documentListBusy = true; }
    ~ListBusy() { ws_.documentListBusy = false; }
    ListBusy(const ListBusy&) = delete;
    ListBusy& operator=(const ListBusy&) = delete;

private:
    Workspace& ws_;
};

void collect(const std::string& folder, UserPort* port, std::vector<std::string>& out) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;  // unreadable: skipped
    std::vector<std::string> files, folders;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (name[0] != '.') folders.push_back(name);
        } else if (S_ISREG(st.st_mode)) {
            files.push_back(name);
        } else if (S_ISLNK(st.st_mode)) {
            // A link to a file is listed; a link to a folder is not followed.
            struct stat target {};
            if (stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) files.push_back(name);
        }
    }
    closedir(dir);
    // std::string compares by unsigned bytes: the order of the UTF-8 names.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& f : files) out.push_back(folder + f);
    if (port) port->yield(Progress{"正在查找文件", static_cast<long long>(out.size()), 0});
    for (const std::string& d : folders) collect(folder + d + "/", port, out);
}

}  // namespace

bool isDocumentPath(std::string_view path) {
    return office::documentTypeOf(path) != nullptr;
}

std::vector<std::string> CollectFolderFiles(const std::string& folder, UserPort* port) {
    std::vector<std::string> out;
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
        if (port && (++done & 1023) == 0)
            port->yield(Progress{"正在添加文件", done, static_cast<long long>(paths.size())});
    }
    for (int i = 0; i < list.rowCount(); ++i)
        if (!list.row(i).checked) list.setChecked(i, true);
    return added;
}

std::vector<FileFilter> documentFileFilters() {
    std::vector<FileFilter> filters;
    for (const office::DocumentType& t : office::readableDocumentTypes())
        if (!t.listName.empty()) filters.push_back({std::string(t.listName), "*" + std::string(t.extension)});
    return filters;
}

namespace {

// "添加文件夹" of a list that keeps the paths `keeps` accepts.
void addFolder(Workspace& ws, DocumentList& list, UserPort& port, bool (*keeps)(std::string_view)) {
    if (ws.isBusy()) return;
    FileDialogRequest request;
    request.title = listText::kFolderDialogTitle;
    const std::optional<std::string> folder = port.askFolder(request);
    if (!folder || folder->empty()) return;
    ListBusy busy(ws);
    std::vector<std::string> paths = CollectFolderFiles(*folder, &port);
    std::erase_if(paths, [keeps](const std::string& p) { return !keeps(p); });
    AppendPaths(list, paths, &port);
}

// "添加文件": the multi-select dialog with `filters`; when `keeps` is given,
// chosen files it does not accept are left out.
void addFiles(Workspace& ws, DocumentList& list, UserPort& port, std::vector<FileFilter> filters,
              bool (*keeps)(std::string_view)) {
    if (ws.isBusy()) return;
    FileDialogRequest request;
    request.title = listText::kFilesDialogTitle;
    request.filters = std::move(filters);
    std::optional<std::vector<std::string>> chosen = port.askOpenFiles(request);
    if (!chosen) return;
    ListBusy busy(ws);
    if (keeps) std::erase_if(*chosen, [keeps](const std::string& p) { return !keeps(p); });
    AppendPaths(list, *chosen, &port);
}

}  // namespace

void addFolderToList(Workspace& ws, DocumentList& list, UserPort& port) {
    addFolder(ws, list, port, isDocumentPath);
}

void addFilesToList(Workspace& ws, DocumentList& list, UserPort& port) {
    addFiles(ws, list, port, documentFileFilters(), nullptr);
}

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
    addFolder(ws, ws.keywordFiles, port, isKeywordWorkbookPath);
}

void addFilesToKeywordList(Workspace& ws, UserPort& port) {
    addFiles(ws, ws.keywordFiles, port, keywordFileFilters(), isKeywordWorkbookPath);
}

void deleteSelectedFile(Workspace& ws, DocumentList& list) {
    if (ws.isBusy()) return;
    if (list.currentRow() < 0) return;
    list.remove(list.currentRow());
}

void clearList(Workspace& ws, DocumentList& list) {
    if (ws.isBusy()) return;
    if (list.rowCount() == 0) return;
    list.clear();
}

void swapMultiDocumentPanel(Workspace& ws) {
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
    if (checked) {
        ws.multiDocButton.enabled = true;
        ws.batchButton.enabled = true;
        ws.summary1toN.enabled = true;
        ws.autoNaming.enabled = true;
        ws.runButton.enabled = false;
        ws.deepButton.enabled = false;
    } else {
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
