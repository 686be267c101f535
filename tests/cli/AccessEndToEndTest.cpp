// The whole chain with an Access database on either side: corrivo-cli
// extract with a database source and a workbook query, and the reverse.
#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/Cli.h"
#include "import/ImportTestSupport.h"
#include "office/WorkbookWriter.h"
#include "support/JsonValue.h"

namespace corrivo::cli {
namespace {

using Args = std::vector<std::string>;
using testing::Rows;

const std::string kDatabase = (testing::kFixtures / "access" / "V2003-test.mdb").string();

struct CliRun {
    int status;
    std::string out, err;
};

CliRun cli(const Args& args) {
    std::ostringstream out, err;
    const int status = runCli(args, out, err, false);
    return {status, out.str(), err.str()};
}

Rows rowsOf(const testing::JsonValue& rows) {
    Rows out;
    for (size_t r = 0; r < rows.size(); ++r) {
        out.emplace_back();
        for (size_t c = 0; c < rows[r].size(); ++c) out.back().push_back(rows[r][c].text);
    }
    return out;
}

class AccessEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // A query workbook naming one row of the database's Table1, with the
        // database's own texts (its Currency and date fields as text).
        const Table query = testing::makeTable({{"A", "H", "G"}, {"abcdefg", "3.5", "1974/9/21"}, {"zzz", "1", "2000/1/1"}});
        ASSERT_TRUE(office::writeXlsx(workbook, {office::SheetToWrite{"查询", &query}}, nullptr));
    }
    testing::TempDir dir;
    const std::string workbook = dir / "查询.xlsx";
};

TEST_F(AccessEndToEnd, DatabaseSourceAndWorkbookQuery) {
    const CliRun run = cli({"extract", "-q", workbook, "-s", kDatabase, "-1", "A", "-2", "H", "--json"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const testing::JsonValue json = testing::parseJson(run.out);
    EXPECT_EQ(json["status"].text, "§文档比对提取结果§  共找到项: 1   未找到项: 1  空查找内容不在统计内");
    EXPECT_EQ(rowsOf(json["results"][0]["rows"]),
              (Rows{{"A", "B", "C", "D", "E", "F", "G", "H", "I"},
                    {"abcdefg", "hijklmnop", "2", "222", "333333333", "444.555", "1974/9/21", "3.5", "TRUE"},
                    // The query row not found, under its key columns.
                    {"zzz", "", "", "", "", "", "", "1", ""}}));
}

TEST_F(AccessEndToEnd, DatabaseQueryAndWorkbookSource) {
    const CliRun run = cli({"extract", "-q", kDatabase, "-s", workbook, "-1", "G", "--query-tables", "1", "--json"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const testing::JsonValue json = testing::parseJson(run.out);
    EXPECT_EQ(json["status"].text, "§文档比对提取结果§  共找到项: 1   未找到项: 1  空查找内容不在统计内 ");
    EXPECT_EQ(rowsOf(json["results"][0]["rows"]), (Rows{{"A", "H", "G"}, {"abcdefg", "3.5", "1974/9/21"}, {"", "", "1981/12/12"}}));
}

TEST_F(AccessEndToEnd, RefusedDatabaseEndsTheRunWithItsReason) {
    const std::string locked = (testing::kFixtures / "access" / "V2003-with-password.mdb").string();
    const CliRun run = cli({"extract", "-q", workbook, "-s", locked, "-1", "A"});
    EXPECT_EQ(run.status, kExitFile);
    EXPECT_NE(run.err.find("数据库设有密码，无法读取"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace corrivo::cli
