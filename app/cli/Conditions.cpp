// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Conditions.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/cli/Json.h"
#include "engine/Extraction.h"

namespace corrivo::cli {

namespace {

using C = ConditionOptions;

// Like each store function in this file, it returns "" when the value was stored, or a bilingual
// usage error that ends with the text as given. Any of the four operators is accepted, by caption
// or by its ASCII word.
std::string storeOperator1(C& o, const std::string& text) {
    const std::optional<MatchOperator> op = parseOperator(text);
    if (!op) return "条件1的运算符只能是 等同、包含、不等、不含 (--op1: 等同, 包含, 不等, 不含): " + text;
    o.op1 = *op;
    return {};
}

// Condition 2 rejects NotEqual and NotContains even though parseOperator knows them. op2 is filled
// only here, so it stays nullopt when --op2 is absent, which checkConditions relies on.
std::string storeOperator2(C& o, const std::string& text) {
    const std::optional<MatchOperator> op = parseOperator(text);
    if (!op || (*op != MatchOperator::Equal && *op != MatchOperator::Contains))
        return "条件2的运算符只能是 等同 或 包含 (--op2: 等同 or 包含): " + text;
    o.op2 = *op;
    return {};
}

// Only the two exact captions of And and Or are accepted; anything else is a usage error. The
// optional join is filled only here.
std::string storeJoin(C& o, const std::string& text) {
    if (text != conditionJoinCaption(ConditionJoin::And) && text != conditionJoinCaption(ConditionJoin::Or))
        return "--join 只能是 and 或 or (--join: and or or): " + text;
    o.join = text == conditionJoinCaption(ConditionJoin::Or) ? ConditionJoin::Or : ConditionJoin::And;
    return {};
}

// The parsed set replaces the whole normalisation field, so a later --normalize overrides an
// earlier one instead of adding to it.
std::string storeNormalisation(C& o, const std::string& text) {
    const std::optional<KeyNormalisation> rules = parseNormalisation(text);
    if (!rules)
        return "--normalize 只能是 width、case、invisible、variant（用逗号分隔）或 all "
               "(--normalize: width, case, invisible, variant, comma separated, or all): " + text;
    o.normalisation = *rules;
    return {};
}

// The order of this table is the order the help lists the options. keyConditionOptions filters it
// by the names "--all" and "--summary", so renaming those two entries changes what reconciliation
// accepts.
const std::array<Option<C>, 9> kConditionOptions{{
    {{"--header1", "-1", Takes::Value, {"列头", "HEADER"}, {"提取条件1的列头", "column header of condition 1"}},
     storeText<&C::header1>},
    {{"--op1", "", Takes::Value, {"运算符", "OP"},
      {"条件1的运算符：等同、包含、不等、不含\n（或 eq、contains、ne、notcontains），默认 等同",
       "operator of condition 1: 等同, 包含, 不等, 不含\n(or eq, contains, ne, notcontains); default 等同"}},
     storeOperator1},
    {{"--header2", "-2", Takes::Value, {"列头", "HEADER"},
      {"提取条件2的列头（只能与 等同、包含 一起使用）", "column header of condition 2 (with 等同 or 包含 only)"}},
     storeText<&C::header2>},
    {{"--op2", "", Takes::Value, {"运算符", "OP"},
      {"条件2的运算符：等同 或 包含，默认 等同", "operator of condition 2: 等同 or 包含; default 等同"}},
     storeOperator2},
    {{"--join", "", Takes::Value, {"and|or", "and|or"},
      {"两个条件的关系，默认 and", "how the two conditions combine; default and"}},
     storeJoin},
    {{"--all", "", Takes::Nothing, {}, {"勾选“所有等同”（不等、不含时为“分表提取”）",
                                         "check \"所有等同\" (all matches; per table for 不等/不含)"}},
     storeSwitch<&C::all>},
    {{"--fuzzy", "", Takes::Nothing, {}, {"勾选“模糊条件”", "check \"模糊条件\" (fuzzy header search)"}},
     storeSwitch<&C::fuzzy>},
    {{"--summary", "", Takes::Nothing, {}, {"勾选“开启1对N汇总”", "check \"开启1对N汇总\" (1-to-N summary)"}},
     storeSwitch<&C::summary>},
    {{"--normalize", "", Takes::Value, {"折叠,…", "FOLD,..."},
      {"比对前规范化两边的关键字（结果仍是原文）：width 忽略全角半角、\n"
       "case 忽略大小写、invisible 忽略不可见字符、variant 繁简视为相同，\n或 all（全部）",
       "compare keys normalised on both sides (results keep\nthe original text): width (full/half width), case,\n"
       "invisible (zero-width and control characters, no-break\nspaces), variant (traditional = simplified), or all"}},
     storeNormalisation},
}};

// "序号,备注" or "序号，备注": the headers, spaces around them removed.
std::string storeIgnored(ReconcileSettings& o, const std::string& text) {
    // The full-width comma is a multi-byte UTF-8 sequence, so it is matched as a substring rather
    // than as one char.
    static constexpr std::string_view kFullWidthComma = "，";
    // The size before parsing is recorded so the check below counts only headers added by this
    // call. Repeated --ignore-columns options accumulate.
    const size_t before = o.ignoreColumns.size();
    std::string header;
    // take strips spaces and drops empty pieces, so "A,,B" and "A, B," each yield exactly A and B.
    auto take = [&] {
        if (std::string h = stripSpaces(header); !h.empty()) o.ignoreColumns.push_back(std::move(h));
        header.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ',') {
            take();
        } else if (std::string_view(text).substr(i, kFullWidthComma.size()) == kFullWidthComma) {
            take();
            // This skips the remaining bytes of the full-width comma; the loop's ++i steps past
            // its last byte.
            i += kFullWidthComma.size() - 1;
        } else {
            header += text[i];
        }
    }
    // The text after the last separator is still pending here, so it is flushed.
    take();
    // This fails when no non-empty header was added, for example for "," or "  ".
    if (o.ignoreColumns.size() == before) return "--ignore-columns 缺少列头 (--ignore-columns needs headers): " + text;
    return {};
}

std::string storeTolerance(ReconcileSettings& o, const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod alone would accept "inf", "nan", hexadecimal and leading spaces, so the character
    // check below narrows what is accepted.
    const double x = std::strtod(begin, &end);
    // Digits only: no "inf", "nan" or hexadecimal.
    const bool plain = !text.empty() && text.find_first_not_of("0123456789.eE+-") == std::string::npos;
    // end must reach the end of the text, so "1.5x" is rejected, and so is "e", which passes the
    // character check but parses nothing. For example, "0.01" is stored, while "-1" is refused by
    // x < 0.
    if (!plain || end != begin + text.size() || !std::isfinite(x) || x < 0)
        return "--tolerance 应为不小于 0 的数 (--tolerance: a number, 0 or more): " + text;
    o.tolerance = x;
    return {};
}

const Option<ReconcileSettings> kReconcileOptions[] = {
    {{"--ignore-columns", "", Takes::Value, {"A,B", "A,B"},
      {"不比较这些列（如 序号,备注），用“,”或“，”分隔", "headers not compared (e.g. 序号,备注), separated by \",\""}},
     storeIgnored},
    {{"--tolerance", "", Takes::Value, {"数", "X"},
      {"两数相差不超过它时视为相同，默认 0", "numbers that differ by at most X are equal; default 0"}},
     storeTolerance},
};

}  // namespace

