// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ResultExport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "engine/EngineFixture.h"
#include "import/ImportTestSupport.h"
#include "import/WorkbookImport.h"
#include "editing/GridCommands.h"
#include "engine/ClearTables.h"
#include "engine/DeepExtraction.h"
#include "engine/ResultTables.h"
#include "office/WorkbookReader.h"
#include "office/WorkbookWriter.h"
#include "support/PythonReaders.h"
#include "support/RecordingPort.h"

namespace corrivo {
namespace {

using testing::fs::exists;
using testing::makeTable;
using testing::readFile;
using testing::RecordingPort;
using testing::Rows;
using testing::TempDir;

const std::string kWorking = "   →→正在导出文件，请稍候……";
const std::string kDone = "   →→导出文件成功";
const std::string kFailed = "   →→导出文件失败";
const std::string kStatus = "§文档比对提取结果§  共找到项: 2";

class ResultExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        setResultsStatus(ws, kStatus);
        ws.statusCopy.text = kStatus;
        ws.resultFileName = "/data/名单﹤——﹥户籍.xls";
        ws.conditionSummary = "等同and包含";
    }

    // Result tables as a run leaves them: table 1 with texts that must stay
    // text (leading zeros, a comma, a line break); table 2 with its header
    // row only; table 3 named with a character a sheet name may not hold.
    void fillResults() {
        ws.result.table(1) = makeTable({{"编号", "姓名", "住址"},
                                        {"001", "张三", "南京市鼓楼区3号, 东门"},
                                        {"002", "李四", "上海市浦东新区\n2号楼"},
                                        {"0.50", "", "=1+1"}});
        ws.result.tabName(1) = "名单";
        ws.result.table(2) = makeTable({{"姓名", "备注"}});
        ws.result.tabName(2) = "补充";
        ws.result.table(3) = makeTable({{"键"}, {"K1"}});
        ws.result.tabName(3) = "a/b";
        ws.queryTableCount = 3;
    }

    ExportOutcome manualExport(const std::string& path) {
        port.dialogAnswers.push_back(path);
        return exportResults(ws, port);
    }

    TempDir dir;
    Workspace ws;
    RecordingPort port;
};

TEST_F(ResultExport, WritesEveryTableInUseAsTextNamedAfterItsTab) {
    fillResults();
    // After deep extraction result table 1 shows its header as a fixed row;
    // it is written all the same.
    ws.result.table(1).setFixedRows(1);
    // A merged exclusion run fills result tables beyond queryTableCount.
    ws.queryTableCount = 1;

    for (const char* name : {"结果.xlsx", "结果.xls"}) {
        SCOPED_TRACE(name);
        setResultsStatus(ws, kStatus);
        const std::string path = dir / name;
        ASSERT_EQ(manualExport(path), ExportOutcome::Written);
        EXPECT_TRUE(port.messages.empty());
        EXPECT_EQ(ws.documentPath, path);
        EXPECT_EQ(ws.status.text, kStatus + kWorking + kDone);
        EXPECT_EQ(ws.status.colour, kMagenta);
        EXPECT_EQ(ws.statusCopy.text, ws.status.text);

        const bool xls = std::string(name).ends_with(".xls");
        EXPECT_EQ(office::detectFormat(path), xls ? office::WorkbookFormat::Xls : office::WorkbookFormat::Xlsx);
        const testing::ReadWorkbook book = xls ? testing::readWithXlrd(path) : testing::readWithOpenpyxl(path);
        ASSERT_TRUE(book.ok()) << book.error;
        ASSERT_EQ(book.sheets.size(), 3u);
        EXPECT_EQ(book.sheets[0].name, "名单");
        EXPECT_EQ(book.sheets[1].name, "补充");
        EXPECT_EQ(book.sheets[2].name, "空表3");  // "/" is refused: the temporary name stays
        const Table& t = ws.result.table(1);
        ASSERT_EQ(book.sheets[0].rowCount(), t.rowCount());
        for (int r = 0; r < t.rowCount(); ++r)
            for (int c = 0; c < t.columnCount(); ++c) {
                const testing::ReadCell& cell = book.sheets[0].at(r, c);
                EXPECT_EQ(cell.value, t.cell(r, c)) << r << "," << c;
                if (!t.isEmptyCell(r, c)) {
                    EXPECT_EQ(cell.type, xls ? "text" : "s") << r << "," << c;
                }
            }
        // A table holding only its header row gives a named, empty sheet.
        for (const auto& row : book.sheets[1].rows)
            for (const auto& cell : row) EXPECT_TRUE(!cell.present || cell.value.empty());
        EXPECT_EQ(book.sheets[2].at(1, 0).value, "K1");
    }
    EXPECT_GT(port.yields, 0);
}

