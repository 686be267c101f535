// SPDX-License-Identifier: GPL-3.0-or-later
// Long work across import and export: a stop request ends an import or an
// export at its next pause and leaves nothing half done (the set as it was,
// no half-written file), and start commands are refused while long work runs.
#include <gtest/gtest.h>

#include <string>

#include "engine/DeepExtraction.h"
#include "engine/Extraction.h"
#include "export/ResultExport.h"
#include "import/ImportTestSupport.h"
#include "import/WorkbookImport.h"
#include "office/WorkbookWriter.h"
#include "support/RecordingPort.h"

namespace corrivo {
namespace {

using testing::kCn;
using testing::RecordingPort;
using testing::TempDir;

constexpr int kRows = 9'000;  // several pauses of every reader and writer

Table bigTable() {
    Table t(kRows, 3);
    t.setCell(0, 0, "编号");
    t.setCell(0, 1, "姓名");
    for (int r = 1; r < kRows; ++r) {
        t.setCell(r, 0, std::to_string(r));
        t.setCell(r, 1, "名" + std::to_string(r));
    }
    return t;
}

// Stops at the first pause whose progress text is `what`.
void stopAt(RecordingPort& port, Workspace& ws, std::string what) {
    port.onYield = [&ws, what](const Progress& p) {
        if (p.what == what) ws.stopRequested = true;
    };
}

class LongWork : public ::testing::TestWithParam<const char*> {
protected:
    std::string ext() const { return GetParam(); }
    TempDir dir;
    Workspace ws;
    RecordingPort port;
};

INSTANTIATE_TEST_SUITE_P(Formats, LongWork, ::testing::Values(".xlsx", ".xls"),
                         [](const auto& info) { return std::string(info.param + 1); });

TEST_P(LongWork, AStoppedImportLeavesTheSetAsItWas) {
    const std::string path = dir / ("大表" + ext());
    const Table big = bigTable();
    const std::vector<office::SheetToWrite> sheets{{"大表", &big}};
    ASSERT_TRUE(ext() == ".xls" ? office::writeXls(path, sheets, nullptr) : office::writeXlsx(path, sheets, nullptr));

    // The set held another document before.
    ws.documentPath = (kCn / ("名单" + ext())).string();
    ASSERT_EQ(importQueryDocument(ws, port), ImportOutcome::Loaded);
    const std::string resultFileName = ws.resultFileName;
    const Workspace before = ws;

    for (const char* pause : {"正在读取工作表", "正在导入工作表"}) {
        SCOPED_TRACE(pause);
        stopAt(port, ws, pause);
        ws.documentPath = path;
        EXPECT_EQ(importQueryDocument(ws, port), ImportOutcome::Stopped);
        EXPECT_FALSE(ws.isBusy());
        for (int k = 1; k <= TableSet::kTables; ++k) {
            EXPECT_TRUE(ws.query.table(k).sameContent(before.query.table(k))) << k;
            EXPECT_EQ(ws.query.tabName(k), before.query.tabName(k)) << k;
            EXPECT_EQ(ws.query.box(k).checked, before.query.box(k).checked) << k;
            EXPECT_EQ(ws.query.box(k).enabled, before.query.box(k).enabled) << k;
        }
        EXPECT_EQ(ws.queryFileLabel.text, before.queryFileLabel.text);
        EXPECT_EQ(ws.resultFileName, resultFileName);
        EXPECT_TRUE(port.messages.empty());
    }

    // The next import starts afresh and loads the whole sheet.
    port.onYield = nullptr;
    ASSERT_EQ(importQueryDocument(ws, port), ImportOutcome::Loaded);
    EXPECT_FALSE(ws.stopRequested);
    EXPECT_EQ(ws.query.table(1).rowCount(), kRows);
}

TEST_P(LongWork, AStoppedExportLeavesNoFileAndTheOldOneAsItWas) {
    ws.result.table(1) = bigTable();
    ws.result.tabName(1) = "结果";
    ws.queryTableCount = 1;
    ws.status.text = "§文档比对提取结果§  共找到项: 8999";
    const std::string path = dir / ("结果" + ext());
    testing::writeFile(path, "earlier");

    for (const char* pause : {"正在导出工作表", ext() == ".xls" ? "正在写入工作表" : "正在写入工作簿"}) {
        SCOPED_TRACE(pause);
        stopAt(port, ws, pause);
        port.dialogAnswers.push_back(path);
        EXPECT_EQ(exportResults(ws, port), ExportOutcome::Stopped);
        EXPECT_EQ(testing::readFile(path), "earlier");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"结果" + ext()});  // no temporary file left
        EXPECT_EQ(ws.status.text, "§文档比对提取结果§  共找到项: 8999");
        EXPECT_FALSE(ws.isBusy());
        EXPECT_TRUE(port.messages.empty());
    }

