// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Cli.h"

#include <sys/stat.h>

#include <cstring>
#include <sstream>

#include "app/cli/Arguments.h"
#include "app/cli/ConsolePort.h"
#include "app/cli/DeleteColumnsCommand.h"
#include "app/cli/Json.h"
#include "app/Version.h"
#include "engine/ConditionPanel.h"
#include "engine/Extraction.h"
#include "engine/TextRules.h"
#include "engine/Workspace.h"
#include "export/ResultExport.h"
#include "import/WorkbookImport.h"
#include "office/DocumentKinds.h"

namespace corrivo::cli {

namespace {

// The kinds of document read, from the office layer's table: one line per
// kind for the Chinese part, the extensions for the English part.
std::string readableKindsText(bool chinese) {
    std::string text;
    std::string_view group;
    for (const office::DocumentType& t : office::readableDocumentTypes()) {
        if (chinese && t.group != group) {
            if (!group.empty()) text += "\n";
            text += "  " + std::string(t.group) + "：";
            group = t.group;
        } else if (chinese) {
            text += "、";
        }
        if (!chinese) text += text.empty() ? "  " : " ";
        text += t.extension;
    }
    return text + "\n";
}

const char* usageTemplate() {
    return R"(用法：
  corrivo-cli extract -q 需提取文档 -s 被提取文档 -1 列头 [选项]
  corrivo-cli show 文档 [--json]
  corrivo-cli batch --queries 文档… --sources 文档… -1 列头 [选项]（详见 batch --help）
  corrivo-cli delete-columns -k 关键字，… 文件…|--folder 文件夹 [--json]（详见 delete-columns --help）
  corrivo-cli --help
  corrivo-cli --version

命令：
  extract         比对提取（与窗口中的“比对提取”相同）
  show            列出一个文档导入后的表格
  batch           批量比对两组文档（与窗口中的“自动比对”相同）
  delete-columns  从工作簿中删除表头含关键字的列（与“批量列删除”页相同）

能读取的文档：
@KINDS_ZH@
extract  导入需提取文档和被提取文档，按条件比对提取，可导出结果工作簿。
  -q, --query 文档        需提取的文档
  -s, --source 文档       被提取的文档
  -1, --header1 列头      提取条件1的列头
  --op1 运算符            条件1的运算符：等同、包含、不等、不含
                          （或 eq、contains、ne、notcontains），默认 等同
  -2, --header2 列头      提取条件2的列头（只能与 等同、包含 一起使用）
  --op2 运算符            条件2的运算符：等同 或 包含，默认 等同
  --join and|or           两个条件的关系，默认 and
  --all                   勾选“所有等同”（不等、不含时为“分表提取”）
  --fuzzy                 勾选“模糊条件”
  --summary               勾选“开启1对N汇总”
  --normalize 折叠,…      比对前规范化两边的关键字（结果仍是原文）：width 忽略全角半角、
                          case 忽略大小写、invisible 忽略不可见字符、variant 繁简视为相同，
                          或 all（全部）
  --query-tables 1,3      只让这些需提取表参与比对（其余不勾选）
  --source-tables 2       只让这些被提取表参与比对（其余不勾选）
  -o, --output 结果.xlsx  把结果写入工作簿（.xlsx 或 .xls）
  --json                  在标准输出上输出 JSON
show     导入一个文档，列出它产生的十张需提取表。

退出状态：0 比对完成（不带 -o 时无论是否找到），1 没有找到数据行，-o 的结果文件未写入，2 用法错误，3 文档无法读取（或只读出部分数据表）或结果无法写入，
4 比对因提示而中止（列头不存在、没有选择表格等）或没有需提取表或被提取表参与比对。
提示信息（标题和内容）输出到标准错误。

Usage:
  corrivo-cli extract -q QUERY -s SOURCE -1 HEADER [options]
  corrivo-cli show DOC [--json]
  corrivo-cli batch --queries DOC… --sources DOC… -1 HEADER [options]  (see batch --help)
  corrivo-cli delete-columns -k KEYWORDS FILE…|--folder DIR [--json]  (see delete-columns --help)
  corrivo-cli --help
  corrivo-cli --version

Commands:
  extract         one extraction (the window's "比对提取")
  show            lists the tables a document gives when imported
  batch           compares two lists of documents (the window's "自动比对")
  delete-columns  deletes keyword columns from workbooks (the "批量列删除" tab)

Documents read (letter case does not matter):
@KINDS_EN@
extract  imports the query and the source document, extracts the source rows
         that match the conditions, and optionally exports the result workbook.
  -q, --query DOC         query document
  -s, --source DOC        source document
  -1, --header1 HEADER    column header of condition 1
  --op1 OP                operator of condition 1: 等同, 包含, 不等, 不含
                          (or eq, contains, ne, notcontains); default 等同
  -2, --header2 HEADER    column header of condition 2 (with 等同 or 包含 only)
  --op2 OP                operator of condition 2: 等同 or 包含; default 等同
  --join and|or           how the two conditions combine; default and
  --all                   check "所有等同" (all matches; per table for 不等/不含)
  --fuzzy                 check "模糊条件" (fuzzy header search)
  --summary               check "开启1对N汇总" (1-to-N summary)
  --normalize FOLD,...    compare keys normalised on both sides (results keep
                          the original text): width (full/half width), case,
                          invisible (zero-width and control characters, no-break
                          spaces), variant (traditional = simplified), or all
  --query-tables 1,3      only these query tables take part (others unchecked)
  --source-tables 2       only these source tables take part (others unchecked)
  -o, --output OUT.xlsx   write the result workbook (.xlsx or .xls)
  --json                  print one JSON object on stdout
show     imports one document and lists the ten query tables it gives.

Exit status: 0 the run completed (found or not, without -o), 1 nothing was
found, so -o wrote no file, 2 usage error, 3 a document
could not be read (or only some of its tables) or the result could not be
written, 4 the run stopped with a
message (missing header, nothing selected) or no query or no source table took
part. Messages (title and text) go to stderr.
)";
}

}  // namespace

const std::string& usageText() {
    static const std::string text = [] {
        std::string t = usageTemplate();
        for (const auto& [mark, chinese] : {std::pair{"@KINDS_ZH@", true}, std::pair{"@KINDS_EN@", false}})
            t.replace(t.find(mark), std::string_view(mark).size(), readableKindsText(chinese));
        return t;
    }();
    return text;
}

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

namespace {

// "1,3" → {1, 3}; every number 1 … 10.
bool parseTableList(const std::string& text, std::vector<int>& out) {
    out.clear();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item.empty() || item.size() > 2) return false;
        for (char c : item)
            if (c < '0' || c > '9') return false;
        const int k = std::stoi(item);
        if (k < 1 || k > TableSet::kTables) return false;
        out.push_back(k);
    }
    return !out.empty() && text.back() != ',';
}

}  // namespace