TEST_F(ResultExport, SheetCountCoversEveryResultTableInUse) {
    const struct {
        int queryTableCount;
        int highestWithText;  // 0: none
        int expected;
    } cases[] = {{0, 0, 1}, {3, 0, 3}, {1, 3, 3}, {4, 2, 4}, {10, 10, 10}};
    for (const auto& c : cases) {
        Workspace w;
        w.queryTableCount = c.queryTableCount;
        if (c.highestWithText > 0) w.result.table(c.highestWithText).setCell(4, 2, "x");
        EXPECT_EQ(exportedSheetCount(w), c.expected) << c.queryTableCount << " " << c.highestWithText;
    }
}

// A merged exclusion run fills result table k from source table k, so with
// one query table and ten source tables all ten results are written.
TEST_F(ResultExport, MergedExclusionOverTenSourceTablesExportsTenSheets) {
    testing::EngineFixture f;
    f.query(1, {{"姓名"}, {"甲"}});
    for (int j = 1; j <= 10; ++j) f.source(j, {{"姓名", "表"}, {"甲", "x"}, {"乙" + std::to_string(j), "y"}});
    f.conditions("姓名");
    f.operator1("不等");
    f.run();
    ASSERT_TRUE(f.port.messages.empty());
    ASSERT_EQ(f.ws.queryTableCount, 1);
    ASSERT_EQ(f.result(10), (Rows{{"姓名", "表"}, {"乙10", "y"}}));

    for (const char* name : {"十表.xlsx", "十表.xls"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        f.port.dialogAnswers.push_back(path);
        ASSERT_EQ(exportResults(f.ws, f.port), ExportOutcome::Written);
        const bool xls = std::string(name).ends_with(".xls");
        const testing::ReadWorkbook book = xls ? testing::readWithXlrd(path) : testing::readWithOpenpyxl(path);
        ASSERT_TRUE(book.ok()) << book.error;
        ASSERT_EQ(book.sheets.size(), 10u);
        for (int k = 1; k <= 10; ++k) {
            EXPECT_EQ(book.sheets[k - 1].name, designTabName(k));
            EXPECT_EQ(book.sheets[k - 1].at(1, 0).value, "乙" + std::to_string(k));
        }
    }
}

// Result tables holding nothing below their header rows are not exported:
// no dialog, no file, a message saying so. The batch run writes every pair's
// file all the same.
TEST_F(ResultExport, NothingFoundIsSaidInsteadOfWritingAnEmptyWorkbook) {
    struct Case {
        const char* name;
        Rows table1;
        bool batchRunning;
        ExportOutcome outcome;
    } cases[] = {
        {"design state", {{"", ""}, {"", ""}}, false, ExportOutcome::NothingFound},
        {"header row only", {{"编号", "姓名"}}, false, ExportOutcome::NothingFound},
        {"a row found", {{"编号", "姓名"}, {"", "张三"}}, false, ExportOutcome::Written},
        {"batch run, nothing found", {{"编号", "姓名"}}, true, ExportOutcome::Written},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPort p;
        Workspace w = ws;
        for (int k = 1; k <= TableSet::kTables; ++k) w.result.table(k) = makeTable({{""}});
        w.result.table(1) = makeTable(c.table1);
        w.queryTableCount = 1;
        w.batchRunning = c.batchRunning;
        w.batch.batchRunActive = c.batchRunning;
        w.resultFileName = dir / (std::string(c.name) + ".xlsx");
        p.dialogAnswers.push_back(dir / (std::string(c.name) + ".xlsx"));
        EXPECT_EQ(exportResults(w, p), c.outcome);
        const bool written = c.outcome == ExportOutcome::Written;
        EXPECT_EQ(exists(dir / (std::string(c.name) + ".xlsx")), written);
        EXPECT_EQ(p.dialogs.size(), written && !c.batchRunning ? 1u : 0u);
        if (!written) {
            EXPECT_EQ(p.messageLines(),
                      std::vector<std::string>{"温馨提示|结果表中没有找到的数据行，没有可导出的内容，未写入文件。"});
            EXPECT_EQ(w.status.text, kStatus);
        }
    }
}

// The offered name holds the operator texts once, however often one exports.
TEST_F(ResultExport, OfferedNameAfterOneAndAfterTwoManualExports) {
    fillResults();
    const std::string offered = "/data/名单﹤——﹥等同and包含﹤——﹥户籍.xls";

    EXPECT_EQ(exportResults(ws, port), ExportOutcome::Cancelled);  // no dialog answer: cancelled
    ASSERT_EQ(manualExport(dir / "一.xls"), ExportOutcome::Written);
    EXPECT_EQ(manualExport(dir / "二.xls"), ExportOutcome::Written);
    ASSERT_EQ(port.dialogs.size(), 3u);
    for (const auto& d : port.dialogs) {
        EXPECT_EQ(d.kind, RecordingPort::DialogCall::Save);
        EXPECT_EQ(d.request.initialName, offered);
        EXPECT_EQ(d.request.defaultSuffix, "xls");
    }
    EXPECT_EQ(ws.resultFileName, "/data/名单﹤——﹥户籍.xls");

    // A cancelled dialog changes nothing else either.
    Workspace before = ws;
    before.status.text = "之前";
    ws.status.text = "之前";
    EXPECT_EQ(exportResults(ws, port), ExportOutcome::Cancelled);
    EXPECT_EQ(ws.status.text, "之前");
    EXPECT_EQ(ws.documentPath, before.documentPath);

    // Before any run there are no operator texts to insert.
    ws.conditionSummary.clear();
    EXPECT_EQ(offeredFileName(ws), "/data/名单﹤——﹥户籍.xls");
}

// In a batch run with automatic naming the name is the output folder, the
// time stamp without leading zeros and the file-name part of ResultFileName.
// 2013-1-11 and 2013-11-1 at the same time of day give the same stamp; the
// later file gets " (2)" instead of replacing the earlier one.
TEST_F(ResultExport, AutomaticNamesNeverReplaceAnEarlierFile) {
    fillResults();
    ws.batch.batchRunActive = true;
    ws.autoNaming.checked = true;
    ws.outputFolder = dir.path().string();  // no trailing "/"
    const std::string stem = dir.path().string() + "/20131111023名单﹤——﹥户籍";

    port.clock = {2013, 1, 11, 10, 2, 3};
    ASSERT_EQ(exportResults(ws, port), ExportOutcome::Written);
    EXPECT_EQ(ws.documentPath, stem + ".xls");
    EXPECT_EQ(ws.outputFolder, dir.path().string() + "/");
    const std::string first = readFile(stem + ".xls");

    ws.result.table(1).setCell(1, 1, "改过");
    port.clock = {2013, 11, 1, 10, 2, 3};
    ASSERT_EQ(exportResults(ws, port), ExportOutcome::Written);
    EXPECT_EQ(ws.documentPath, stem + " (2).xls");
    ASSERT_EQ(exportResults(ws, port), ExportOutcome::Written);  // again within the same second
    EXPECT_EQ(ws.documentPath, stem + " (3).xls");

    EXPECT_EQ(readFile(stem + ".xls"), first);
    EXPECT_TRUE(exists(stem + " (2).xls"));
    EXPECT_TRUE(port.dialogs.empty());
    EXPECT_TRUE(port.messages.empty());
}

// The series of a name begins after the highest number present, whatever
// is missing below it; names that only look alike do not count.
TEST(NextSeriesName, StartsAfterTheHighestNumberPresent) {
    struct Case {
        const char* name;
        std::vector<std::string> present;
        const char* expected;
    } cases[] = {
        {"结果.xlsx", {}, "结果.xlsx"},
        {"结果.xlsx", {"结果.xlsx"}, "结果 (2).xlsx"},
        {"结果.xlsx",
         {"结果.xlsx", "结果 (2).xlsx", "结果 (3).xlsx", "结果 (4).xlsx", "结果 (5).xlsx", "结果 (6).xlsx",
          "结果 (7).xlsx", "结果 (8).xlsx", "结果 (9).xlsx"},
         "结果 (10).xlsx"},
        {"结果.xlsx", {"结果 (3).xlsx"}, "结果 (4).xlsx"},  // the bare name free, a number present
        {"结果.xlsx", {"结果.xlsx", "结果 (7).xlsx", "结果 (02).xlsx", "结果 (x).xlsx", "结果 (9).xls",
                       "结果 (9).XLSX", "旧结果 (9).xlsx", "结果(9).xlsx"},
         "结果 (8).xlsx"},
        {"结果", {"结果 (4)"}, "结果 (5)"},  // no extension
        {"a.b.xls", {"a.b.xls"}, "a.b (2).xls"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const std::string& name : c.present) testing::writeFile(dir / name, "x");
        EXPECT_EQ(nextSeriesName(dir / c.name), dir / c.expected) << c.name << " with " << c.present.size();
    }
}

// Without an output folder the dated folder in the home folder is used, and
// made when it is missing.
TEST_F(ResultExport, DefaultFolderIsMadeInTheHomeFolder) {
    fillResults();
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", dir.path().c_str(), 1);
    ws.batch.batchRunActive = true;
    ws.autoNaming.checked = true;
    ws.outputFolder = " \u3000";  // spaces only count as none
    port.clock = {2013, 5, 14, 9, 5, 7};

    const ExportOutcome outcome = exportResults(ws, port);
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");

    ASSERT_EQ(outcome, ExportOutcome::Written);
    const std::string folder = dir.path().string() + "/2013514比对结果";
    EXPECT_EQ(ws.outputFolder, folder + "/");
    EXPECT_EQ(ws.documentPath, folder + "/2013514957名单﹤——﹥户籍.xls");
    EXPECT_TRUE(exists(ws.documentPath));
}

// ".xls" → BIFF8, ".xlsx" → Office Open XML, in any letter case; any other
// name, such as the ".mdb" ResultFileName after an Access import, gets
// ".xlsx" appended.
TEST_F(ResultExport, TargetTypeComesFromTheExtension) {
    const std::pair<const char*, const char*> names[] = {
        {"/d/a.xls", "/d/a.xls"},           {"/d/A.XLSX", "/d/A.XLSX"},
        {"/d/名单﹤——﹥库.mdb", "/d/名单﹤——﹥库.mdb.xlsx"},
        {"/d/a", "/d/a.xlsx"},               {"/d/x.xls/a", "/d/x.xls/a.xlsx"},
        {"/d/a.xls.bak", "/d/a.xls.bak.xlsx"}, {"/d/out/", "/d/out/"},  // a folder: no hidden ".xlsx"
    };
    for (const auto& [in, out] : names) EXPECT_EQ(withWorkbookExtension(in), out);

    fillResults();
    ws.batch.batchRunActive = true;  // without automatic naming: ResultFileName itself
    ws.resultFileName = dir / "名单﹤——﹥库.mdb";
    ASSERT_EQ(exportResults(ws, port), ExportOutcome::Written);
    EXPECT_EQ(ws.documentPath, dir / "名单﹤——﹥库.mdb.xlsx");
    EXPECT_EQ(office::detectFormat(ws.documentPath), office::WorkbookFormat::Xlsx);

    ws.batch.batchRunActive = false;
    ASSERT_EQ(manualExport(dir / "结果.XLS"), ExportOutcome::Written);
    EXPECT_EQ(office::detectFormat(dir / "结果.XLS"), office::WorkbookFormat::Xls);
}

// A write that fails is reported with the path and the reason; the status
// line says so and nothing is opened; an existing file stays as it was.
TEST_F(ResultExport, FailedWriteIsReportedNotAnnouncedAsSuccess) {
    fillResults();
    const std::string missing = dir / "没有的文件夹/结果.xlsx";
    port.dialogAnswers.push_back(missing);
    EXPECT_EQ(exportAndOpen(ws, port), ExportOutcome::Failed);
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0].title, "信息：");
    EXPECT_EQ(port.messages[0].text, "导出失败：" + missing + "\n目标文件夹不存在");
    EXPECT_EQ(port.messages[0].kind, MessageKind::ExportFailure);
    EXPECT_EQ(ws.status.text, kStatus + kWorking + kFailed);
    EXPECT_EQ(ws.statusCopy.text, ws.status.text);
    EXPECT_NE(ws.status.colour, kMagenta);
    EXPECT_TRUE(port.opened.empty());
    EXPECT_FALSE(ws.spreadsheetInUse);

    // Over the format's limit: the earlier file is kept unchanged.
    const std::string old = dir / "旧.xls";
    testing::writeFile(old, "earlier workbook");
    ws.result.table(1).setRowCount(70000);
    ws.result.table(1).setCell(69999, 0, "最后一行");
    setResultsStatus(ws, kStatus);
    port.messages.clear();
    EXPECT_EQ(manualExport(old), ExportOutcome::Failed);
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_TRUE(port.messages[0].text.starts_with("导出失败：" + old + "\n")) << port.messages[0].text;
    EXPECT_EQ(readFile(old), "earlier workbook");
    EXPECT_EQ(ws.status.text, kStatus + kWorking + kFailed);
}

