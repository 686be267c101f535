// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Cli.h"

#include <array>
#include <cstring>

#include "app/cli/ConsolePort.h"
#include "app/cli/DeleteColumnsCommand.h"
#include "app/cli/Json.h"
#include "app/cli/Options.h"
#include "app/cli/PairRun.h"
#include "engine/Version.h"
#include "engine/Extraction.h"
#include "engine/Workspace.h"
#include "office/DocumentKinds.h"

namespace corrivo::cli {

namespace {

// The kinds of document read, from the office layer's table: one line per
// kind for the Chinese part, the extensions for the English part.
std::string readableKindsText(bool chinese) {
    // In Chinese, a new line with the group label starts whenever the group changes, and
    // extensions within a group are joined with "、". In English, all extensions share one line,
    // separated by spaces. For example, types (G,.a), (G,.b), (H,.c) give "  G：.a、.b", then "
    // H：.c" in Chinese, and "  .a .b .c" in English.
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

// show's only option; its document comes as an operand, registered in parseArguments.
const Option<ShowOptions> kShowOptions[] = {
    {{"--json", "", Takes::Nothing, {}, {"在标准输出上输出 JSON", "print one JSON object on stdout"}},
     storeSwitch<&ShowOptions::json>},
};

// The parts of the overview that are prose, in both languages.
constexpr Text kOptionValues{
    "选项的值写作“--选项 值”或“--选项=值”，两者相同；不带值的选项（如 --json、--all）\n"
    "写成“--选项=值”时是用法错误。每个命令都是如此。\n",
    "An option's value may follow it (--option VALUE) or be joined to it with \"=\"\n"
    "(--option=VALUE); an option that takes no value (--json, --all) refuses\n"
    "--option=VALUE as a usage error. This holds for every command.\n"};
constexpr Text kExtractHead{"extract  导入需提取文档和被提取文档，按条件比对提取，可导出结果工作簿。\n",
                            "extract  imports the query and the source document, extracts the source rows\n"
                            "         that match the conditions, and optionally exports the result workbook.\n"};
constexpr Text kShowHead{"show     导入一个文档，列出它产生的十张需提取表。\n",
                         "show     imports one document and lists the ten query tables it gives.\n"};
// The exit statuses of extract and show, printed at the end of the overview.
constexpr Text kExitStatus{
    "退出状态：0 比对完成（不带 -o 时无论是否找到），1 没有找到数据行，-o 的结果文件未写入，2 用法错误，3 "
    "文档无法读取（或只读出部分数据表）或结果无法写入，\n4 比对因提示而中止（列头不存在、没有选择表格等）或没有需提取表或被提取表参与比对。\n"
    "提示信息（标题和内容）输出到标准错误。\n",
    "Exit status: 0 the run completed (found or not, without -o), 1 nothing was\n"
    "found, so -o wrote no file, 2 usage error, 3 a document\n"
    "could not be read (or only some of its tables) or the result could not be\n"
    "written, 4 the run stopped with a\n"
    "message (missing header, nothing selected) or no query or no source table took\n"
    "part. Messages (title and text) go to stderr.\n"};

// Chooses the half of a two-language text.
std::string_view in(const Text& text, bool chinese) { return chinese ? text.zh : text.en; }

// One language's half of the overview: the synopsis and the list of
// commands from the command table, the kinds read, extract's and show's
// options from their declarations.
std::string overview(bool chinese) {
    // The synopsis lists every command that has one. The command list below skips those whose
    // summary is empty, which here are --help and --version.
    std::string t = chinese ? "用法：\n" : "Usage:\n";
    for (const CommandEntry& c : commands())
        if (!in(c.synopsis, chinese).empty()) t += "  corrivo-cli " + std::string(in(c.synopsis, chinese)) + "\n";
    t += chinese ? "\n命令：\n" : "\nCommands:\n";
    for (const CommandEntry& c : commands()) {
        if (in(c.summary, chinese).empty()) continue;
        // Names are padded so summaries start at column 17; for example "extract" (7 characters)
        // gets 9 spaces.
        t += "  " + std::string(c.name) + std::string(16 - c.name.size(), ' ') + std::string(in(c.summary, chinese)) + "\n";
    }
    t += chinese ? "\n能读取的文档：\n" : "\nDocuments read (letter case does not matter):\n";
    t += readableKindsText(chinese) + "\n" + std::string(in(kOptionValues, chinese)) + "\n";
    t += in(kExtractHead, chinese);
    t += optionsHelp(pairDocumentOptions(), chinese) + optionsHelp(conditionOptions(), chinese) +
         optionsHelp(pairOutputOptions(), chinese);
    t += std::string(in(kShowHead, chinese)) + optionsHelp(kShowOptions, chinese);
    return t + "\n" + std::string(in(kExitStatus, chinese));
}

// Prints the problem, then the whole two-language overview, and returns kExitUsage (2).
int usageError(std::ostream& err, const std::string& error) {
    err << "corrivo-cli: " << error << "\n\n" << usageText();
    return kExitUsage;
}

}  // namespace

// Built once on first use, Chinese first. It serves both --help and every usage error of extract
// and show.
const std::string& usageText() {
    static const std::string text = overview(true) + "\n" + overview(false);
    return text;
}

// Handles only the help words, --version, extract and show. runCli sends the other table commands
// to their own runners before this is reached.
std::optional<Command> parseArguments(const std::vector<std::string>& args, std::string& error) {
    Command cmd;
    if (args.empty()) {
        error = "缺少命令 (missing command)";
        return std::nullopt;
    }
    const std::string& verb = args[0];
    // Returns the Command as constructed; runParsed then prints the overview for it.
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
    OptionParser parser;
    // The ConditionOptions part of the extract options goes to the shared condition table, the
    // same one batch uses.
    if (cmd.kind == Command::Extract) {
        parser.add(pairDocumentOptions(), cmd.extract)
            .add(conditionOptions(), static_cast<ConditionOptions&>(cmd.extract))
            .add(pairOutputOptions(), cmd.extract);
    } else {
        // The first operand becomes the document, and any second operand is a usage error.
        parser.add(kShowOptions, cmd.show).operands([&](const std::string& document) -> std::string {
            if (!cmd.show.document.empty()) return "show 只接受一个文档 (show takes one document)";
            cmd.show.document = document;
            return {};
        });
    }
    switch (parser.parse(args, 1, error)) {
        case OptionParser::Outcome::UsageError: return std::nullopt;
        // --help anywhere after extract or show turns the whole command into Help, printing the
        // general overview.
        case OptionParser::Outcome::Help: cmd.kind = Command::Help; return cmd;
        case OptionParser::Outcome::Parsed: break;
    }
    if (cmd.kind == Command::Show) {
        if (cmd.show.document.empty()) {
            error = "缺少文档 (missing document)";
            return std::nullopt;
        }
        return cmd;
    }
    // extract's rules between options are checked only after a full parse, with "extract" named in
    // the errors.
    if (error = checkPairOptions(cmd.extract, "extract"); !error.empty()) return std::nullopt;
    return cmd;
}

namespace {

// One inner array per row, in row order, with every column included, even empty cells.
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

// Only cells that have a colour are written, keyed "row,column" from 0; for example "2,0" is the
// third row's first cell. `text` picks text colours over backgrounds.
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
    // One entry per tab, with k running from 1 through kTables.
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
    // A row's cells are visited one after another, so comparing with rows.back() records each row
    // with a note exactly once.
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

// `stopped` is passed separately because the status and result tables alone do not show whether
// the run finished.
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
    // Every result tab is written, including empty ones, so the array always has kTables entries.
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

// Unlike extractJson, "messages" appears only when the import gave any, and there is no "stopped"
// key.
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
    // This is non-zero exactly when some byte of v is zero. XOR with a word of eight copies of a
    // character zeroes the bytes equal to it, so one test per character covers all eight bytes.
    auto zeroBytes = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    size_t plain = 0;
    // Stops at the first 8-byte block that holds any of the four characters, so `plain` is that
    // block's start. For a 20-byte text without any of them, `plain` reaches 16 and the scalar
    // loop checks bytes 16 to 19.
    for (; plain + 8 <= text.size(); plain += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + plain, 8);
        if (zeroBytes(w ^ (kOnes * '\\')) | zeroBytes(w ^ (kOnes * '\t')) | zeroBytes(w ^ (kOnes * '\n')) |
            zeroBytes(w ^ (kOnes * '\r')))
            break;
    }
    // `from` starts the run of bytes not yet copied; everything before `plain` is in it and is
    // appended in one call.
    size_t from = 0;
    for (size_t i = plain; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' && c != '\t' && c != '\n' && c != '\r') continue;
        out.append(text.data() + from, i - from);
        // For example, "a<TAB>b" becomes the four characters a, \, t, b; a backslash is doubled,
        // so the escapes can be read back unambiguously.
        out += c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
        from = i + 1;
    }
    out.append(text.data() + from, text.size() - from);
}

}  // namespace

