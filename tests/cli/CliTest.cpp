// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Version.h"
#include "app/cli/Cli.h"
#include "support/CliRun.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/cli/ConsolePort.h"
#include "import/ImportTestSupport.h"
#include "office/DocumentKinds.h"
#include "office/WorkbookWriter.h"
#include "support/JsonValue.h"

namespace corrivo::cli {
namespace {

using Args = std::vector<std::string>;

TEST(CliArguments, ExtractOptionsInEveryForm) {
    std::string error;
    // Options are mixed as separate words and as "--name=value", with operators in English and in
    // Chinese; "--op2=包含" must give the same Contains as "contains".
    const auto cmd = parseArguments({"extract", "-q", "q.xlsx", "--source=s.xls", "-1", "姓名", "--op1", "contains",
                                     "-2", "电话", "--op2=包含", "--join", "or", "--fuzzy", "--summary",
                                     "--query-tables", "1,3", "--source-tables=10", "-o", "out.xls", "--json"},
                                    error);
    ASSERT_TRUE(cmd) << error;
    ASSERT_EQ(cmd->kind, Command::Extract);
    const ExtractOptions& o = cmd->extract;
    EXPECT_EQ(o.query, "q.xlsx");
    EXPECT_EQ(o.source, "s.xls");
    EXPECT_EQ(o.header1, "姓名");
    EXPECT_EQ(o.op1, MatchOperator::Contains);
    EXPECT_EQ(o.header2, "电话");
    EXPECT_EQ(o.op2, MatchOperator::Contains);
    EXPECT_EQ(o.join, ConditionJoin::Or);
    EXPECT_TRUE(o.fuzzy && o.summary && o.json && !o.all);
    // A table list such as "1,3" becomes its numbers in the order given.
    EXPECT_EQ(o.queryTables, (std::vector<int>{1, 3}));
    EXPECT_EQ(o.sourceTables, (std::vector<int>{10}));
    EXPECT_EQ(o.output, "out.xls");

    using enum MatchOperator;
    const std::pair<const char*, MatchOperator> operators[] = {
        {"eq", Equal},         {"等同", Equal},         {"contains", Contains}, {"包含", Contains},
        {"ne", NotEqual},      {"不等", NotEqual},      {"notcontains", NotContains}, {"不含", NotContains}};
    // Each operator has an English and a Chinese word; "==" is neither and yields nullopt.
    for (const auto& [word, op] : operators) EXPECT_EQ(parseOperator(word), op) << word;
    EXPECT_EQ(parseOperator("=="), std::nullopt);
}

TEST(CliArguments, UsageErrorsExitWithStatusTwoAndTheUsage) {
    const Args base{"extract", "-q", "q.xlsx", "-s", "s.xlsx", "-1", "姓名"};
    // Extra options are appended to a base that is valid on its own, so each failure comes from
    // the added words alone.
    auto with = [&](Args more) {
        Args a = base;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    const Args cases[] = {
        {},
        {"compare"},
        {"extract", "-q", "q.xlsx", "-1", "姓名"},  // no source
        {"extract", "-q", "q.xlsx", "-s", "s.xlsx"},  // no header
        with({"--op1", "大于"}),
        with({"--op2", "不等", "-2", "电话"}),
        with({"--op2", "包含"}),  // condition 2 options without condition 2
        with({"--join", "xor", "-2", "电话"}),
        with({"--query-tables", "0"}),
        with({"--query-tables", "11"}),
        with({"--query-tables", "1,,2"}),
        with({"--query-tables", "1,"}),
        with({"--source-tables", "一"}),
        with({"--colour"}),
        with({"--json=yes"}),
        with({"-o"}),
        with({"-o", ""}),
        with({"--output="}),
        // Panel states a person cannot reach: condition 2 with an exclusion
        // operator, "所有等同" with "包含".
        with({"--op1", "不等", "-2", "电话"}),
        with({"--op1", "包含", "--all"}),
        {"show"},
        {"show", "a.xlsx", "b.xlsx"},
        {"show", "--fuzzy", "a.xlsx"},
    };
    // Every case exits 2, leaves stdout empty and prints the usage in both languages on stderr.
    for (const Args& args : cases) {
        std::ostringstream out, err;
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(runCli(args, out, err, false), kExitUsage) << joined;
        EXPECT_EQ(out.str(), "") << joined;
        EXPECT_NE(err.str().find("用法："), std::string::npos) << joined;
        EXPECT_NE(err.str().find("Usage:"), std::string::npos) << joined;
    }
}

TEST(CliArguments, HelpInChineseAndEnglishOnStdout) {
    // Help asked for at top level or after a command, in long or short form, exits 0 and prints
    // the usage on stdout only.
    for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"extract", "--help"}, Args{"show", "-h"}}) {
        std::ostringstream out, err;
        EXPECT_EQ(runCli(args, out, err, false), kExitOk);
        EXPECT_NE(out.str().find("用法："), std::string::npos);
        EXPECT_NE(out.str().find("Usage:"), std::string::npos);
        EXPECT_EQ(err.str(), "");
    }
}

