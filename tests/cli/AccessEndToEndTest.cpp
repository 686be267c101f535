// SPDX-License-Identifier: GPL-3.0-or-later
// The whole chain with an Access database on either side: corrivo-cli
// extract with a database source and a workbook query, and the reverse.
#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/Cli.h"
#include "support/CliRun.h"
#include "import/ImportTestSupport.h"
#include "office/WorkbookWriter.h"
#include "support/DamagedAccess.h"
#include "support/JsonValue.h"

namespace corrivo::cli {
namespace {

using Args = std::vector<std::string>;
using testing::Rows;

const std::string kDatabase = (testing::kFixtures / "access" / "V2003-test.mdb").string();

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

// A database read only in part: the readable tables are compared and the
// result written, but the run is no success (status 3), and the unread
// table is named on stderr, in the JSON messages and under "incomplete" —
// by extract and by show alike.
TEST_F(AccessEndToEnd, DatabaseReadInPartGivesThreeAndNamesTheTable) {
    const std::string damaged = dir / "损坏.mdb";
    testing::writeDatabaseWithDamagedDefinition(testing::kFixtures, damaged);
    const std::string reason = "数据表“Table2”：数据库已损坏，无法读取";
    const std::string output = dir / "结果.xlsx";
    const CliRun run = cli({"extract", "-q", workbook, "-s", damaged, "-1", "A", "-2", "H", "-o", output, "--json"});
    EXPECT_EQ(run.status, kExitFile) << run.err;
    EXPECT_NE(run.err.find("部分导入：" + damaged + "\n以下数据表无法读取，未载入：\n" + reason), std::string::npos)
        << run.err;
    EXPECT_TRUE(std::filesystem::exists(output));  // what could be compared is kept
    const testing::JsonValue json = testing::parseJson(run.out);
    EXPECT_EQ(json["status"].text.rfind("§文档比对提取结果§  共找到项: 1   未找到项: 1", 0), 0u) << json["status"].text;
    ASSERT_EQ(json["incomplete"].size(), 1u);
    EXPECT_EQ(json["incomplete"][0]["document"].text, damaged);
    EXPECT_EQ(json["incomplete"][0]["reason"].text, reason);
    EXPECT_FALSE(json["source"][1]["enabled"].flag);

    // A damaged data page: show names the table and exits 3 as well.
    const std::string pageDamaged = dir / "数据页.mdb";
    testing::writeDatabaseWithDamagedTable(testing::kFixtures, pageDamaged);
    const CliRun show = cli({"show", pageDamaged, "--json"});
    EXPECT_EQ(show.status, kExitFile);
    const testing::JsonValue shown = testing::parseJson(show.out);
    const std::string pageReason = "数据表“Table1”：数据页损坏，只能读出部分记录（1 个数据页无法读取）";
    ASSERT_EQ(shown["messages"].size(), 1u);
    EXPECT_NE(shown["messages"][0]["text"].text.find(pageReason), std::string::npos);
    EXPECT_EQ(shown["incomplete"][0]["reason"].text, pageReason);
    EXPECT_EQ(shown["tables"][2]["tab"].text, "Table3");
}

// Not one table readable: the database is refused as damaged.
TEST_F(AccessEndToEnd, DatabaseWithoutAReadableTableIsRefusedAsDamaged) {
    const std::string damaged = dir / "全坏.accdb";
    testing::writeDatabaseWithNoReadableTable(testing::kFixtures, damaged);
    const CliRun run = cli({"extract", "-q", workbook, "-s", damaged, "-1", "A"});
    EXPECT_EQ(run.status, kExitFile);
    EXPECT_NE(run.err.find("导入失败：" + damaged + "\n数据库已损坏，没有一张数据表能完整读出"), std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace corrivo::cli
