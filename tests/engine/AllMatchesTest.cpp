// SPDX-License-Identifier: GPL-3.0-or-later
// AllMatches and the 1-to-N summary on literal tables.
#include <gtest/gtest.h>

#include "engine/EngineFixture.h"
#include "engine/ResultTables.h"

namespace corrivo {
namespace {

using testing::EngineFixture;
using testing::Rows;

TEST(AllMatches, EqualityTakesEveryRowAndGroupsThem) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {"X"}, {"Y"}});
    f.source(1, {{"姓名", "n"}, {"X", "1"}, {"Z", "2"}, {"X", "3"}, {"Y", "4"}});
    f.conditions("姓名");
    f.all(true);
    f.run();
    EXPECT_EQ(f.result(1), (Rows{{"姓名", "n"}, {"X", "1"}, {"X", "3"}, {"Y", "4"}}));
    const Table& r = f.resultTable(1);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(r.textColour(1, c), kBlue);
        EXPECT_EQ(r.backgroundColour(2, c), Rgb{0x00FFFF});
        EXPECT_FALSE(r.textColour(3, c));
    }
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 3");
}

TEST(AllMatches, ContainmentGroupsAndMarksDuplicates) {
    EngineFixture f;
    f.query(1, {{"号码"}, {"12"}, {"23"}});
    f.source(1, {{"序", "号码"}, {"1", "123"}, {"2", "456"}});
    f.operator1("包含");
    f.conditions("号码");
    f.run();
    EXPECT_EQ(f.result(1), (Rows{{"序", "号码"}, {"1", "123"}, {"1", "123"}}));
    const Table& r = f.resultTable(1);
    EXPECT_EQ(r.backgroundColour(1, 0), Rgb{0x00FFFF});
    EXPECT_EQ(r.textColour(1, 0), kBlue);
    EXPECT_EQ(r.textColour(2, 0), kRed);  // the duplicate marking comes last
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 2");
}

TEST(AllMatches, ContainmentThatFindsNothingStillFinishesAndCountsZero) {
    EngineFixture f;
    f.query(1, {{"号码"}, {"9"}});
    f.source(1, {{"序", "号码"}, {"1", "123"}});
    f.operator1("包含");
    f.conditions("号码");
    f.run();
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 0");
    // Only the header row was left, so every column is blank below it.
    EXPECT_EQ(f.resultTable(1).rowCount(), 1);
    EXPECT_EQ(f.resultTable(1).columnCount(), 0);
}

TEST(AllMatches, EqualityThatFindsNothingLeavesTheTableAsSized) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {"X"}});
    f.query(2, {{"姓名"}, {"W"}, {"V"}});
    f.source(1, {{"姓名", "n"}, {"X", "1"}});
    f.conditions("姓名");
    f.all(true);
    f.run();
    EXPECT_EQ(f.resultTable(2).rowCount(), 3 + 0);  // sized from query table 2, not finished
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 1");

    f.query(1, {{"姓名"}, {"none"}});
    f.run();
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  未找到符合条件的项");
}

TEST(AllMatches, TwoConditionOperatorPairsAndJoins) {
    const Rows source = {{"姓名", "地址", "n"}, {"A", "北京海淀", "1"}, {"A", "上海", "2"}, {"B", "北京", "3"}, {"", "", "4"}};
    struct Case { const char* op1; const char* op2; const char* join; bool all; Rows query; std::vector<std::string> rows; };
    const Case cases[] = {
        {"等同", "包含", "and", false, {{"姓名", "地址"}, {"A", "北京"}}, {"1"}},
        {"等同", "包含", "or", false, {{"姓名", "地址"}, {"A", "北京"}}, {"1", "2", "3"}},
        {"包含", "等同", "and", false, {{"姓名", "地址"}, {"A", "上海"}}, {"2"}},
        {"包含", "包含", "or", false, {{"姓名", "地址"}, {"B", "海"}}, {"1", "2", "3"}},
        {"等同", "等同", "and", true, {{"姓名", "地址"}, {"A", "上海"}}, {"2"}},
        // Under "and" empty query values take part: "等同" "" matches an
        // empty key, "包含" "" every non-empty key.
        {"等同", "包含", "and", false, {{"姓名", "地址"}, {"A", ""}}, {"1", "2"}},
        // Under "or" a condition with an empty query value is false: the
        // other one alone decides.
        {"等同", "等同", "or", true, {{"姓名", "地址"}, {"", "上海"}}, {"2"}},
        {"等同", "包含", "or", false, {{"姓名", "地址"}, {"B", ""}}, {"3"}},
        {"包含", "包含", "or", false, {{"姓名", "地址"}, {"", "北京"}}, {"1", "3"}},
    };
    for (const Case& c : cases) {
        EngineFixture f;
        f.query(1, c.query);
        f.source(1, source);
        f.conditions("姓名", "地址");
        f.operator1(c.op1);
        f.operator2(c.op2);
        f.join(c.join);
        f.all(c.all);
        f.run();
        std::vector<std::string> got;
        for (int r = 1; r < f.resultTable(1).rowCount(); ++r) got.push_back(f.resultTable(1).cellString(r, 2));
        EXPECT_EQ(got, c.rows) << c.op1 << c.join << c.op2;
    }
}