std::optional<Command> parseArguments(const std::vector<std::string>& args, std::string& error) {
    Command cmd;
    if (args.empty()) {
        error = "缺少命令 (missing command)";
        return std::nullopt;
    }
    const std::string& verb = args[0];
    if (verb == "--help" || verb == "-h" || verb == "help") return cmd;
    if (verb == "--version") {
        cmd.kind = Command::Version;
        return cmd;
    }
    if (verb != "extract" && verb != "show") {
        error = "未知命令 (unknown command): " + verb;
        return std::nullopt;
    }
    cmd.kind = verb == "extract" ? Command::Extract : Command::Show;

    for (size_t i = 1; i < args.size(); ++i) {
        Argument option(args, i, error);
        const std::string arg = option.name();
        auto value = [&](std::string& into) { return option.value(into); };
        auto flag = [&](bool& into) { return option.flag(into); };

        if (arg == "--help" || arg == "-h") {
            cmd.kind = Command::Help;
            return cmd;
        }
        if (arg == "--json") {
            if (!flag(cmd.kind == Command::Extract ? cmd.extract.json : cmd.show.json)) return std::nullopt;
            continue;
        }
        if (cmd.kind == Command::Show) {
            if (!arg.empty() && arg[0] == '-' && arg != "-") {
                error = "未知选项 (unknown option): " + arg;
                return std::nullopt;
            }
            if (!cmd.show.document.empty()) {
                error = "show 只接受一个文档 (show takes one document)";
                return std::nullopt;
            }
            cmd.show.document = arg;
            continue;
        }

        ExtractOptions& o = cmd.extract;
        std::string text;
        if (arg == "-q" || arg == "--query") {
            if (!value(o.query)) return std::nullopt;
        } else if (arg == "-s" || arg == "--source") {
            if (!value(o.source)) return std::nullopt;
        } else if (arg == "-1" || arg == "--header1") {
            if (!value(o.header1)) return std::nullopt;
        } else if (arg == "-2" || arg == "--header2") {
            if (!value(o.header2)) return std::nullopt;
        } else if (arg == "--op1" || arg == "--op2") {
            if (!value(text)) return std::nullopt;
            const std::optional<MatchOperator> op = parseOperator(text);
            if (!op || (arg == "--op2" && *op != MatchOperator::Equal && *op != MatchOperator::Contains)) {
                error = arg == "--op1" ? "条件1的运算符只能是 等同、包含、不等、不含 (--op1: 等同, 包含, 不等, 不含)"
                                       : "条件2的运算符只能是 等同 或 包含 (--op2: 等同 or 包含)";
                error += ": " + text;
                return std::nullopt;
            }
            if (arg == "--op1")
                o.op1 = *op;
            else
                o.op2 = *op;
        } else if (arg == "--join") {
            if (!value(text)) return std::nullopt;
            if (text != conditionJoinCaption(ConditionJoin::And) && text != conditionJoinCaption(ConditionJoin::Or)) {
                error = "--join 只能是 and 或 or (--join: and or or): " + text;
                return std::nullopt;
            }
            o.join = text == conditionJoinCaption(ConditionJoin::Or) ? ConditionJoin::Or : ConditionJoin::And;
        } else if (arg == "--all") {
            if (!flag(o.all)) return std::nullopt;
        } else if (arg == "--fuzzy") {
            if (!flag(o.fuzzy)) return std::nullopt;
        } else if (arg == "--summary") {
            if (!flag(o.summary)) return std::nullopt;
        } else if (arg == "--normalize") {
            if (!value(text)) return std::nullopt;
            const std::optional<KeyNormalisation> rules = parseNormalisation(text);
            if (!rules) {
                error = "--normalize 只能是 width、case、invisible、variant（用逗号分隔）或 all "
                        "(--normalize: width, case, invisible, variant, comma separated, or all): " + text;
                return std::nullopt;
            }
            o.normalisation = *rules;
        } else if (arg == "--query-tables" || arg == "--source-tables") {
            if (!value(text)) return std::nullopt;
            std::vector<int> list;
            if (!parseTableList(text, list)) {
                error = "表格编号应为 1 到 10，用逗号分隔 (table numbers 1 to 10, comma separated): " + text;
                return std::nullopt;
            }
            (arg == "--query-tables" ? o.queryTables : o.sourceTables) = list;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(o.output)) return std::nullopt;
            if (o.output.empty()) {
                error = "结果文件名为空 (empty output name): " + arg;
                return std::nullopt;
            }
        } else {
            error = "未知选项 (unknown option): " + arg;
            return std::nullopt;
        }
    }

    if (cmd.kind == Command::Show) {
        if (cmd.show.document.empty()) {
            error = "缺少文档 (missing document)";
            return std::nullopt;
        }
        return cmd;
    }
    const ExtractOptions& o = cmd.extract;
    if (o.query.empty() || o.source.empty() || o.header1.empty()) {
        error = "extract 需要 -q、-s 和 -1 (extract needs -q, -s and -1)";
        return std::nullopt;
    }
    if (o.header2.empty() && (o.op2 || o.join)) {
        error = "--op2 和 --join 需要与 -2 一起使用 (--op2 and --join need -2)";
        return std::nullopt;
    }
    return cmd;
}