// The overview names every command and every kind of document read, in both
// languages; --version the build's version.
TEST(CliArguments, HelpNamesEveryCommandAndKind) {
    std::ostringstream out, err;
    ASSERT_EQ(runCli({"--help"}, out, err, false), kExitOk);
    const std::string help = out.str();
    // The help is split at "Usage:": the Chinese half comes before it and the English half from it
    // on.
    const std::string english = help.substr(help.find("Usage:"));
    const std::string chinese = help.substr(0, help.find("Usage:"));
    for (const std::string& text : {chinese, english}) {
        // Each half names every command with the program name "corrivo-cli " in front.
        for (const char* command : {"extract", "show", "batch", "delete-columns", "--version"})
            EXPECT_NE(text.find(std::string("corrivo-cli ") + command), std::string::npos) << command;
        for (const office::DocumentType& type : office::readableDocumentTypes()) {
            const std::string kind(type.extension);
            // The backslash escapes the extension's leading dot, and the lookahead forbids a
            // following lowercase letter. ".xls" is therefore found only where it is not the start
            // of ".xlsx", so every readable extension must appear on its own in each half.
            EXPECT_TRUE(std::regex_search(text, std::regex("\\" + kind + "(?![a-z])"))) << kind;
        }
    }
    // The shorthand ".xls / .xlsx" must not appear anywhere in the help.
    EXPECT_EQ(help.find(".xls / .xlsx"), std::string::npos);

    std::ostringstream version;
    EXPECT_EQ(runCli({"--version"}, version, err, false), kExitOk);
    EXPECT_EQ(version.str(), std::string("corrivo-cli ") + CORRIVO_VERSION + "\n");
    EXPECT_EQ(err.str(), "");
}

TEST(ConsolePort, MessagesAndProgressOnStderr) {
    std::ostringstream err;
    {
        // Built with false, which the check below shows means no terminal, so progress is not
        // drawn.
        ConsolePort port(err, false);
        port.yield(Progress{"正在导入", 1, 2});
        EXPECT_EQ(err.str(), "");  // not a terminal: no progress
        port.message("温馨提示", "需提取的文档中存在：\r\n\r\n没有你输入的表列头的工作表");
        // A message is printed as its title in 【】, then the text with "\r\n" turned into "\n",
        // then a newline.
        EXPECT_EQ(err.str(), "【温馨提示】需提取的文档中存在：\n\n没有你输入的表列头的工作表\n");
        // A question is answered No without waiting for input, and it is still recorded, which
        // makes two messages.
        EXPECT_EQ(port.showMessage(Message{"问", "继续？", MessageIcon::Question, MessageButtons::YesNo,
                                           MessageKind::Question}),
                  Answer::No);
        EXPECT_EQ(port.messages.size(), 2u);
        // askSaveFile returns savePath once it is set, and nullopt before that.
        EXPECT_EQ(port.askSaveFile({}), std::nullopt);
        port.savePath = "/tmp/结果.xlsx";
        EXPECT_EQ(port.askSaveFile({}), "/tmp/结果.xlsx");
    }
    std::ostringstream terminal;
    {
        ConsolePort port(terminal, true);
        port.yield(Progress{"正在读取工作表", 200, 450});
        // On a terminal, progress is drawn as "\r", the label, "count/total" and ESC[K, which
        // erases the rest of the line, so each update overwrites the one before.
        EXPECT_EQ(terminal.str(), "\r正在读取工作表 200/450\x1b[K");
    }
    EXPECT_EQ(terminal.str(), "\r正在读取工作表 200/450\x1b[K\r\x1b[K");  // the line is cleared at the end
}

