// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo-cli batch: arguments, exit status, the failures on stderr and in
// the JSON report.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <filesystem>
#include <sstream>

#include "app/cli/Cli.h"
#include "office/WorkbookReader.h"
#include "office/WorkbookWriter.h"
#include "support/DamagedAccess.h"
#include "support/JsonValue.h"
#include "support/TableBuilder.h"
#include "support/TempDir.h"

namespace corrivo {
namespace {

using testing::makeTable;
using testing::Rows;
using testing::TempDir;
namespace fs = std::filesystem;

class BatchCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* home = std::getenv("HOME")) savedHome_ = home;
        setenv("HOME", dir.path().c_str(), 1);
    }
    void TearDown() override {
        if (savedHome_)
            setenv("HOME", savedHome_->c_str(), 1);
        else
            unsetenv("HOME");
    }

    std::string doc(const std::string& name, const Rows& rows) {
        const std::string path = dir / name;
        const Table t = makeTable(rows);
        EXPECT_TRUE(office::writeXlsx(path, {{"S", &t}}, nullptr));
        return path;
    }

    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "batch");
        out.str({});
        err.str({});
        return cli::runCli(args, out, err, false);
    }

    TempDir dir;
    std::ostringstream out, err;

private:
    std::optional<std::string> savedHome_;
};

TEST_F(BatchCli, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--queries", "q.xlsx", "--sources", "s.xlsx", "-1", "编号"},                     // no -o
        {"--queries", "q.xlsx", "--sources", "s.xlsx", "-1", "编号", "-o", "r.xlsx", "--out-dir", "d"},
        {"--queries", "q.xlsx", "--sources", "s.xlsx", "-1", "编号", "--auto-name", "-o", "r.xlsx"},
        {"--queries", "q.xlsx", "-1", "编号", "--auto-name"},                              // no sources
        {"--queries", "--sources", "s.xlsx", "-1", "编号", "--auto-name"},                 // no queries
        {"--queries", "q.xlsx", "--sources", "s.xlsx", "-1", "编号", "--auto-name", "--op2", "包含"},
        {"--queries", "q.xlsx", "--sources", "s.xlsx", "-1", "编号", "--auto-name", "--bogus"},
        {"--queries", "q.xlsx", "--sources", "s.xlsx", "-1", " ", "--auto-name"},         // header of spaces
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(run(args), 2);
        EXPECT_FALSE(err.str().empty());
    }
    EXPECT_TRUE(dir.entries().empty());  // nothing written
}

// Nothing found (all matches of a key nobody has; the first-match mode
// would list the query's keys not found, which is worth exporting):
// `extract -o` writes no empty workbook and exits 1 with the message; the batch run still writes each pair's file (the report lists it
// with the pair it holds).
TEST_F(BatchCli, NothingFoundWritesNoWorkbookOutsideTheBatch) {
    const std::string q = doc("q.xlsx", {{"编号"}, {"1"}});
    const std::string s = doc("s.xlsx", {{"编号", "值"}, {"2", "x"}});
    out.str({});
    err.str({});
    const std::string target = dir / "结果.xlsx";
    EXPECT_EQ(cli::runCli({"extract", "-q", q, "-s", s, "-1", "编号", "--all", "-o", target}, out, err, false), 1);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_NE(err.str().find("没有可导出的内容"), std::string::npos) << err.str();
    // Found: written, exit 0.
    EXPECT_EQ(cli::runCli({"extract", "-q", q, "-s", s, "-1", "编号", "--op1", "不等", "-o", target}, out, err, false),
              0);
    EXPECT_TRUE(fs::exists(target));

    EXPECT_EQ(run({"--queries", q, "--sources", s, "-1", "编号", "--all", "-o", dir / "批量.xlsx", "--json"}), 0);
    EXPECT_TRUE(fs::exists(dir / "批量.xlsx"));
    EXPECT_NE(err.str().find("批量.xlsx（q.xlsx × s.xlsx）"), std::string::npos) << err.str();
    const testing::JsonValue report = testing::parseJson(out.str());
    ASSERT_EQ(report["holds"].size(), 1u);
    EXPECT_EQ(report["holds"][0]["query"].text, q);
    EXPECT_EQ(report["holds"][0]["sources"][0].text, s);
}

