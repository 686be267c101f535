// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo-cli reconcile: what changed between a query and a source document
// (核对差异), on the engine's reconciliation pass, as a readable report or
// as one JSON object, with the result workbook on request.
#include <optional>
#include <string>
#include <vector>

#include "app/cli/Cli.h"
#include "app/cli/ConsolePort.h"
#include "app/cli/Json.h"
#include "app/cli/Options.h"
#include "app/cli/PairRun.h"
#include "engine/Reconciliation.h"
#include "engine/Workspace.h"

namespace corrivo::cli {

namespace {

// The ExtractOptions base and its ConditionOptions part are filled by their own option tables. The
// reconcile-only settings go into `settings`.
struct ReconcileOptions : ExtractOptions {
    ReconcileSettings settings;
};

constexpr Text kSynopsis{
    "  corrivo-cli reconcile -q 需提取文档 -s 被提取文档 -1 列头 [-2 列头 --join and|or]\n"
    "                        [--query-tables 1,3] [--source-tables 2] [--ignore-columns A,B]\n"
    "                        [--tolerance 数] [--normalize 折叠,…] [-o 结果.xlsx] [--json]\n\n"
    "按键列（条件1、条件2 的列头，运算符只能是“等同”）配对两边的行，每行归入一类：\n"
    "相同、有变化、仅在需提取、仅在被提取、疑似同一、重复键、空键。比较两边都有的列\n"
    "（去掉空格后同名，键列和 --ignore-columns 除外），数字和日期按值比较。\n",
    "  corrivo-cli reconcile -q QUERY -s SOURCE -1 HEADER [-2 HEADER --join and|or]\n"
    "                        [--query-tables 1,3] [--source-tables 2] [--ignore-columns A,B]\n"
    "                        [--tolerance X] [--normalize FOLD,...] [-o OUT.xlsx] [--json]\n\n"
    "Pairs the rows of both sides by key (the headers of conditions 1 and 2, with\n"
    "the operator 等同 only) and puts each row in one class: same, changed, only in\n"
    "the query, only in the source, likely typo, duplicate key, empty key. The\n"
    "columns found on both sides (spaces removed; key columns and --ignore-columns\n"
    "left out) are compared, numbers and dates by value.\n"};

constexpr Text kClosing{
    "不带 --json 时，标准输出上是状态行和每张需提取表的各类行（行号与 JSON 中相同：\n"
    "表格的第一行即表头行为第 0 行）。-o 写出结果工作簿，含“核对汇总”表、有变化\n"
    "单元格的底色和批注。\n"
    "退出状态：与 extract 相同：0 核对完成，1 没有数据行，-o 的结果文件未写入，2 用法错误，\n"
    "3 文档无法读取（或只读出部分数据表）或结果无法写入，4 核对因提示而中止（列头不存在、\n"
    "运算符不是“等同”、没有选择表格等）或没有需提取表或被提取表参与核对。\n",
    "Without --json, stdout carries the status line and each query table's rows by\n"
    "class (row numbers as in the JSON: a table's first row, its header, is row 0).\n"
    "-o writes the result workbook, with a \"核对汇总\" sheet, changed cells\n"
    "filled and their other side's text as comments.\n"
    "Exit status as for extract: 0 the run completed, 1 nothing was found, so -o\n"
    "wrote no file, 2 usage error, 3 a document could not be read (or only some of\n"
    "its tables) or the result could not be written, 4 the run stopped with a\n"
    "message (missing header, an operator other than 等同, nothing selected) or no\n"
    "query or no source table took part.\n"};

// The help is the synopsis, then the option lines of the document, key-condition, reconcile and
// output tables in that order, then the closing text.
std::string reconcileHelp(bool chinese) {
    std::string t = chinese ? "用法：\n" : "Usage:\n";
    t += chinese ? kSynopsis.zh : kSynopsis.en;
    t += optionsHelp(pairDocumentOptions(), chinese) + optionsHelp(keyConditionOptions(), chinese) +
         optionsHelp(reconcileOptions(), chinese) + optionsHelp(pairOutputOptions(), chinese);
    return t + std::string(chinese ? kClosing.zh : kClosing.en);
}

const std::string& reconcileUsageText() {
    // Built once on first use and kept for the process: Chinese, a blank line, then English.
    static const std::string text = reconcileHelp(true) + "\n" + reconcileHelp(false);
    return text;
}

// nullopt with `error` on a usage error; `help` set when help was asked.
std::optional<ReconcileOptions> parseReconcile(const std::vector<std::string>& args, bool& help,
                                               std::string& error) {
    ReconcileOptions o;
    OptionParser parser;
    // Each table is bound to the subobject its store functions take. The static_casts give the
    // base references, and the reconcile options write into o.settings. The parser holds
    // references to `o`, so parsing must finish before `o` is returned.
    parser.add(pairDocumentOptions(), static_cast<ExtractOptions&>(o))
        .add(keyConditionOptions(), static_cast<ConditionOptions&>(o))
        .add(reconcileOptions(), o.settings)
        .add(pairOutputOptions(), static_cast<ExtractOptions&>(o));
    // Parsing starts at index 1, so args[0] is never read as an option.
    switch (parser.parse(args, 1, error)) {
        case OptionParser::Outcome::UsageError: return std::nullopt;
        // Help returns before the pair check, so "reconcile -h" alone works without -q, -s or -1.
        case OptionParser::Outcome::Help: help = true; return o;
        case OptionParser::Outcome::Parsed: break;
    }
    // Only a parse that completed gets the pair check. Its message becomes the usage error.
    if (error = checkPairOptions(o, "reconcile"); !error.empty()) return std::nullopt;
    return o;
}

// ---- the JSON report ----

void writeCounts(JsonWriter& json, const ReconcileCounts& c) {
    json.key("counts");
    json.beginObject(true);
    // The array fixes the JSON key order. Each count is widened to long long for
    // JsonWriter::value.
    const std::pair<const char*, long long> counts[] = {
        {"same", c.same},           {"changed", c.changed},           {"onlyQuery", c.onlyQuery},
        {"onlySource", c.onlySource}, {"likelyTypo", c.likelyTypo},   {"duplicateKey", c.duplicateKey},
        {"emptyKey", c.emptyKey},   {"changedCells", c.changedCells},
    };
    for (const auto& [name, n] : counts) {
        json.key(name);
        json.value(n);
    }
    json.endObject();
}

void writeTexts(JsonWriter& json, const char* name, const std::vector<std::string>& texts) {
    json.key(name);
    // A one-line array, e.g. "compared": ["名称", "数量"].
    json.beginArray(true);
    for (const std::string& t : texts) json.value(t);
    json.endArray();
}

void writeColumns(JsonWriter& json, const TableReconciliation& t) {
    json.key("columns");
    // A multi-line object holding three one-line arrays: compared, onlyQuery and onlySource.
    json.beginObject();
    writeTexts(json, "compared", t.comparedColumns);
    writeTexts(json, "onlyQuery", t.onlyQueryColumns);
    writeTexts(json, "onlySource", t.onlySourceColumns);
    json.endObject();
}

void writeCells(JsonWriter& json, const std::vector<CellChange>& cells) {
    json.key("cells");
    json.beginArray();
    for (const CellChange& c : cells) {
        // Each changed cell is written as one line with column, query text and source text.
        json.beginObject(true);
        json.key("column");
        json.value(c.column);
        json.key("query");
        json.value(c.query);
        json.key("source");
        json.value(c.source);
        json.endObject();
    }
    json.endArray();
}

// A source row: its row number and, since several source tables may take
// part, the number of its table.
void writeSourceRow(JsonWriter& json, const char* rowKey, const char* tableKey, const SourceRow& row) {
    // The keys are passed in so one SourceRow writes as sourceRow/sourceTable in changed and
    // likelyTypo entries, and as row/table in onlySource and invalidIds.
    json.key(rowKey);
    json.value(row.row);
    json.key(tableKey);
    json.value(row.table);
}

void writeChanged(JsonWriter& json, const TableReconciliation& t) {
    json.key("changed");
    json.beginArray();
    for (const ChangedRow& c : t.changed) {
        json.beginObject();
        json.key("key");
        json.value(c.key);
        json.key("queryRow");
        json.value(c.queryRow);
        // After the key and query row, the source row and its table are written, then the cells
        // array.
        writeSourceRow(json, "sourceRow", "sourceTable", c.source);
        writeCells(json, c.cells);
        json.endObject();
    }
    json.endArray();
}

void writeOneSide(JsonWriter& json, const TableReconciliation& t) {
    json.key("onlyQuery");
    json.beginArray();
    for (const QueryOnlyRow& r : t.onlyQuery) {
        json.beginObject(true);
        json.key("key");
        json.value(r.key);
        json.key("row");
        json.value(r.row);
        json.endObject();
    }
    json.endArray();
    json.key("onlySource");
    json.beginArray();
    for (const SourceOnlyRow& r : t.onlySource) {
        json.beginObject(true);
        json.key("key");
        json.value(r.key);
        // A source-only row gets row and table keys, unlike query-only rows, which carry only a
        // row number.
        writeSourceRow(json, "row", "table", r.row);
        json.endObject();
    }
    json.endArray();
}

void writeTypos(JsonWriter& json, const TableReconciliation& t) {
    json.key("likelyTypo");
    json.beginArray();
    for (const LikelyTypo& p : t.likelyTypos) {
        json.beginObject();
        json.key("queryKey");
        json.value(p.queryKey);
        json.key("sourceKey");
        json.value(p.sourceKey);
        json.key("queryRow");
        json.value(p.queryRow);
        writeSourceRow(json, "sourceRow", "sourceTable", p.source);
        // A likely typo carries both keys and the cells that differ between the paired rows.
        writeCells(json, p.cells);
        json.endObject();
    }
    json.endArray();
}

void writeDuplicates(JsonWriter& json, const TableReconciliation& t) {
    json.key("duplicateKey");
    json.beginArray();
    for (const DuplicateKey& d : t.duplicates) {
        json.beginObject(true);
        json.key("key");
        json.value(d.key);
        json.key("queryRows");
        json.beginArray(true);
        // Query rows are plain row numbers, since only one query table is reported per entry.
        for (int r : d.queryRows) json.value(r);
        json.endArray();
        json.key("sourceRows");
        json.beginArray(true);
        // Source rows and their tables are written as two parallel arrays in the same order.
        // sourceRows[i] belongs to table sourceTables[i].
        for (const SourceRow& r : d.sourceRows) json.value(r.row);
        json.endArray();
        json.key("sourceTables");
        json.beginArray(true);
        for (const SourceRow& r : d.sourceRows) json.value(r.table);
        json.endArray();
        json.endObject();
    }
    json.endArray();
}

void writeInvalidIds(JsonWriter& json, const TableReconciliation& t) {
    json.key("invalidIds");
    json.beginArray();
    for (const InvalidId& id : t.invalidIds) {
        json.beginObject(true);
        json.key("side");
        // The side is written as the text "query" or "source". The row then goes through
        // writeSourceRow for both sides.
        json.value(id.side == Side::Query ? "query" : "source");
        writeSourceRow(json, "row", "table", id.row);
        json.key("key");
        json.value(id.key);
        json.endObject();
    }
    json.endArray();
}

void writeTable(JsonWriter& json, const TableReconciliation& t) {
    json.beginObject();
    // Member order of each table object: query name, counts, columns, changed, onlyQuery,
    // onlySource, likelyTypo, duplicateKey, invalidIds.
    json.key("query");
    json.value(t.queryName);
    writeCounts(json, t.counts);
    writeColumns(json, t);
    writeChanged(json, t);
    writeOneSide(json, t);
    writeTypos(json, t);
    writeDuplicates(json, t);
    writeInvalidIds(json, t);
    json.endObject();
}

std::string reconcileJson(const std::string& status, const KeyNormalisation& folds, const Reconciliation& r,
                          const std::vector<Message>& messages, bool stopped, const DocumentTroubles& troubles) {
    JsonWriter json;
    json.beginObject();
    json.key("status");
    json.value(status);
    json.key("stopped");
    json.value(stopped);
    // Top-level order: status, stopped, normalisation, messages, the optional incomplete, omitted,
    // totals, tables.
    writeNormalisation(json, folds);
    writeMessages(json, messages);
    writeIncomplete(json, troubles.incomplete);
    writeOmitted(json, troubles.omitted);
    json.key("totals");
    json.beginObject();
    // writeCounts writes its own "counts" key, so the totals read {"totals": {"counts": {…}}}.
    writeCounts(json, r.totals);
    json.endObject();
    json.key("tables");
    json.beginArray();
    // One object per entry of r.tables. An empty result still writes "tables": [].
    for (const TableReconciliation& t : r.tables) writeTable(json, t);
    json.endArray();
    json.endObject();
    return json.text();
}

// ---- the plain-text report ----

std::string sourceRowText(const SourceRow& r) {
    // Table 2, row 5 gives "被提取表2第5行".
    return "被提取表" + std::to_string(r.table) + "第" + std::to_string(r.row) + "行";
}

std::string cellsText(const std::vector<CellChange>& cells) {
    std::string text;
    for (const CellChange& c : cells)
        text += "\t" + escapedCell(c.column) + "：" + escapedCell(c.query) + " → " + escapedCell(c.source);
    return text;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string text;
    // Names are joined with "、". An empty list prints "（无）" so the line never ends bare.
    for (const std::string& t : texts) text += (text.empty() ? "" : "、") + escapedCell(t);
    return text.empty() ? "（无）" : text;
}

// One class's heading and its count; nothing is printed for an empty class.
bool heading(std::ostream& out, const char* caption, size_t rows) {
    // Returns whether rows follow, so each caller's loop runs only under a printed heading.
    if (rows > 0) out << caption << " " << rows << "：\n";
    return rows > 0;
}

void tableText(const TableReconciliation& t, std::ostream& out) {
    const ReconcileCounts& c = t.counts;
    // The first line of each table gives the status from its counts and the empty-key count.
    // Empty-key rows are only counted, never listed.
    out << "== " << t.k << " " << t.queryName << "  " << reconcileStatus(c) << "，空键 " << c.emptyKey << "\n";
    out << "比较的列：" << joined(t.comparedColumns) << "\n";
    if (!t.onlyQueryColumns.empty()) out << "只在需提取中的列：" << joined(t.onlyQueryColumns) << "\n";
    if (!t.onlySourceColumns.empty()) out << "只在被提取中的列：" << joined(t.onlySourceColumns) << "\n";
    if (heading(out, rowClassCaption(RowClass::Changed), t.changed.size()))
        for (const ChangedRow& r : t.changed)
            out << "  " << escapedCell(r.key) << "\t需提取第" << r.queryRow << "行\t" << sourceRowText(r.source)
                << cellsText(r.cells) << "\n";
    if (heading(out, rowClassCaption(RowClass::OnlyQuery), t.onlyQuery.size()))
        for (const QueryOnlyRow& r : t.onlyQuery) out << "  " << escapedCell(r.key) << "\t需提取第" << r.row << "行\n";
    if (heading(out, rowClassCaption(RowClass::OnlySource), t.onlySource.size()))
        for (const SourceOnlyRow& r : t.onlySource) out << "  " << escapedCell(r.key) << "\t" << sourceRowText(r.row) << "\n";
    if (heading(out, rowClassCaption(RowClass::LikelyTypo), t.likelyTypos.size()))
        for (const LikelyTypo& p : t.likelyTypos)
            out << "  " << escapedCell(p.queryKey) << " ≈ " << escapedCell(p.sourceKey) << "\t需提取第" << p.queryRow
                << "行\t" << sourceRowText(p.source) << cellsText(p.cells) << "\n";
    if (heading(out, rowClassCaption(RowClass::DuplicateKey), t.duplicates.size()))
        for (const DuplicateKey& d : t.duplicates) {
            out << "  " << escapedCell(d.key);
            for (int r : d.queryRows) out << "\t需提取第" << r << "行";
            for (const SourceRow& r : d.sourceRows) out << "\t" << sourceRowText(r);
            out << "\n";
        }
    if (heading(out, reconcile::kInvalidIdNote, t.invalidIds.size()))
        for (const InvalidId& id : t.invalidIds)
            out << "  " << escapedCell(id.key) << "\t"
                << (id.side == Side::Query ? "需提取第" + std::to_string(id.row.row) + "行" : sourceRowText(id.row))
                << "\n";
}

}  // namespace

int runReconcileCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        bool showProgress) {
    std::string error;
    bool help = false;
    const std::optional<ReconcileOptions> o = parseReconcile(args, help, error);
    // Usage problems print the message and both languages' usage text on err, and exit with
    // kExitUsage.
    auto usage = [&](const std::string& problem) {
        err << "corrivo-cli: " << problem << "\n\n" << reconcileUsageText();
        return int(kExitUsage);
    };
    if (!o) return usage(error);
    if (help) {
        // Help goes to stdout with exit 0, and no document is read.
        out << reconcileUsageText();
        return kExitOk;
    }

    Workspace ws;
    // A panel that setPanel refuses is also a usage error, reported before any document is opened.
    if (std::string problem = setPanel(ws, *o); !problem.empty()) return usage(problem);
    ws.reconcileMode.checked = true;
    ws.reconcileIgnoreColumns = o->settings.ignoreColumns;
    ws.reconcileTolerance = o->settings.tolerance;

    ConsolePort port(err, showProgress);
    DocumentTroubles troubles;
    Reconciliation result;
    std::string status;  // the run's status line, before an export writes its own
    const int code = runPair(ws, port, *o, err, troubles, [&] {
        requestReconciliation(ws, port, readReconcileRequest(ws, ws.reconcileIgnoreColumns, ws.reconcileTolerance),
                              &result);
        // The status is captured inside the pass, right after the reconciliation and before
        // runPair exports.
        status = ws.status.text;
    });
    port.endProgress();
    // If the pass never ran, as when an import failed, the status line is whatever the workspace
    // holds now.
    if (status.empty()) status = ws.status.text;
    if (o->json) {
        // "stopped" is true only for kExitStopped. A file failure reports false.
        out << reconcileJson(status, ws.keyNormalisation, result, port.messages, code == kExitStopped, troubles)
            << '\n';
    } else {
        out << status << '\n';
        // Only the tables held in `result` are printed. When the pass never ran, only the status
        // line appears.
        for (const TableReconciliation& t : result.tables) tableText(t, out);
    }
    // A partly-read document turns any code into kExitFile, even a completed run whose result was
    // written.
    return troubles.status(code);
}

}  // namespace corrivo::cli
