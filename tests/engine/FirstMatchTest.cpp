// SPDX-License-Identifier: GPL-3.0-or-later
// FirstMatch on literal tables: the worked examples and the settled points.
#include <gtest/gtest.h>

#include "engine/EngineFixture.h"

namespace corrivo {
namespace {

using testing::EngineFixture;
using testing::Rows;

const char* kOneConditionStatus(int found, int missing) {
    static std::string s;
    s = "§文档比对提取结果§  共找到项: " + std::to_string(found) + "   未找到项: " + std::to_string(missing) +
        "  空查找内容不在统计内 ";
    return s.c_str();
}

TEST(FirstMatch, MissesAreRedWithTheirKey) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {"A"}, {""}, {"B"}});
    f.source(1, {{"编号", "姓名", "电话"}, {"7", "B", "138"}});
    f.conditions("姓名");
    f.run();
    EXPECT_EQ(f.result(1), (Rows{{"编号", "姓名", "电话"}, {"", "A", ""}, {"", "", ""}, {"7", "B", "138"}}));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(f.resultTable(1).textColour(1, c), kRed);
        EXPECT_EQ(f.resultTable(1).textColour(2, c), kRed);  // empty key: red, not counted
        EXPECT_FALSE(f.resultTable(1).textColour(3, c));
    }
    EXPECT_EQ(f.ws.status.text, kOneConditionStatus(1, 1));
    EXPECT_EQ(f.ws.result.tabName(1), f.ws.query.tabName(1));
}

// Lists that hold data take part however their data lies: a source of one
// column, a source whose other columns are blank in its first data rows, a
// query whose header lies below a title.
TEST(FirstMatch, ListsThatHoldDataTakePart) {
    Rows title{{"2024 年客户名单"}};
    for (int r = 1; r < 7; ++r) title.push_back({""});
    title.push_back({"姓名"});
    title.push_back({"李四"});
    Rows sparse{{"姓名", "电话", "住址"}};
    for (const char* name : {"甲", "乙", "丙", "丁", "戊"}) sparse.push_back({name, "", ""});
    sparse.push_back({"李四", "139", "上海"});
    const struct {
        const char* what;
        Rows query, source, expected;
    } cases[] = {
        {"one-column source", {{"姓名"}, {"李四"}}, {{"姓名"}, {"张三"}, {"李四"}}, {{"姓名"}, {"李四"}}},
        {"sparse source", {{"姓名"}, {"李四"}}, sparse, {{"姓名", "电话", "住址"}, {"李四", "139", "上海"}}},
        {"title above the header", title, {{"姓名", "电话"}, {"李四", "139"}}, {{"姓名", "电话"}, {"李四", "139"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineFixture f;
        f.query(1, c.query);
        f.source(1, c.source);
        f.conditions("姓名");
        f.run();
        EXPECT_TRUE(f.port.messages.empty());
        EXPECT_EQ(f.ws.queryTableCount, 1);
        EXPECT_EQ(f.ws.sourceTableCount, 1);
        EXPECT_EQ(f.ws.status.text, kOneConditionStatus(1, 0));
        EXPECT_EQ(f.result(1), c.expected);
    }
}

TEST(FirstMatch, WhichRowIsFirst) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {"姓名"}, {"B"}, {"C"}, {"b"}, {" C　"}});
    f.source(1, {{"姓名", "t"}, {"C", "1-upper"}, {"C", "1-lower"}});
    f.source(2, {{"x", "y"}, {"姓名", "t"}, {"B", "2"}});
    f.source(3, {{"姓名", "t"}, {"B", "3"}});
    f.conditions("姓名");
    f.run();
    EXPECT_EQ(f.result(1), (Rows{{"姓名", "t"},
                                 {"姓名", "t"},        // the header row itself matches
                                 {"B", "2"},           // table 2 before table 3
                                 {"C", "1-upper"},     // the upper of two rows
                                 {"b", ""},            // case counts: a miss
                                 {"C", "1-upper"}}));  // spaces do not
    EXPECT_EQ(f.resultTable(1).textColour(4, 0), kRed);
    EXPECT_EQ(f.ws.status.text, kOneConditionStatus(4, 1));
}

