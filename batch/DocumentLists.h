// SPDX-License-Identifier: GPL-3.0-or-later
// The query and source document lists of multi-document mode (and the
// keyword-deletion list): filling them from folders and file dialogs, their
// menu commands, the multi-document switch and the panel swap.
//
// A list keeps documents by extension, ignoring letter case: the readable
// kinds of import (readableKinds, made from office/DocumentKinds.h). Every command refuses to start while a long operation
// runs (Workspace::isBusy), and the long ones hold the busy flag themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/DocumentList.h"
#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo {

// Whether `path` names a document the lists take: its file name ends in an
// extension of a readable kind (kindByExtension), in any letter case.
bool isDocumentPath(std::string_view path);

// Every regular file under `folder`, at every depth: a folder's own files
// first, sorted by the bytes of their names, then each sub-folder's in the
// same order. Sub-folders whose name begins with "." are not entered,
// symbolic links to folders are not followed, and entries that cannot be
// read are skipped. `port` (optional) is yielded to after every folder.
std::vector<std::string> CollectFolderFiles(const std::string& folder, UserPort* port = nullptr);

// Appends the paths the list does not hold yet, in order, each checked; a
// path given twice is added once. Every row's box ends checked. Returns the
// number of rows added.
int AppendPaths(DocumentList& list, const std::vector<std::string>& paths, UserPort* port = nullptr);

// Menu commands of a list (each does nothing while ws.isBusy()).
// "添加文件夹": the folder dialog, then the folder's documents.
void addFolderToList(Workspace& ws, DocumentList& list, UserPort& port);
// "添加文件": the multi-select open dialog, then the chosen files in the
// dialog's order. A name typed outside the dialog's filter is added when its
// kind is readable; other files are not, and one message names them.
void addFilesToList(Workspace& ws, DocumentList& list, UserPort& port);
// The keyword-deletion list (高级表格删除指定列) keeps the workbooks the
// deletion can rewrite (editing::isKeywordWorkbookPath: .xls, .xlsx and .xlsm
// in any letter case, no lock file); its "添加文件" refuses other files
// chosen in the dialog with the same message.
bool isKeywordWorkbookPath(std::string_view path);
// The files the keyword deletion takes from a folder, for the window's
// "添加文件夹" and for corrivo-cli delete-columns --folder alike: the folder
// walked as CollectFolderFiles walks it (hidden sub-folders not entered,
// links to folders not followed), keeping what isKeywordWorkbookPath keeps
// (lock files "~$…" and ".~lock.…#" left out).
std::vector<std::string> collectKeywordWorkbooks(const std::string& folder, UserPort* port = nullptr);
std::vector<FileFilter> keywordFileFilters();
void addFolderToKeywordList(Workspace& ws, UserPort& port);
void addFilesToKeywordList(Workspace& ws, UserPort& port);
// "删除选定文件": removes the current row, if any.
void deleteSelectedFile(Workspace& ws, DocumentList& list);
// "清空列表": removes every row.
void clearList(Workspace& ws, DocumentList& list);

// The check box 选择框开启多文档 was clicked and is now `checked`.
void setMultiDocumentMode(Workspace& ws, bool checked);
// 按钮设置多文档: swaps the result tabs and the multi-document panel; decided
// by whether 选择夹3 is visible, not by the caption.
void swapMultiDocumentPanel(Workspace& ws);

namespace listText {
inline constexpr const char* kSelectHeader = "选定";
inline constexpr const char* kPathHeader = "导入比对文件名";
inline constexpr int kSelectColumnWidth = 40;
// Width of the path column for a list `listWidth` pixels wide.
inline constexpr int pathColumnWidth(int listWidth) { return listWidth - 45; }
inline constexpr const char* kQueryListCaption = "需提取多文档";
inline constexpr const char* kSourceListCaption = "被提取多文档";
inline constexpr const char* kAddFolder = "添加文件夹";
inline constexpr const char* kAddFiles = "添加文件";
inline constexpr const char* kDeleteSelected = "删除选定文件";
inline constexpr const char* kClearList = "清空列表";
inline constexpr const char* kFolderDialogTitle = "选择包含能支持的文件的文件夹";
inline constexpr const char* kFilesDialogTitle = "请选择文件";
inline constexpr const char* kShowPanel = "添加多文档";
inline constexpr const char* kBackToSettings = "返回设置";
inline constexpr const char* kRefusedTitle = "温馨提示";
inline constexpr const char* kRefusedFiles = "以下文件不是能读取的文档，没有添加：";
inline constexpr const char* kAcceptedKinds = "能添加的文档：";
}  // namespace listText

// The filters of "添加文件": those of "导入" (importFileFilters).
std::vector<FileFilter> documentFileFilters();

}  // namespace corrivo