// The folds reach every pass of the batch, and the report names them.
TEST_F(BatchCli, NormalizeAppliesToEveryPair) {
    const std::string q = doc("q.xlsx", {{"姓名"}, {"張三"}});
    const std::string s1 = doc("s1.xlsx", {{"姓名", "值"}, {"张三", "a"}});
    const std::string s2 = doc("s2.xlsx", {{"姓名", "值"}, {"张\u200B三", "b"}});
    ASSERT_EQ(run({"--queries", q, "--sources", s1, s2, "-1", "姓名", "--normalize", "variant,invisible", "--all", "--summary",
                   "-o", dir / "r.xlsx", "--json"}),
              0)
        << err.str();
    const testing::JsonValue json = testing::parseJson(out.str());
    ASSERT_EQ(json["normalize"].size(), 2u);
    EXPECT_EQ(json["normalize"][0].text, "invisible");
    EXPECT_EQ(json["normalize"][1].text, "variant");
    // The summary holds the row of each source document, as it was written.
    office::OfficeStatus status;
    const auto reader = office::openWorkbook(dir / "r.xlsx", nullptr, status);
    ASSERT_TRUE(reader);
    office::Worksheet sheet;
    ASSERT_TRUE(reader->loadSheet(0, sheet, nullptr).ok());
    EXPECT_EQ(testing::texts(sheet.cells), (Rows{{"姓名", "值"}, {"张三", "a"}, {"张\u200B三", "b"}}));
    EXPECT_EQ(run({"--queries", q, "--sources", s1, "-1", "姓名", "--normalize", "traditional", "-o", dir / "x.xlsx"}),
              2);
}

TEST_F(BatchCli, AllPairsDoneGivesZeroAndNumberedFiles) {
    const std::string q = doc("q.xlsx", {{"编号"}, {"1"}});
    const std::string s1 = doc("s1.xlsx", {{"编号", "值"}, {"1", "a"}});
    const std::string s2 = doc("s2.xlsx", {{"编号", "值"}, {"1", "b"}});
    EXPECT_EQ(run({"--queries", q, "--sources", s1, s2, "-1", "编号", "-o", dir / "r.xlsx"}), 0) << err.str();
    EXPECT_TRUE(fs::exists(dir / "r.xlsx"));
    EXPECT_TRUE(fs::exists(dir / "r (2).xlsx"));
    EXPECT_EQ(out.str(), "所有文件提取完毕，请继续……\n");
}