TEST(FirstMatch, SourceHeaderMissingInALaterTableStopsThere) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {"A"}, {"Z"}, {"A"}});
    f.query(2, {{"姓名"}, {"A"}});
    f.source(1, {{"姓名", "t"}, {"A", "1"}});
    f.source(2, {{"名字", "t"}, {"Z", "2"}});
    f.conditions("姓名");
    f.run();
    // Row 1 is found in table 1; row 2 reaches table 2 and stops the run.
    EXPECT_EQ(f.port.messageLines(),
              (std::vector<std::string>{"温馨提示|被提取的文档中存在：\r\n\r\n没有你输入的表列头的工作表\r\n请重新输入！\r\n程序已中止提取！"}));
    EXPECT_EQ(f.result(1), (Rows{{"姓名", "t"}, {"A", "1"}}));  // finished: trailing rows trimmed
    EXPECT_EQ(f.ws.status.text, kOneConditionStatus(1, 0));
    EXPECT_EQ(f.ws.result.tabName(2), "表二");  // query table 2 not visited
}

TEST(FirstMatch, QueryHeaderMissingEndsBeforeTheTable) {
    EngineFixture f;
    f.query(1, {{"名字"}, {"A"}});
    f.source(1, {{"姓名"}, {"A"}});
    f.conditions("姓名");
    f.ws.batch.batchRunActive = true;  // cleared by the button
    f.run();
    ASSERT_EQ(f.port.messages.size(), 1u);
    EXPECT_EQ(f.port.messages[0].title, "温馨提示");
    EXPECT_EQ(f.ws.status.text, "文档比对提取结果");
    EXPECT_EQ(f.resultTable(1).rowCount(), 2);  // sized from the query before the header search
}

TEST(FirstMatch, MissingHeadersAreSilentInBatchRuns) {
    EngineFixture f;
    f.query(1, {{"名字"}, {"A"}});
    f.source(1, {{"姓名"}, {"A"}});
    f.conditions("姓名");
    f.batchRun();
    EXPECT_TRUE(f.port.messages.empty());
}

TEST(FirstMatch, TwoConditions) {
    EngineFixture f;
    f.query(1, {{"姓名", "编号"}, {"A", "1"}, {"A", "9"}, {"", "2"}, {"", ""}});
    f.source(1, {{"姓名", "编号", "t"}, {"A", "2", "r1"}, {"A", "1", "r2"}, {"B", "", "r3"}, {"", "2", "r4"}});
    f.conditions("姓名", "编号");
    f.run();
    EXPECT_EQ(f.result(1), (Rows{{"姓名", "编号", "t"},
                                 {"A", "1", "r2"},
                                 {"A", "9", ""},   // miss: both keys written
                                 {"", "2", "r4"}}));  // "" equals the empty key
    // The last row had both keys empty: not searched, not counted, red, and
    // removed as a trailing blank row.
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 2   未找到项: 1  空查找内容不在统计内");

    f.join("or");
    f.query(1, {{"姓名", "编号"}, {"Z", ""}, {"A", "9"}});
    f.run();
    // Under "or" an empty q2 matches nothing: (Z, "") is a miss, not the
    // first row whose key 2 is empty.
    EXPECT_EQ(f.result(1), (Rows{{"姓名", "编号", "t"}, {"Z", "", ""}, {"A", "2", "r1"}}));
    EXPECT_EQ(f.resultTable(1).textColour(1, 0), kRed);
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 1   未找到项: 1  空查找内容不在统计内");
}