namespace {

int usageError(std::ostream& err, const std::string& error) {
    err << "corrivo-cli: " << error << "\n\n" << usageText();
    return kExitUsage;
}

}  // namespace

// Sets the condition panel as a person leaves it: the header of condition 1
// typed, operator 1 chosen, the header of condition 2 typed with its operator
// and the join, then the check boxes. "" or a usage error.
std::string setPanel(Workspace& ws, const ExtractOptions& o) {
    setHeader1Text(ws, o.header1);
    selectOperator1(ws, o.op1);
    if (!o.header2.empty()) {
        if (!ws.header2.enabled)
            return "条件2只能与 等同 或 包含 一起使用 (condition 2 needs --op1 等同 or 包含)";
        ws.header2.text = o.header2;
        if (o.op2) selectOperator2(ws, *o.op2);
        if (o.join) selectJoin(ws, *o.join);
    }
    if (o.all) {
        if (!ws.allSwitch.enabled)
            return "“包含”时不能勾选“所有等同” (--all cannot be used with 包含)";
        clickAllSwitch(ws);
    }
    ws.fuzzyHeader.checked = o.fuzzy;
    ws.summary1toN.checked = o.summary;
    if (std::string reason; o.normalisation.variant && !variantDataAvailable(&reason))
        return "繁简转换数据无法载入 (the traditional/simplified data could not be loaded): " + reason;
    ws.keyNormalisation = o.normalisation;
    return {};
}

