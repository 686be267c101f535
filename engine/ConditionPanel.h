// SPDX-License-Identifier: GPL-3.0-or-later
// The condition panel: operator and join labels, the all/per-table switch and
// the header edit boxes, with the colours and enabled states they drive.
#pragma once

#include <string>

#include "engine/Workspace.h"

namespace corrivo {

inline constexpr const char* kAllCaption = "所有等同";
inline constexpr const char* kPerTableCaption = "分表提取";

// Press on 透明标签12: "等同" → "包含" → "不含" → "不等" → "等同".
void cycleOperator1(Workspace& ws);
// Press on 透明标签13: "等同" ↔ "包含".
void cycleOperator2(Workspace& ws);
// Press on 透明标签11: "and" ↔ "or".
void toggleJoin(Workspace& ws);
// Bring operator 1 (operator 2, the join) to `target` by as many presses on
// its label as the cycle needs, so the panel ends exactly as a person's
// presses leave it (colours, 选择框所有, condition 2). Nothing changes while
// the label is disabled or when it cannot reach `target` (operator 2 is
// "等同" or "包含" only).
void selectOperator1(Workspace& ws, MatchOperator target);
void selectOperator2(Workspace& ws, MatchOperator target);
void selectJoin(Workspace& ws, ConditionJoin target);
// A click on 选择框所有: toggles it (when enabled), then allSwitchReleased.
void clickAllSwitch(Workspace& ws);
// Colours after a release on 选择框所有, from the state it is left in.
void allSwitchReleased(Workspace& ws);
// The user edits 编辑框_比对列1: sets its text, then header1Changed.
void setHeader1Text(Workspace& ws, std::string text);
void header1Changed(Workspace& ws);

// The colour of the operator in force on the query side: 透明标签1 and the
// default text colour of the ten query tables.
void applyQueryColour(Workspace& ws, Rgb colour);

}  // namespace corrivo