// Returns the escaped cell by value, for callers outside this file.
std::string escapedCell(std::string_view text) {
    std::string out;
    appendEscapedCell(out, text);
    return out;
}

namespace {

// Text form of show: a header per tab, then its cells, tab-separated, one row per line.
void showText(const Workspace& ws, std::ostream& out) {
    out << "导入的需文件名: " << ws.queryFileLabel.text << '\n';
    // Rows are gathered and written in blocks: a stream call per cell costs
    // more than reading the list.
    std::string block;
    for (int k = 1; k <= TableSet::kTables; ++k) {
        const Table& t = ws.query.table(k);
        const CheckBox& box = ws.query.box(k);
        // The header gives the tab number, name, rows × columns, whether the tab is checked, and
        // "不可用" when the tab is disabled.
        out << "== " << k << ' ' << ws.query.tabName(k) << "  " << t.rowCount() << " × " << t.columnCount()
            << (box.checked ? "  已勾选" : "  未勾选") << (box.enabled ? "" : "  不可用") << '\n';
        if (!box.enabled) continue;  // nothing loaded there
        for (int r = 0; r < t.rowCount(); ++r) {
            for (int c = 0; c < t.columnCount(); ++c) {
                if (c > 0) block += '\t';
                appendEscapedCell(block, t.cell(r, c));
            }
            block += '\n';
            // The block is written out at 64 KiB (65536 bytes), which keeps memory bounded for
            // large tables.
            if (block.size() >= (size_t{1} << 16)) {
                out.write(block.data(), std::streamsize(block.size()));
                block.clear();
            }
        }
        // The rest is written per tab because the next header goes straight to `out` and must
        // follow these rows.
        out.write(block.data(), std::streamsize(block.size()));
        block.clear();
    }
}

// With --json the object is printed even when the import failed, while the text form needs a
// loaded document. Success needs a loaded document with nothing read in part.
int runShow(const ShowOptions& o, std::ostream& out, ConsolePort& port) {
    Workspace ws;
    DocumentTroubles troubles;
    const bool loaded = importDocument(ws, port, SetRole::Query, o.document, troubles);
    port.endProgress();
    if (o.json)
        out << showJson(ws, port.messages, troubles.incomplete, troubles.omitted) << '\n';
    else if (loaded)
        showText(ws, out);
    // A document read in part is shown but is no success.
    return loaded && troubles.incomplete.empty() ? kExitOk : kExitFile;
}

// A condition refused by setPanel is a usage error before any document is read. The result of
// runPair is then passed through troubles.status with the documents' troubles.
int runExtract(const ExtractOptions& o, std::ostream& out, std::ostream& err, ConsolePort& port) {
    Workspace ws;
    if (std::string problem = setPanel(ws, o); !problem.empty()) return usageError(err, problem);
    DocumentTroubles troubles;
    const int code = runPair(ws, port, o, err, troubles, [&] { requestRun(ws, port); });
    port.endProgress();
    if (o.json)
        out << extractJson(ws, port.messages, code == kExitStopped, troubles.incomplete, troubles.omitted) << '\n';
    else
        out << ws.status.text << '\n';
    return troubles.status(code);
}

// extract, show, --help and --version: parsed by parseArguments.
int runParsed(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool showProgress) {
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
    // Reached only for a kind outside the enum.
    return kExitUsage;
}

// The order here is the order of the synopsis and command lists, and runCli dispatches by these
// names. --help and --version have empty summaries, so they appear in the synopsis only.
const std::array kCommands{
    CommandEntry{"extract", runParsed, {"extract -q 需提取文档 -s 被提取文档 -1 列头 [选项]",
                                        "extract -q QUERY -s SOURCE -1 HEADER [options]"},
                 {"比对提取（与窗口中的“比对提取”相同）", "one extraction (the window's \"比对提取\")"}},
    CommandEntry{"show", runParsed, {"show 文档 [--json]", "show DOC [--json]"},
                 {"列出一个文档导入后的表格", "lists the tables a document gives when imported"}},
    CommandEntry{"batch", runBatchCommand,
                 {"batch --queries 文档… --sources 文档… -1 列头 [选项]（详见 batch --help）",
                  "batch --queries DOC… --sources DOC… -1 HEADER [options]  (see batch --help)"},
                 {"批量比对两组文档（与窗口中的“自动比对”相同）", "compares two lists of documents (the window's \"自动比对\")"}},
    CommandEntry{"reconcile", runReconcileCommand,
                 {"reconcile -q 需提取文档 -s 被提取文档 -1 列头 [选项]（详见 reconcile --help）",
                  "reconcile -q QUERY -s SOURCE -1 HEADER [options]  (see reconcile --help)"},
                 {"核对差异：按键列配对两边的行，列出有变化的单元格和只在一边的行",
                  "what changed: pairs rows by key, lists changed cells and rows on one side only"}},
    CommandEntry{"delete-columns", runDeleteColumns,
                 {"delete-columns -k 关键字，… 文件…|--folder 文件夹 [--json]（详见 delete-columns --help）",
                  "delete-columns -k KEYWORDS FILE…|--folder DIR [--json]  (see delete-columns --help)"},
                 {"从工作簿中删除表头含关键字的列（与“批量列删除”页相同）",
                  "deletes keyword columns from workbooks (the \"批量列删除\" tab)"}},
    CommandEntry{"--help", runParsed, {"--help", "--help"}, {}},
    CommandEntry{"--version", runParsed, {"--version", "--version"}, {}},
};

}  // namespace

// The command table, for runCli and for the overview.
std::span<const CommandEntry> commands() { return kCommands; }

// The "messages" key is always written, as an empty array when there are none.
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

// Writes nothing at all when no sheets were omitted, so "omitted" is absent rather than empty.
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
    // With no arguments at all, the error and the general overview go to `err`, and the exit is
    // kExitUsage.
    if (args.empty()) return usageError(err, "缺少命令 (missing command)");
    // "-h" and "help" are looked up as the "--help" entry; its runner still receives the original
    // args, which parseArguments also accepts.
    const std::string& name = args[0] == "-h" || args[0] == "help" ? std::string("--help") : args[0];
    for (const CommandEntry& c : commands())
        if (c.name == name) return c.run(args, out, err, showProgress);
    // A first argument matching no entry is a usage error naming it as given.
    return usageError(err, "未知命令 (unknown command): " + args[0]);
}

}  // namespace corrivo::cli