// A workbook of literal sheets, written as a person's spreadsheet would be.
std::string workbook(const testing::TempDir& dir, const std::string& name,
                     const std::vector<std::pair<std::string, testing::Rows>>& sheets) {
    std::vector<Table> tables;
    // All tables are built before the plan takes pointers into the vector, because a later
    // push_back could move its elements.
    for (const auto& sheet : sheets) tables.push_back(testing::makeTable(sheet.second));
    std::vector<office::SheetToWrite> plan;
    for (size_t i = 0; i < sheets.size(); ++i) plan.push_back({sheets[i].first, &tables[i]});
    const std::string path = dir / name;
    EXPECT_TRUE(office::writeXlsx(path, plan, nullptr));
    return path;
}

// Every table checked at the start that the emptiness test leaves out is
// named; a run in which no query or no source table takes part stops (4).
TEST(CliRun, TablesLeftOutAreNamedAndARunWithoutAnyStops) {
    testing::TempDir dir;
    // The query's second sheet holds only a header. The source's second sheet holds a row of an
    // ASCII space and an ideographic space, which also counts as no data.
    const std::string query = workbook(dir, "名单.xlsx", {{"名单", {{"姓名"}, {"李四"}}}, {"只有表头", {{"姓名"}}}});
    const std::string source = workbook(
        dir, "户籍.xlsx", {{"户籍", {{"姓名"}, {"张三"}, {"李四"}}}, {"空白", {{"姓名", "电话"}, {" ", "　"}}}});
    // Each notice is one line in Chinese and English, numbering the table by position and quoting
    // its sheet name.
    const std::string queryLeftOut =
        "corrivo-cli: 需提取表 2“只有表头”在第一行下的 10 行中没有数据，不参与比对 (query table 2 \"只有表头\" holds "
        "no data in the 10 rows below its first row and takes no part)\n";
    const std::string sourceLeftOut =
        "corrivo-cli: 被提取表 2“空白”在第一行下的 10 行中没有数据，不参与比对 (source table 2 \"空白\" holds no "
        "data in the 10 rows below its first row and takes no part)\n";
    const struct {
        const char* what;
        Args options;
        int status;
        std::string err;
    } cases[] = {
        {"both sides hold data", {}, kExitOk, queryLeftOut + sourceLeftOut},
        {"no query table takes part", {"--query-tables", "2"}, kExitStopped,
         queryLeftOut + sourceLeftOut + "corrivo-cli: 没有需提取表参与比对 (no query table took part)\n"},
        {"no source table takes part", {"--source-tables", "2"}, kExitStopped,
         queryLeftOut + sourceLeftOut + "corrivo-cli: 没有被提取表参与比对 (no source table took part)\n"},
    };
    // Each case checks the exit status and the whole of stderr, and the JSON "stopped" flag must
    // be set exactly when the run stopped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Args args{"extract", "-q", query, "-s", source, "-1", "姓名", "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun run = cli(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        const testing::JsonValue json = testing::parseJson(run.out);
        EXPECT_EQ(json["stopped"].flag, c.status == kExitStopped);
        if (c.status == kExitOk) {
            // The one-column source takes part and finds the name.
            EXPECT_EQ(json["status"].text, "§文档比对提取结果§  共找到项: 1   未找到项: 0  空查找内容不在统计内 ");
            EXPECT_EQ(json["results"][0]["rows"][1][0].text, "李四");
        }
    }
}

