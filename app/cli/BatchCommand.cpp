// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo-cli batch: the batch run of the window over two lists of documents
// given on the command line, on the same code (runBatch).
#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "app/cli/Options.h"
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

// One worker per core, at least one.
int defaultJobs() { return std::max(1, int(std::thread::hardware_concurrency())); }

// Holds every batch option in one object. parseBatch hands its ConditionOptions base to the shared
// condition declarations and `settings` to the reconcile declarations, and the batch-only fields
// follow here.
struct BatchOptions : ConditionOptions {
    std::vector<std::string> queries, sources;
    bool autoName = false;
    // These are optional so checkBatch can tell "not given" from any given path. Exactly one of
    // `output` and `autoName` must end up set, and `outDir` is allowed only with `autoName`.
    std::optional<std::string> outDir, output;
    bool json = false;
    bool reconcile = false;
    ReconcileSettings settings;
    // runBatchCommand turns 0 into defaultJobs(). storeJobs never stores 0, so 0 always means
    // "--jobs not given".
    int jobs = 0;  // 0: one worker per core
};

using B = BatchOptions;

// Accepts only one to four decimal digits, so std::stoi never sees a sign, a space or a number too
// large for int. For example "8" and "0008" both store 8, while "0", "", "-2", "3x" and "12345"
// all return the usage error. An empty string means the value was stored.
std::string storeJobs(B& o, const std::string& text) {
    int n = 0;
    const bool digits = !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
    if (digits) n = std::stoi(text);
    if (n < 1) return "--jobs 应为正整数 (--jobs: a whole number, 1 or more): " + text;
    o.jobs = n;
    return {};
}

// The documents, before the condition options in the help.
const Option<B> kDocumentLists[] = {
    {{"--queries", "", Takes::Values, {"文档…", "DOC..."},
      {"需提取的文档，直到下一个选项为止", "query documents, up to the next option"}},
     storeItem<&B::queries>},
    {{"--sources", "", Takes::Values, {"文档…", "DOC..."},
      {"被提取的文档，直到下一个选项为止", "source documents, up to the next option"}},
     storeItem<&B::sources>},
};

// --summary means, in a batch, that each query document is exported once.
constexpr Text kSummaryHelp{"开启1对N汇总：每个需提取文档只导出一次",
                            "check \"开启1对N汇总\": each query document is exported once"};

// The rules between these options are not part of the declarations. These are -o against
// --auto-name, --out-dir only with --auto-name, and --reconcile against --all and --summary;
// checkBatch enforces them after parsing.
const Option<B> kBatchOptions[] = {
    {{"--auto-name", "", Takes::Nothing, {}, {"开启自动命名：每次导出的文件名带时间",
                                               "check \"开启自动命名\": each export's name carries the time"}},
     storeSwitch<&B::autoName>},
    {{"--out-dir", "", Takes::Value, {"目录", "DIR"},
      {"结果目录，只能与 --auto-name 一起使用\n（默认：主目录下的“日期比对结果”）",
       "folder of the results, only with --auto-name\n(default: \"<date>比对结果\" in the home folder)"}},
     storeText<&B::outDir>},
    {{"--output", "-o", Takes::Value, {"结果.xlsx", "OUT.xlsx"},
      {"不自动命名时的结果文件（.xlsx 或 .xls，不能是文件夹）；\n其后的导出为“结果 (2).xlsx”……，\n"
       "已有的结果不替换，接着其中最大的编号写入",
       "the result file without --auto-name (.xlsx or .xls,\nnever a folder); the exports after it are\n"
       "\"OUT (2).xlsx\", ...; no file is replaced: the series\ngoes on after the highest number present"}},
     storeText<&B::output>},
    {{"--json", "", Takes::Nothing, {}, {"在标准输出上输出 JSON 报告", "print a JSON report on stdout"}},
     storeSwitch<&B::json>},
    {{"--reconcile", "", Takes::Nothing, {},
      {"核对差异而不是比对提取：每一对导出一个核对结果工作簿\n（只用“等同”；不能与 --all、--summary 一起使用）",
       "reconcile instead of extracting: one reconciliation\nworkbook per pair (等同 only; not with --all or\n"
       "--summary)"}},
     storeSwitch<&B::reconcile>},
};