std::optional<KeyNormalisation> parseNormalisation(const std::string& list) {
    KeyNormalisation rules;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string word = list.substr(start, end - start);
        start = end + 1;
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
    json.beginArray(true);
    for (int i = 0; i < kNormalisationCount; ++i)
        if (normalisationFlag(rules, i)) json.value(normalisationWord(i));
    json.endArray();
}

namespace {

// Leaves only the listed tables checked; a listed table whose box is
// disabled (it holds nothing) cannot be checked.
void chooseTables(TableSet& set, const std::vector<int>& list, const char* what, std::ostream& err) {
    for (int k = 1; k <= TableSet::kTables; ++k) {
        bool listed = false;
        for (int n : list) listed = listed || n == k;
        CheckBox& box = set.box(k);
        if (listed && !box.enabled)
            err << "corrivo-cli: " << what << " " << k << " 是空的，不参与比对 (table " << k
                << " is empty and cannot take part)\n";
        box.checked = listed && box.enabled;
    }
}

// Whether `path` names a folder rather than a file: it ends in "/" or is an
// existing folder.
bool isFolderName(const std::string& path) {
    if (path.empty()) return false;
    if (path.back() == '/') return true;
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names on `err` every checked table of `set` that the emptiness test leaves
// out of the run. True when at least one checked table takes part.
bool reportLeftOut(const TableSet& set, TableRole role, std::ostream& err) {
    const bool query = role == TableRole::Query;
    bool any = false;
    for (int k = 1; k <= TableSet::kTables; ++k) {
        if (!set.box(k).checked) continue;
        if (isNonEmpty(set.table(k), role)) {
            any = true;
            continue;
        }
        err << "corrivo-cli: " << (query ? "需提取表 " : "被提取表 ") << k << "“" << set.tabName(k)
            << "”在第一行下的 10 行中没有数据，不参与比对 (" << (query ? "query" : "source") << " table " << k
            << " \"" << set.tabName(k) << "\" holds no data in the 10 rows below its first row and takes no part)\n";
    }
    return any;
}

// The line that says which document and sheet lacks which header after a run
// stopped for a missing header.
void reportMissingHeader(const Workspace& ws, const std::string& document, std::ostream& err) {
    const HeaderStop& stop = ws.missingHeader;
    const bool query = stop.set == SetRole::Query;
    const TableSet& set = query ? ws.query : ws.source;
    const Table& table = set.table(stop.table);
    std::string cn, en;
    for (const std::string& header : {stripSpaces(ws.header1.text), stripSpaces(ws.header2.text)}) {
        if (header.empty() || findKeyColumn(table, header, ws.fuzzyHeader.checked).found()) continue;
        cn += (cn.empty() ? "" : "、") + std::string("“") + header + "”";
        en += (en.empty() ? "" : ", ") + std::string("\"") + header + "\"";
    }
    err << "corrivo-cli: " << (query ? "需提取的文档 " : "被提取的文档 ") << document << " 的工作表“"
        << set.tabName(stop.table) << "”（第 " << stop.table << " 张表）前 10 行中没有列头" << cn << " (the "
        << (query ? "query" : "source") << " document " << document << ", sheet \"" << set.tabName(stop.table)
        << "\" (table " << stop.table << "), has no header " << en << " in its first 10 rows)\n";
}

void writeRows(JsonWriter& json, const Table& t) {
    json.key("rows");
    json.beginArray();
    for (int r = 0; r < t.rowCount(); ++r) {
        json.beginArray(true);
        for (int c = 0; c < t.columnCount(); ++c) json.value(t.cell(r, c));
        json.endArray();
    }
    json.endArray();
}

void writeColours(JsonWriter& json, const Table& t, bool text) {
    json.key(text ? "textColours" : "backgrounds");
    json.beginObject();
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.columnCount(); ++c) {
            const std::optional<Rgb> colour = text ? t.textColour(r, c) : t.backgroundColour(r, c);
            if (!colour) continue;
            json.key(std::to_string(r) + "," + std::to_string(c));
            json.value(toHex(*colour));
        }
    json.endObject();
}

// The tab names and participation boxes of the query or the source set.
void writeSet(JsonWriter& json, const TableSet& set) {
    json.key(set.role() == SetRole::Query ? "query" : "source");
    json.beginArray();
    for (int k = 1; k <= TableSet::kTables; ++k) {
        json.beginObject(true);
        json.key("tab");
        json.value(set.tabName(k));
        json.key("checked");
        json.value(set.box(k).checked);
        json.key("enabled");
        json.value(set.box(k).enabled);
        json.endObject();
    }
    json.endArray();
}

// The rows whose keys matched only after normalisation ("normalised": row →
// true) and the notes on their key cells ("row,column" → text); nothing for
// a table without notes.
void writeNotes(JsonWriter& json, const Table& t) {
    if (!t.hasNotes()) return;
    std::vector<int> rows;
    json.key("notes");
    json.beginObject();
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.columnCount(); ++c) {
            const std::string_view note = t.note(r, c);
            if (note.empty()) continue;
            json.key(std::to_string(r) + "," + std::to_string(c));
            json.value(note);
            if (rows.empty() || rows.back() != r) rows.push_back(r);
        }
    json.endObject();
    json.key("normalised");
    json.beginObject(true);
    for (const int r : rows) {
        json.key(std::to_string(r));
        json.value(true);
    }
    json.endObject();
}

