// SPDX-License-Identifier: GPL-3.0-or-later
// The run request and the extraction pass: what happens between a click on
// 按钮_比对提取 and the filled result tables, and what is restored after.
#pragma once

#include <string>

#include "engine/KeyNormalisation.h"
#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo {

// What the pass reads when it starts.
struct ExtractionRequest {
    std::string header1;  // 编辑框_比对列1, spaces removed
    std::string header2;  // 编辑框_比对列2, spaces removed; empty: one condition
    MatchOperator op1 = MatchOperator::Equal;  // 透明标签12
    MatchOperator op2 = MatchOperator::Equal;  // 透明标签13
    ConditionJoin join = ConditionJoin::And;   // 透明标签11
    bool allOrPerTable = false;  // 选择框所有
    KeyNormalisation normalisation;  // folds applied to both sides' keys

    bool twoConditions() const { return !header2.empty(); }
};

ExtractionRequest readRequest(const Workspace& ws);

enum class ExtractionMode {
    None,
    FirstMatch,              // result row i holds the first source row matching query row i
    AllMatches,              // every matching source row is appended
    ExclusionPerQueryTable,  // rows matching no key of query table k → result table k
    ExclusionMerged,         // keys of all query tables; rows of source table k → result table k
};

ExtractionMode selectMode(const ExtractionRequest& request);

// How a pass ended, for callers that go on without a person watching (the
// batch run reports every pass that did not run).
enum class PassOutcome {
    Ran,                  // the pass went over the tables
    Refused,              // a run was already going, or the run button is locked
    NoTables,             // no participating or no non-empty query or source table
    NoCondition,          // header 1 empty
    QueryHeaderMissing,   // a query table lacks a condition header
    SourceHeaderMissing,  // a source table lacks a condition header
    Stopped,              // ended at a pause because a stop was requested
};

// Handler of 按钮_比对提取.
PassOutcome requestRun(Workspace& ws, UserPort& port);
// The start of every run the panel starts (extraction, reconciliation):
// false while any long operation runs or the run button is locked, else the
// panel is locked and the run marked as in progress.
bool lockPanelForRun(Workspace& ws);
// The checks and the pass; also the entry of every batch iteration.
PassOutcome beginPass(Workspace& ws, UserPort& port);
// The frame of beginPass before the pass: the panel locked, the
// participation and condition checks with their messages, the table counts,
// the result tables reset (unless a 1-to-N summary keeps them). Ran when a
// pass may follow; otherwise the run has been ended (endRun) and the reason
// is returned.
PassOutcome preparePass(Workspace& ws, UserPort& port, const ExtractionRequest& request);
// Restores the panel after a run (also after a message or an abort).
void endRun(Workspace& ws);
// Runs the mode the request selects on the tables of the workspace: Ran, the
// header that was missing, or Stopped when it ended at a pause because of
// Workspace::stopRequested (the result tables are then partly filled).
PassOutcome runPass(Workspace& ws, UserPort& port, const ExtractionRequest& request);

// Message texts of the pass.
namespace message {
inline constexpr const char* kHintTitle = "温馨提示！";
inline constexpr const char* kHeaderTitle = "温馨提示";
inline constexpr const char* kChooseQuery = "请选择需提取的文档表格";
inline constexpr const char* kChooseSource = "请选择被提取的文档表格";
inline constexpr const char* kChooseBoth = "请选择 \"需提取的和被提取\" 文档表格";
inline constexpr const char* kNoCondition = "请填入比对条件！然后继续！";
inline constexpr const char* kQueryHeaderMissing =
    "需提取的文档中存在：\r\n\r\n没有你输入的表列头的工作表\r\n请重新输入！\r\n程序已中止提取！";
inline constexpr const char* kSourceHeaderMissing =
    "被提取的文档中存在：\r\n\r\n没有你输入的表列头的工作表\r\n请重新输入！\r\n程序已中止提取！";
}  // namespace message

}  // namespace corrivo