// Kept apart from kBatchOptions so that batchHelp can list --jobs after the reconcile options.
const Option<B> kWorkerOptions[] = {
    {{"--jobs", "", Takes::Value, {"N", "N"},
      {"同时比对的对数（工作线程数），默认为处理器核数；\n内存用量随工作线程数增加",
       "pairs run at once (workers); default: the number of\ncores. Memory grows with the number of workers"}},
     storeJobs},
};

// The usage head for batch, in both languages; batchHelp picks one half.
constexpr Text kSynopsis{
    "  corrivo-cli batch --queries 文档… --sources 文档… -1 列头 [条件选项] [--summary]\n"
    "                    [--auto-name] [--out-dir 目录 | -o 结果.xlsx] [--json]\n"
    "                    [--reconcile [--ignore-columns A,B] [--tolerance 数]] [--jobs N]\n\n"
    "把每个需提取文档与每个被提取文档逐对比对（需提取文档在外层），并导出结果。\n",
    "  corrivo-cli batch --queries DOC... --sources DOC... -1 HEADER [condition options]\n"
    "                    [--summary] [--auto-name] [--out-dir DIR | -o OUT.xlsx] [--json]\n"
    "                    [--reconcile [--ignore-columns A,B] [--tolerance X]] [--jobs N]\n\n"
    "Compares every query document with every source document (query documents\n"
    "outside) and exports the results.\n"};

// The closing paragraph of batch's help, with the exit statuses that runBatchCommand returns.
constexpr Text kClosing{
    "-o 与 --auto-name 必须给出其一。结果文件夹在读取任何文档之前先试写一个文件，无法写入时比对不开始。\n"
    "退出状态：0 每一对都已比对并导出，2 用法错误，3 有文档无法读取（或只读出部分数据表）\n"
    "或结果无法写入，4 有比对因提示而中止（列头不存在、没有可比对的表格）。\n",
    "-o is required unless --auto-name is given; --out-dir DIR goes only with\n"
    "--auto-name. -o names a file of a kind that can be written (.xlsx or .xls; a\n"
    "name without an extension gets .xlsx), never a folder. The folder of the\n"
    "results is made and tried (a file is made and removed there) before any\n"
    "document is read. Exit status: 0 every pair ran and was exported, 2 usage\n"
    "error, 3 a document could not be read (or only some of its tables) or a\n"
    "result could not be written, 4 some pass stopped (a header missing, no table\n"
    "to compare).\n"};

// Builds one language of the batch help in this order: synopsis, document lists, a one-line
// mention of the condition options, then the full --summary entry, batch, reconcile and worker
// options, and the closing text.
std::string batchHelp(bool chinese) {
    std::string t = chinese ? "用法：\n" : "Usage:\n";
    t += chinese ? kSynopsis.zh : kSynopsis.en;
    t += optionsHelp(kDocumentLists, chinese);
    t += "  " + optionNames(conditionOptions(), "--summary") +
         (chinese ? "   条件，与 extract 相同\n" : "   conditions, as for extract\n");
    // Looks up --summary's own declaration, so its name and value shape come from the shared table
    // while the text shown is the batch meaning in kSummaryHelp.
    for (const Option<ConditionOptions>& o : conditionOptions())
        if (o.info.name == "--summary") t += optionHelp(o.info, chinese, chinese ? kSummaryHelp.zh : kSummaryHelp.en);
    t += optionsHelp(kBatchOptions, chinese) + optionsHelp(reconcileOptions(), chinese) +
         optionsHelp(kWorkerOptions, chinese);
    return t + std::string(chinese ? kClosing.zh : kClosing.en);
}