std::span<const Option<ReconcileSettings>> reconcileOptions() { return kReconcileOptions; }

std::span<const Option<ConditionOptions>> conditionOptions() { return kConditionOptions; }

// The filtered copy is built once, on the first call, and kept static so the returned span stays
// valid for the whole program.
std::span<const Option<ConditionOptions>> keyConditionOptions() {
    static const std::vector<Option<ConditionOptions>> keys = [] {
        std::vector<Option<ConditionOptions>> v;
        for (const Option<ConditionOptions>& o : kConditionOptions)
            if (o.info.name != "--all" && o.info.name != "--summary") v.push_back(o);
        return v;
    }();
    return keys;
}

std::string checkConditions(const ConditionOptions& o) {
    // Without -2, setPanel never applies op2 or join, so giving them is reported as a usage error
    // instead of being ignored silently.
    if (o.header2.empty() && (o.op2 || o.join)) return "--op2 和 --join 需要与 -2 一起使用 (--op2 and --join need -2)";
    return {};
}

// Matching is exact and case-sensitive, against both the operator's caption and its ASCII word.
std::optional<MatchOperator> parseOperator(const std::string& word) {
    static const std::pair<MatchOperator, const char*> names[] = {
        {MatchOperator::Equal, "eq"},
        {MatchOperator::Contains, "contains"},
        {MatchOperator::NotEqual, "ne"},
        {MatchOperator::NotContains, "notcontains"},
    };
    for (const auto& [op, name] : names)
        if (word == matchOperatorCaption(op) || word == name) return op;
    return std::nullopt;
}