// "or" with a person without an ID, against a list whose second sheet has no
// ID column: the name alone decides, and no sheet's header or title row
// comes into the results as data, whichever mode runs.
TEST(FirstMatch, OrWithAnEmptyValueLetsTheOtherConditionDecide) {
    struct Case {
        const char* name;
        const char* op2;
        bool all;
    } cases[] = {{"first match", "等同", false}, {"all matches", "等同", true}, {"ID contains", "包含", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture f;
        f.query(1, {{"姓名", "身份证号"}, {"张三", "110101199001011234"}, {"李四", ""}});
        f.source(1, {{"姓名", "身份证号", "电话"}, {"王五", "110101199001011234", "1"}, {"李四", "", "2"}});
        f.source(2, {{"花名册", "", ""}, {"姓名", "住址", "电话"}, {"赵六", "x", "3"}, {"李四", "y", "4"}});
        f.conditions("姓名", "身份证号");
        f.operator2(c.op2);
        f.join("or");
        f.all(c.all);
        f.run();
        const Table& r = f.resultTable(1);
        std::vector<std::string> phones;
        for (int row = 1; row < r.rowCount(); ++row) phones.push_back(r.cellString(row, 2));
        if (c.all || std::string(c.op2) == "包含")
            EXPECT_EQ(phones, (std::vector<std::string>{"1", "2", "4"}));
        else
            EXPECT_EQ(phones, (std::vector<std::string>{"1", "2"}));  // first match per query row
        for (int row = 1; row < r.rowCount(); ++row) {
            EXPECT_NE(r.cellString(row, 0), "花名册");
            EXPECT_NE(r.cellString(row, 0), "姓名");
        }
    }
}

TEST(FirstMatch, TwoConditionsWithOneSourceHeaderMissing) {
    // A missing header reads every key of that column as "", and the header
    // row copied is that of the header found.
    EngineFixture f;
    f.query(1, {{"姓名", "编号"}, {"", "7"}, {"Q", "5"}});
    f.source(1, {{"x", "y"}, {"编号", "t"}, {"5", "r1"}, {"7", "r2"}});
    f.conditions("姓名", "编号");
    f.join("or");
    f.run();
    // (""/7): the empty name matches nothing under "or", so the title row
    // above the header (whose missing 姓名 key reads "") does not come in.
    EXPECT_EQ(f.result(1), (Rows{{"编号", "t"}, {"7", "r2"}, {"5", "r1"}}));
    f.join("and");
    f.run();
    // (""/7) finds row 7; (Q/5) cannot match, and its miss writes only the
    // key whose header exists.
    EXPECT_EQ(f.result(1), (Rows{{"编号", "t"}, {"7", "r2"}, {"5", ""}}));
    EXPECT_EQ(f.resultTable(1).textColour(2, 0), kRed);
}

TEST(FirstMatch, MissWithoutAnyExaminedSourceGoesToTheQueryKeyColumn) {
    EngineFixture f;
    f.query(1, {{"x", "y", "z", "w", "v", "姓名"}, {"", "", "", "", "", "A"}});
    f.source(1, {{"姓名", "t"}, {"A", "1"}});
    f.source(2, {{"姓名", "t"}, {"A", "2"}});
    f.ws.source.box(1).checked = false;
    f.ws.source.box(2).checked = true;
    f.ws.source.table(2) = testing::makeTable({{"姓名", "t"}, {"", ""}});  // empty: not examined
    f.conditions("姓名");
    f.run();
    ASSERT_GE(f.resultTable(1).columnCount(), 6);
    EXPECT_EQ(f.resultTable(1).cell(1, 5), "A");
    EXPECT_EQ(f.resultTable(1).textColour(1, 5), kRed);
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  未找到符合条件的项");
}

TEST(FirstMatch, ARowWithEmptyKeysStillExaminesTheSourceTables) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {""}, {"A"}});
    f.source(1, {{"姓名", "t"}, {"A", "1"}});
    f.source(2, {{"别的", "t"}, {"A", "2"}});
    f.conditions("姓名");
    f.run();
    EXPECT_EQ(f.port.messages.size(), 1u);  // the empty row reaches table 2
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  未找到符合条件的项");
}

}  // namespace
}  // namespace corrivo
