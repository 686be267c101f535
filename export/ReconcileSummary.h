// SPDX-License-Identifier: GPL-3.0-or-later
// The first sheet "核对汇总" of a reconciliation's result workbook: what the
// status line says, per result table and in total, and what it does not:
// how many cells differ in each compared column and which columns are on
// one side only. Three small tables one below the other, each with a header
// row (filled grey):
//   结果表 | 需提取表 | 相同 | 有变化 | 仅在需提取 | 仅在被提取 | 疑似同一 |
//          重复键 | 重复键的行 | 空键 | 有变化的单元格        (one row per table, then 合计)
//   结果表 | 比对的列 | 不同的单元格                          (one row per compared column)
//   结果表 | 只在一侧的列 | 所在                             (仅在需提取 / 仅在被提取)
// A table without compared or one-side columns shows "（无）" in its row.
#pragma once

#include "engine/Reconciliation.h"
#include "engine/Table.h"
#include "engine/Workspace.h"

namespace corrivo {

namespace reconcileSummary {
inline constexpr const char* kSheetName = "核对汇总";
inline constexpr Rgb kHeaderFill{0xD9D9D9};
}  // namespace reconcileSummary

// The reconciliation kept in the workspace when it still describes the
// result tables: each of its result tables begins with the column
// "核对结果" and holds exactly the rows of each class it counted (sorting
// keeps that; deleting, adding or relabelling rows does not). Null otherwise.
const Reconciliation* shownReconciliation(const Workspace& ws);

// Whether result table k shows a reconciliation's classes, so that its
// fills, text colours and notes belong in the exported workbook.
bool showsReconciliation(const Workspace& ws, int k);

// The "核对汇总" sheet's cells and header fills.
Table reconcileSummaryTable(const Workspace& ws, const Reconciliation& r);

}  // namespace corrivo
