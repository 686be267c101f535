// SPDX-License-Identifier: GPL-3.0-or-later
// The condition options shared by extract, batch and reconcile: the headers,
// operators and join of the two conditions, the panel's check boxes and the
// key folds (-1/-2/--op1/--op2/--join/--all/--fuzzy/--summary/--normalize),
// declared once, and the panel set from them as a person's clicks set it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/cli/Options.h"
#include "engine/ConditionPanel.h"
#include "engine/TextRules.h"
#include "engine/Workspace.h"

namespace corrivo::cli {

class JsonWriter;

struct ConditionOptions {
    std::string header1, header2;
    MatchOperator op1 = MatchOperator::Equal;
    std::optional<MatchOperator> op2;  // Equal or Contains
    std::optional<ConditionJoin> join;
    bool all = false;                  // 选择框所有
    bool fuzzy = false;                // 选择框模糊条件
    bool summary = false;              // 选择框1toN
    KeyNormalisation normalisation;    // --normalize: the folds keys are compared under
};

// Every condition option, in the order the help lists them.
std::span<const Option<ConditionOptions>> conditionOptions();
// Those a reconciliation uses: all but --all and --summary, which choose
// how extraction gathers its rows.
std::span<const Option<ConditionOptions>> keyConditionOptions();

// The options of a reconciliation beside its keys, shared by reconcile and
// batch --reconcile: --ignore-columns A,B and --tolerance X.
struct ReconcileSettings {
    std::vector<std::string> ignoreColumns;  // as given, separated at "," or "，"
    double tolerance = 0;                    // numbers this close are equal
};
std::span<const Option<ReconcileSettings>> reconcileOptions();

// What the declarations cannot check alone: condition 2's operator and join
// need condition 2. "" or the usage error.
std::string checkConditions(const ConditionOptions& o);

// The operator named by its caption "等同"/"包含"/"不等"/"不含" or by eq /
// contains / ne / notcontains; nullopt for anything else.
std::optional<MatchOperator> parseOperator(const std::string& word);

// The folds named by "width,case,invisible,variant" (any of them, comma
// separated) or "all"; nullopt for an unknown or missing word.
std::optional<KeyNormalisation> parseNormalisation(const std::string& list);
// The "normalize" member of a JSON report: the words of the folds in force
// (left out when none is).
void writeNormalisation(JsonWriter& json, const KeyNormalisation& rules);

// Sets the condition panel the way a person's clicks would: the header of
// condition 1 typed, the operator labels clicked, the header of condition 2
// typed, then the check boxes. "" or a usage error.
std::string setPanel(Workspace& ws, const ConditionOptions& o);

}  // namespace corrivo::cli