TEST_F(ResultExport, ExportAndOpenOpensOnlyAWrittenFile) {
    fillResults();
    EXPECT_EQ(exportAndOpen(ws, port), ExportOutcome::Cancelled);
    EXPECT_TRUE(port.opened.empty());

    port.dialogAnswers.push_back(dir / "打开.xlsx");
    ASSERT_EQ(exportAndOpen(ws, port), ExportOutcome::Written);
    EXPECT_EQ(port.opened, std::vector<std::string>{dir / "打开.xlsx"});
    EXPECT_TRUE(port.messages.empty());

    port.openSucceeds = false;
    port.dialogAnswers.push_back(dir / "打开.xlsx");
    EXPECT_EQ(exportAndOpen(ws, port), ExportOutcome::Written);
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0].text, "文件已导出，但没有能打开它的程序：" + dir / "打开.xlsx");
}

// No export writes over a document the user works on: one loaded in the
// tables or listed in a document list, by whatever name it is reached.
TEST_F(ResultExport, TargetThatIsAnInputDocumentIsRefused) {
    const auto workbook = [this](const std::string& name) {
        const std::string path = dir / name;
        const Table t = makeTable({{"编号"}, {name}});
        EXPECT_TRUE(office::writeXlsx(path, {{"表", &t}}, nullptr));
        return path;
    };
    const std::string query = workbook("名单.xlsx"), source = workbook("户籍.xlsx");
    const std::string listedQuery = workbook("多1.xlsx"), listedSource = workbook("多2.xlsx");
    const std::string keywordFile = workbook("删列.xlsx");
    ws.documentPath = query;
    ASSERT_EQ(importQueryDocument(ws, port), ImportOutcome::Loaded);
    ws.documentPath = source;
    ASSERT_EQ(importSourceDocument(ws, port), ImportOutcome::Loaded);
    ws.queryDocuments.append(listedQuery);
    ws.sourceDocuments.append(listedSource);
    ws.keywordFiles.append(keywordFile);
    fillResults();
    testing::fs::create_hard_link(query, dir / "硬链接.xlsx");
    testing::fs::create_symlink(listedSource, dir / "软链接.xlsx");
    testing::fs::create_directory(dir / "子");

    const std::string targets[] = {query,         source,       listedQuery,
                                   listedSource,  keywordFile,  dir / "硬链接.xlsx",
                                   dir / "软链接.xlsx", dir / "子/../名单.xlsx"};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        port.messages.clear();
        const std::string before = readFile(target);
        ws.documentPath.clear();
        EXPECT_EQ(manualExport(target), ExportOutcome::Refused);
        EXPECT_EQ(port.messageLines(),
                  std::vector<std::string>{"温馨提示|结果文件不能是需提取或被提取的文档：" + target});
        EXPECT_EQ(readFile(target), before);
        EXPECT_EQ(ws.status.text, kStatus);
        EXPECT_TRUE(ws.documentPath.empty());
    }

    // "导出并打开" opens nothing; a name of the result's own is written; a
    // document no longer loaded (its tables cleared) is an ordinary target.
    port.messages.clear();
    port.dialogAnswers.push_back(query);
    EXPECT_EQ(exportAndOpen(ws, port), ExportOutcome::Refused);
    EXPECT_TRUE(port.opened.empty());
    EXPECT_EQ(manualExport(dir / "名单﹤——﹥等同and包含﹤——﹥户籍.xlsx"), ExportOutcome::Written);
    clearSourceTables(ws, port);
    EXPECT_EQ(manualExport(source), ExportOutcome::Written);
}

