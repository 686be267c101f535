// SPDX-License-Identifier: GPL-3.0-or-later
// Text lists through corrivo-cli as a user runs it: a damaged list is
// refused with its reason (exit 3, the import message, a failed pair in a
// batch) and never read as a shorter table; a GBK list is read as GBK however
// late its Chinese text comes.
#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/Cli.h"
#include "support/CliRun.h"
#include "support/TextEncoding.h"
#include "office/WorkbookWriter.h"
#include "support/JsonValue.h"
#include "support/TableBuilder.h"
#include "support/TempDir.h"

namespace corrivo::cli {
namespace {

using Args = std::vector<std::string>;
using testing::JsonValue;

std::string gbk(const std::string& utf8) { return testing::encode(utf8, "GB18030"); }

class TextListCli : public ::testing::Test {
protected:
    std::string query(const testing::Rows& rows) {
        const std::string path = dir / "名单.xlsx";
        const Table t = testing::makeTable(rows);
        EXPECT_TRUE(office::writeXlsx(path, {{"名单", &t}}, nullptr));
        return path;
    }
    testing::TempDir dir;
};

// A GBK list of 500 rows whose line 2 opens a quote that never closes: read
// on, it would be 2 rows with the other 498 in one cell, and 李四 "未找到".
TEST_F(TextListCli, QuoteLeftOpenRefusesTheListInShowExtractAndBatch) {
    std::string text = "姓名,编号\n张三,\"1\n";
    for (int i = 3; i <= 500; ++i) text += (i == 250 ? std::string("李四") : "人" + std::to_string(i)) + "," +
                                          std::to_string(i) + "\n";
    const std::string damaged = dir / "户籍.csv";
    testing::writeFile(damaged, gbk(text));
    const std::string good = dir / "好.csv";
    testing::writeFile(good, gbk("姓名,编号\n李四,2\n"));
    const std::string q = query({{"姓名"}, {"李四"}});
    const std::string reason = "文本名单已损坏或不完整：第 2 行的引号没有结束，直到文件末尾（第 500 行）都没有与它配对的引号";
    const std::string message = "【信息：】导入失败：" + damaged + "\n" + reason + "\n";

    CliRun run = cli({"show", damaged, "--json"});
    EXPECT_EQ(run.status, kExitFile);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    JsonValue json = testing::parseJson(run.out);
    EXPECT_EQ(json["label"].text, "");

    run = cli({"extract", "-q", q, "-s", damaged, "-1", "姓名", "--json"});
    EXPECT_EQ(run.status, kExitFile);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    json = testing::parseJson(run.out);
    ASSERT_EQ(json["messages"].size(), 1u);
    EXPECT_EQ(json["messages"][0]["text"].text, "导入失败：" + damaged + "\n" + reason);
    EXPECT_EQ(json["status"].text.find("未找到项: 1"), std::string::npos) << json["status"].text;

    run = cli({"batch", "--queries", q, "--sources", good, damaged, "-1", "姓名", "-o", dir / "r.xlsx", "--json"});
    EXPECT_EQ(run.status, kExitFile) << run.err;
    json = testing::parseJson(run.out);
    EXPECT_EQ(json["pairsDone"].number(), 1);
    ASSERT_EQ(json["failures"].size(), 1u);
    EXPECT_EQ(json["failures"][0]["kind"].text, "unreadable");
    EXPECT_EQ(json["failures"][0]["document"].text, damaged);
    EXPECT_EQ(json["failures"][0]["reason"].text, reason);
}

// The encoding is judged on the whole file: Chinese rows after 96 KB of
// ASCII are read as GBK and found.
TEST_F(TextListCli, GbkRowsAfterLongAsciiAreFound) {
    std::string text = "姓名,编号\n";
    std::string ascii;
    for (int i = 0; ascii.size() < 96 * 1024; ++i) ascii += "person" + std::to_string(i) + "," + std::to_string(i) + "\n";
    const std::string list = dir / "户籍.csv";
    testing::writeFile(list, "name,id\n" + ascii + gbk("张三,900001\n李四,900002\n"));
    const std::string q = query({{"name"}, {"张三"}, {"李四"}});
    const CliRun run = cli({"extract", "-q", q, "-s", list, "-1", "name", "--json"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const JsonValue json = testing::parseJson(run.out);
    EXPECT_NE(json["status"].text.find("共找到项: 2   未找到项: 0"), std::string::npos) << json["status"].text;
    const JsonValue& rows = json["results"][0]["rows"];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][1].text, "900001");
    EXPECT_EQ(rows[2][1].text, "900002");
}

// show prints each row on one line: backslash, TAB, LF and CR inside a cell
// are escaped wherever they stand in it (cells short and long), and nothing
// else changes.
TEST_F(TextListCli, ShowEscapesTheCharactersThatWouldBreakALine) {
    const std::string list = dir / "名单.csv";
    testing::writeFile(list, "a\\b,\"x\ty\",\"甲乙丙丁戊己庚辛\r\n第二行\",0123456789abcdef\\\n"
                             "\"长长的一段文字后面才有制表符\t\",\"\r\",\"前\\\\后\",\"\"\"引号\"\"\"\n");
    const CliRun run = cli({"show", list});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_NE(run.out.find("\na\\\\b\tx\\ty\t甲乙丙丁戊己庚辛\\n第二行\t0123456789abcdef\\\\\n"
                           "长长的一段文字后面才有制表符\\t\t\\r\t前\\\\\\\\后\t\"引号\"\n"),
              std::string::npos)
        << run.out;
}

}  // namespace
}  // namespace corrivo::cli