TEST_F(BatchCli, RerunWritesAfterTheEarlierFilesAndListsThem) {
    const std::string q = doc("q.xlsx", {{"编号"}, {"1"}});
    const std::string s1 = doc("s1.xlsx", {{"编号", "值"}, {"1", "a"}});
    const std::string s2 = doc("s2.xlsx", {{"编号", "值"}, {"1", "b"}});
    const std::vector<std::string> args = {"--queries", q, "--sources", s1, s2, "-1", "编号", "-o", dir / "r.xlsx",
                                           "--json"};
    ASSERT_EQ(run(args), 0) << err.str();
    const std::string firstBytes = testing::readFile(dir / "r.xlsx");
    EXPECT_EQ(run(args), 0) << err.str();
    const testing::JsonValue json = testing::parseJson(out.str());
    ASSERT_EQ(json["written"].size(), 2u);
    EXPECT_EQ(json["written"][0].text, dir / "r (3).xlsx");
    EXPECT_EQ(json["written"][1].text, dir / "r (4).xlsx");
    EXPECT_EQ(testing::readFile(dir / "r.xlsx"), firstBytes);
    EXPECT_NE(err.str().find("均未替换"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("结果已写入 (written): " + (dir / "r (4).xlsx")), std::string::npos) << err.str();
}

TEST_F(BatchCli, UnusableResultFolderIsRefusedBeforeAnyPair) {
    const std::string q = doc("q.xlsx", {{"编号"}, {"1"}});
    const std::string s = doc("s.xlsx", {{"编号", "值"}, {"1", "a"}});
    testing::writeFile(dir / "文件", "x");
    struct Case {
        std::vector<std::string> target;
    } cases[] = {{{"-o", dir / "文件/r.xlsx"}}, {{"--auto-name", "--out-dir", dir / "文件/结果"}}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--queries", q, "--sources", s, "-1", "编号", "--json"};
        args.insert(args.end(), c.target.begin(), c.target.end());
        EXPECT_EQ(run(args), 3) << err.str();
        const testing::JsonValue json = testing::parseJson(out.str());
        EXPECT_EQ(json["end"].text, "refused");
        EXPECT_EQ(json["documentReads"].number(), 0);
        EXPECT_EQ(json["written"].size(), 0u);
        EXPECT_NE(err.str().find("结果文件夹无法使用，比对没有开始：" + (dir / "文件")), std::string::npos) << err.str();
    }
}

// The folder of the results is tried with a file made and removed there
// before any document is read: a folder the system refuses (/proc, a disk
// mounted read-only) refuses the run with the system's reason.
TEST_F(BatchCli, ResultFolderIsTriedBeforeAnyDocumentIsRead) {
    const std::string q = doc("q.xlsx", {{"编号"}, {"1"}});
    const std::string s = doc("s.xlsx", {{"编号", "值"}, {"1", "a"}});
    struct Case {
        std::vector<std::string> target;
        std::string folder, reason;
    };
    std::vector<Case> cases = {
        {{"-o", "/proc/x.xlsx"}, "/proc/", std::string("无法在此文件夹中创建文件：") + std::strerror(ENOENT)},
        {{"--auto-name", "--out-dir", "/proc/结果"}, "/proc/结果",
         std::string("文件夹不存在，也无法创建（上级路径不可用或没有权限）：") + std::strerror(ENOENT)},
    };
    // A read-only bind mount, where the sandbox allows mounting (as root,
    // where permissions alone would not refuse anything).
    const std::string source = dir / "源", readOnly = dir / "只读";
    fs::create_directory(source);
    fs::create_directory(readOnly);
    const bool mounted = mount(source.c_str(), readOnly.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (mounted && mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
        const std::string rofs = std::strerror(EROFS);
        cases.push_back({{"-o", readOnly + "/r.xlsx"}, readOnly + "/", "文件夹在只读的磁盘上，不能写入：" + rofs});
        cases.push_back({{"--auto-name", "--out-dir", readOnly}, readOnly, "文件夹在只读的磁盘上，不能写入：" + rofs});
        cases.push_back({{"--auto-name", "--out-dir", readOnly + "/新"}, readOnly + "/新",
                         "文件夹不存在，也无法创建（上级路径不可用或没有权限）：" + rofs});
    } else {
        std::cerr << "no read-only bind mount here: only the /proc cases run\n";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.target));
        std::vector<std::string> args = {"--queries", q, "--sources", s, "-1", "编号", "--json"};
        args.insert(args.end(), c.target.begin(), c.target.end());
        EXPECT_EQ(run(args), 3) << err.str();
        const testing::JsonValue json = testing::parseJson(out.str());
        EXPECT_EQ(json["end"].text, "refused");
        EXPECT_EQ(json["documentReads"].number(), 0);
        EXPECT_EQ(json["failures"].size(), 0u);
        EXPECT_EQ(err.str(), "【温馨提示】结果文件夹无法使用，比对没有开始：" + c.folder + "\n" + c.reason + "\n");
    }
    if (mounted) {
        EXPECT_EQ(umount(readOnly.c_str()), 0);
    }
    EXPECT_TRUE(fs::is_empty(source));  // no probe left behind
    // A folder that can be used keeps no trace of the probe.
    EXPECT_EQ(run({"--queries", q, "--sources", s, "-1", "编号", "-o", dir / "结果/r.xlsx"}), 0) << err.str();
    EXPECT_EQ(fs::directory_iterator(dir / "结果")->path().filename(), "r.xlsx");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "结果"), fs::directory_iterator()), 1);
}