// Each export's status text replaces the one an earlier export left: the
// line ends with the latest outcome, in magenta for success, red for failure.
TEST_F(ResultExport, StatusShowsOnlyTheLatestExport) {
    fillResults();
    struct Step {
        std::string target;
        ExportOutcome outcome;
        std::string suffix;
        Rgb colour;
    } steps[] = {
        {dir / "一.xlsx", ExportOutcome::Written, kDone, kMagenta},
        {dir / "没有的文件夹/二.xlsx", ExportOutcome::Failed, kFailed, kRed},
        {dir / "三.xlsx", ExportOutcome::Written, kDone, kMagenta},
        {dir / "三.xlsx/四.xlsx", ExportOutcome::Failed, kFailed, kRed},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.target);
        EXPECT_EQ(manualExport(step.target), step.outcome);
        EXPECT_EQ(ws.status.text, kStatus + kWorking + step.suffix);
        EXPECT_EQ(ws.statusCopy.text, ws.status.text);
        EXPECT_EQ(ws.status.colour, step.colour);
    }
    // A new run's status, then an export: the run's text keeps, the export's follows it.
    setResultsStatus(ws, "§文档比对提取结果§  共找到项: 5");
    EXPECT_EQ(manualExport(dir / "五.xlsx"), ExportOutcome::Written);
    EXPECT_EQ(ws.status.text, "§文档比对提取结果§  共找到项: 5" + kWorking + kDone);
}