// A document read only in part, with the tables it lacks.
struct Incomplete {
    std::string document;
    std::string reason;
};

// Present only when some document was read in part.
void writeIncomplete(JsonWriter& json, const std::vector<Incomplete>& incomplete) {
    if (incomplete.empty()) return;
    json.key("incomplete");
    json.beginArray();
    for (const Incomplete& i : incomplete) {
        json.beginObject(true);
        json.key("document");
        json.value(i.document);
        json.key("reason");
        json.value(i.reason);
        json.endObject();
    }
    json.endArray();
}

std::string extractJson(const Workspace& ws, const std::vector<Message>& messages, bool stopped,
                        const std::vector<Incomplete>& incomplete, const std::vector<OmittedSheets>& omitted) {
    JsonWriter json;
    json.beginObject();
    json.key("status");
    json.value(ws.status.text);
    // The counts in the status and the result tables are not the result of
    // the whole run when it stopped.
    json.key("stopped");
    json.value(stopped);
    writeNormalisation(json, ws.keyNormalisation);
    writeMessages(json, messages);
    writeIncomplete(json, incomplete);
    writeOmitted(json, omitted);
    json.key("queryTableCount");
    json.value(ws.queryTableCount);
    json.key("sourceTableCount");
    json.value(ws.sourceTableCount);
    writeSet(json, ws.query);
    writeSet(json, ws.source);
    json.key("results");
    json.beginArray();
    for (int k = 1; k <= TableSet::kTables; ++k) {
        const Table& t = ws.result.table(k);
        json.beginObject();
        json.key("tab");
        json.value(ws.result.tabName(k));
        writeRows(json, t);
        writeColours(json, t, true);
        writeColours(json, t, false);
        writeNotes(json, t);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.text();
}

std::string showJson(const Workspace& ws, const std::vector<Message>& messages,
                     const std::vector<Incomplete>& incomplete, const std::vector<OmittedSheets>& omitted) {
    JsonWriter json;
    json.beginObject();
    json.key("label");
    json.value(ws.queryFileLabel.text);
    // The messages the import gave (a table not read, fields left empty).
    if (!messages.empty()) writeMessages(json, messages);
    writeIncomplete(json, incomplete);
    writeOmitted(json, omitted);
    json.key("tables");
    json.beginArray();
    for (int k = 1; k <= TableSet::kTables; ++k) {
        json.beginObject();
        json.key("tab");
        json.value(ws.query.tabName(k));
        json.key("checked");
        json.value(ws.query.box(k).checked);
        json.key("enabled");
        json.value(ws.query.box(k).enabled);
        writeRows(json, ws.query.table(k));
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.text();
}

// A cell on one line, appended to `out`: backslash, TAB, LF and CR escaped.
void appendEscapedCell(std::string& out, std::string_view text) {
    // Most cells have none of the four: those are copied whole, the test
    // done eight bytes at a time.
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    auto zeroBytes = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    size_t plain = 0;
    for (; plain + 8 <= text.size(); plain += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + plain, 8);
        if (zeroBytes(w ^ (kOnes * '\\')) | zeroBytes(w ^ (kOnes * '\t')) | zeroBytes(w ^ (kOnes * '\n')) |
            zeroBytes(w ^ (kOnes * '\r')))
            break;
    }
    size_t from = 0;
    for (size_t i = plain; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' && c != '\t' && c != '\n' && c != '\r') continue;
        out.append(text.data() + from, i - from);
        out += c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
        from = i + 1;
    }
    out.append(text.data() + from, text.size() - from);
}

void showText(const Workspace& ws, std::ostream& out) {
    out << "导入的需文件名: " << ws.queryFileLabel.text << '\n';
    // Rows are gathered and written in blocks: a stream call per cell costs
    // more than reading the list.
    std::string block;
    for (int k = 1; k <= TableSet::kTables; ++k) {
        const Table& t = ws.query.table(k);
        const CheckBox& box = ws.query.box(k);
        out << "== " << k << ' ' << ws.query.tabName(k) << "  " << t.rowCount() << " × " << t.columnCount()
            << (box.checked ? "  已勾选" : "  未勾选") << (box.enabled ? "" : "  不可用") << '\n';
        if (!box.enabled) continue;  // nothing loaded there
        for (int r = 0; r < t.rowCount(); ++r) {
            for (int c = 0; c < t.columnCount(); ++c) {
                if (c > 0) block += '\t';
                appendEscapedCell(block, t.cell(r, c));
            }
            block += '\n';
            if (block.size() >= (size_t{1} << 16)) {
                out.write(block.data(), std::streamsize(block.size()));
                block.clear();
            }
        }
        out.write(block.data(), std::streamsize(block.size()));
        block.clear();
    }
}

// Imports `path` into the query or source set of `ws`. True when tables
// were loaded; a document read only in part is added to `incomplete`, one
// with sheets past the tenth to `omitted`.
bool importDocument(Workspace& ws, UserPort& port, SetRole role, const std::string& path,
                    std::vector<Incomplete>& incomplete, std::vector<OmittedSheets>& omitted) {
    ws.documentPath = path;
    std::string problem;
    std::vector<std::string> left;
    const ImportOutcome outcome = role == SetRole::Query ? importQueryDocument(ws, port, &problem, &left)
                                                         : importSourceDocument(ws, port, &problem, &left);
    if (outcome == ImportOutcome::Partial) incomplete.push_back(Incomplete{path, problem});
    if (!left.empty()) omitted.push_back(OmittedSheets{path, std::move(left)});
    return outcome == ImportOutcome::Loaded || outcome == ImportOutcome::Partial;
}

int runShow(const ShowOptions& o, std::ostream& out, ConsolePort& port) {
    Workspace ws;
    std::vector<Incomplete> incomplete;
    std::vector<OmittedSheets> omitted;
    const bool loaded = importDocument(ws, port, SetRole::Query, o.document, incomplete, omitted);
    port.endProgress();
    if (o.json)
        out << showJson(ws, port.messages, incomplete, omitted) << '\n';
    else if (loaded)
        showText(ws, out);
    // A document read in part is shown but is no success.
    return loaded && incomplete.empty() ? kExitOk : kExitFile;
}

int runExtract(const ExtractOptions& o, std::ostream& out, std::ostream& err, ConsolePort& port) {
    Workspace ws;
    if (std::string problem = setPanel(ws, o); !problem.empty()) return usageError(err, problem);

    std::vector<Incomplete> incomplete;
    std::vector<OmittedSheets> omitted;
    auto finish = [&](int code) {
        port.endProgress();
        if (o.json)
            out << extractJson(ws, port.messages, code == kExitStopped, incomplete, omitted) << '\n';
        else
            out << ws.status.text << '\n';
        // A run over a document read in part is no success, even when its
        // result was written.
        return incomplete.empty() ? code : int(kExitFile);
    };

    // A folder is no result file: refused before any work is done.
    if (isFolderName(o.output)) {
        port.message(exportText::kFailureTitle,
                     std::string(exportText::kFailurePrefix) + o.output + "\n目标是一个文件夹，请给出文件名",
                     MessageKind::ExportFailure);
        return finish(kExitFile);
    }

    if (!importDocument(ws, port, SetRole::Query, o.query, incomplete, omitted)) return finish(kExitFile);
    if (!importDocument(ws, port, SetRole::Source, o.source, incomplete, omitted)) return finish(kExitFile);
    if (o.queryTables) chooseTables(ws.query, *o.queryTables, "需提取表", err);
    if (o.sourceTables) chooseTables(ws.source, *o.sourceTables, "被提取表", err);

    // Tables checked now that the emptiness test will leave out.
    const bool queryTakesPart = reportLeftOut(ws.query, TableRole::Query, err);
    const bool sourceTakesPart = reportLeftOut(ws.source, TableRole::Source, err);

    const size_t before = port.messages.size();
    requestRun(ws, port);
    if (ws.missingHeader.table > 0)
        reportMissingHeader(ws, ws.missingHeader.set == SetRole::Query ? o.query : o.source, err);
    if (port.messages.size() > before) return finish(kExitStopped);
    if (!queryTakesPart || !sourceTakesPart) {
        err << "corrivo-cli: "
            << (!queryTakesPart ? "没有需提取表参与比对 (no query table took part)"
                                : "没有被提取表参与比对 (no source table took part)")
            << '\n';
        return finish(kExitStopped);
    }

    if (!o.output.empty()) {
        port.savePath = o.output;
        const ExportOutcome outcome = exportResults(ws, port);
        if (outcome == ExportOutcome::NothingFound) return finish(kExitNothingFound);
        if (outcome != ExportOutcome::Written) return finish(kExitFile);
        port.endProgress();
        err << "结果已写入 (written): " << ws.documentPath << '\n';
    }
    return finish(kExitOk);
}

}  // namespace

