// SPDX-License-Identifier: GPL-3.0-or-later
// Exclusion ("不等", "不含"), per query table and merged, on literal tables.
#include <gtest/gtest.h>

#include "engine/EngineFixture.h"
#include "engine/ResultTables.h"

namespace corrivo {
namespace {

using testing::EngineFixture;
using testing::Rows;

// Collects column c from every row below the header row 0, so a table with only a header gives an
// empty vector.
std::vector<std::string> column(const Table& t, int c) {
    std::vector<std::string> out;
    for (int r = 1; r < t.rowCount(); ++r) out.push_back(t.cellString(r, c));
    return out;
}

TEST(Exclusion, NotEqualKeepsRowsMatchingNoKey) {
    EngineFixture f;
    // The trailing space in "B " does not stop it from excluding source row 4, whose name is "B".
    f.query(1, {{"姓名"}, {"A"}, {"B "}});
    f.source(1, {{"序", "姓名"}, {"1", "A"}, {"2", "C"}, {"3", ""}, {"4", "B"}, {"5", "D"}});
    f.operator1("不等");
    f.conditions("姓名");
    f.run();
    // Rows 1 (A) and 4 (B) drop out; the blank row 3 stays because an empty name equals no key, so
    // 3 rows are found.
    EXPECT_EQ(f.result(1), (Rows{{"序", "姓名"}, {"2", "C"}, {"3", ""}, {"5", "D"}}));
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 3");
    EXPECT_EQ(f.ws.result.tabName(1), "表一");  // exclusion leaves the names alone
}

TEST(Exclusion, AWhollyBlankLastRowIsRemovedAndNotCounted) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {"A"}});
    f.source(1, {{"序", "姓名"}, {"1", "C"}, {"", ""}});
    f.operator1("不等");
    f.conditions("姓名");
    f.run();
    // The blank last source row is not in the result, and the count is 1 rather than 2.
    EXPECT_EQ(f.result(1), (Rows{{"序", "姓名"}, {"1", "C"}}));
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 1");
}

TEST(Exclusion, NotContainsIgnoresLetterCaseAndSpaces) {
    EngineFixture f;
    f.query(1, {{"编码"}, {"ab"}});
    // "XABY" and "a b c" are excluded because case and spaces are ignored; "acb" has no "ab".
    f.source(1, {{"序", "编码"}, {"1", "XABY"}, {"2", "a b c"}, {"3", "acb"}, {"4", "ａｂ"}});
    f.operator1("不含");
    f.conditions("编码");
    f.run();
    EXPECT_EQ(column(f.resultTable(1), 1), (std::vector<std::string>{"acb", "ａｂ"}));  // full-width is not folded
}

TEST(Exclusion, MergedUsesTheKeysOfEveryCheckedQueryTable) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {"A"}});
    // This query table's header sits below a title row "x", yet its key B still counts.
    f.query(2, {{"x"}, {"姓名"}, {"B"}});
    f.source(1, {{"姓名", "n"}, {"A", "1"}, {"B", "2"}, {"C", "3"}});
    f.source(2, {{"姓名", "n"}, {"B", "4"}, {"D", "5"}});
    f.operator1("不等");
    f.conditions("姓名");
    f.run();
    // Both keys, A and B, apply to every source: table 1 keeps only C (3), table 2 only D (5), 2
    // rows in all.
    EXPECT_EQ(column(f.resultTable(1), 1), (std::vector<std::string>{"3"}));
    EXPECT_EQ(column(f.resultTable(2), 1), (std::vector<std::string>{"5"}));
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 2");
}

TEST(Exclusion, PerQueryTableBuildsOneResultPerQueryTable) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {"A"}});
    f.query(2, {{"姓名"}, {"B"}});
    f.source(1, {{"姓名", "n"}, {"A", "1"}, {"B", "2"}});
    f.source(2, {{"姓名", "n"}, {"C", "3"}});
    f.operator1("不等");
    f.all(true);  // "分表提取"
    ASSERT_EQ(f.ws.allSwitch.caption, "分表提取");
    f.conditions("姓名");
    f.run();
    // Result k gets, from every source table, the rows that differ from query table k's keys:
    // table 1 (key A) keeps B and C, table 2 (key B) keeps A and C, 4 in all.
    EXPECT_EQ(column(f.resultTable(1), 1), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(column(f.resultTable(2), 1), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 4");
}

// With the 1-to-N summary each run's rows go below those gathered before.
TEST(Exclusion, SummaryAppendsBelowTheRowsOfEarlierRuns) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {"Z"}});
    f.source(1, {{"姓名", "n"}, {"A", "1"}, {"B", "2"}, {"C", "3"}});
    f.operator1("不等");
    f.conditions("姓名");
    f.ws.summary1toN.checked = true;
    f.run();
    f.source(1, {{"姓名", "n"}, {"D", "4"}, {"Z", "5"}});
    f.run();
    // The first run adds A, B and C because none is Z; the second adds only D.
    EXPECT_EQ(column(f.resultTable(1), 1), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(f.ws.batch.summaryRowCounts[1], 4);
    // summaryRowCounts[1] holds the total of 4, while the status counts only this run's 1 row.
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 1");
}

TEST(Exclusion, ACheckedButEmptyQueryTableStopsTheRun) {
    for (const char* op : {"不等", "不含"}) {
        EngineFixture f;
        f.query(1, {{"姓名"}, {"A"}});
        f.query(2, {{""}});  // checked but empty, below the last non-empty table
        f.query(3, {{"姓名"}, {"B"}});
        f.source(1, {{"姓名", "n"}, {"A", "1"}, {"C", "2"}});
        f.operator1(op);
        f.conditions("姓名");
        f.run();
        // Both exclusion operators stop here with the same message. The count stays 0 even though
        // source row C would otherwise qualify.
        EXPECT_EQ(f.port.messageLines(),
                  (std::vector<std::string>{"温馨提示|需提取的文档中存在：\r\n\r\n没有你输入的表列头的工作表\r\n请重新输入！\r\n程序已中止提取！"}));
        EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 0");
    }
    // The equality modes skip the same table silently.
    EngineFixture g;
    g.query(1, {{"姓名"}, {"A"}});
    g.query(2, {{""}});
    g.query(3, {{"姓名"}, {"B"}});
    g.source(1, {{"姓名", "n"}, {"A", "1"}});
    g.conditions("姓名");
    // The same query tables under the default operator give no message.
    g.run();
    EXPECT_TRUE(g.port.messages.empty());
}

TEST(Exclusion, SourceHeaderMissingLeavesTheTableUnfinishedAndUncounted) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {"A"}});
    f.source(1, {{"姓名", "n"}, {"B", "1"}});
    f.source(2, {{"别的", "n"}, {"C", "2"}});
    f.operator1("不等");
    f.conditions("姓名");
    f.run();
    EXPECT_EQ(f.port.messages.size(), 1u);
    // Table 1 is processed before table 2's missing header stops the run, so its B row is counted.
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 1");  // table 1 finished before
    // 7 rows is the size of a cleared table, so the run wrote nothing to result 2.
    EXPECT_EQ(f.resultTable(2).rowCount(), 7);                       // untouched
}

}  // namespace
}  // namespace corrivo