// Each status text brings its own colour: a failed export's red and a
// written one's magenta end with the next text. An export's text follows the
// results text and replaces only an earlier export's; after another notice
// (a paste, a deep extraction) it stands alone.
TEST(ExportStatus, ColourBelongsToItsMessage) {
    TempDir dir;
    testing::EngineFixture f;
    f.query(1, {{"姓名"}, {"张三"}, {"李四"}});
    f.source(1, {{"姓名", "城市"}, {"张三", "北京"}, {"李四", "上海"}, {"王五", "广州"}});
    f.conditions("姓名");
    const std::string found = "§文档比对提取结果§  共找到项: 2   未找到项: 0  空查找内容不在统计内 ";
    const auto exportTo = [&](const std::string& path) {
        f.port.dialogAnswers.push_back(path);
        exportResults(f.ws, f.port);
    };
    struct Step {
        const char* name;
        std::function<void()> action;
        std::string status;
        Rgb colour;
    } steps[] = {
        {"run", [&] { f.run(); }, found, kBlack},
        {"failed export", [&] { exportTo(dir / "没有的文件夹/结果.xlsx"); }, found + kWorking + kFailed, kRed},
        {"run after the failure", [&] { f.run(); }, found, kBlack},
        {"another run", [&] { f.run(); }, found, kBlack},
        {"written export", [&] { exportTo(dir / "结果.xlsx"); }, found + kWorking + kDone, kMagenta},
        {"export again", [&] { exportTo(dir / "结果2.xlsx"); }, found + kWorking + kDone, kMagenta},
        {"paste", [&] { editing::paste(f.ws, 2, "x", f.port); }, "粘贴完成", kBlack},
        {"export after the paste", [&] { exportTo(dir / "结果3.xlsx"); }, "→→正在导出文件，请稍候……" + kDone, kMagenta},
        {"failed export after the paste", [&] { exportTo(dir / "没有的文件夹/结果.xlsx"); },
         "→→正在导出文件，请稍候……" + kFailed, kRed},
        {"deep extraction", [&] { deepExtract(f.ws, f.port); }, "复制文件过程完成，你可进行再次提取了！", kBlack},
        {"run after the deep extraction", [&] { f.run(); }, found, kBlack},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.action();
        EXPECT_EQ(f.ws.status.text, step.status);
        EXPECT_EQ(f.ws.status.colour, step.colour);
    }
}