TEST(AllMatches, OneToNSummaryOverThreeBatchDocuments) {
    // Documents finding 2, 0 and 3 rows for query table 1 leave 5 data rows.
    EngineFixture f;
    f.query(1, {{"姓名"}, {"X"}});
    f.conditions("姓名");
    f.all(true);
    f.ws.summary1toN.checked = true;
    resetResultTables(f.ws);
    const Rows documents[] = {
        {{"姓名", "n"}, {"X", "a1"}, {"X", "a2"}},
        {{"姓名", "n"}, {"Y", "b1"}},
        {{"姓名", "n"}, {"X", "c1"}, {"Q", "c2"}, {"X", "c3"}, {"X", "c4"}},
    };
    for (int d = 0; d < 3; ++d) {
        f.source(1, documents[d]);
        f.batchRun(d == 2);
        if (d < 2) {
            EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  正在提取中，请稍候…………");
        }
    }
    EXPECT_EQ(f.result(1), (Rows{{"姓名", "n"}, {"X", "a1"}, {"X", "a2"}, {"X", "c1"}, {"X", "c3"}, {"X", "c4"}}));
    EXPECT_EQ(f.ws.batch.summaryRowCounts[1], 5);
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 5");
}

TEST(AllMatches, GrandTotalCountsEveryResultTable) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {"X"}});
    f.query(2, {{"姓名"}, {"Y"}});
    f.operator1("包含");
    f.conditions("姓名");
    f.ws.summary1toN.checked = true;
    resetResultTables(f.ws);
    f.source(1, {{"姓名", "n"}, {"X", "1"}, {"Y", "2"}, {"XY", "3"}});
    f.batchRun(false);
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 4");  // one-condition "包含": running total
    f.batchRun(true);
    EXPECT_EQ(f.ws.batch.summaryRowCounts[1], 4);
    EXPECT_EQ(f.ws.batch.summaryRowCounts[2], 4);
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 8");
}

// The found count adds up every query table of the run, whatever the mode
// that appends rows.
TEST(AllMatches, FoundCountIsTheTotalOverAllQueryTables) {
    struct Case {
        const char* op;
        bool all;
    } cases[] = {{"等同", true}, {"包含", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        EngineFixture f;
        f.query(1, {{"姓名"}, {"X"}, {"Y"}});
        f.query(2, {{"姓名"}, {"Z"}});
        f.query(3, {{"姓名"}, {"none"}});
        f.source(1, {{"姓名", "n"}, {"X", "1"}, {"Y", "2"}, {"X", "3"}, {"Z", "4"}});
        f.source(2, {{"姓名", "n"}, {"Y", "5"}, {"Z", "6"}});
        f.operator1(c.op);
        f.conditions("姓名");
        f.all(c.all);
        f.run();
        ASSERT_EQ(f.resultTable(1).rowCount(), 1 + 4);
        ASSERT_EQ(f.resultTable(2).rowCount(), 1 + 2);
        EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 6");
    }
}

// With 开启1对N汇总 checked, each run puts its rows below those the summary
// kept from earlier runs; its first run starts from blank result tables, so
// nothing of an earlier, uncounted run mixes in.
TEST(AllMatches, InteractiveSummaryAppendsBelowTheRowsOfEarlierRuns) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {"X"}, {"Z"}});
    f.source(1, {{"姓名", "n"}, {"X", "old1"}, {"X", "old2"}, {"X", "old3"}});
    f.conditions("姓名");
    f.all(true);
    f.run();  // without the summary

    f.ws.summary1toN.checked = true;
    f.source(1, {{"姓名", "n"}, {"X", "a1"}});
    f.run();
    EXPECT_EQ(f.result(1), (Rows{{"姓名", "n"}, {"X", "a1"}}));
    EXPECT_EQ(f.ws.batch.summaryRowCounts[1], 1);

    f.source(1, {{"姓名", "n", "备注"}, {"Z", "b1", "x"}, {"X", "b2", "y"}});
    f.run();
    EXPECT_EQ(f.result(1), (Rows{{"姓名", "n", ""}, {"X", "a1", ""}, {"X", "b2", "y"}, {"Z", "b1", "x"}}));
    EXPECT_EQ(f.ws.batch.summaryRowCounts[1], 3);
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 2");  // this run's rows

    // A narrower source keeps the columns of the rows already there.
    f.source(1, {{"姓名"}, {"X"}});
    f.run();
    EXPECT_EQ(f.result(1), (Rows{{"姓名", "n", ""}, {"X", "a1", ""}, {"X", "b2", "y"}, {"Z", "b1", "x"}, {"X", "", ""}}));

    // Unchecked, the next run starts afresh.
    f.ws.summary1toN.checked = false;
    f.run();
    EXPECT_EQ(f.result(1), (Rows{{"姓名"}, {"X"}}));
    EXPECT_EQ(f.ws.batch.summaryRowCounts[1], 0);
}

TEST(AllMatches, EmptyQueryKeysAreSkippedBeforeAnySourceIsExamined) {
    EngineFixture f;
    f.query(1, {{"姓名", "备注"}, {"", "a"}, {" ", "b"}});
    f.source(1, {{"姓名", "n"}, {"X", "1"}});
    f.source(2, {{"别的", "n"}, {"X", "2"}});  // would abort if examined
    f.operator1("包含");
    f.conditions("姓名");
    f.run();
    EXPECT_TRUE(f.port.messages.empty());
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 0");
}

}  // namespace
}  // namespace corrivo
