// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/DeepExtraction.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/EngineFixture.h"
#include "engine/ResultTables.h"
#include "import/TextTransfer.h"

namespace corrivo {
namespace {

using testing::EngineFixture;
using testing::Rows;
using testing::texts;

TEST(DeepExtraction, CellsArriveIntactBehindASerialColumn) {
    EngineFixture f;
    f.ws.queryTableCount = 1;
    f.ws.result.table(1) = testing::makeTable({{"编号", "姓名", "地址", "备注"},
                                               {"x", "张三", "北京市,海淀区", "a\r\nb"},
                                               {"y", "李四", "tab\there", ""},
                                               {"z", "", "", "last"}});
    f.ws.result.table(1).setRowTextColour(1, kBlue);
    f.ws.result.tabName(1) = "名单";
    deepExtract(f.ws, f.port);
    const Table& s = f.ws.source.table(1);
    // Every result column, column 0 included, moves one to the right.
    EXPECT_EQ(testing::texts(s), (Rows{{"临时序号", "编号", "姓名", "地址", "备注"},
                                       {"1", "x", "张三", "北京市,海淀区", "a\r\nb"},
                                       {"2", "y", "李四", "tab\there", ""},
                                       {"3", "z", "", "", "last"}}));
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(s.textColour(r, 0), kMagenta);
        EXPECT_EQ(s.alignment(r, 0), Alignment::Centre);
    }
    EXPECT_FALSE(s.textColour(1, 1));  // only text travels
    EXPECT_TRUE(s.isColumnReadOnly(0));
    EXPECT_FALSE(s.isColumnReadOnly(1));
    EXPECT_EQ(f.ws.source.tabName(1), "名单");
    EXPECT_TRUE(f.ws.source.box(1).checked && f.ws.source.box(1).enabled);
    EXPECT_EQ(f.ws.result.table(1).fixedRows(), 1);
    EXPECT_TRUE(f.port.messages.empty());
    EXPECT_EQ(f.ws.status.text, "复制文件过程完成，你可进行再次提取了！");

    // The result's header row is fixed now; select-all and "复制" still
    // carry it.
    f.ws.result.table(1).selectAll();
    EXPECT_EQ(copyText(f.ws.result.table(1)),
              "编号\t姓名\t地址\t备注\r\nx\t张三\t北京市,海淀区\t\"a\r\nb\"\r\ny\t李四\t\"tab\there\"\t\"\"\r\nz\t\t\tlast");

    resetResultTables(f.ws);
    EXPECT_EQ(f.ws.result.table(1).fixedRows(), 0);
}

TEST(DeepExtraction, TablesWithoutDataGetAMessageEach) {
    EngineFixture f;
    f.source(3, {{"old"}, {"data"}});
    f.ws.sourceFileLabel.text = "户籍.xls";
    f.ws.queryTableCount = 1;
    f.ws.sourceTableCount = 3;
    f.ws.result.table(1) = testing::makeTable({{"h", "h"}, {"1", "a"}});
    f.ws.result.table(2) = testing::makeTable({{"header only", "x"}});
    // result table 3 stays blank
    deepExtract(f.ws, f.port);
    EXPECT_EQ(f.port.messageLines(), (std::vector<std::string>{"温馨提示！|没有可进一步提取的数据，程序已返回！",
                                                               "温馨提示！|没有可进一步提取的数据，程序已返回！"}));
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(f.ws.source.box(k).checked && f.ws.source.box(k).enabled) << k;
    for (int k = 4; k <= 10; ++k) EXPECT_FALSE(f.ws.source.box(k).checked || f.ws.source.box(k).enabled) << k;
    EXPECT_EQ(f.ws.source.table(3).rowCount(), 7);  // the cleared design table
    EXPECT_EQ(f.ws.source.table(3).cell(0, 0), "");
    EXPECT_EQ(f.ws.sourceFileLabel.text, "");
    EXPECT_EQ(f.ws.result.table(2).fixedRows(), 0);  // set only on copied tables
    EXPECT_EQ(f.ws.result.table(1).fixedRows(), 1);
}

TEST(DeepExtraction, BeforeAnyRunOnlyClears) {
    EngineFixture f;
    f.source(1, {{"h"}, {"d"}});
    deepExtract(f.ws, f.port);
    EXPECT_TRUE(f.port.messages.empty());
    EXPECT_EQ(f.ws.source.table(1).cell(0, 0), "");
    EXPECT_EQ(f.ws.status.text, "复制文件过程完成，你可进行再次提取了！");
}

TEST(DeepExtraction, ResultsBecomeTheSourceOfTheNextRun) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {"张三"}, {"李四"}});
    f.source(1, {{"序", "姓名", "城市"}, {"a", "张三", "北京"}, {"b", "李四", "上海"}, {"c", "王五", "北京"}});
    f.conditions("姓名");
    f.run();
    deepExtract(f.ws, f.port);
    f.query(1, {{"城市"}, {"上海"}});
    f.conditions("城市");
    f.run();
    EXPECT_EQ(f.result(1), (Rows{{"临时序号", "序", "姓名", "城市"}, {"2", "b", "李四", "上海"}}));
}

