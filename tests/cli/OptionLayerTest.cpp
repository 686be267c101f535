// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo-cli's one option layer: "--opt=value" means the same for every
// command, a switch refuses a value everywhere, and delete-columns collects a
// folder's files by the same rule as the window's keyword list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/cli/Cli.h"
#include "app/cli/Options.h"
#include "app/cli/PairRun.h"
#include "batch/DocumentLists.h"
#include "editing/KeywordColumnDeletion.h"
#include "engine/Workspace.h"
#include "office/DocumentKinds.h"
#include "office/WorkbookWriter.h"
#include "support/CliRun.h"
#include "support/JsonValue.h"
#include "support/RecordingPort.h"
#include "support/TableBuilder.h"
#include "support/TempDir.h"

namespace corrivo::cli {
namespace {

using Args = std::vector<std::string>;
using testing::TempDir;

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

Args concat(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string joined(const Args& args) {
    std::string text;
    for (const std::string& a : args) text += a + " ";
    return text;
}

// The same switch given "=value" is refused by every command that takes it,
// with the same message: extract refused --all=yes while batch took it as
// --all, and batch ignored the value of --auto-name=x and --json=x.
TEST(OptionLayer, SwitchWithAValueIsRefusedByEveryCommand) {
    const Args extract{"extract", "-q", "q.xlsx", "-s", "s.xlsx", "-1", "编号"};
    const Args batch{"batch", "--queries", "q.xlsx", "--sources", "s.xlsx", "-1", "编号", "-o", "r.xlsx"};
    const Args reconcile{"reconcile", "-q", "q.xlsx", "-s", "s.xlsx", "-1", "编号"};
    const Args deleteColumns{"delete-columns", "-k", "电话", "a.xlsx"};
    const struct {
        Args base;
        std::string option;
    } cases[] = {
        {extract, "--all"},       {batch, "--all"},       {extract, "--fuzzy"},     {batch, "--fuzzy"},
        {reconcile, "--fuzzy"},   {extract, "--summary"}, {batch, "--summary"},     {extract, "--json"},
        {batch, "--json"},        {reconcile, "--json"},  {deleteColumns, "--json"}, {batch, "--auto-name"},
        {batch, "--reconcile"},   {Args{"show", "a.xlsx"}, "--json"},
    };
    for (const auto& c : cases) {
        for (const char* value : {"yes", "x", ""}) {
            const Args args = concat(c.base, {c.option + "=" + std::string(value)});
            const CliRun run = cli(args);
            EXPECT_EQ(run.status, kExitUsage) << joined(args);
            EXPECT_TRUE(run.err.starts_with("corrivo-cli: 选项不带值 (option takes no value): " + c.option + "\n"))
                << joined(args) << run.err;
            EXPECT_EQ(run.out, "") << joined(args);
        }
    }
}

// "--opt=value" and "--opt value" give the same result for every command:
// delete-columns called --folder=DIR unknown while it took --keywords=.
TEST(OptionLayer, InlineValueMeansTheSameEverywhere) {
    TempDir dir;
    std::filesystem::create_directories(dir / "文件夹");
    const Table q = testing::makeTable({{"编号", "电话"}, {"1", "110"}});
    ASSERT_TRUE(office::writeXlsx(dir / "q.xlsx", {{"S", &q}}, nullptr));
    ASSERT_TRUE(office::writeXlsx(dir / "文件夹/a.xlsx", {{"S", &q}}, nullptr));
    const std::string query = dir / "q.xlsx";
    const struct {
        Args spaced, joined;
    } cases[] = {
        {{"extract", "-q", query, "-s", query, "--header1", "编号", "--json", "--op1", "eq"},
         {"extract", "--query=" + query, "--source=" + query, "--header1=编号", "--json", "--op1=eq"}},
        {{"reconcile", "--query", query, "--source", query, "--header1", "编号", "--json", "--tolerance", "0.5"},
         {"reconcile", "--query=" + query, "--source=" + query, "--header1=编号", "--json", "--tolerance=0.5"}},
        {{"batch", "--queries", query, "--sources", query, "-1", "编号", "--json", "--auto-name", "--out-dir",
          dir / "结果1"},
         {"batch", "--queries=" + query, "--sources=" + query, "--header1=编号", "--json", "--auto-name",
          "--out-dir=" + (dir / "结果2")}},
        {{"delete-columns", "--keywords", "没有这一列", "--folder", dir / "文件夹", "--json"},
         {"delete-columns", "--keywords=没有这一列", "--folder=" + (dir / "文件夹"), "--json"}},
    };
    for (const auto& c : cases) {
        const CliRun spaced = cli(c.spaced), joinedRun = cli(c.joined);
        EXPECT_EQ(spaced.status, kExitOk) << joined(c.spaced) << spaced.err;
        EXPECT_EQ(joinedRun.status, spaced.status) << joined(c.joined) << joinedRun.err;
        if (c.spaced[0] == "batch") {
            // Only the folder named differs.
            const testing::JsonValue a = testing::parseJson(spaced.out), b = testing::parseJson(joinedRun.out);
            EXPECT_EQ(a["status"].text, b["status"].text);
            EXPECT_EQ(a["written"].size(), 1u);
            EXPECT_EQ(b["written"].size(), 1u);
            EXPECT_NE(b["written"][0].text.find("结果2/"), std::string::npos);
        } else {
            EXPECT_EQ(joinedRun.out, spaced.out) << joined(c.joined);
        }
    }
}

// An option that takes a value refuses to go without one, whichever way it
// is written, in every command.
TEST(OptionLayer, MissingValueIsAUsageErrorEverywhere) {
    const Args cases[] = {
        {"extract", "-q", "q.xlsx", "-s", "s.xlsx", "-1"},
        {"reconcile", "-q", "q.xlsx", "-s", "s.xlsx", "-1", "编号", "--tolerance"},
        {"batch", "--queries", "q.xlsx", "--sources", "s.xlsx", "-1", "编号", "--auto-name", "--out-dir"},
        {"batch", "--queries", "--sources", "s.xlsx", "-1", "编号", "--auto-name"},
        {"delete-columns", "a.xlsx", "-k"},
        {"delete-columns", "-k", "电话", "--folder"},
    };
    for (const Args& args : cases) {
        const CliRun run = cli(args);
        EXPECT_EQ(run.status, kExitUsage) << joined(args);
        EXPECT_NE(run.err.find("选项缺少值 (option needs a value): "), std::string::npos) << joined(args) << run.err;
    }
}

// Each command's --help lists every option of the shared declarations it
// uses, in both languages; the overview names every command of the table.
TEST(OptionLayer, HelpComesFromTheDeclarations) {
    auto halves = [](const std::string& help) {
        const size_t english = help.find("Usage:");
        return std::pair{help.substr(0, english), help.substr(english)};
    };
    auto lists = [](const std::string& text, const OptionInfo& o) {
        const std::string name = o.shortName.empty() ? std::string(o.name) : std::string(o.shortName) + ", " + std::string(o.name);
        return text.find("  " + name) != std::string::npos;
    };
    for (const char* command : {"extract", "reconcile"}) {
        const CliRun run = cli({std::string(command), "--help"});
        ASSERT_EQ(run.status, kExitOk);
        const auto [zh, en] = halves(run.out);
        for (const std::string& text : {zh, en}) {
            for (const auto& o : pairDocumentOptions()) EXPECT_TRUE(lists(text, o.info)) << command << o.info.name;
            for (const auto& o : pairOutputOptions()) EXPECT_TRUE(lists(text, o.info)) << command << o.info.name;
            for (const auto& o : keyConditionOptions()) EXPECT_TRUE(lists(text, o.info)) << command << o.info.name;
        }
    }
    const CliRun reconcile = cli({"reconcile", "--help"});
    for (const auto& o : reconcileOptions()) EXPECT_TRUE(lists(reconcile.out, o.info)) << o.info.name;
    EXPECT_EQ(reconcile.out.find("--all"), std::string::npos);  // reconciliation takes no --all

    const CliRun batch = cli({"batch", "--help"});
    for (const auto& o : conditionOptions())
        EXPECT_NE(batch.out.find(std::string(o.info.shortName.empty() ? o.info.name : o.info.shortName)),
                  std::string::npos)
            << o.info.name;

    const CliRun overview = cli({"--help"});
    for (const CommandEntry& c : commands()) {
        EXPECT_NE(overview.out.find("corrivo-cli " + std::string(c.name)), std::string::npos) << c.name;
        if (c.name.starts_with("-")) continue;
        const CliRun own = cli({std::string(c.name), "--help"});
        EXPECT_EQ(own.status, kExitOk) << c.name;
        EXPECT_NE(own.out.find("用法："), std::string::npos) << c.name;
        EXPECT_NE(own.out.find("Usage:"), std::string::npos) << c.name;
    }
}

// A folder's files for the keyword deletion, by one rule for the window's
// "添加文件夹" and for delete-columns --folder: kinds the deletion can
// rewrite, lock files left out, hidden folders not entered. Before, the
// window took lock files and skipped hidden folders while the command did
// the opposite.
TEST(KeywordFolderRule, WindowAndCommandCollectTheSameFiles) {
    TempDir dir;
    const Table t = testing::makeTable({{"姓名", "电话"}, {"张三", "110"}});
    const std::string root = dir / "名单";
    for (const char* sub : {"", "/子", "/.隐藏", "/.git"}) std::filesystem::create_directories(root + sub);
    for (const char* name : {"/a.xlsx", "/B.XLS", "/子/c.xlsm", "/.隐藏/d.xlsx", "/.git/e.xlsx", "/.f.xlsx"})
        ASSERT_TRUE(office::writeXlsx(root + name, {{"S", &t}}, nullptr)) << name;
    for (const char* name : {"/~$a.xlsx", "/.~lock.a.xlsx#", "/子/~$c.xlsm", "/g.csv", "/h.ods", "/i.txt"})
        testing::writeFile(root + name, "x");

    // Names compare by bytes: ".f.xlsx" < "B.XLS" < "a.xlsx".
    const std::vector<std::string> expected = {root + "/.f.xlsx", root + "/B.XLS", root + "/a.xlsx", root + "/子/c.xlsm"};
    EXPECT_EQ(collectKeywordWorkbooks(root), expected);

    Workspace ws;
    testing::RecordingPort port;
    port.dialogAnswers.push_back(root);
    addFolderToKeywordList(ws, port);
    std::vector<std::string> listed;
    for (int i = 0; i < ws.keywordFiles.rowCount(); ++i) listed.push_back(ws.keywordFiles.row(i).path);
    EXPECT_EQ(listed, expected);

    const CliRun run = cli({"delete-columns", "-k", "电话", "--folder", root, "--json"});
    const testing::JsonValue json = testing::parseJson(run.out);
    std::vector<std::string> handled;
    for (const testing::JsonValue& f : json["files"].items) handled.push_back(f["path"].text);
    EXPECT_EQ(handled, expected);
}

// The deletion takes exactly the kinds the document-kinds table marks
// rewritable, and names them from that table when it refuses a file.
TEST(KeywordFolderRule, KindsComeFromTheDocumentKindsTable) {
    for (const office::DocumentType& type : office::readableDocumentTypes()) {
        for (const std::string& name : {"名单" + std::string(type.extension), "X" + upper(type.extension)}) {
            EXPECT_EQ(editing::isKeywordWorkbookPath("/d/" + name), type.rewritable) << name;
            EXPECT_EQ(isKeywordWorkbookPath("/d/" + name), type.rewritable) << name;
        }
        EXPECT_FALSE(editing::isKeywordWorkbookPath(std::string("/d/~$名单") + std::string(type.extension)));
    }
    EXPECT_EQ(editing::rewritableKindsText(), ".xls、.xlsx 和 .xlsm");
    const editing::FileReport ods = editing::deleteKeywordColumnsInFile("/no/such/名单.ods", {"电话"}, nullptr);
    EXPECT_EQ(ods.reason, "不支持删除 .ods 文件中的列（只处理 .xls、.xlsx 和 .xlsm 文件）");
    for (const char* lock : {"~$名单.xlsx", ".~lock.名单.xlsx#", "~$x"})
        EXPECT_TRUE(editing::isLockFileName(lock)) << lock;
    for (const char* name : {"名单.xlsx", ".~lock.名单.xlsx", "a~$.xlsx", ".hidden.xlsx"})
        EXPECT_FALSE(editing::isLockFileName(name)) << name;
}

}  // namespace
}  // namespace corrivo::cli
