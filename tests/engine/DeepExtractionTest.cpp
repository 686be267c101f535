#include "engine/DeepExtraction.h"

#include <gtest/gtest.h>

#include "engine/EngineFixture.h"
#include "engine/ResultTables.h"

namespace corrivo {
namespace {

using testing::EngineFixture;
using testing::Rows;

TEST(DeepExtraction, CellsArriveIntactBehindASerialColumn) {
    EngineFixture f;
    f.ws.queryTableCount = 1;
    f.ws.result.table(1) = testing::makeTable({{"原列0", "姓名", "地址", "备注"},
                                               {"x", "张三", "北京市,海淀区", "a\r\nb"},
                                               {"y", "李四", "tab\there", ""},
                                               {"z", "", "", "last"}});
    f.ws.result.table(1).setRowTextColour(1, kBlue);
    f.ws.result.tabName(1) = "名单";
    deepExtract(f.ws, f.port);
    const Table& s = f.ws.source.table(1);
    EXPECT_EQ(testing::texts(s), (Rows{{"临时序号", "姓名", "地址", "备注"},
                                       {"1", "张三", "北京市,海淀区", "a\r\nb"},
                                       {"2", "李四", "tab\there", ""},
                                       {"3", "", "", "last"}}));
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
    EXPECT_EQ(f.result(1), (Rows{{"临时序号", "姓名", "城市"}, {"2", "李四", "上海"}}));
}

}  // namespace
}  // namespace corrivo
