#include "app/cli/Cli.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sstream>

#include "app/cli/ConsolePort.h"
#include "import/ImportTestSupport.h"
#include "support/JsonValue.h"

namespace corrivo::cli {
namespace {

using Args = std::vector<std::string>;

TEST(CliArguments, ExtractOptionsInEveryForm) {
    std::string error;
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
    EXPECT_EQ(o.queryTables, (std::vector<int>{1, 3}));
    EXPECT_EQ(o.sourceTables, (std::vector<int>{10}));
    EXPECT_EQ(o.output, "out.xls");

    using enum MatchOperator;
    const std::pair<const char*, MatchOperator> operators[] = {
        {"eq", Equal},         {"等同", Equal},         {"contains", Contains}, {"包含", Contains},
        {"ne", NotEqual},      {"不等", NotEqual},      {"notcontains", NotContains}, {"不含", NotContains}};
    for (const auto& [word, op] : operators) EXPECT_EQ(parseOperator(word), op) << word;
    EXPECT_EQ(parseOperator("=="), std::nullopt);
}

TEST(CliArguments, UsageErrorsExitWithStatusTwoAndTheUsage) {
    const Args base{"extract", "-q", "q.xlsx", "-s", "s.xlsx", "-1", "姓名"};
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
        // Panel states a person cannot reach: condition 2 with an exclusion
        // operator, "所有等同" with "包含".
        with({"--op1", "不等", "-2", "电话"}),
        with({"--op1", "包含", "--all"}),
        {"show"},
        {"show", "a.xlsx", "b.xlsx"},
        {"show", "--fuzzy", "a.xlsx"},
    };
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
    for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"extract", "--help"}, Args{"show", "-h"}}) {
        std::ostringstream out, err;
        EXPECT_EQ(runCli(args, out, err, false), kExitOk);
        EXPECT_NE(out.str().find("用法："), std::string::npos);
        EXPECT_NE(out.str().find("Usage:"), std::string::npos);
        EXPECT_EQ(err.str(), "");
    }
}

TEST(ConsolePort, MessagesAndProgressOnStderr) {
    std::ostringstream err;
    {
        ConsolePort port(err, false);
        port.yield(Progress{"正在导入", 1, 2});
        EXPECT_EQ(err.str(), "");  // not a terminal: no progress
        port.message("温馨提示", "需提取的文档中存在：\r\n\r\n没有你输入的表列头的工作表");
        EXPECT_EQ(err.str(), "【温馨提示】需提取的文档中存在：\n\n没有你输入的表列头的工作表\n");
        EXPECT_EQ(port.showMessage(Message{"问", "继续？", MessageIcon::Question, MessageButtons::YesNo,
                                           MessageKind::Question}),
                  Answer::No);
        EXPECT_EQ(port.messages.size(), 2u);
        EXPECT_EQ(port.askSaveFile({}), std::nullopt);
        port.savePath = "/tmp/结果.xlsx";
        EXPECT_EQ(port.askSaveFile({}), "/tmp/结果.xlsx");
    }
    std::ostringstream terminal;
    {
        ConsolePort port(terminal, true);
        port.yield(Progress{"正在读取工作表", 200, 450});
        EXPECT_EQ(terminal.str(), "\r正在读取工作表 200/450\x1b[K");
    }
    EXPECT_EQ(terminal.str(), "\r正在读取工作表 200/450\x1b[K\r\x1b[K");  // the line is cleared at the end
}

// The program itself: exit status, and stdout holding only the result.
TEST(CliProgram, ExitStatusAndOutputStreams) {
    testing::TempDir dir;
    const std::string program = "'" + std::string(CORRIVO_CLI) + "'";
    const std::string cn = testing::kCn.string();
    auto quoted = [](const std::string& path) { return "'" + path + "'"; };
    auto run = [&](const std::string& args, std::string& out, std::string& err) {
        const std::string command =
            program + " " + args + " >" + quoted(dir / "out") + " 2>" + quoted(dir / "err");
        const int status = std::system(command.c_str());
        out = testing::readFile(dir / "out");
        err = testing::readFile(dir / "err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out, err;
    EXPECT_EQ(run("--help", out, err), 0);
    EXPECT_NE(out.find("Usage:"), std::string::npos);

    EXPECT_EQ(run("extract -q x", out, err), 2);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("用法："), std::string::npos);

    const std::string documents = "-q " + quoted(cn + "/名单.xlsx") + " -s " + quoted(cn + "/户籍.xls");
    EXPECT_EQ(run("extract " + documents + " -1 姓名", out, err), 0);
    EXPECT_EQ(out, "§文档比对提取结果§  共找到项: 4   未找到项: 3  空查找内容不在统计内 \n");
    EXPECT_EQ(err, "");  // no messages, and no progress when stderr is not a terminal

    EXPECT_EQ(run("show " + quoted(cn + "/没有.xlsx"), out, err), 3);
    EXPECT_EQ(err, "【信息：】导入失败：" + cn + "/没有.xlsx\n文件不存在\n");
}

}  // namespace
}  // namespace corrivo::cli
