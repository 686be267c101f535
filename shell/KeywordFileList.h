// The commands of the keyword-deletion file list (高级表格删除指定列): the
// same as the document lists' (batch/DocumentLists.h), but the list keeps
// workbooks only: .xls, .xlsx and .xlsm, in any letter case.
#pragma once

#include <string_view>
#include <vector>

#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo::shell {

// Whether `path` names a workbook the keyword list takes.
bool isKeywordWorkbookPath(std::string_view path);

// The filters of its "添加文件".
std::vector<FileFilter> keywordFileFilters();

// "添加文件夹": the folder dialog, then the folder's workbooks.
void addFolderToKeywordList(Workspace& ws, UserPort& port);
// "添加文件": the multi-select open dialog, then the chosen workbooks in the
// dialog's order; other files chosen are left out.
void addFilesToKeywordList(Workspace& ws, UserPort& port);

}  // namespace corrivo::shell
