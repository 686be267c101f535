// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo-cli batch: the batch run of the window over two lists of documents
// given on the command line, on the same code (runBatch).
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/cli/Arguments.h"
#include "app/cli/Cli.h"
#include "app/cli/ConsolePort.h"
#include "app/cli/Json.h"
#include "batch/BatchRun.h"
#include "batch/DocumentLists.h"
#include "engine/TextRules.h"
#include "engine/Workspace.h"
#include "import/WorkbookImport.h"
#include "office/DocumentKinds.h"

namespace corrivo::cli {

namespace {

const char* batchUsageText() {
    return R"(用法：
  corrivo-cli batch --queries 文档… --sources 文档… -1 列头 [条件选项] [--summary]
                    [--auto-name] [--out-dir 目录 | -o 结果.xlsx] [--json]

把每个需提取文档与每个被提取文档逐对比对（需提取文档在外层），并导出结果。
  --queries 文档…         需提取的文档，直到下一个选项为止
  --sources 文档…         被提取的文档，直到下一个选项为止
  -1/-2/--op1/--op2/--join/--all/--fuzzy/--normalize   条件，与 extract 相同
  --summary               开启1对N汇总：每个需提取文档只导出一次
  --auto-name             开启自动命名：每次导出的文件名带时间
  --out-dir 目录          结果目录，只能与 --auto-name 一起使用
                          （默认：主目录下的“日期比对结果”）
  -o, --output 结果.xlsx  不自动命名时的结果文件（.xlsx 或 .xls，不能是文件夹）；
                          其后的导出为“结果 (2).xlsx”……，
                          已有的结果不替换，接着其中最大的编号写入
结果文件夹在读取任何文档之前先试写一个文件，无法写入时比对不开始。
  --json                  在标准输出上输出 JSON 报告
退出状态：0 每一对都已比对并导出，2 用法错误，3 有文档无法读取（或只读出部分数据表）
或结果无法写入，4 有比对因提示而中止（列头不存在、没有可比对的表格）。

Usage:
  corrivo-cli batch --queries DOC... --sources DOC... -1 HEADER [condition options]
                    [--summary] [--auto-name] [--out-dir DIR | -o OUT.xlsx] [--json]

Compares every query document with every source document (query documents
outside) and exports the results. -o is required unless --auto-name is given;
--out-dir DIR goes only with --auto-name. -o names a file of a kind that can
be written (.xlsx or .xls; a name without an extension gets .xlsx), never a
folder. The exports of -o form the series OUT.xlsx, "OUT (2).xlsx", ... and
begin after the highest number already present: no file is replaced. The
folder of the results is made and tried (a file is made and removed there)
before any document is read. Exit status: 0 every pair ran and was
exported, 2 usage error, 3 a document could not be read (or only some of its
tables) or a result could not be written, 4 some pass stopped (a header
missing, no table to compare).
)";
}

struct BatchOptions {
    std::vector<std::string> queries, sources;
    std::vector<std::string> panelArgs;  // forwarded to the extract parser
    bool autoName = false;
    std::optional<std::string> outDir, output;
    bool json = false;
    bool help = false;
};

bool startsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// nullopt with `error` on a usage error.
std::optional<BatchOptions> parseBatch(const std::vector<std::string>& args, std::string& error) {
    static const std::set<std::string> panelValued = {"-1", "--header1", "-2", "--header2",
                                                      "--op1", "--op2", "--join", "--normalize"};
    static const std::set<std::string> panelFlags = {"--all", "--fuzzy", "--summary"};
    BatchOptions o;
    for (size_t i = 1; i < args.size(); ++i) {
        Argument option(args, i, error);
        const std::string arg = option.name();
        const std::optional<std::string>& inlineValue = option.inlineValue();
        auto value = [&](std::string& into) { return option.value(into); };
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return o;
        }
        if (arg == "--queries" || arg == "--sources") {
            std::vector<std::string>& list = arg == "--queries" ? o.queries : o.sources;
            if (inlineValue) list.push_back(*inlineValue);
            while (i + 1 < args.size() && !startsOption(args[i + 1])) list.push_back(args[++i]);
            if (list.empty()) {
                error = "选项缺少文档 (option needs documents): " + arg;
                return std::nullopt;
            }
        } else if (arg == "--auto-name") {
            o.autoName = true;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--out-dir") {
            std::string dir;
            if (!value(dir)) return std::nullopt;
            o.outDir = dir;
        } else if (arg == "-o" || arg == "--output") {
            std::string file;
            if (!value(file)) return std::nullopt;
            o.output = file;
        } else if (panelValued.count(arg)) {
            std::string v;
            if (!value(v)) return std::nullopt;
            o.panelArgs.push_back(arg);
            o.panelArgs.push_back(v);
        } else if (panelFlags.count(arg)) {
            o.panelArgs.push_back(arg);
        } else {
            error = "未知选项 (unknown option): " + arg;
            return std::nullopt;
        }
    }
    if (o.queries.empty() || o.sources.empty()) {
        error = "batch 需要 --queries 和 --sources (batch needs --queries and --sources)";
        return std::nullopt;
    }
    if (!o.autoName && !o.output) {
        error = "不自动命名时需要 -o (-o is required unless --auto-name is given)";
        return std::nullopt;
    }
    if (o.autoName && o.output) {
        error = "--auto-name 与 -o 不能同时使用 (--auto-name and -o exclude each other)";
        return std::nullopt;
    }
    if (o.output) {
        // Only workbooks are written; "r.ods" would silently become
        // "r.ods.xlsx".
        const std::string extension = asciiLower(office::fileExtension(*o.output));
        if (!extension.empty() && extension != ".xlsx" && extension != ".xls") {
            error = "结果文件只能是 .xlsx 或 .xls 工作簿，不能写成 " + extension +
                    " (the result can be written only as .xlsx or .xls): " + *o.output;
            return std::nullopt;
        }
    }
    if (o.outDir && !o.autoName) {
        error = "--out-dir 只能与 --auto-name 一起使用 (--out-dir goes only with --auto-name)";
        return std::nullopt;
    }
    return o;
}

