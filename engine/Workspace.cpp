// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Workspace.h"

namespace corrivo {

// k counts from 1 and indexes k − 1. The names live in a function-local static, so the returned
// reference stays valid for the whole run.
const std::string& designTabName(int k) {
    static const std::string names[10] = {"表一", "表二", "表三", "表四", "表五",
                                          "表六", "表七", "表八", "表九", "表十"};
    return names[k - 1];
}

// Every one of the kTables tables is reset to 7 rows with the role's column count and given its
// design tab name, for example table 3 gets "表三".
TableSet::TableSet(SetRole role) : role_(role) {
    // Design state: query and source tables 7 × 5, result tables 7 × 8.
    const int columns = role == SetRole::Result ? 8 : 5;
    for (int k = 1; k <= kTables; ++k) {
        table(k).reset(7, columns);
        tabName(k) = designTabName(k);
    }
}

const char* viewModeCaption(ViewMode mode) {
    return mode == ViewMode::Normal ? "最大化" : "还原";
}

// The switch names all four operators. The empty string is returned only for a value outside them.
const char* matchOperatorCaption(MatchOperator op) {
    switch (op) {
        case MatchOperator::Equal: return "等同";
        case MatchOperator::Contains: return "包含";
        case MatchOperator::NotEqual: return "不等";
        case MatchOperator::NotContains: return "不含";
    }
    return "";
}

const char* conditionJoinCaption(ConditionJoin join) { return join == ConditionJoin::And ? "and" : "or"; }

// And gives green; every other join gives red.
Rgb joinColour(ConditionJoin join) { return join == ConditionJoin::And ? kGreen : kRed; }

// The counts are indexed by table number 1 … 10, so element 0 never enters the sum.
int BatchContext::summaryTotal() const {
    int total = 0;
    for (int k = 1; k <= 10; ++k) total += summaryRowCounts[k];
    return total;
}

bool BatchContext::anySummaryRows() const {
    for (int k = 1; k <= 10; ++k)
        if (summaryRowCounts[k] != 0) return true;
    return false;
}

// The operators and the join are set through their setters so their label texts, and the join's
// colour, start in step with the values.
Workspace::Workspace() {
    header1Caption.text = "提取条件1:列头";
    header2Caption.text = "提取条件2:列头";
    setMatchOperator1(MatchOperator::Equal);
    setConditionJoin(ConditionJoin::And);
    setMatchOperator2(MatchOperator::Equal);
    queryCaption.text = "选择框与工作表对应(右同)  需提取的文档";
    fuzzyCaption.text = "模糊\r\n\r\n条件";
    allSwitch.caption = "所有等同";
    summary1toN.caption = "开启1对N汇总";
    multiDocument.caption = "开启多个文档";
    autoNaming.caption = "开启自动命名功能";
    reconcileMode.caption = "核对差异";
    // Multi-document mode starts off: its button and options are unavailable.
    summary1toN.enabled = false;
    autoNaming.enabled = false;
    multiDocButton.caption = "添加多文档";
    multiDocButton.enabled = false;
    batchButton.caption = "自动比对";
    batchButton.enabled = false;
    runButton.caption = "比对提取";
    deepButton.caption = "深入提取";
    // Reads viewMode as it stands after member initialisation, so the caption matches the starting
    // mode.
    maximiseLabel.text = viewModeCaption(viewMode);
    status.text = status::kInitial;
}

// Only the query set's tables change; source and result keep their own text colours.
void Workspace::setQueryTextColour(Rgb colour) {
    for (int k = 1; k <= TableSet::kTables; ++k) query.table(k).setDefaultTextColour(colour);
}

// The value and its label change together. Writing matchOperator1_ alone would leave the label,
// which ViewWatcher compares, showing the old operator.
void Workspace::setMatchOperator1(MatchOperator op) {
    matchOperator1_ = op;
    operator1.text = matchOperatorCaption(op);
}

void Workspace::setMatchOperator2(MatchOperator op) {
    matchOperator2_ = op;
    operator2.text = matchOperatorCaption(op);
}

void Workspace::setConditionJoin(ConditionJoin value) {
    conditionJoin_ = value;
    join.text = conditionJoinCaption(value);
    // The join's colour belongs to its value, as the toggle sets it: "or" in
    // red, "and" in green (shown whenever the label is enabled).
    join.colour = joinColour(value);
}

// Forwards to the non-const overload, so one switch maps roles to sets.
const TableSet& Workspace::set(SetRole role) const { return const_cast<Workspace&>(*this).set(role); }

// Result, and any value the switch does not name, falls through to the result set.
TableSet& Workspace::set(SetRole role) {
    switch (role) {
        case SetRole::Query: return query;
        case SetRole::Source: return source;
        case SetRole::Result: break;
    }
    return result;
}

// Pairs each design-time control name with its Workspace member name. The list is built once, on
// first call.
const std::vector<ControlName>& controlObjectNames() {
    static const std::vector<ControlName> names = {
        {"编辑框_比对列1", "header1"},       {"编辑框_比对列2", "header2"},
        {"透明标签4", "header1Caption"},     {"透明标签5", "header2Caption"},
        {"透明标签12", "operator1"},         {"透明标签11", "join"},
        {"透明标签13", "operator2"},         {"透明标签1", "queryCaption"},
        {"透明标签14", "fuzzyCaption"},      {"选择框所有", "allSwitch"},
        {"选择框模糊条件", "fuzzyHeader"},   {"选择框1toN", "summary1toN"},
        {"选择框开启多文档", "multiDocument"}, {"选择框自动命名", "autoNaming"},
        {"按钮_比对提取", "runButton"},      {"按钮_深入提取", "deepButton"},
        {"透明标签最大化", "maximiseLabel"}, {"透明标签3", "status"},
        {"透明标签16", "statusCopy"},        {"编辑框_暂存", "scratch"},
        {"编辑框_暂存2", "scratch2"},        {"导入的需文件名", "queryFileLabel"},
        {"导入的被文件名", "sourceFileLabel"},
        {"按钮设置多文档", "multiDocButton"}, {"按钮自动比对", "batchButton"},
        {"选择框核对差异", "reconcileMode"},
    };
    return names;
}

// The role's stem followed by the table number: for example, Query and 3 give "高级表格_需提取3". Every
// role other than Query and Source takes the third stem.
std::string tableObjectName(SetRole role, int k) {
    const char* stem = role == SetRole::Query    ? "高级表格_需提取"
                       : role == SetRole::Source ? "高级表格_被提取"
                                                 : "高级表格_被提出";
    return stem + std::to_string(k);
}

std::string tabControlObjectName(SetRole role) {
    return role == SetRole::Query ? "选择夹1" : role == SetRole::Source ? "选择夹2" : "选择夹3";
}

// Any role other than Query takes the "选择框_被" stem: for example, Source and 2 give "选择框_被2".
std::string boxObjectName(SetRole role, int k) {
    return (role == SetRole::Query ? "选择框_需" : "选择框_被") + std::to_string(k);
}

}  // namespace corrivo