// Export and import share the spreadsheet layer: neither starts while the
// other runs, and the refused one changes nothing.
TEST_F(ResultExport, ExportAndImportRefuseEachOther) {
    fillResults();
    const std::vector<std::string> busy{"温馨提示！|正在导入或导出，请稍候继续……"};

    ws.importBusy = true;
    EXPECT_EQ(exportResults(ws, port), ExportOutcome::Busy);
    EXPECT_EQ(port.messageLines(), busy);
    EXPECT_EQ(port.messages[0].kind, MessageKind::Busy);
    EXPECT_TRUE(port.dialogs.empty());
    EXPECT_EQ(ws.status.text, kStatus);
    ws.importBusy = false;

    // An export asked for while an import fills its tables.
    port.messages.clear();
    std::vector<ExportOutcome> duringImport;
    port.onYield = [&](const Progress&) {
        if (ws.spreadsheetInUse && duringImport.empty()) duringImport.push_back(exportResults(ws, port));
    };
    ws.documentPath = (testing::kCn / "名单.xlsx").string();
    ASSERT_EQ(importQueryDocument(ws, port), ImportOutcome::Loaded);
    EXPECT_EQ(duringImport, std::vector<ExportOutcome>{ExportOutcome::Busy});
    EXPECT_EQ(port.messageLines(), busy);

    // An import asked for while the export writes.
    port.messages.clear();
    std::vector<ImportOutcome> duringExport;
    bool asked = false;
    port.onYield = [&](const Progress&) {
        if (ws.spreadsheetInUse && !asked) {
            asked = true;  // the refused import yields too
            ws.documentPath = (testing::kCn / "户籍.xlsx").string();
            duringExport.push_back(importQueryDocument(ws, port));
        }
    };
    ASSERT_EQ(manualExport(dir / "结果.xlsx"), ExportOutcome::Written);
    EXPECT_EQ(duringExport, std::vector<ImportOutcome>{ImportOutcome::Busy});
    EXPECT_EQ(port.messageLines(), busy);
    EXPECT_EQ(ws.query.tabName(1), "名单");
    EXPECT_TRUE(exists(dir / "结果.xlsx"));
}

}  // namespace
}  // namespace corrivo
