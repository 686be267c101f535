// SPDX-License-Identifier: GPL-3.0-or-later
// The whole chain on the cn fixtures, in both formats: import, the panel set
// as a person's clicks set it, the run, the JSON output and the exported
// workbook, against golden results worked out by hand from the fixture
// contents (tests/data/golden).
#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/Cli.h"
#include "support/CliRun.h"
#include "app/cli/ConsolePort.h"
#include "engine/Extraction.h"
#include "import/ImportTestSupport.h"
#include "support/JsonValue.h"
#include "support/PythonReaders.h"

namespace corrivo::cli {
namespace {

using Args = std::vector<std::string>;
using testing::JsonValue;

const testing::fs::path kGolden = testing::fs::path(CORRIVO_SOURCE_DIR) / "tests/data/golden";

struct Scenario {
    const char* golden;
    Args options;
    int sheets;  // worksheets an export writes
};

const Scenario kScenarios[] = {
    // The name written with a space ("李 四") finds its row; misses in red.
    {"extract_name.json", {"-1", "姓名"}, 2},
    // "所有等同": both rows of 张三's ID, twice, as colour groups.
    {"extract_id_all.json", {"-1", "身份证号", "--all", "--query-tables", "1", "--source-tables", "1"}, 2},
    {"extract_phone_contains.json", {"-1", "电话", "--op1", "包含", "--query-tables", "1"}, 2},
    // Merged: result tables follow the source tables, beyond queryTableCount.
    {"extract_name_ne_merged.json", {"-1", "姓名", "--op1", "不等", "--query-tables", "2"}, 3},
    {"extract_name_ne_per_table.json", {"-1", "姓名", "--op1", "ne", "--all"}, 2},
    {"extract_two_conditions.json", {"-1", "姓名", "-2", "电话", "--query-tables", "1"}, 2},
};

class EndToEnd : public ::testing::TestWithParam<const char*> {
protected:
    std::string cn(const std::string& stem) const { return (testing::kCn / (stem + GetParam())).string(); }
    Args extract(const Args& options) const {
        Args a{"extract", "-q", cn("名单"), "-s", cn("户籍")};
        a.insert(a.end(), options.begin(), options.end());
        return a;
    }
    // The other format for the result workbook, so each writer meets each reader.
    std::string outputExtension() const { return std::string(GetParam()) == ".xls" ? ".xlsx" : ".xls"; }

    testing::TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Formats, EndToEnd, ::testing::Values(".xlsx", ".xls"),
                         [](const auto& info) { return std::string(info.param + 1); });

TEST_P(EndToEnd, ExtractionsGiveTheGoldenResults) {
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.golden);
        Args args = extract(s.options);
        args.push_back("--json");
        const CliRun run = cli(args);
        EXPECT_EQ(run.status, kExitOk);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, testing::readFile((kGolden / s.golden).string()));
    }
}

TEST_P(EndToEnd, ExportedWorkbooksHoldTheGoldenTables) {
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.golden);
        const JsonValue golden = testing::parseJson(testing::readFile((kGolden / s.golden).string()));
        const std::string path = dir / (std::string(s.golden) + outputExtension());
        Args args = extract(s.options);
        args.insert(args.end(), {"-o", path});
        const CliRun run = cli(args);
        ASSERT_EQ(run.status, kExitOk) << run.err;
        EXPECT_EQ(run.out, golden["status"].text + "   →→正在导出文件，请稍候……   →→导出文件成功\n");
        EXPECT_EQ(run.err, "结果已写入 (written): " + path + "\n");

        const testing::ReadWorkbook book =
            outputExtension() == ".xls" ? testing::readWithXlrd(path) : testing::readWithOpenpyxl(path);
        ASSERT_TRUE(book.ok()) << book.error;
        ASSERT_EQ(int(book.sheets.size()), s.sheets);
        for (int k = 0; k < s.sheets; ++k) {
            const JsonValue& table = golden["results"][size_t(k)];
            const testing::ReadSheet& sheet = book.sheets[size_t(k)];
            EXPECT_EQ(sheet.name, table["tab"].text);
            const JsonValue& rows = table["rows"];
            // The header row is written too; a table of one row or none
            // gives an empty sheet.
            const bool written = rows.size() > 1;
            const int columns = rows.size() ? int(rows[0].size()) : 0;
            for (int r = 0; r < std::max(int(rows.size()), sheet.rowCount()); ++r)
                for (int c = 0; c < std::max(columns, sheet.columnCount()); ++c) {
                    const std::string expected =
                        written && r < int(rows.size()) && c < columns ? rows[size_t(r)][size_t(c)].text : "";
                    EXPECT_EQ(sheet.at(r, c).value, expected) << table["tab"].text << " " << r << "," << c;
                }
        }
    }
}

TEST_P(EndToEnd, ShowListsTheTenTablesOfADocument) {
    CliRun run = cli({"show", cn("户籍"), "--json"});
    EXPECT_EQ(run.status, kExitOk);
    std::string expected = testing::readFile((kGolden / "show_register.json").string());
    const std::string label = "\"label\": \"户籍.xlsx\"";
    expected.replace(expected.find(label), label.size(), "\"label\": \"户籍" + std::string(GetParam()) + "\"");
    EXPECT_EQ(run.out, expected);

    run = cli({"show", cn("十二表"), "--json"});
    EXPECT_EQ(run.status, kExitOk);
    const JsonValue twelve = testing::parseJson(run.out);
    ASSERT_EQ(twelve["tables"].size(), 10u);
    EXPECT_EQ(twelve["tables"][0]["rows"].size(), 450u);
    EXPECT_EQ(twelve["tables"][9]["tab"].text, "S10");
    for (const JsonValue& t : twelve["tables"].items) EXPECT_TRUE(t["checked"].flag && t["enabled"].flag);
}

