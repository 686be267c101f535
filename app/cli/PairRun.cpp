// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/PairRun.h"

#include <sys/stat.h>

#include <sstream>

#include "app/cli/Json.h"
#include "engine/Extraction.h"
#include "engine/TextRules.h"
#include "export/ResultExport.h"

namespace corrivo::cli {

namespace {

// Leaves only the listed tables checked; a listed table whose box is
// disabled (it holds nothing) cannot be checked.
void chooseTables(TableSet& set, const std::vector<int>& list, const char* what, std::ostream& err) {
    // Every box from 1 to kTables is rewritten, so a table that is not listed ends up unchecked
    // whatever state the import left it in.
    for (int k = 1; k <= TableSet::kTables; ++k) {
        bool listed = false;
        for (int n : list) listed = listed || n == k;
        CheckBox& box = set.box(k);
        if (listed && !box.enabled)
            err << "corrivo-cli: " << what << " " << k << " 是空的，不参与比对 (table " << k
                << " is empty and cannot take part)\n";
        // A listed table whose box is disabled is reported and left unchecked, and the run goes on
        // without it.
        box.checked = listed && box.enabled;
    }
}

// Whether `path` names a folder rather than a file: it ends in "/" or is an
// existing folder.
bool isFolderName(const std::string& path) {
    // An empty path, which is what an absent -o gives, is never a folder.
    if (path.empty()) return false;
    // A trailing slash counts as a folder even when no such folder exists.
    if (path.back() == '/') return true;
    struct stat st {};
    // A path stat cannot read, such as a file not yet written, counts as a file.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names on `err` every checked table of `set` that the emptiness test leaves
// out of the run. True when at least one checked table takes part.
bool reportLeftOut(const TableSet& set, TableRole role, std::ostream& err) {
    const bool query = role == TableRole::Query;
    bool any = false;
    for (int k = 1; k <= TableSet::kTables; ++k) {
        if (!set.box(k).checked) continue;
        // Unchecked tables were skipped above without a message. Only checked tables that fail
        // isNonEmpty for this role are named.
        if (isNonEmpty(set.table(k), role)) {
            any = true;
            continue;
        }
        err << "corrivo-cli: " << (query ? "需提取表 " : "被提取表 ") << k << "“" << set.tabName(k)
            << "”在第一行下的 10 行中没有数据，不参与比对 (" << (query ? "query" : "source") << " table " << k
            << " \"" << set.tabName(k) << "\" holds no data in the 10 rows below its first row and takes no part)\n";
    }
    // False when no checked table passes, which includes the case where no table is checked at
    // all.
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
    // Both headers are tested again, spaces stripped, against the table where the run stopped.
    // Header 2 is skipped when it is empty. Only the headers not found are listed, so with header
    // 1 found and header 2 "编号" missing, cn is “编号”. Several missing headers are joined with "、"
    // and ", ".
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

// Imports both documents and leaves the chosen tables checked. kExitOk, or
// the status of a run that cannot go on.
int loadPair(Workspace& ws, ConsolePort& port, const ExtractOptions& o, std::ostream& err,
             DocumentTroubles& troubles) {
    // A folder is no result file: refused before any work is done.
    if (isFolderName(o.output)) {
        // The folder check comes before either import, so a folder given to -o fails at once with
        // kExitFile.
        port.message(exportText::kFailureTitle,
                     std::string(exportText::kFailurePrefix) + o.output + "\n目标是一个文件夹，请给出文件名",
                     MessageKind::ExportFailure);
        return kExitFile;
    }
    // The query document is imported first. A failed source import still returns kExitFile after
    // the query was loaded into ws.
    if (!importDocument(ws, port, SetRole::Query, o.query, troubles)) return kExitFile;
    if (!importDocument(ws, port, SetRole::Source, o.source, troubles)) return kExitFile;
    // The table lists are applied only after both imports. Without --query-tables or
    // --source-tables, the checks stay as the imports left them.
    if (o.queryTables) chooseTables(ws.query, *o.queryTables, "需提取表", err);
    if (o.sourceTables) chooseTables(ws.source, *o.sourceTables, "被提取表", err);
    return kExitOk;
}

// "1,3" → {1, 3}; every number 1 … 10.
bool parseTableList(const std::string& text, std::vector<int>& out) {
    out.clear();
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Each item must be one or two digits. An empty item, as in "1,,3", fails, and so does
        // "010".
        if (item.empty() || item.size() > 2) return false;
        for (char c : item)
            if (c < '0' || c > '9') return false;
        const int k = std::stoi(item);
        // Two digits can still exceed the table count: "11" is refused here.
        if (k < 1 || k > TableSet::kTables) return false;
        out.push_back(k);
    }
    // getline yields no trailing empty item for "1,3,", so a final comma is checked separately.
    // For empty text, out is empty and the test stops before text.back() is read. "1,3" gives {1,
    // 3}.
    return !out.empty() && text.back() != ',';
}

template <auto member>
std::string storeTables(ExtractOptions& o, const std::string& text) {
    std::vector<int> list;
    if (!parseTableList(text, list))
        return "表格编号应为 1 到 10，用逗号分隔 (table numbers 1 to 10, comma separated): " + text;
    // The whole list replaces any earlier one, so a repeated --query-tables keeps the last list.
    o.*member = list;
    return {};
}

std::string storeOutput(ExtractOptions& o, const std::string& name) {
    // This catches "--output=" and an empty argument after -o, which the parser would otherwise
    // store.
    if (name.empty()) return "结果文件名为空 (empty output name): -o";
    o.output = name;
    return {};
}

using E = ExtractOptions;

// OptionParser::add keeps pointers to these entries' info. The arrays are static, so those
// pointers stay valid. Entry order is the order of the --help lines.
const Option<E> kDocumentOptions[] = {
    {{"--query", "-q", Takes::Value, {"文档", "DOC"}, {"需提取的文档", "query document"}}, storeText<&E::query>},
    {{"--source", "-s", Takes::Value, {"文档", "DOC"}, {"被提取的文档", "source document"}}, storeText<&E::source>},
};

const Option<E> kOutputOptions[] = {
    {{"--query-tables", "", Takes::Value, {"1,3", "1,3"},
      {"只让这些需提取表参与比对（其余不勾选）", "only these query tables take part (others unchecked)"}},
     storeTables<&E::queryTables>},
    {{"--source-tables", "", Takes::Value, {"2", "2"},
      {"只让这些被提取表参与比对（其余不勾选）", "only these source tables take part (others unchecked)"}},
     storeTables<&E::sourceTables>},
    {{"--output", "-o", Takes::Value, {"结果.xlsx", "OUT.xlsx"},
      {"把结果写入工作簿（.xlsx 或 .xls）", "write the result workbook (.xlsx or .xls)"}},
     storeOutput},
    {{"--json", "", Takes::Nothing, {}, {"在标准输出上输出 JSON", "print one JSON object on stdout"}},
     storeSwitch<&E::json>},
};

}  // namespace

std::span<const Option<ExtractOptions>> pairDocumentOptions() { return kDocumentOptions; }
std::span<const Option<ExtractOptions>> pairOutputOptions() { return kOutputOptions; }

std::string checkPairOptions(const ExtractOptions& o, std::string_view command) {
    // The declarations cannot require an option, so the presence of -q, -s and -1 is checked after
    // parsing. Header 2 is optional.
    if (o.query.empty() || o.source.empty() || o.header1.empty())
        return std::string(command) + " 需要 -q、-s 和 -1 (" + std::string(command) + " needs -q, -s and -1)";
    return checkConditions(o);
}

void writeIncomplete(JsonWriter& json, const std::vector<Incomplete>& incomplete) {
    // With no partly-read document, the "incomplete" key is left out entirely rather than written
    // as an empty array.
    if (incomplete.empty()) return;
    json.key("incomplete");
    json.beginArray();
    for (const Incomplete& i : incomplete) {
        // Each entry is a one-line object inside a multi-line array, so every document takes one
        // line.
        json.beginObject(true);
        json.key("document");
        json.value(i.document);
        json.key("reason");
        json.value(i.reason);
        json.endObject();
    }
    json.endArray();
}

bool importDocument(Workspace& ws, UserPort& port, SetRole role, const std::string& path,
                    DocumentTroubles& troubles) {
    // The import functions take no path argument, so the path reaches them through
    // ws.documentPath.
    ws.documentPath = path;
    std::string problem;
    std::vector<std::string> left;
    const ImportOutcome outcome = role == SetRole::Query ? importQueryDocument(ws, port, &problem, &left)
                                                         : importSourceDocument(ws, port, &problem, &left);
    // A partial import is recorded and still counts as loaded. Sheets left out are recorded
    // whatever the outcome, even when the import fails.
    if (outcome == ImportOutcome::Partial) troubles.incomplete.push_back(Incomplete{path, problem});
    if (!left.empty()) troubles.omitted.push_back(OmittedSheets{path, std::move(left)});
    return outcome == ImportOutcome::Loaded || outcome == ImportOutcome::Partial;
}

int runPair(Workspace& ws, ConsolePort& port, const ExtractOptions& o, std::ostream& err,
            DocumentTroubles& troubles, const std::function<void()>& pass) {
    if (const int loaded = loadPair(ws, port, o, err, troubles); loaded != kExitOk) return loaded;

    // Tables checked now that the emptiness test will leave out.
    const bool queryTakesPart = reportLeftOut(ws.query, TableRole::Query, err);
    const bool sourceTakesPart = reportLeftOut(ws.source, TableRole::Source, err);

    // Any message the pass adds to the port counts as a stop, whatever its kind.
    const size_t before = port.messages.size();
    pass();
    // The missing header is named before the message check so that it is printed on the stop that
    // caused it. The stop's set picks which document path to name.
    if (ws.missingHeader.table > 0)
        reportMissingHeader(ws, ws.missingHeader.set == SetRole::Query ? o.query : o.source, err);
    if (port.messages.size() > before) return kExitStopped;
    if (!queryTakesPart || !sourceTakesPart) {
        err << "corrivo-cli: "
            << (!queryTakesPart ? "没有需提取表参与比对 (no query table took part)"
                                : "没有被提取表参与比对 (no source table took part)")
            << '\n';
        return kExitStopped;
    }

    // An export runs only with -o. NothingFound maps to kExitNothingFound, and any other outcome
    // but Written maps to kExitFile.
    if (!o.output.empty()) {
        port.savePath = o.output;
        const ExportOutcome outcome = exportResults(ws, port);
        if (outcome == ExportOutcome::NothingFound) return kExitNothingFound;
        if (outcome != ExportOutcome::Written) return kExitFile;
        port.endProgress();
        err << "结果已写入 (written): " << ws.documentPath << '\n';
    }
    return kExitOk;
}

}  // namespace corrivo::cli