// A result whose column 0 holds the keys (编号): they stay, so a second run
// can extract on them; a second deep extraction numbers its rows afresh in a
// new serial column and keeps the earlier one behind it as 临时序号1.
TEST(DeepExtraction, KeysInColumnZeroSurviveASecondRunAndASecondDeepExtraction) {
    EngineFixture f;
    f.query(1, {{"姓名"}, {"张三"}, {"李四"}, {"赵六"}});
    f.source(1, {{"编号", "姓名", "城市"}, {"A1", "张三", "北京"}, {"A2", "李四", "上海"}, {"A3", "王五", "北京"}});
    f.conditions("姓名");
    f.all(true);
    f.run();
    ASSERT_EQ(f.result(1), (Rows{{"编号", "姓名", "城市"}, {"A1", "张三", "北京"}, {"A2", "李四", "上海"}}));

    deepExtract(f.ws, f.port);
    EXPECT_EQ(texts(f.ws.source.table(1)),
              (Rows{{"临时序号", "编号", "姓名", "城市"}, {"1", "A1", "张三", "北京"}, {"2", "A2", "李四", "上海"}}));
    EXPECT_TRUE(f.ws.source.table(1).isColumnReadOnly(0));
    EXPECT_FALSE(f.ws.source.table(1).isColumnReadOnly(1));

    f.query(1, {{"编号"}, {"A2"}, {"A9"}});
    f.conditions("编号");
    f.all(false);
    f.run();
    EXPECT_EQ(f.result(1), (Rows{{"临时序号", "编号", "姓名", "城市"}, {"2", "A2", "李四", "上海"}, {"", "A9", "", ""}}));

    deepExtract(f.ws, f.port);
    EXPECT_EQ(texts(f.ws.source.table(1)), (Rows{{"临时序号", "临时序号1", "编号", "姓名", "城市"},
                                                 {"1", "2", "A2", "李四", "上海"},
                                                 {"2", "", "A9", "", ""}}));

    // A result column of the user's own that happens to be named 临时序号
    // but holds other text is a data column like any other.
    f.ws.result.table(1) = testing::makeTable({{"临时序号", "姓名"}, {"甲", "张三"}});
    deepExtract(f.ws, f.port);
    EXPECT_EQ(texts(f.ws.source.table(1)), (Rows{{"临时序号", "临时序号", "姓名"}, {"1", "甲", "张三"}}));
}

// Three deep extractions, each followed by a run: every earlier serial
// column stays as data, numbered in the order it was made, only the new
// front column is read-only, and a later run can extract on an earlier
// stage's serial numbers.
TEST(DeepExtraction, EverySerialColumnSurvivesFurtherDeepExtractions) {
    EngineFixture f;
    f.source(1, {{"编号", "姓名", "城市"}, {"A1", "张三", "北京"}, {"A2", "李四", "上海"}, {"A3", "王五", "北京"},
                 {"A4", "赵六", "上海"}});
    f.query(1, {{"姓名"}, {"张三"}, {"李四"}, {"王五"}});
    f.conditions("姓名");
    f.all(true);
    f.run();

    struct Stage {
        const char* name;
        std::function<void()> run;  // the run before the deep extraction (none for the first)
        Rows source;                // the source table the deep extraction makes
    } stages[] = {
        {"first", [] {},
         {{"临时序号", "编号", "姓名", "城市"}, {"1", "A1", "张三", "北京"}, {"2", "A2", "李四", "上海"},
          {"3", "A3", "王五", "北京"}}},
        {"second",
         [&] {
             f.query(1, {{"姓名"}, {"王五"}, {"张三"}});
             f.run();
         },
         {{"临时序号", "临时序号1", "编号", "姓名", "城市"}, {"1", "3", "A3", "王五", "北京"},
          {"2", "1", "A1", "张三", "北京"}}},
        {"third",
         [&] {
             f.query(1, {{"编号"}, {"A1"}});
             f.conditions("编号");
             f.all(false);
             f.run();
         },
         {{"临时序号", "临时序号2", "临时序号1", "编号", "姓名", "城市"}, {"1", "2", "1", "A1", "张三", "北京"}}},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        stage.run();
        deepExtract(f.ws, f.port);
        const Table& s = f.ws.source.table(1);
        EXPECT_EQ(texts(s), stage.source);
        for (int c = 0; c < s.columnCount(); ++c) EXPECT_EQ(s.isColumnReadOnly(c), c == 0) << c;
        EXPECT_FALSE(s.textColour(1, 1));  // an earlier serial column is plain data now
    }

    // The first stage's serial numbers still find their rows.
    f.query(1, {{"临时序号1"}, {"1"}});
    f.conditions("临时序号1");
    f.run();
    EXPECT_EQ(f.result(1), (Rows{{"临时序号", "临时序号2", "临时序号1", "编号", "姓名", "城市"},
                                 {"1", "2", "1", "A1", "张三", "北京"}}));
}

}  // namespace
}  // namespace corrivo
