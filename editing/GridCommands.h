// SPDX-License-Identifier: GPL-3.0-or-later
// The editing commands of the tables' context menus, on the model.
//
// Each command acts on one table of the workspace (the current table of its
// set, chosen by the window from the selected tab). The window reads the
// clipboard and runs the insert-rows dialog; everything else happens here, so
// the commands are tested without a display.
//
// Each command that edits returns what it did to its table, step by step
// (rows or columns inserted or removed, the block of cells written), empty
// when it changed nothing. The table's observer hears of the same steps as
// they happen, before and after each.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/GridChange.h"
#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo::editing {

// Message texts of the commands.
namespace message {
inline constexpr const char* kHintTitle = "温馨提示！";
inline constexpr const char* kClipboardEmpty = "剪切板中没有内容，请重新复制！";
inline constexpr const char* kRowCountNotPositive = "你输入的数小于、等于0或为空，将按不插入处理！";
inline constexpr const char* kInsertRowsCaption = "输入要插入的行数";
inline constexpr const char* kInsertRowsTip = "请输入一个大于0的整数！";
// The status line after "粘贴": done, or done and how much the table grew
// (prefix, "N 行" and/or "M 列", suffix).
inline constexpr const char* kPasteDone = "粘贴完成";
inline constexpr const char* kPasteGrewPrefix = "粘贴完成，表格增加了 ";
inline constexpr const char* kPasteGrewSuffix = "以容纳粘贴的内容";
// A block the table cannot grow to hold: prefix, the last row and column it
// needs, suffix.
inline constexpr const char* kPastePastLimitsPrefix = "粘贴的内容超出工作表的范围（最多 1048576 行、16384 列）：需要到第 ";
inline constexpr const char* kPastePastLimitsSuffix = " 列。没有粘贴任何内容。";
inline constexpr const char* kPasteNoMemory = "内存不足，无法扩大表格以容纳粘贴的内容。没有粘贴任何内容。";
inline constexpr const char* kManyRowsPrefix = "确定要插入 ";
inline constexpr const char* kManyRowsSuffix = " 行吗？";
}  // namespace message

// "粘贴" on query table k: `clipboard` is the clipboard's plain text (empty
// when it holds none). Shows the empty-clipboard message and changes nothing
// when there is no text. Otherwise the text (see pasteText) overwrites the
// cells it covers from the cursor on, and only those; when it reaches past
// the table's last row or column the table first grows to hold it, and the
// status line says by how much. A block past the sheet's limits is refused
// with a message and nothing changes.
GridChanges paste(Workspace& ws, int k, std::string_view clipboard, UserPort& port);

// "插入行" on query table k.
GridChanges insertRow(Workspace& ws, int k);

// The text of the insert-rows dialog's edit box as a row count: an optional
// sign and digits, with blanks around them; anything else ("2x", "1e5",
// "3.5", "") → 0. Counts beyond INT_MAX are INT_MAX.
int parseRowCount(std::string_view text);

// Above this many rows "插入多行" asks before inserting.
inline constexpr int kConfirmRowCount = 100'000;

// "确定" of the insert-rows dialog for query table k: shows the ≤ 0 message
// and inserts nothing for a count ≤ 0; above kConfirmRowCount asks "确定要
// 插入 N 行吗？" (Yes/No) first; then inserts the rows as one block.
GridChanges insertRowsConfirmed(Workspace& ws, int k, std::string_view text, UserPort& port);

// "插入列" on query table k.
GridChanges insertColumn(Workspace& ws, int k);

// "整行删除" / "整列删除" on table k of the query or source set, and
// "删除选定列" on result table k: the rows (columns) of the selected range.
GridChanges deleteSelectedRows(Workspace& ws, SetRole role, int k, UserPort& port);
GridChanges deleteSelectedColumns(Workspace& ws, SetRole role, int k, UserPort& port);

// "删除选定行" on result table k: the selected rows, or the current row when
// nothing is selected.
GridChanges deleteResultRows(Workspace& ws, int k, UserPort& port);

// "复制" on result table k: the text to put on the clipboard, or nothing when
// no range is selected (the clipboard is then left as it is).
std::optional<std::string> copySelection(const Workspace& ws, int k);
// The same for table k of any set (Ctrl+C in a query or source table).
std::optional<std::string> copySelection(const Workspace& ws, SetRole role, int k);

// A committed cell edit in query table k (also an unchanged one): refreshes
// its participation box from rows 0 … 2.
void queryEditCommitted(Workspace& ws, int k);

}  // namespace corrivo::editing