    port.onYield = nullptr;
    port.dialogAnswers.push_back(path);
    EXPECT_EQ(exportResults(ws, port), ExportOutcome::Written);
    EXPECT_NE(testing::readFile(path), "earlier");
}

// From a pause of an import: a run, a deep extraction and an export start
// nothing; a second import and an export show the busy message of an import.
TEST(LongWorkRefusals, DuringAnImport) {
    Workspace ws;
    RecordingPort port;
    ws.documentPath = (kCn / "名单.xlsx").string();
    ASSERT_EQ(importSourceDocument(ws, port), ImportOutcome::Loaded);
    ws.header1.text = "姓名";
    const Table source = ws.source.table(1);

    bool checked = false;
    port.onYield = [&](const Progress&) {
        if (checked || !ws.importBusy) return;
        checked = true;
        requestRun(ws, port);
        EXPECT_FALSE(ws.runInProgress);
        deepExtract(ws, port);
        EXPECT_FALSE(ws.deepExtractionRunning);
        ws.documentPath = (kCn / "户籍.xlsx").string();
        EXPECT_EQ(importSourceDocument(ws, port), ImportOutcome::Busy);
        EXPECT_EQ(exportResults(ws, port), ExportOutcome::Busy);
        ws.documentPath = (kCn / "名单.xlsx").string();
    };
    ASSERT_EQ(importQueryDocument(ws, port), ImportOutcome::Loaded);
    ASSERT_TRUE(checked);
    EXPECT_EQ(port.messageLines(), (std::vector<std::string>{"温馨提示！|正在导入或导出，请稍候继续……",
                                                             "温馨提示！|正在导入或导出，请稍候继续……"}));
    EXPECT_TRUE(port.dialogs.empty());
    EXPECT_TRUE(ws.source.table(1).sameContent(source));
    EXPECT_EQ(ws.status.text, status::kInitial);
}

// From a pause of a run: an import and an export are refused without a word.
TEST(LongWorkRefusals, DuringARun) {
    Workspace ws;
    RecordingPort port;
    ws.documentPath = (kCn / "名单.xlsx").string();
    ASSERT_EQ(importQueryDocument(ws, port), ImportOutcome::Loaded);
    ws.documentPath = (kCn / "户籍.xlsx").string();
    ASSERT_EQ(importSourceDocument(ws, port), ImportOutcome::Loaded);
    const Table query = ws.query.table(1);
    ws.header1.text = "姓名";

    bool checked = false;
    port.onYield = [&](const Progress&) {
        if (checked || !ws.runInProgress) return;
        checked = true;
        ws.documentPath = (kCn / "户籍.xlsx").string();
        EXPECT_EQ(importQueryDocument(ws, port), ImportOutcome::Busy);
        EXPECT_EQ(exportResults(ws, port), ExportOutcome::Busy);
    };
    requestRun(ws, port);
    ASSERT_TRUE(checked);
    EXPECT_TRUE(port.messages.empty());
    EXPECT_TRUE(port.dialogs.empty());
    EXPECT_TRUE(ws.query.table(1).sameContent(query));
    EXPECT_EQ(ws.queryFileLabel.text, "名单.xlsx");
}

}  // namespace
}  // namespace corrivo