// -o names a workbook file: an existing folder is refused before any work
// (it used to become FOLDER.xlsx beside it), a kind that cannot be written
// is a usage error naming the kinds that can.
TEST_F(BatchCli, OutputMustNameAWorkbookFile) {
    const std::string q = doc("q.xlsx", {{"编号"}, {"1"}});
    const std::string s = doc("s.xlsx", {{"编号", "值"}, {"1", "a"}});
    fs::create_directory(dir / "结果");
    for (const std::string& folder : {dir / "结果", dir / "结果/", dir / "新/"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(run({"--queries", q, "--sources", s, "-1", "编号", "-o", folder, "--json"}), 3);
        const testing::JsonValue json = testing::parseJson(out.str());
        EXPECT_EQ(json["end"].text, "refused");
        EXPECT_EQ(json["documentReads"].number(), 0);
        EXPECT_EQ(err.str(), "【温馨提示】结果文件不能是文件夹，请给出文件名，比对没有开始：" + folder + "\n");
    }
    for (const std::string name : {"r.ods", "结果.txt", "r.csv", "r.XLSM"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run({"--queries", q, "--sources", s, "-1", "编号", "-o", dir / name}), 2);
        EXPECT_NE(err.str().find("结果文件只能是 .xlsx 或 .xls 工作簿"), std::string::npos) << err.str();
        EXPECT_EQ(out.str(), "");
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"q.xlsx", "s.xlsx", "结果"}));
    // Either letter case of the two kinds, and a name without an extension
    // (which gets .xlsx), are written.
    EXPECT_EQ(run({"--queries", q, "--sources", s, "-1", "编号", "-o", dir / "结果/A.XLS"}), 0) << err.str();
    EXPECT_EQ(run({"--queries", q, "--sources", s, "-1", "编号", "-o", dir / "结果/b"}), 0) << err.str();
    EXPECT_TRUE(fs::exists(dir / "结果/A.XLS"));
    EXPECT_TRUE(fs::exists(dir / "结果/b.xlsx"));
    // The help names the option --out-dir needs.
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(out.str().find("--out-dir 目录          结果目录，只能与 --auto-name 一起使用"), std::string::npos);
}

TEST_F(BatchCli, UnreadableDocumentGivesThreeAndIsListed) {
    const std::string q = doc("q.xlsx", {{"编号"}, {"1"}});
    const std::string s1 = doc("s1.xlsx", {{"编号", "值"}, {"1", "a"}});
    const std::string bad = dir / "坏.xlsx";
    testing::writeFile(bad, "garbage");
    const std::string noHeader = doc("s3.xlsx", {{"别的", "值"}, {"1", "x"}});
    const std::string outDir = dir / "out";
    EXPECT_EQ(run({"--queries", q, "--sources", s1, bad, noHeader, "-1", "编号", "--auto-name", "--out-dir", outDir,
                   "--json"}),
              3);
    EXPECT_NE(err.str().find(bad), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("没有列头“编号”"), std::string::npos) << err.str();
    const testing::JsonValue json = testing::parseJson(out.str());
    EXPECT_EQ(json["status"].text, "所有文件提取完毕，其中 2 对未完成，请查看报告……");
    EXPECT_EQ(json["pairs"].number(), 3);
    EXPECT_EQ(json["pairsDone"].number(), 1);
    ASSERT_EQ(json["written"].size(), 1u);
    ASSERT_EQ(json["failures"].size(), 2u);
    EXPECT_EQ(json["failures"][0]["kind"].text, "unreadable");
    EXPECT_EQ(json["failures"][0]["document"].text, bad);
    EXPECT_EQ(json["failures"][1]["kind"].text, "not-run");
    EXPECT_EQ(fs::path(json["written"][0].text).parent_path(), fs::path(outDir));
}