void writeMessages(JsonWriter& json, const std::vector<Message>& messages) {
    json.key("messages");
    json.beginArray();
    for (const Message& m : messages) {
        json.beginObject(true);
        json.key("title");
        json.value(m.title);
        json.key("text");
        json.value(m.text);
        json.endObject();
    }
    json.endArray();
}

void writeOmitted(JsonWriter& json, const std::vector<OmittedSheets>& omitted) {
    if (omitted.empty()) return;
    json.key("omitted");
    json.beginArray();
    for (const OmittedSheets& o : omitted) {
        json.beginObject(true);
        json.key("document");
        json.value(o.document);
        json.key("sheets");
        json.beginArray(true);
        for (const std::string& sheet : o.sheets) json.value(sheet);
        json.endArray();
        json.endObject();
    }
    json.endArray();
}

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool showProgress) {
    if (!args.empty() && args[0] == "delete-columns") return runDeleteColumns(args, out, err, showProgress);
    if (!args.empty() && args[0] == "batch") return runBatchCommand(args, out, err, showProgress);
    std::string error;
    const std::optional<Command> cmd = parseArguments(args, error);
    if (!cmd) return usageError(err, error);
    ConsolePort port(err, showProgress);
    switch (cmd->kind) {
        case Command::Help: out << usageText(); return kExitOk;
        case Command::Version: out << "corrivo-cli " << CORRIVO_VERSION << "\n"; return kExitOk;
        case Command::Show: return runShow(cmd->show, out, port);
        case Command::Extract: return runExtract(cmd->extract, out, err, port);
    }
    return kExitUsage;
}

}  // namespace corrivo::cli
