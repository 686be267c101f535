// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo-cli reconcile: its options, its JSON report on a small pair of
// lists that holds every class, its plain report and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/cli/Cli.h"
#include "office/WorkbookReader.h"
#include "office/WorkbookWriter.h"
#include "support/CliRun.h"
#include "support/JsonValue.h"
#include "support/TableBuilder.h"
#include "support/TempDir.h"

namespace corrivo::cli {
namespace {

using Args = std::vector<std::string>;
using testing::JsonValue;
using testing::TempDir;

std::string joined(const Args& args) {
    std::string text;
    for (const std::string& a : args) text += a + " ";
    return text;
}

class ReconcileCli : public ::testing::Test {
protected:
    void SetUp() override {
        // Rows: 1 same (amount and date equal by value, 备注 ignored), 2
        // changed, 3 query only, 4 a typo of source's 12354, 5 and 6 one key
        // twice, 7 no key, 8 an ID with a wrong check digit on both sides.
        query = write("本月.xlsx", "本月",
                      {{"编号", "姓名", "金额", "日期", "备注", "仅需"},
                       {"001", "张三", "1,000.00", "2024-1-5", "甲", "x"},
                       {"002", "李四", "200", "2024-2-1", "", "x"},
                       {"A1000", "王五", "300", "", "", "x"},
                       {"12345", "赵六", "400", "", "", "x"},
                       {"004", "钱七", "500", "", "", "x"},
                       {"004", "钱七", "500", "", "", "x"},
                       {"", "孙八", "600", "", "", "x"},
                       {"110101199003071230", "周九", "700", "", "", "x"}});
        source = write("上月.xlsx", "上月",
                       {{"编号", "姓名", "金额", "日期", "备注", "仅被"},
                        {"001", "张三", "1000", "2024/01/05", "乙", "y"},
                        {"002", "李四", "250", "2024-2-1", "", "y"},
                        {"Z9999", "吴十", "800", "", "", "y"},
                        {"12354", "赵六", "400", "", "", "y"},
                        {"004", "钱七", "500", "", "", "y"},
                        {"110101199003071230", "周九", "700", "", "", "y"}});
    }

    std::string write(const std::string& name, const std::string& sheet, const testing::Rows& rows) {
        const Table t = testing::makeTable(rows);
        const std::string path = dir / name;
        EXPECT_TRUE(office::writeXlsx(path, {{sheet, &t}}, nullptr));
        return path;
    }

    Args base(Args more = {}) const {
        Args a{"reconcile", "-q", query, "-s", source, "-1", "编号", "--ignore-columns", "备注"};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }

    TempDir dir;
    std::string query, source;
};

TEST_F(ReconcileCli, JsonHoldsEveryClass) {
    const CliRun run = cli(base({"--json"}));
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const JsonValue json = testing::parseJson(run.out);
    EXPECT_EQ(json["status"].text, "核对完成：相同 2，有变化 1（1 个单元格），仅在需提取 1，仅在被提取 1，疑似同一 1，重复键 1");
    EXPECT_FALSE(json["stopped"].flag);
    ASSERT_EQ(json["tables"].size(), 1u);
    const JsonValue& t = json["tables"][0];
    EXPECT_EQ(t["query"].text, "本月");

    const JsonValue& counts = t["counts"];
    const std::pair<const char*, int> expected[] = {{"same", 2}, {"changed", 1}, {"onlyQuery", 1},
                                                    {"onlySource", 1}, {"likelyTypo", 1}, {"duplicateKey", 1},
                                                    {"emptyKey", 1}, {"changedCells", 1}};
    for (const auto& [name, n] : expected) EXPECT_EQ(counts[name].number(), n) << name;

    auto texts = [](const JsonValue& list) {
        std::vector<std::string> out;
        for (const JsonValue& v : list.items) out.push_back(v.text);
        return out;
    };
    EXPECT_EQ(texts(t["columns"]["compared"]), (std::vector<std::string>{"姓名", "金额", "日期"}));
    EXPECT_EQ(texts(t["columns"]["onlyQuery"]), (std::vector<std::string>{"仅需"}));
    EXPECT_EQ(texts(t["columns"]["onlySource"]), (std::vector<std::string>{"仅被"}));

    ASSERT_EQ(t["changed"].size(), 1u);
    const JsonValue& changed = t["changed"][0];
    EXPECT_EQ(changed["key"].text, "002");
    EXPECT_EQ(changed["queryRow"].number(), 2);
    EXPECT_EQ(changed["sourceRow"].number(), 2);
    ASSERT_EQ(changed["cells"].size(), 1u);
    EXPECT_EQ(changed["cells"][0]["column"].text, "金额");
    EXPECT_EQ(changed["cells"][0]["query"].text, "200");
    EXPECT_EQ(changed["cells"][0]["source"].text, "250");

    ASSERT_EQ(t["onlyQuery"].size(), 1u);
    EXPECT_EQ(t["onlyQuery"][0]["key"].text, "A1000");
    EXPECT_EQ(t["onlyQuery"][0]["row"].number(), 3);
    ASSERT_EQ(t["onlySource"].size(), 1u);
    EXPECT_EQ(t["onlySource"][0]["key"].text, "Z9999");
    EXPECT_EQ(t["onlySource"][0]["row"].number(), 3);

    ASSERT_EQ(t["likelyTypo"].size(), 1u);
    const JsonValue& typo = t["likelyTypo"][0];
    EXPECT_EQ(typo["queryKey"].text, "12345");
    EXPECT_EQ(typo["sourceKey"].text, "12354");
    EXPECT_EQ(typo["queryRow"].number(), 4);
    EXPECT_EQ(typo["sourceRow"].number(), 4);
    EXPECT_EQ(typo["cells"].size(), 0u);

    ASSERT_EQ(t["duplicateKey"].size(), 1u);
    EXPECT_EQ(t["duplicateKey"][0]["key"].text, "004");
    EXPECT_EQ(t["duplicateKey"][0]["queryRows"].size(), 2u);
    EXPECT_EQ(t["duplicateKey"][0]["sourceRows"].size(), 1u);
    EXPECT_EQ(t["duplicateKey"][0]["sourceRows"][0].number(), 5);

    ASSERT_EQ(t["invalidIds"].size(), 2u);
    for (const JsonValue& id : t["invalidIds"].items) EXPECT_EQ(id["key"].text, "110101199003071230");
    EXPECT_EQ(t["invalidIds"][0]["side"].text, "query");
    EXPECT_EQ(t["invalidIds"][1]["side"].text, "source");
}

// --tolerance and --ignore-columns change what counts as changed.
TEST_F(ReconcileCli, ToleranceAndIgnoredColumnsDecideChanges) {
    const struct {
        Args options;
        int changed;
    } cases[] = {
        {{}, 1},
        {{"--tolerance", "49.99"}, 1},
        {{"--tolerance=50"}, 0},
        {{"--ignore-columns", "备注，金额"}, 0},
        {{"--ignore-columns", "金额"}, 0},  // lists given twice add up
    };
    for (const auto& c : cases) {
        Args args = base(c.options);
        args.push_back("--json");
        const CliRun run = cli(args);
        ASSERT_EQ(run.status, kExitOk) << joined(args) << run.err;
        const JsonValue json = testing::parseJson(run.out);
        // Without 备注 ignored, row 1 differs too.
        EXPECT_EQ(json["tables"][0]["counts"]["changed"].number(), c.changed) << joined(args);
    }
}

TEST_F(ReconcileCli, OptionsRefusedWithTheUsage) {
    const Args cases[] = {
        base({"--tolerance", "-1"}),
        base({"--tolerance", "abc"}),
        base({"--tolerance", "inf"}),
        base({"--tolerance", "nan"}),
        base({"--tolerance", "0x10"}),
        base({"--tolerance", ""}),
        base({"--ignore-columns", "，, "}),
        base({"--all"}),      // extraction's gathering, not a reconciliation's
        base({"--summary"}),
        base({"--op2", "等同"}),  // condition 2's options without condition 2
        base({"--join", "or"}),
        base({"-2", "姓名", "--join", "xor"}),
        base({"--query-tables", "0"}),
        base({"--json=yes"}),
        {"reconcile", "-q", "a.xlsx", "-1", "编号"},
        {"reconcile", "-q", "a.xlsx", "-s", "b.xlsx"},
        {"reconcile", "-q", "a.xlsx", "-s", "b.xlsx", "-1", "编号", "extra"},
    };
    for (const Args& args : cases) {
        const CliRun run = cli(args);
        EXPECT_EQ(run.status, kExitUsage) << joined(args);
        EXPECT_EQ(run.out, "") << joined(args);
        EXPECT_NE(run.err.find("corrivo-cli reconcile -q"), std::string::npos) << joined(args);
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << joined(args);
    }
}

TEST_F(ReconcileCli, ExitStatusAsForExtract) {
    const std::string missing = dir / "没有.xlsx";
    const struct {
        const char* what;
        Args args;
        int status;
        std::string errHas;
    } cases[] = {
        {"ran", base(), kExitOk, ""},
        {"help", {"reconcile", "--help"}, kExitOk, ""},
        {"missing header", {"reconcile", "-q", query, "-s", source, "-1", "身份证"}, kExitStopped, "没有列头“身份证”"},
        {"an operator other than 等同", base({"--op1", "包含"}), kExitStopped, "只能用“等同”"},
        {"unreadable query", {"reconcile", "-q", missing, "-s", source, "-1", "编号"}, kExitFile, "文件不存在"},
        {"no query table takes part", base({"--query-tables", "2"}), kExitStopped, "需提取表 2 是空的"},
        {"result is a folder", base({"-o", dir.path().string() + "/"}), kExitFile, "目标是一个文件夹"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << c.what << "\n" << run.err;
    }
}

// Without --json: the status line, then per table the classes with their
// rows; -o writes the result workbook and the status stays the run's.
TEST_F(ReconcileCli, PlainReportAndResultWorkbook) {
    const std::string out = dir / "核对.xlsx";
    const CliRun run = cli(base({"-o", out}));
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_TRUE(run.out.starts_with("核对完成：相同 2，有变化 1（1 个单元格），仅在需提取 1，仅在被提取 1，疑似同一 1，重复键 1\n"))
        << run.out;
    for (const char* line : {"== 1 本月  ", "比较的列：姓名、金额、日期\n", "只在需提取中的列：仅需\n", "有变化 1：\n",
                             "  002\t需提取第2行\t被提取表1第2行\t金额：200 → 250\n", "仅在需提取 1：\n  A1000\t需提取第3行\n",
                             "仅在被提取 1：\n  Z9999\t被提取表1第3行\n", "  12345 ≈ 12354\t需提取第4行\t被提取表1第4行\n",
                             "重复键 1：\n  004\t需提取第5行\t需提取第6行\t被提取表1第5行\n",
                             "身份证号校验位不符 2：\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    EXPECT_NE(run.err.find("结果已写入 (written): " + out), std::string::npos) << run.err;
    ASSERT_TRUE(std::filesystem::exists(out));
    // A result sheet begins with the class column; the query's rows follow
    // its header row.
    office::OfficeStatus status;
    const std::unique_ptr<office::WorkbookReader> reader = office::openWorkbook(out, nullptr, status);
    ASSERT_TRUE(reader) << out;
    bool found = false;
    for (int i = 0; i < reader->sheetCount() && !found; ++i) {
        office::Worksheet sheet;
        ASSERT_TRUE(reader->loadSheet(i, sheet, nullptr));
        if (sheet.cells.rowCount() < 3 || sheet.cells.cell(0, 0) != "核对结果") continue;
        found = true;
        EXPECT_EQ(sheet.cells.cell(1, 0), "相同");
        EXPECT_EQ(sheet.cells.cell(2, 0), "有变化");
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace corrivo::cli