// Built once, on first use, with Chinese first and English after. The same text is printed for
// --help on stdout and after every usage error on stderr.
const std::string& batchUsageText() {
    static const std::string text = batchHelp(true) + "\n" + batchHelp(false);
    return text;
}

// What the declarations cannot check alone. "" or the usage error.
std::string checkBatch(const BatchOptions& o) {
    // Rules are checked in order and the first one broken is the error returned. For example, a
    // run without --queries reports that even when -o is also missing.
    if (o.queries.empty() || o.sources.empty()) return "batch 需要 --queries 和 --sources (batch needs --queries and --sources)";
    if (o.header1.empty()) return "batch 需要 -1 (batch needs -1)";
    if (std::string problem = checkConditions(o); !problem.empty()) return problem;
    // Together with the next check, this makes -o and --auto-name exactly one of two.
    if (!o.autoName && !o.output) return "不自动命名时需要 -o (-o is required unless --auto-name is given)";
    if (o.autoName && o.output) return "--auto-name 与 -o 不能同时使用 (--auto-name and -o exclude each other)";
    if (o.output) {
        // Only workbooks are written; "r.ods" would silently become
        // "r.ods.xlsx".
        const std::string extension = asciiLower(office::fileExtension(*o.output));
        // A name with no extension is let through, since the closing help says it gets .xlsx. The
        // comparison is lower-cased, so "r.XLS" passes, while "r.ods" gives ".ods" and is refused.
        if (!extension.empty() && extension != ".xlsx" && extension != ".xls")
            return "结果文件只能是 .xlsx 或 .xls 工作簿，不能写成 " + extension +
                   " (the result can be written only as .xlsx or .xls): " + *o.output;
    }
    if (o.outDir && !o.autoName) return "--out-dir 只能与 --auto-name 一起使用 (--out-dir goes only with --auto-name)";
    if (o.reconcile && (o.all || o.summary))
        return "--reconcile 不能与 --all、--summary 一起使用 (--reconcile goes without --all and --summary)";
    // An explicit "--tolerance 0" cannot be told apart from no tolerance, so only a nonzero
    // tolerance or a non-empty column list counts as given here.
    if (!o.reconcile && (!o.settings.ignoreColumns.empty() || o.settings.tolerance != 0))
        return "--ignore-columns 和 --tolerance 只能与 --reconcile 一起使用 (--ignore-columns and --tolerance go only "
               "with --reconcile)";
    return {};
}

// nullopt with `error` on a usage error; `help` set when help was asked.
std::optional<BatchOptions> parseBatch(const std::vector<std::string>& args, bool& help, std::string& error) {
    // One options object feeds all five declaration tables. The condition table writes only the
    // ConditionOptions part, and the reconcile table writes only `settings`.
    BatchOptions o;
    OptionParser parser;
    parser.add(kDocumentLists, o)
        .add(conditionOptions(), static_cast<ConditionOptions&>(o))
        .add(kBatchOptions, o)
        .add(reconcileOptions(), o.settings)
        .add(kWorkerOptions, o);
    // Parsing starts at index 1 because args[0] is the word "batch" itself.
    switch (parser.parse(args, 1, error)) {
        case OptionParser::Outcome::UsageError: return std::nullopt;
        // Help returns before checkBatch, so "batch --help" works without the otherwise required
        // --queries, --sources and -1.
        case OptionParser::Outcome::Help: help = true; return o;
        case OptionParser::Outcome::Parsed: break;
    }
    // `error` gets checkBatch's result either way; only a non-empty result turns the call into a
    // usage error.
    if (error = checkBatch(o); !error.empty()) return std::nullopt;
    return o;
}

// The console port, with the folder dialog answered from --out-dir (or
// cancelled, which gives the dated folder under the home folder).
class BatchConsolePort : public ConsolePort {
public:
    using ConsolePort::ConsolePort;
    // Every folder request is answered with the --out-dir path. Without --out-dir it answers
    // nullopt, which stands for a cancelled dialog.
    std::optional<std::string> askFolder(const FileDialogRequest&) override { return folder; }
    std::optional<std::string> folder;
};

