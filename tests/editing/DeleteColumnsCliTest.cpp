// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo-cli delete-columns: arguments, exit status and output.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "CaseScript.h"
#include "office/WorkbookWriter.h"
#include "support/TableBuilder.h"
#include "app/cli/Cli.h"
#include "support/TempDir.h"

namespace corrivo::cli {
namespace {

using corrivo::testing::makeCase;
using corrivo::testing::TempDir;

// One captured run of the command line: its exit status with stdout and stderr as strings.
struct CliRun {
    int code;
    std::string out, err;
};

// runCli writes to string streams here, so the tests can inspect both outputs.
CliRun cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = runCli(args, out, err, false);
    return {code, out.str(), err.str()};
}

TEST(DeleteColumnsCli, ExitStatusTellsWhetherEveryFileWasHandled) {
    TempDir dir;
    makeCase("basic", dir / "a.xlsx");
    makeCase("headers", dir / "sub_b.xlsx");
    makeCase("table", dir / "t.xlsx");

    // A file without a matching column is handled too.
    CliRun r = cli({"delete-columns", "-k", "备注，无此列", dir / "a.xlsx", dir / "sub_b.xlsx"});
    EXPECT_EQ(r.code, 0) << r.err;

    // "table" makes a workbook the tool refuses. One refusal gives exit status 3 even though
    // a.xlsx was changed. The refusal's reason goes to stderr and names the file. With --json,
    // stdout holds one outcome per file.
    r = cli({"delete-columns", "-k", "电话", dir / "t.xlsx", dir / "a.xlsx", "--json"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find(dir / "t.xlsx"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("表格"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"outcome\": \"refused\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"outcome\": \"changed\""), std::string::npos) << r.out;
}

// Without --json every file gets a line and the run a summary, also when
// no column matched anywhere.
TEST(DeleteColumnsCli, PrintsALinePerFileAndASummary) {
    TempDir dir;
    makeCase("basic", dir / "a.xlsx");
    makeCase("table", dir / "t.xlsx");
    // b.xlsx is written directly, with no header containing the keyword, so the "no matching
    // column" line can come from a second source as well.
    const Table plain = corrivo::testing::makeTable({{"编号", "名称"}, {"1", "一"}});
    ASSERT_TRUE(office::writeXlsx(dir / "b.xlsx", {{"名单", &plain}}, nullptr));
    struct Case {
        const char* keywords;
        std::vector<std::string> files;
        // The stderr lines are checked as prefixes, so paths and summaries may carry more text
        // after them.
        std::vector<std::string> lines;  // in order, each a prefix of a line
    } cases[] = {
        {"无此列", {"a.xlsx", "b.xlsx"},
         {"没有含关键字的列，未改动 (no matching column): " + (dir / "a.xlsx"),
          "没有含关键字的列，未改动 (no matching column): " + (dir / "b.xlsx"),
          "共 2 个文件：0 个已删除列，2 个没有含关键字的列，0 个未作修改 (2 files: 0 changed, 2 without a matching column, 0 untouched)"}},
        {"电话", {"a.xlsx", "t.xlsx", "b.xlsx"},
         {"已删除 2 列 (deleted): " + (dir / "a.xlsx"), "未作修改 (untouched): " + (dir / "t.xlsx") + "：",
          "没有含关键字的列，未改动 (no matching column): " + (dir / "b.xlsx"),
          "共 3 个文件：1 个已删除列，1 个没有含关键字的列，1 个未作修改"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        std::vector<std::string> args = {"delete-columns", "-k", c.keywords};
        for (const std::string& f : c.files) args.push_back(dir / f);
        const CliRun r = cli(args);
        std::vector<std::string> lines;
        std::istringstream in(r.err);
        // The per-file lines and the summary all go to stderr. stdout must stay empty when --json
        // is absent.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), c.lines.size()) << r.err;
        // rfind with position 0 only matches at the start, which makes it a starts-with test.
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
        EXPECT_EQ(r.out, "");
    }
}

// The folder is searched recursively, and an upper-case ".XLSX" extension still counts. A "~$"
// lock file next to the workbook is not reported under its own path, and the .txt file is ignored.
TEST(DeleteColumnsCli, FolderIsSearchedForWorkbooks) {
    TempDir dir;
    std::filesystem::create_directories(dir / "sub");
    makeCase("basic", dir / "sub/a.XLSX");
    corrivo::testing::writeFile(dir / "sub/~$a.XLSX", "lock");
    corrivo::testing::writeFile(dir / "notes.txt", "text");
    const CliRun r = cli({"delete-columns", "-k", "姓名", "--folder", dir.path().string(), "--json"});
    // The lock file is no workbook of its own, but it keeps a.XLSX untouched.
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.out.find("a.XLSX"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("notes.txt"), std::string::npos) << r.out;
    // Only a JSON path entry for the lock file is ruled out, because a reason text could still
    // name it.
    EXPECT_EQ(r.out.find("\"path\": \"" + (dir / "sub/~$a.XLSX")), std::string::npos) << r.out;
}

// Each case is a usage error: no -k, no file, a keyword made only of separators or blanks, a
// folder that does not exist, or an unknown option. All of them give kExitUsage.
TEST(DeleteColumnsCli, UsageErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"delete-columns", "a.xlsx"}, {"delete-columns", "-k", "，,"},
          {"delete-columns", "-k", " ", "a.xlsx"}, {"delete-columns", "-k", "x", "--folder", "/no/such/folder"},
          {"delete-columns", "-k", "x", "--bogus", "a.xlsx"}, {"delete-columns", "-k", ",,", "a.xlsx"}}) {
        EXPECT_EQ(cli(args).code, kExitUsage) << args.back();
    }
    // The ",," case also prints its own message on stderr, so an empty keyword list is explained
    // to the user, not only signalled by the status.
    EXPECT_NE(cli({"delete-columns", "-k", ",,", "a.xlsx"}).err.find("处理表头关键字添加错误"), std::string::npos);
}

}  // namespace
}  // namespace corrivo::cli