// The console port, with the folder dialog answered from --out-dir (or
// cancelled, which gives the dated folder under the home folder).
class BatchConsolePort : public ConsolePort {
public:
    using ConsolePort::ConsolePort;
    std::optional<std::string> askFolder(const FileDialogRequest&) override { return folder; }
    std::optional<std::string> folder;
};

const char* kindName(BatchFailure::Kind kind) {
    switch (kind) {
        case BatchFailure::Unreadable: return "unreadable";
        case BatchFailure::NotRun: return "not-run";
        case BatchFailure::NotWritten: return "not-written";
        case BatchFailure::Incomplete: return "incomplete";
    }
    return "";
}

const char* endName(BatchEnd end) {
    switch (end) {
        case BatchEnd::CheckFailed: return "checked";
        case BatchEnd::Busy: return "busy";
        case BatchEnd::Cancelled: return "cancelled";
        case BatchEnd::Refused: return "refused";
        case BatchEnd::Finished: return "finished";
        case BatchEnd::Stopped: return "stopped";
    }
    return "";
}

std::string reportJson(const Workspace& ws, const BatchReport& r, const std::vector<Message>& messages) {
    JsonWriter json;
    json.beginObject();
    json.key("status");
    json.value(ws.status.text);
    json.key("end");
    json.value(endName(r.end));
    json.key("pairs");
    json.value(r.pairs);
    json.key("pairsDone");
    json.value(r.pairsDone);
    writeNormalisation(json, ws.keyNormalisation);
    json.key("documentReads");
    json.value(r.documentReads);
    json.key("documentReuses");
    json.value(r.documentReuses);
    json.key("written");
    json.beginArray();
    for (const std::string& path : r.written) json.value(path);
    json.endArray();
    // What each written file holds, in the order of "written".
    json.key("holds");
    json.beginArray();
    for (const BatchReport::Holds& h : r.writtenHolds) {
        json.beginObject(true);
        json.key("query");
        json.value(h.query);
        json.key("sources");
        json.beginArray();
        for (const std::string& source : h.sources) json.value(source);
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.key("failures");
    json.beginArray();
    for (const BatchFailure& f : r.failures) {
        json.beginObject(true);
        json.key("kind");
        json.value(kindName(f.kind));
        json.key("query");
        json.value(f.queryRow);
        json.key("source");
        json.value(f.sourceRow);
        json.key("document");
        json.value(f.document);
        json.key("reason");
        json.value(f.reason);
        json.endObject();
    }
    json.endArray();
    writeOmitted(json, r.omitted);
    writeMessages(json, messages);
    json.endObject();
    return json.text();
}

}  // namespace

int runBatchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool showProgress) {
    std::string error;
    const std::optional<BatchOptions> o = parseBatch(args, error);
    auto usage = [&](const std::string& problem) {
        err << "corrivo-cli: " << problem << "\n\n" << batchUsageText();
        return int(kExitUsage);
    };
    if (!o) return usage(error);
    if (o->help) {
        out << batchUsageText();
        return kExitOk;
    }
    // The condition options go through the extract parser, so both commands
    // accept and check them alike.
    std::vector<std::string> extractArgs = {"extract", "-q", "-", "-s", "-"};
    extractArgs.insert(extractArgs.end(), o->panelArgs.begin(), o->panelArgs.end());
    const std::optional<Command> cmd = parseArguments(extractArgs, error);
    if (!cmd || cmd->kind != Command::Extract) return usage(cmd ? "-h" : error);

    Workspace ws;
    setMultiDocumentMode(ws, true);
    if (std::string problem = setPanel(ws, cmd->extract); !problem.empty()) return usage(problem);
    ws.autoNaming.checked = o->autoName;
    AppendPaths(ws.queryDocuments, o->queries);
    AppendPaths(ws.sourceDocuments, o->sources);

    BatchConsolePort port(err, showProgress);
    if (o->output) port.savePath = *o->output;
    if (o->outDir) {
        // Made (or refused) by the run before the first pair.
        port.folder = std::filesystem::absolute(*o->outDir).string();
    }

    const BatchReport report = runBatch(ws, port);
    port.endProgress();
    for (size_t k = 0; k < report.written.size(); ++k)
        err << "结果已写入 (written): " << report.written[k]
            << (k < report.writtenHolds.size() ? holdsText(report.writtenHolds[k]) : std::string()) << '\n';
    if (o->json)
        out << reportJson(ws, report, port.messages) << '\n';
    else
        out << ws.status.text << '\n';

    switch (report.end) {
        case BatchEnd::CheckFailed: return kExitUsage;
        case BatchEnd::Busy:
        case BatchEnd::Cancelled: return kExitStopped;
        case BatchEnd::Refused: return kExitFile;
        case BatchEnd::Finished:
        case BatchEnd::Stopped: break;
    }
    if (report.anyFileFailure()) return kExitFile;
    if (report.pairsNotDone() > 0) return kExitStopped;
    return kExitOk;
}

}  // namespace corrivo::cli