// The "kind" strings of the JSON failures; "" appears only for a value outside the enum.
const char* kindName(BatchFailure::Kind kind) {
    switch (kind) {
        case BatchFailure::Unreadable: return "unreadable";
        case BatchFailure::NotRun: return "not-run";
        case BatchFailure::NotWritten: return "not-written";
        case BatchFailure::Incomplete: return "incomplete";
    }
    return "";
}

// The "end" string of the JSON report. Note that CheckFailed is reported as "checked".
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

// Keys are written in a fixed order. "holds" is parallel to "written" by index, each failure
// carries the query and source row numbers of its pair, and "omitted" appears only when some
// sheets were left out.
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

// Returns the process exit status. All output except the status line or the JSON report goes to
// `err`.
int runBatchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool showProgress) {
    std::string error;
    bool help = false;
    const std::optional<BatchOptions> o = parseBatch(args, help, error);
    // Every usage error prints the problem, a blank line and both languages of the batch help, and
    // then yields kExitUsage.
    auto usage = [&](const std::string& problem) {
        err << "corrivo-cli: " << problem << "\n\n" << batchUsageText();
        return int(kExitUsage);
    };
    if (!o) return usage(error);
    // Help goes to stdout and exits with kExitOk, unlike the usage text after an error.
    if (help) {
        out << batchUsageText();
        return kExitOk;
    }

    Workspace ws;
    setMultiDocumentMode(ws, true);
    // setPanel can still refuse the conditions after parsing; that refusal is also a usage error.
    if (std::string problem = setPanel(ws, *o); !problem.empty()) return usage(problem);
    ws.reconcileMode.checked = o->reconcile;
    ws.reconcileIgnoreColumns = o->settings.ignoreColumns;
    ws.reconcileTolerance = o->settings.tolerance;
    // hardware_concurrency() may report 0, which defaultJobs raises to one worker.
    ws.batchJobs = o->jobs > 0 ? o->jobs : defaultJobs();
    ws.autoNaming.checked = o->autoName;
    AppendPaths(ws.queryDocuments, o->queries);
    AppendPaths(ws.sourceDocuments, o->sources);

    BatchConsolePort port(err, showProgress);
    // Without -o, savePath is left as the port has it, and naming falls to --auto-name.
    if (o->output) port.savePath = *o->output;
    if (o->outDir) {
        // Made (or refused) by the run before the first pair.
        port.folder = std::filesystem::absolute(*o->outDir).string();
    }

    // endProgress comes before the "written" lines so the progress display on `err` is closed
    // first.
    const BatchReport report = runBatch(ws, port);
    port.endProgress();
    // Each written path is followed by what it holds; holdsText is added only when writtenHolds
    // has an entry at that index.
    for (size_t k = 0; k < report.written.size(); ++k)
        err << "结果已写入 (written): " << report.written[k]
            << (k < report.writtenHolds.size() ? holdsText(report.writtenHolds[k]) : std::string()) << '\n';
    // stdout carries exactly one thing, either the JSON report or the status line.
    if (o->json)
        out << reportJson(ws, report, port.messages) << '\n';
    else
        out << ws.status.text << '\n';

    // CheckFailed gives 2, Busy and Cancelled give kExitStopped, and Refused gives kExitFile. Only
    // Finished and Stopped go on to the per-pair checks below.
    switch (report.end) {
        case BatchEnd::CheckFailed: return kExitUsage;
        case BatchEnd::Busy:
        case BatchEnd::Cancelled: return kExitStopped;
        case BatchEnd::Refused: return kExitFile;
        case BatchEnd::Finished:
        case BatchEnd::Stopped: break;
    }
    // A file failure outranks unfinished pairs: a run with both returns kExitFile.
    if (report.anyFileFailure()) return kExitFile;
    if (report.pairsNotDone() > 0) return kExitStopped;
    return kExitOk;
}

}  // namespace corrivo::cli