// The fields follow the order width, case, invisible, variant, as the first three cases show.
// Names may come in any order and repeat, and "all" sets every rule. An empty list, a trailing
// comma, a capital letter or a space is refused.
TEST(CliArguments, NormalizeTakesAnySubsetOrAll) {
    const struct {
        const char* list;
        std::optional<KeyNormalisation> rules;
    } cases[] = {
        {"width", KeyNormalisation{true, false, false, false}},
        {"case,invisible", KeyNormalisation{false, true, true, false}},
        {"variant,width,variant", KeyNormalisation{true, false, false, true}},
        {"all", KeyNormalisation::all()},
        {"", std::nullopt},
        {"width,", std::nullopt},
        {"Width", std::nullopt},
        {"width case", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(parseNormalisation(c.list), c.rules);
        std::string error;
        const auto cmd = parseArguments({"extract", "-q", "q.xlsx", "-s", "s.xlsx", "-1", "姓名", "--normalize", c.list},
                                        error);
        // The command line accepts "--normalize" exactly when parseNormalisation accepts its list.
        EXPECT_EQ(cmd.has_value(), c.rules.has_value()) << error;
        if (cmd) {
            EXPECT_EQ(cmd->extract.normalisation, *c.rules);
        }
    }
}

// Keys that match only after folding are found; the result keeps the
// source's text and the JSON names the folds and marks those rows.
TEST(CliRun, NormalizedRunMarksRowsFoundOnlyAfterFolding) {
    testing::TempDir dir;
    // The query keys differ from the source's in case (x and X) and in width (full-width digits);
    // "220202" matches as typed.
    const std::string query =
        workbook(dir, "名单.xlsx", {{"名单", {{"身份证号"}, {"11010119900307123x"}, {"１１０１０１"}, {"220202"}}}});
    const std::string source = workbook(
        dir, "户籍.xlsx", {{"户籍", {{"姓名", "身份证号"}, {"张三", "11010119900307123X"}, {"李四", "110101"},
                                      {"王五", "220202"}}}});
    const Args base{"extract", "-q", query, "-s", source, "-1", "身份证号", "--json"};

    // Without folding only "220202" is found, giving 1 found and 2 not found. The JSON then has no
    // "normalize" key and no row marks.
    const CliRun plain = cli(base);
    EXPECT_EQ(plain.status, kExitOk);
    const testing::JsonValue off = testing::parseJson(plain.out);
    EXPECT_EQ(off.find("normalize"), nullptr);
    EXPECT_EQ(off["status"].text, "§文档比对提取结果§  共找到项: 1   未找到项: 2  空查找内容不在统计内 ");
    EXPECT_EQ(off["results"][0].find("normalised"), nullptr);

    Args folded = base;
    // Width folds the full-width digits and case folds x to X, so all three keys are found.
    folded.insert(folded.end(), {"--normalize", "width,case"});
    const CliRun run = cli(folded);
    EXPECT_EQ(run.status, kExitOk) << run.err;
    const testing::JsonValue json = testing::parseJson(run.out);
    ASSERT_EQ(json["normalize"].size(), 2u);
    EXPECT_EQ(json["normalize"][0].text, "width");
    EXPECT_EQ(json["normalize"][1].text, "case");
    EXPECT_EQ(json["status"].text,
              "§文档比对提取结果§  共找到项: 3   未找到项: 0  空查找内容不在统计内 （已规范化比对）");
    const testing::JsonValue& result = json["results"][0];
    // The result rows keep the source's text, not the query's.
    EXPECT_EQ(result["rows"][1][1].text, "11010119900307123X");
    EXPECT_EQ(result["rows"][2][1].text, "110101");
    // Marks are keyed by result row number as text. Row 3 matched without folding, so it is not
    // marked.
    ASSERT_EQ(result["normalised"].size(), 2u);
    EXPECT_TRUE(result["normalised"]["1"].flag);
    EXPECT_TRUE(result["normalised"]["2"].flag);
    EXPECT_EQ(result["normalised"].find("3"), nullptr);
    // Notes are keyed "row,column" and hold the query text that matched only after folding.
    EXPECT_EQ(result["notes"]["1,1"].text, "规范化后相同：11010119900307123x");
    EXPECT_EQ(result["notes"]["2,1"].text, "规范化后相同：１１０１０１");
}

// Every mode that copies rows marks them in the JSON, not only the first
// match: all matches, containment and two conditions.
TEST(CliRun, NormalizedRunMarksRowsInEveryMode) {
    testing::TempDir dir;
    // The query name is in its traditional form. The source holds the simplified form, a longer
    // name that contains it, and the traditional form itself, and only variant folding is on.
    const std::string query = workbook(dir, "名单.xlsx", {{"名单", {{"姓名", "号"}, {"張三", "1"}}}});
    const std::string source =
        workbook(dir, "户籍.xlsx", {{"户籍", {{"号", "姓名"}, {"1", "张三"}, {"1", "户张三家"}, {"1", "張三"}}}});
    const struct {
        Args options;
        std::vector<std::string> rows;  // the rows marked, in order
    } cases[] = {
        {{"-1", "姓名"}, {"1"}},
        {{"-1", "姓名", "--all"}, {"1"}},  // 张三 after folding, 張三 as typed
        {{"-1", "姓名", "--op1", "包含"}, {"1", "2"}},
        {{"-1", "姓名", "--op1", "包含", "-2", "号"}, {"1", "2"}},
    };
    // A marked row always carries a note quoting the query's "張三", whether it was reached by
    // equality, containment or the second condition.
    for (const auto& c : cases) {
        Args args{"extract", "-q", query, "-s", source, "--json", "--normalize", "variant"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string trace;
        for (const auto& a : c.options) trace += a + " ";
        SCOPED_TRACE(trace);
        const CliRun run = cli(args);
        ASSERT_EQ(run.status, kExitOk) << run.err;
        const testing::JsonValue json = testing::parseJson(run.out);
        const testing::JsonValue& result = json["results"][0];
        ASSERT_NE(result.find("normalised"), nullptr);
        ASSERT_EQ(result["normalised"].size(), c.rows.size());
        for (const auto& r : c.rows) {
            EXPECT_TRUE(result["normalised"][r].flag);
            EXPECT_EQ(result["notes"][r + ",1"].text, "规范化后相同：張三");
        }
    }
}

// A folder as the output is refused before anything is done, and no hidden
// "folder/.xlsx" appears.
TEST(CliRun, OutputFolderIsRefused) {
    testing::TempDir dir;
    const std::string query = workbook(dir, "q.xlsx", {{"Q", {{"姓名"}, {"李四"}}}});
    const std::string source = workbook(dir, "s.xlsx", {{"S", {{"姓名"}, {"李四"}}}});
    testing::fs::create_directory(dir / "out");
    // An existing folder, the same folder with a slash, and a new path ending in a slash are all
    // refused.
    for (const std::string& output : {dir / "out", dir / "out/", dir / "new/"}) {
        SCOPED_TRACE(output);
        const CliRun run = cli({"extract", "-q", query, "-s", source, "-1", "姓名", "-o", output});
        EXPECT_EQ(run.status, kExitFile);
        EXPECT_EQ(run.err, "【信息：】导出失败：" + output + "\n目标是一个文件夹，请给出文件名\n");
        // The folder listing is unchanged: nothing was written, not even a hidden file inside
        // "out".
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out", "q.xlsx", "s.xlsx"}));
        EXPECT_TRUE(testing::fs::is_empty(dir / "out"));
    }
}

// The program itself: exit status, and stdout holding only the result.
TEST(CliProgram, ExitStatusAndOutputStreams) {
    testing::TempDir dir;
    // The program path is single-quoted for the shell. Each run sends stdout and stderr to files,
    // which are then read back.
    const std::string program = "'" + std::string(CORRIVO_CLI) + "'";
    const std::string cn = testing::kCn.string();
    auto quoted = [](const std::string& path) { return "'" + path + "'"; };
    auto run = [&](const std::string& args, std::string& out, std::string& err) {
        const std::string command =
            program + " " + args + " >" + quoted(dir / "out") + " 2>" + quoted(dir / "err");
        const int status = std::system(command.c_str());
        out = testing::readFile(dir / "out");
        err = testing::readFile(dir / "err");
        // A run that did not exit normally, such as one killed by a signal, reports -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out, err;
    EXPECT_EQ(run("--help", out, err), 0);
    EXPECT_NE(out.find("Usage:"), std::string::npos);

    // A missing source and header is a usage error: exit 2 with nothing on stdout.
    EXPECT_EQ(run("extract -q x", out, err), 2);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("用法："), std::string::npos);

    const std::string documents = "-q " + quoted(cn + "/名单.xlsx") + " -s " + quoted(cn + "/户籍.xls");
    EXPECT_EQ(run("extract " + documents + " -1 姓名", out, err), 0);
    // Stdout holds only the status line.
    EXPECT_EQ(out, "§文档比对提取结果§  共找到项: 4   未找到项: 3  空查找内容不在统计内 \n");
    EXPECT_EQ(err, "");  // no messages, and no progress when stderr is not a terminal

    // A document that does not exist gives exit 3 and a two-line message on stderr.
    EXPECT_EQ(run("show " + quoted(cn + "/没有.xlsx"), out, err), 3);
    EXPECT_EQ(err, "【信息：】导入失败：" + cn + "/没有.xlsx\n文件不存在\n");

    // Only our own messages reach stderr: not the container library's
    // assertion lines on a damaged .xls (a truncated copy of a fixture) …
    const std::string whole = testing::readFile(cn + "/户籍.xls");
    // The fixture must be longer than 4096 bytes, or the cut copy would not be cut at all.
    ASSERT_GT(whole.size(), 4096u);
    testing::writeFile(dir / "截断.xls", whole.substr(0, 4096));
    EXPECT_EQ(run("show " + quoted(dir / "截断.xls"), out, err), 3);
    EXPECT_TRUE(err.starts_with("【信息：】导入失败：" + dir / "截断.xls" + "\n文件已损坏")) << err;
    // Exactly two lines reach stderr, the heading and the reason; any library output would add
    // more.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;

    // … nor the workbook library's "[ERROR]" lines on a full disk.
    const std::string full = dir / "full";
    testing::fs::create_directory(full);
    // Mounting needs privilege, so the full-disk part is skipped elsewhere.
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    {
        std::ofstream filler(full + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Up to 64 blocks of 4096 bytes are flushed one by one until a write fails, which leaves
        // the 64k file system full.
        for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
    }
    const std::string target = full + "/结果.xlsx";
    const int status = run("extract " + documents + " -1 姓名 -o " + quoted(target), out, err);
    // Existence is checked before unmounting, because afterwards the path shows the plain folder
    // underneath.
    const bool leftOver = testing::fs::exists(target);
    EXPECT_EQ(umount(full.c_str()), 0);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(err, "【信息：】导出失败：" + target + "\n无法写入文件：磁盘空间不足\n");
    // No partial result file is left behind.
    EXPECT_FALSE(leftOver);
}


// The program run as a user runs it: status, stdout and stderr of one call.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

ProgramRun runProgram(const testing::TempDir& dir, const std::vector<std::string>& args) {
    auto quoted = [](const std::string& text) {
        std::string q = "'";
        // Each embedded quote becomes '\'' (close the quote, an escaped quote, reopen), so any
        // argument reaches the program literally.
        for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    std::string command = quoted(CORRIVO_CLI);
    for (const std::string& a : args) command += " " + quoted(a);
    command += " >" + quoted(dir / "program.out") + " 2>" + quoted(dir / "program.err");
    const int status = std::system(command.c_str());
    ProgramRun run;
    // -1 when the program did not exit normally.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = testing::readFile(dir / "program.out");
    run.err = testing::readFile(dir / "program.err");
    return run;
}

// A copy of extDateTestV2019.accdb with ten bytes changed on its data pages
// (page, offset, new value): enough to make libmdb dump pages of the file as
// hex on standard output while the table is read.
void writeDatabaseThatMakesTheReaderDump(const std::string& copy) {
    std::string bytes = testing::readFile(testing::kFixtures / "access" / "extDateTestV2019.accdb");
    const struct {
        size_t page, offset;
        unsigned char value;
    } changes[] = {{108, 3753, 18}, {115, 22, 132},  {118, 38, 24},   {118, 1285, 238}, {118, 3837, 143},
                   {125, 39, 167},  {127, 14, 43},   {134, 1562, 228}, {134, 4026, 47},  {135, 9, 205}};
    // Each change sets one byte at page * 4096 + offset; at() throws if that position lies past
    // the copy's end.
    for (const auto& c : changes) bytes.at(c.page * 4096 + c.offset) = char(c.value);
    testing::writeFile(copy, bytes);
}

// Seeded byte damage on the data pages of a database (type 1 pages), the
// same on every run.
std::string damagedDataPages(const std::string& bytes, unsigned seed) {
    // The page size is 2048 when the byte at offset 0x14 is zero, and 4096 otherwise.
    const size_t page = bytes.size() > 0x14 && bytes[0x14] == 0 ? 2048 : 4096;
    std::vector<size_t> dataPages;
    // Page 0 is skipped; only whole pages whose first byte is 1 are candidates.
    for (size_t p = 1; (p + 1) * page <= bytes.size(); ++p)
        if (bytes[p * page] == '\x01') dataPages.push_back(p);
    std::string copy = bytes;
    // With no such page the copy is returned unchanged.
    if (dataPages.empty()) return copy;
    // The fixed seed makes the damage the same on every run.
    std::mt19937 rng(seed);
    for (int i = 0; i < 24; ++i) {
        const size_t p = dataPages[rng() % dataPages.size()];
        // Odd rounds hit offsets 8 to 63 and even rounds hit 8 to page - 1, so the first eight
        // bytes of a page are never changed.
        const size_t offset = 8 + rng() % (i % 2 ? 56 : page - 8);
        copy[p * page + offset] = char(rng());
    }
    return copy;
}

// Standard output carries only the JSON report, whatever the Access reader
// (in its own process) prints on a damaged database: show, extract and batch
// with --json over every fixture database and damaged copies of each.
TEST(CliProgram, StdoutCarriesOnlyJsonOnDamagedDatabases) {
    testing::TempDir dir;
    std::vector<std::string> databases;
    const std::string dumping = dir / "dump.accdb";
    writeDatabaseThatMakesTheReaderDump(dumping);
    databases.push_back(dumping);
    // The seed keeps counting across databases, so each fixture gets two copies with different
    // damage.
    unsigned seed = 1;
    for (const auto& entry : testing::fs::directory_iterator(testing::kFixtures / "access")) {
        databases.push_back(entry.path().string());
        const std::string bytes = testing::readFile(entry.path());
        for (int k = 0; k < 2; ++k) {
            const std::string copy = dir / ("damaged" + std::to_string(seed) + entry.path().extension().string());
            testing::writeFile(copy, damagedDataPages(bytes, seed++));
            databases.push_back(copy);
        }
    }
    const std::string query = (testing::kCn / "名单.xlsx").string();
    auto parses = [](const ProgramRun& run, const std::string& what) {
        SCOPED_TRACE(what);
        // Exit 0, 3 or 4 is accepted; any other status, a crash among them, fails the run.
        EXPECT_TRUE(run.status == 0 || run.status == 3 || run.status == 4) << run.status << run.err;
        try {
            testing::parseJson(run.out);
        } catch (const std::exception& e) {
            // At most 400 characters of the stray output are shown.
            ADD_FAILURE() << "stdout is not JSON: " << e.what() << "\n" << run.out.substr(0, 400);
        }
    };
    for (const std::string& db : databases) parses(runProgram(dir, {"show", db, "--json"}), "show " + db);

    // The reader prints its dump of the dumping copy (as a trace of the
    // children's writes shows) while its table still reads: none of it is
    // on stdout or stderr.
    const ProgramRun shown = runProgram(dir, {"show", dumping, "--json"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    // None of the dump text reaches stdout, and stderr stays empty.
    EXPECT_EQ(shown.out.find("0000x"), std::string::npos);
    EXPECT_EQ(shown.err, "");

    // The dumping copy, plus the first fixture the folder iteration yielded and its first damaged
    // copy.
    for (const std::string& db : {dumping, databases[1], databases[2]}) {
        parses(runProgram(dir, {"extract", "-q", query, "-s", db, "-1", "姓名", "--json"}), "extract " + db);
        parses(runProgram(dir, {"batch", "--queries", query, "--sources", db, dumping, "-1", "姓名", "-o",
                                dir / "r.xlsx", "--json"}),
               "batch " + db);
    }
}

// A workbook of twelve sheets loads ten and names the other two: on stderr,
// in the JSON ("omitted", per document) and in the batch report; the exit
// status is that of a document read whole. Reports of other documents carry
// no "omitted".
TEST(CliProgram, SheetsPastTheTenthAreNamed) {
    testing::TempDir dir;
    const std::string cn = testing::kCn.string();
    const std::string twelve = cn + "/十二表.xlsx", twelveXls = cn + "/十二表.xls";
    const std::string names = cn + "/名单.xlsx";
    const std::string line = "以下工作表超出十张表，未载入：“S11”、“S12”";
    // Gathers each document's omitted sheet names from "omitted"; a report without that key gives
    // an empty list.
    auto omittedOf = [](const testing::JsonValue& json) {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        const testing::JsonValue* omitted = json.find("omitted");
        if (!omitted) return out;
        for (size_t i = 0; i < omitted->size(); ++i) {
            std::vector<std::string> sheets;
            for (size_t k = 0; k < (*omitted)[i]["sheets"].size(); ++k) sheets.push_back((*omitted)[i]["sheets"][k].text);
            out.emplace_back((*omitted)[i]["document"].text, sheets);
        }
        return out;
    };
    using Omitted = std::vector<std::pair<std::string, std::vector<std::string>>>;
    const std::vector<std::string> sheets = {"S11", "S12"};

    for (const std::string& doc : {twelve, twelveXls}) {
        SCOPED_TRACE(doc);
        ProgramRun run = runProgram(dir, {"show", doc});
        EXPECT_EQ(run.status, 0);
        // Without --json the run still exits 0. Stderr carries a heading with the path and then
        // the line naming S11 and S12.
        EXPECT_EQ(run.err, "【信息：】只载入了前十张表：" + doc + "\n" + line + "\n");
        run = runProgram(dir, {"show", doc, "--json"});
        EXPECT_EQ(run.status, 0);
        const testing::JsonValue json = testing::parseJson(run.out);
        EXPECT_EQ(omittedOf(json), (Omitted{{doc, sheets}}));
        // The tenth table loaded is S10, so the first ten are kept in order.
        EXPECT_EQ(json["tables"][9]["tab"].text, "S10");
    }

    // extract: each document named once, the query's and the source's.
    ProgramRun run = runProgram(dir, {"extract", "-q", twelve, "-s", twelveXls, "-1", "键"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(twelve + "\n" + line), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(twelveXls + "\n" + line), std::string::npos) << run.err;
    // Only the twelve-sheet document is named; the ten-or-fewer source adds no entry.
    run = runProgram(dir, {"extract", "-q", twelve, "-s", names, "-1", "键", "--json"});
    EXPECT_EQ(omittedOf(testing::parseJson(run.out)), (Omitted{{twelve, sheets}}));
    run = runProgram(dir, {"extract", "-q", names, "-s", cn + "/户籍.xlsx", "-1", "姓名", "--json"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(testing::parseJson(run.out).find("omitted"), nullptr);

    // batch: the report names each document once, however many pairs it is in.
    run = runProgram(dir, {"batch", "--queries", twelve, names, "--sources", twelveXls, twelve, "-1", "键", "-o",
                           dir / "r.xlsx", "--json"});
    const testing::JsonValue json = testing::parseJson(run.out);
    // The twelve-sheet xlsx takes part in two pairs, as a query and as a source, yet it is named
    // once.
    EXPECT_EQ(omittedOf(json), (Omitted{{twelve, sheets}, {twelveXls, sheets}}));
    // In the batch report each notice is the path, "：" and the line, on its own line.
    EXPECT_NE(run.err.find("\n" + twelve + "：" + line), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\n" + twelveXls + "：" + line), std::string::npos) << run.err;
    run = runProgram(dir, {"batch", "--queries", names, "--sources", cn + "/户籍.xlsx", "-1", "姓名", "-o",
                           dir / "s.xlsx", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing::parseJson(run.out).find("omitted"), nullptr);
    // A batch over ordinary documents mentions no ten-table limit on stderr.
    EXPECT_EQ(run.err.find("十张表"), std::string::npos);
}

}  // namespace
}  // namespace corrivo::cli