// Documents that cannot be read and runs that stop: the exit status, the
// message on stderr and in the JSON, and nothing presented as loaded.
TEST_P(EndToEnd, FailuresGiveTheirStatusAndMessage) {
    const std::string workbooks = (testing::kFixtures / "workbooks").string();
    const std::string missing = dir / "没有的文件.xlsx";
    const std::string unwritable = dir / "没有的文件夹/结果.xlsx";
    // A result target that is the query document itself is refused; the document stays.
    const std::string ownQuery = dir / ("自己的名单" + std::string(GetParam()));
    std::filesystem::copy_file(cn("名单"), ownQuery);
    // A run stopped for a missing header adds a line naming the document and
    // the sheet; the message itself keeps its fixed text.
    auto lacks = [](bool query, const std::string& document, const std::string& sheet, int table,
                    const std::string& header) {
        return std::string("corrivo-cli: ") + (query ? "需提取的文档 " : "被提取的文档 ") + document +
               " 的工作表“" + sheet + "”（第 " + std::to_string(table) + " 张表）前 10 行中没有列头“" + header +
               "” (the " + (query ? "query" : "source") + " document " + document + ", sheet \"" + sheet +
               "\" (table " + std::to_string(table) + "), has no header \"" + header + "\" in its first 10 rows)\n";
    };
    const struct {
        const char* name;
        Args args;
        int status;
        std::string title, text;
        std::string line = "";  // a further line on stderr
    } cases[] = {
        {"missing query", {"extract", "-q", missing, "-s", cn("户籍"), "-1", "姓名"}, kExitFile,
         "信息：", "导入失败：" + missing + "\n文件不存在"},
        {"source not a workbook", {"extract", "-q", cn("名单"), "-s", workbooks + "/too_small.xls", "-1", "姓名"},
         kExitFile, "信息：",
         "导入失败：" + workbooks + "/too_small.xls\n不是能读取的表格文件（文件内容既不是 .xlsx、.xlsb、.xls（含 .et）也不是 .ods 格式）"},
        {"damaged source", {"extract", "-q", cn("名单"), "-s", workbooks + "/issue252.xlsx", "-1", "姓名"},
         kExitFile, "信息：",
         "导入失败：" + workbooks +
             "/issue252.xlsx\n文件已损坏：xl/_rels/workbook.xml.rels 解压后的数据超过其声明的大小（697 字节）"},
        {"result not writable", {"extract", "-q", cn("名单"), "-s", cn("户籍"), "-1", "姓名", "-o", unwritable},
         kExitFile, "信息：", "导出失败：" + unwritable + "\n目标文件夹不存在"},
        {"header missing", {"extract", "-q", cn("名单"), "-s", cn("户籍"), "-1", "不存在的列"}, kExitStopped,
         "温馨提示", message::kQueryHeaderMissing, lacks(true, cn("名单"), "名单", 1, "不存在的列")},
        {"header missing in a source table", {"extract", "-q", cn("名单"), "-s", cn("户籍"), "-1", "身份证号",
                                               "--query-tables", "1"},
         kExitStopped, "温馨提示", message::kSourceHeaderMissing, lacks(false, cn("户籍"), "偏移", 3, "身份证号")},
        {"one of two headers missing", {"extract", "-q", cn("名单"), "-s", cn("户籍"), "-1", "姓名", "-2", "备注"},
         kExitStopped, "温馨提示", message::kQueryHeaderMissing, lacks(true, cn("名单"), "名单", 1, "备注")},
        {"nothing selected", {"extract", "-q", cn("名单"), "-s", cn("户籍"), "-1", "姓名", "--query-tables", "3"},
         kExitStopped, "温馨提示！", "请选择需提取的文档表格"},
        {"result is the query document", {"extract", "-q", ownQuery, "-s", cn("户籍"), "-1", "姓名", "-o", ownQuery},
         kExitFile, "温馨提示", "结果文件不能是需提取或被提取的文档：" + ownQuery},
        {"show a damaged workbook", {"show", workbooks + "/issue252.xlsx"}, kExitFile, "信息：",
         "导入失败：" + workbooks +
             "/issue252.xlsx\n文件已损坏：xl/_rels/workbook.xml.rels 解压后的数据超过其声明的大小（697 字节）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Args args = c.args;
        args.push_back("--json");
        const CliRun run = cli(args);
        EXPECT_EQ(run.status, c.status);
        const std::string message = "【" + c.title + "】" + printableText(c.text) + "\n";
        EXPECT_NE(run.err.find(message + c.line), std::string::npos) << run.err;
        if (c.line.empty()) {
            EXPECT_EQ(run.err.find("没有列头"), std::string::npos) << run.err;
        }
        const JsonValue json = testing::parseJson(run.out);
        if (c.args[0] == "show") {
            // Nothing was loaded: the set is as the program starts.
            EXPECT_EQ(json["label"].text, "");
            for (const JsonValue& t : json["tables"].items) EXPECT_FALSE(t["checked"].flag);
            continue;
        }
        // The status stays what the run left; "stopped" says it is no result.
        EXPECT_EQ(json["stopped"].flag, c.status == kExitStopped);
        ASSERT_EQ(json["messages"].size(), 1u);
        EXPECT_EQ(json["messages"][0]["title"].text, c.title);
        EXPECT_EQ(json["messages"][0]["text"].text, c.text);
    }
    EXPECT_EQ(testing::readFile(ownQuery), testing::readFile(cn("名单")));
}

}  // namespace
}  // namespace corrivo::cli
