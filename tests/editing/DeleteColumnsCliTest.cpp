// corrivo-cli delete-columns: arguments, exit status and output.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "CaseScript.h"
#include "app/cli/Cli.h"
#include "support/TempDir.h"

namespace corrivo::cli {
namespace {

using corrivo::testing::makeCase;
using corrivo::testing::TempDir;

struct CliRun {
    int code;
    std::string out, err;
};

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

    r = cli({"delete-columns", "-k", "电话", dir / "t.xlsx", dir / "a.xlsx", "--json"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find(dir / "t.xlsx"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("表格"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"outcome\": \"refused\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"outcome\": \"changed\""), std::string::npos) << r.out;
}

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
    EXPECT_EQ(r.out.find("\"path\": \"" + (dir / "sub/~$a.XLSX")), std::string::npos) << r.out;
}

TEST(DeleteColumnsCli, UsageErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"delete-columns", "a.xlsx"}, {"delete-columns", "-k", "，,"},
          {"delete-columns", "-k", " ", "a.xlsx"}, {"delete-columns", "-k", "x", "--folder", "/no/such/folder"},
          {"delete-columns", "-k", "x", "--bogus", "a.xlsx"}, {"delete-columns", "-k", ",,", "a.xlsx"}}) {
        EXPECT_EQ(cli(args).code, kExitUsage) << args.back();
    }
    EXPECT_NE(cli({"delete-columns", "-k", ",,", "a.xlsx"}).err.find("处理表头关键字添加错误"), std::string::npos);
}

}  // namespace
}  // namespace corrivo::cli