std::optional<KeyNormalisation> parseNormalisation(const std::string& list) {
    KeyNormalisation rules;
    size_t start = 0;
    // Using <= makes the loop run once for an empty list. That yields an empty word, which matches
    // no fold, so "" or a trailing comma returns nullopt.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string word = list.substr(start, end - start);
        start = end + 1;
        // "all" sets every fold. Words before or after it only set flags that are already true.
        if (word == "all") {
            rules = KeyNormalisation::all();
            continue;
        }
        int fold = 0;
        while (fold < kNormalisationCount && word != normalisationWord(fold)) ++fold;
        if (fold == kNormalisationCount) return std::nullopt;
        normalisationFlag(rules, fold) = true;
    }
    return rules;
}

void writeNormalisation(JsonWriter& json, const KeyNormalisation& rules) {
    if (!rules.any()) return;  // a run without folds reports as it always has
    json.key("normalize");
    // The fold words are printed on one line, in fold-index order rather than the order they were
    // given.
    json.beginArray(true);
    for (int i = 0; i < kNormalisationCount; ++i)
        if (normalisationFlag(rules, i)) json.value(normalisationWord(i));
    json.endArray();
}

// Sets the condition panel as a person leaves it: the header of condition 1
// typed, operator 1 chosen, the header of condition 2 typed with its operator
// and the join, then the check boxes. "" or a usage error.
std::string setPanel(Workspace& ws, const ConditionOptions& o) {
    // Operator 1 is chosen before header2.enabled is tested, so the test sees the state that
    // choice leaves.
    setHeader1Text(ws, o.header1);
    selectOperator1(ws, o.op1);
    if (!o.header2.empty()) {
        if (!ws.header2.enabled)
            return "条件2只能与 等同 或 包含 一起使用 (condition 2 needs --op1 等同 or 包含)";
        ws.header2.text = o.header2;
        if (o.op2) selectOperator2(ws, *o.op2);
        if (o.join) selectJoin(ws, *o.join);
    }
    // The switch is clicked rather than set, after checking that it is enabled, just as a click
    // would be.
    if (o.all) {
        if (!ws.allSwitch.enabled)
            return "“包含”时不能勾选“所有等同” (--all cannot be used with 包含)";
        clickAllSwitch(ws);
    }
    // These two check boxes are assigned directly, so they are also cleared when their flag is
    // absent.
    ws.fuzzyHeader.checked = o.fuzzy;
    ws.summary1toN.checked = o.summary;
    // The variant data is checked before keyNormalisation is stored. On this error the panel keeps
    // the settings already applied above.
    if (std::string reason; o.normalisation.variant && !variantDataAvailable(&reason))
        return "繁简转换数据无法载入 (the traditional/simplified data could not be loaded): " + reason;
    ws.keyNormalisation = o.normalisation;
    return {};
}

}  // namespace corrivo::cli