// An unreadable query document is a failure of every pair it has, with
// the import's own reason; the run goes on with the next query document.
TEST_F(BatchCli, UnreadableQueryDocumentGivesThreeWithItsReason) {
    const std::string bad = dir / "坏需.xlsx";
    testing::writeFile(bad, "garbage");
    const std::string q = doc("q.xlsx", {{"编号"}, {"1"}});
    const std::string s1 = doc("s1.xlsx", {{"编号", "值"}, {"1", "a"}});
    EXPECT_EQ(run({"--queries", bad, q, "--sources", s1, "-1", "编号", "-o", dir / "r.xlsx", "--json"}), 3);
    const testing::JsonValue json = testing::parseJson(out.str());
    EXPECT_EQ(json["end"].text, "finished");
    EXPECT_EQ(json["pairsDone"].number(), 1);
    ASSERT_EQ(json["failures"].size(), 1u);
    const testing::JsonValue& f = json["failures"][0];
    EXPECT_EQ(f["kind"].text, "unreadable");
    EXPECT_EQ(f["query"].number(), 1);
    EXPECT_EQ(f["source"].number(), 0);
    EXPECT_EQ(f["document"].text, bad);
    // The reason itself, as the import gave it: not the message's first
    // line (which names the file) nor a stand-in.
    EXPECT_FALSE(f["reason"].text.empty());
    EXPECT_EQ(f["reason"].text.find(bad), std::string::npos) << f["reason"].text;
    EXPECT_NE(f["reason"].text, "无法读取");
    EXPECT_NE(err.str().find(f["reason"].text), std::string::npos) << err.str();
}

// A source database read only in part: its pair is reported as incomplete
// with the tables it lacks (status 3), never as done.
TEST_F(BatchCli, DatabaseReadInPartMakesThePairIncomplete) {
    const std::string damaged = dir / "损坏.mdb";
    testing::writeDatabaseWithDamagedTable(CORRIVO_FIXTURES, damaged);
    const std::string q = doc("q.xlsx", {{"A", "H"}, {"abcdefg", "3.5"}});
    EXPECT_EQ(run({"--queries", q, "--sources", damaged, "-1", "A", "-o", dir / "r.xlsx", "--json"}), 3) << err.str();
    const testing::JsonValue json = testing::parseJson(out.str());
    EXPECT_EQ(json["pairsDone"].number(), 0);
    ASSERT_GE(json["failures"].size(), 1u);
    const testing::JsonValue& f = json["failures"][0];
    EXPECT_EQ(f["kind"].text, "incomplete");
    EXPECT_EQ(f["document"].text, damaged);
    EXPECT_EQ(f["reason"].text, "数据表“Table1”：数据页损坏，只能读出部分记录（1 个数据页无法读取）");
    EXPECT_NE(err.str().find("只读出部分数据表，结果不含其余的表：数据表“Table1”"), std::string::npos) << err.str();
}

TEST_F(BatchCli, MissingHeaderOnlyGivesFour) {
    const std::string q = doc("q.xlsx", {{"编号"}, {"1"}});
    const std::string s = doc("s.xlsx", {{"别的", "值"}, {"1", "x"}});
    EXPECT_EQ(run({"--queries", q, "--sources", s, "-1", "编号", "-o", dir / "r.xlsx"}), 4);
    EXPECT_FALSE(fs::exists(dir / "r.xlsx"));
}

}  // namespace
}  // namespace corrivo
