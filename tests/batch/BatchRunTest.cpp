// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/BatchRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "batch/DocumentCache.h"
#include "batch/DocumentLists.h"
#include "import/WorkbookImport.h"
#include "engine/ConditionPanel.h"
#include "office/WorkbookReader.h"
#include "office/WorkbookWriter.h"
#include "support/RecordingPort.h"
#include "support/TableBuilder.h"
#include "support/TempDir.h"

namespace corrivo {
namespace {

using testing::makeTable;
using testing::RecordingPort;
using testing::Rows;
using testing::TempDir;
using testing::texts;
namespace fs = std::filesystem;

// Joins the query document's stem and the source document's file name in every generated result
// name, for example "q1" + kSep + "s1.xlsx". The tests build expected paths from this constant
// rather than spelling the separator out each time.
const std::string kSep = "﹤——﹥";

// Rows of the first sheet of a written workbook.
Rows sheetRows(const std::string& path) {
    // Reads the workbook back from disk so assertions check what was actually written, not the
    // in-memory result. If the file cannot be opened, the single row carrying `status.reason`
    // makes the mismatch show the cause in the test output.
    office::OfficeStatus status;
    auto reader = office::openWorkbook(path, nullptr, status);
    if (!reader) return {{"unreadable: " + status.reason}};
    office::Worksheet sheet;
    // Only sheet 0 is compared, because `doc` and the exports tested here each write one sheet.
    reader->loadSheet(0, sheet, nullptr);
    return texts(sheet.cells);
}

// Fixture for `runBatch` tests. Each test gets its own temporary folder, a `Workspace` already in
// multi-document mode with "编号" as the comparison header, and a `RecordingPort`. The port answers
// file and folder dialogs from `dialogAnswers`, treats an empty answer list as a cancel, and
// records messages, dialogs and reports instead of showing them.
class BatchRun : public ::testing::Test {
protected:
    void SetUp() override {
        // HOME is pointed into the temporary folder so a run that falls back to the home folder
        // writes under dir/"home". The old value is kept so `TearDown` can put it back.
        if (const char* home = std::getenv("HOME")) savedHome_ = home;
        setenv("HOME", (dir / "home").c_str(), 1);
        fs::create_directories(dir / "home");
        // `runBatch` answers `BatchEnd::Busy` outside multi-document mode, so the mode has to be
        // on for most tests to reach the run at all.
        setMultiDocumentMode(ws, true);
        setHeader1Text(ws, "编号");
    }
    void TearDown() override {
        if (savedHome_)
            setenv("HOME", savedHome_->c_str(), 1);
        else
            unsetenv("HOME");
    }

    // A one-sheet workbook in the temporary folder.
    std::string doc(const std::string& name, const Rows& rows) {
        const std::string path = dir / name;
        const Table t = makeTable(rows);
        // `EXPECT` rather than `ASSERT`, because this helper returns a value. A failed write still
        // returns the path, and the later read then reports it as unreadable.
        EXPECT_TRUE(office::writeXlsx(path, {{"名单", &t}}, nullptr));
        return path;
    }

    // q1, q2 against s1, s2, s3; query keys 1 and 2, each source holds both.
    void twoByThree() {
        // Query documents hold keys 1 then 2, while sources list 2 before 1. The exported order
        // therefore shows that rows follow the query document, and the "来源" column names the
        // source each row came from.
        for (const char* q : {"q1.xlsx", "q2.xlsx"})
            ws.queryDocuments.append(doc(q, {{"编号", "名称"}, {"1", "一"}, {"2", "二"}}));
        for (const char* s : {"s1.xlsx", "s2.xlsx", "s3.xlsx"})
            ws.sourceDocuments.append(doc(s, {{"编号", "来源"}, {"2", s}, {"1", s}}));
    }

    // Records the pair labels and the control states seen while running.
    void watch() {
        // The port calls `onYield` at each progress step inside `runBatch`, so this lambda samples
        // workspace state from the middle of a run.
        port.onYield = [this](const Progress&) {
            // Yields that happen outside the batch itself, while it is not running, are ignored so
            // they cannot spoil the samples.
            if (!ws.batchRunning) return;
            // A label is recorded only when it differs from the last one recorded and is not
            // empty. A pair that yields many times therefore appears once, and `pairs` ends up as
            // the distinct pairs in the order they ran.
            if (ws.batchProgress.open && (pairs.empty() || pairs.back() != ws.batchProgress.pair) &&
                !ws.batchProgress.pair.empty())
                pairs.push_back(ws.batchProgress.pair);
            // A set: if the total label never changes during the run, it ends up with exactly one
            // element.
            totals.insert(ws.batchProgress.total);
            // An AND accumulator. One yield that sees any control enabled, the main window or
            // result tabs shown, the multi-document panel hidden, or the workspace not busy turns
            // it false for the rest of the test.
            lockedDuring = lockedDuring && !ws.multiDocument.enabled && !ws.multiDocButton.enabled &&
                           !ws.summary1toN.enabled && !ws.autoNaming.enabled && !ws.batchButton.enabled &&
                           !ws.maximiseLabel.enabled && !ws.mainWindowVisible && !ws.resultTabsVisible &&
                           ws.multiDocPanelVisible && ws.isBusy();
        };
    }

    // Checked after finished, cancelled and refused runs alike. Whatever way a run ends, the
    // controls it disabled must be enabled again, the main window shown, the busy state cleared
    // and the progress window closed.
    void expectControlsRestored() {
        EXPECT_TRUE(ws.multiDocument.enabled && ws.multiDocButton.enabled && ws.summary1toN.enabled &&
                    ws.autoNaming.enabled && ws.batchButton.enabled && ws.maximiseLabel.enabled);
        EXPECT_TRUE(ws.mainWindowVisible);
        EXPECT_FALSE(ws.isBusy());
        EXPECT_FALSE(ws.batchProgress.open);
    }

    std::vector<std::string> messageLines() const { return port.messageLines(); }

    TempDir dir;
    Workspace ws;
    RecordingPort port;
    std::vector<std::string> pairs;
    std::set<std::string> totals;
    // Starts true because the `watch` lambda only ever ANDs into it.
    bool lockedDuring = true;

private:
    // Empty when HOME was not set before the test; `TearDown` then unsets it instead of restoring
    // it.
    std::optional<std::string> savedHome_;
};

// Input checks run before anything else. A header made only of blanks fails whether or not
// documents are listed; with a header but no lists, the message asks for files. In every case no
// dialog is shown and nothing changes.
TEST_F(BatchRun, ChecksComeFirstAndChangeNothing) {
    struct Case {
        const char* header;
        bool lists;
        const char* message;
    } cases[] = {
        {"  　 ", false, "温馨提示|你还未填入比对列头条件！"},
        {"  　 ", true, "温馨提示|你还未填入比对列头条件！"},
        {"编号", false, "温馨提示|你还未添加需提取或被提取的文件！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // Each case uses its own workspace and port, without the fixture's header, so messages
        // from one case do not pile up into the next.
        Workspace w;
        RecordingPort p;
        setMultiDocumentMode(w, true);
        w.header1.text = c.header;
        if (c.lists) {
            w.queryDocuments.append(dir / "q.xlsx");
            w.sourceDocuments.append(dir / "s.xlsx");
        }
        const BatchReport r = runBatch(w, p);
        EXPECT_EQ(r.end, BatchEnd::CheckFailed);
        // `messageLines` gives each message as "title|text", the form used in the expected
        // strings.
        EXPECT_EQ(p.messageLines(), std::vector<std::string>{c.message});
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_EQ(p.messages[0].icon, MessageIcon::Information);
        EXPECT_TRUE(p.dialogs.empty());
        // The main window and result tabs stay visible, the batch button stays enabled and the
        // batch flag stays clear: a failed check leaves the window as it was.
        EXPECT_TRUE(w.mainWindowVisible && w.resultTabsVisible && w.batchButton.enabled);
        EXPECT_FALSE(w.batch.batchRunActive);
    }
}

// Both conditions end with `Busy` and no message. When `busy` is false, multi-document mode is
// off. When `busy` is true, the mode is on but an import is marked as running.
TEST_F(BatchRun, RefusedOutsideMultiDocumentModeAndWhileBusy) {
    twoByThree();
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy);
        setMultiDocumentMode(ws, busy);
        ws.importBusy = busy;
        const BatchReport r = runBatch(ws, port);
        EXPECT_EQ(r.end, BatchEnd::Busy);
        EXPECT_TRUE(port.messages.empty());
        EXPECT_TRUE(port.dialogs.empty());
        EXPECT_TRUE(ws.mainWindowVisible && ws.resultTabsVisible);
        // Following `setMultiDocumentMode`, the batch button is disabled when the mode is off and
        // enabled when it is on. The refused run leaves it that way.
        EXPECT_EQ(ws.batchButton.enabled, busy);
    }
}

TEST_F(BatchRun, EveryPairInOrderWithAutomaticNames) {
    twoByThree();
    ws.autoNaming.checked = true;
    const std::string out = dir / "结果";
    fs::create_directories(out);
    // The answer carries spaces on both sides. The `outputFolder` check below shows they are
    // trimmed and a trailing "/" is added.
    port.dialogAnswers = {"  " + out + " "};
    watch();
    const BatchReport r = runBatch(ws, port);

    ASSERT_EQ(port.dialogs.size(), 1u);
    EXPECT_EQ(port.dialogs[0].kind, RecordingPort::DialogCall::Folder);
    EXPECT_EQ(port.dialogs[0].request.title, "请选择比对结果保存的目录，如果未选择默认在主目录下");
    EXPECT_EQ(ws.outputFolder, out + "/");
    EXPECT_EQ(r.end, BatchEnd::Finished);
    // 2 query documents × 3 source documents = 6 pairs, run query by query.
    EXPECT_EQ(r.pairs, 6);
    EXPECT_EQ(r.pairsDone, 6);
    EXPECT_TRUE(r.failures.empty());
    // Two query imports and six source imports, each source file read once.
    EXPECT_EQ(r.documentReads, 5);
    EXPECT_EQ(r.documentReuses, 3);
    std::vector<std::string> expected;
    for (const char* q : {"q1", "q2"})
        for (const char* s : {"s1", "s2", "s3"}) expected.push_back(out + "/2013514957" + q + kSep + s + ".xlsx");
    EXPECT_EQ(r.written, expected);
    for (const std::string& path : expected) EXPECT_TRUE(fs::exists(path)) << path;
    // Pair (2, 3): first matches of keys 1 and 2 in s3.
    EXPECT_EQ(sheetRows(expected[5]), (Rows{{"编号", "来源"}, {"1", "s3.xlsx"}, {"2", "s3.xlsx"}}));

    // Each label is "query index/source index", both counted from 1.
    EXPECT_EQ(pairs, (std::vector<std::string>{"1/1", "1/2", "1/3", "2/1", "2/2", "2/3"}));
    // "2/3" is 2 selected query documents and 3 selected source documents, and it stays the same
    // through all six pairs.
    EXPECT_EQ(totals, std::set<std::string>{"总数：2/3"});
    EXPECT_TRUE(lockedDuring);
    expectControlsRestored();
    EXPECT_TRUE(ws.multiDocPanelVisible);
    EXPECT_EQ(ws.status.text, "所有文件提取完毕，请继续……");
    EXPECT_TRUE(port.messages.empty());
    // With automatic naming the batch flag stays set: later exports are named
    // automatically too.
    EXPECT_TRUE(ws.batch.batchRunActive);
    // The result tables hold the last pass.
    EXPECT_EQ(texts(ws.result.table(1)), (Rows{{"编号", "来源"}, {"1", "s3.xlsx"}, {"2", "s3.xlsx"}}));
}

// No dialog answers, so the folder dialog is cancelled. The files then go to the folder
// "2013514比对结果" under HOME, which `SetUp` pointed at dir/"home".
TEST_F(BatchRun, CancelledFolderDialogWritesIntoTheDatedFolderUnderHome) {
    ws.queryDocuments.append(doc("q.xlsx", {{"编号"}, {"1"}}));
    ws.sourceDocuments.append(doc("s.xlsx", {{"编号", "值"}, {"1", "x"}}));
    ws.autoNaming.checked = true;
    const BatchReport r = runBatch(ws, port);
    // `batchReportText` is printed on failure to show why nothing, or more than one file, was
    // written.
    ASSERT_EQ(r.written.size(), 1u) << batchReportText(r);
    EXPECT_EQ(r.written[0], (dir / "home/2013514比对结果/2013514957q") + kSep + "s.xlsx");
}

TEST_F(BatchRun, SummaryExportsOncePerQueryDocumentWithEveryDocumentsRows) {
    // All matches: the first source gives 2 rows, the second none, the third 3.
    clickAllSwitch(ws);
    ws.summary1toN.checked = true;
    ws.autoNaming.checked = true;
    ws.queryDocuments.append(doc("q1.xlsx", {{"编号"}, {"A"}}));
    ws.queryDocuments.append(doc("q2.xlsx", {{"编号"}, {"A"}}));
    ws.sourceDocuments.append(doc("s1.xlsx", {{"编号", "值"}, {"A", "1"}, {"A", "2"}}));
    ws.sourceDocuments.append(doc("s2.xlsx", {{"编号", "值"}, {"B", "x"}}));
    ws.sourceDocuments.append(doc("s3.xlsx", {{"编号", "值"}, {"A", "3"}, {"A", "4"}, {"A", "5"}}));
    port.dialogAnswers = {dir.path().string()};
    std::vector<std::string> statusAtLast;
    // Collects the pass status seen while the last source document is processed. This is the
    // summary's final count before the export adds to it.
    port.onYield = [&](const Progress&) {
        // The pass's status, before the export appends its own text.
        const std::string& s = ws.status.text;
        if (ws.batch.isLastDocument && s.find("共找到项") != std::string::npos)
            statusAtLast.push_back(s.substr(0, s.find("   →→")));
    };
    const BatchReport r = runBatch(ws, port);
    const std::string d = dir.path().string() + "/2013514957";
    // Named after every source document compared into the summary.
    EXPECT_EQ(r.written, (std::vector<std::string>{d + "q1" + kSep + "s1、s2、s3.xlsx",
                                                   d + "q2" + kSep + "s1、s2、s3.xlsx"}));
    // The summary still runs all 6 pairs; only the exports are merged per query document.
    EXPECT_EQ(r.pairsDone, 6);
    const Rows gathered = {{"编号", "值"}, {"A", "1"}, {"A", "2"}, {"A", "3"}, {"A", "4"}, {"A", "5"}};
    // q2's summary holds s1's two rows, none from s2 and s3's three rows, in source order under a
    // single header.
    EXPECT_EQ(sheetRows(r.written[1]), gathered);
    // Indexed by query document: q2 collected 2 + 0 + 3 = 5 rows.
    EXPECT_EQ(ws.batch.summaryRowCounts[1], 5);
    ASSERT_FALSE(statusAtLast.empty());
    // The last status counts across every source document: 5 found.
    EXPECT_EQ(statusAtLast.back(), "§文档比对提取结果§  共找到项: 5");
}

// A source document that could not be read or compared is not in the name.
TEST_F(BatchRun, SummaryIsNamedAfterTheSourcesThatContributed) {
    // Of the three sources, s0 cannot be read and s2 lacks the "编号" column, so only s1
    // contributes. With a single source, the name keeps that source's own extension.
    ws.summary1toN.checked = true;
    ws.autoNaming.checked = true;
    ws.queryDocuments.append(doc("q.xlsx", {{"编号"}, {"A"}}));
    testing::writeFile(dir / "s0.xlsx", "not a workbook");
    ws.sourceDocuments.append(dir / "s0.xlsx");
    ws.sourceDocuments.append(doc("s1.xls", {{"编号", "值"}, {"A", "1"}}));
    ws.sourceDocuments.append(doc("s2.xlsx", {{"其他"}, {"A"}}));
    port.dialogAnswers = {dir.path().string()};
    const BatchReport r = runBatch(ws, port);
    EXPECT_EQ(r.written, std::vector<std::string>{dir / ("2013514957q" + kSep + "s1.xls")});
}

// `summaryFileName` keeps the query stem, adds kSep and joins the source stems with "、".
// Directories are dropped from both the query and the sources (/d, /e). When the joined name would
// be too long, the name falls back to the first stem plus "等3个文档".
TEST(SummaryFileName, JoinsTheSourcesOrNamesTheFirstWhenTooLong) {
    // Three 81-character stems joined come to about 245 characters, enough to force the fallback.
    // The first case shows a single short source keeps its whole name.
    const std::string longStem(80, 'x');
    struct Case {
        std::vector<std::string> sources;
        std::string expected;
    } cases[] = {
        {{"/d/户籍.xls"}, "名单" + kSep + "户籍.xls"},
        {{"/d/a.xlsx", "/e/b.mdb", "/d/c.xlsx"}, "名单" + kSep + "a、b、c.xlsx"},
        {{"/d/" + longStem + "1.xlsx", "/d/" + longStem + "2.xlsx", "/d/" + longStem + "3.xlsx"},
         "名单" + kSep + longStem + "1等3个文档.xlsx"},
    };
    for (const Case& c : cases) EXPECT_EQ(summaryFileName("/q/名单.xlsx", c.sources), c.expected);
}

// With first-match summary, a key already found keeps its first row. A key missed earlier is
// filled by the first later document that has it, and a key found nowhere stays as a miss.
TEST_F(BatchRun, SummaryFirstMatchKeepsEarlierFindsAndFillsEarlierMisses) {
    ws.summary1toN.checked = true;
    ws.queryDocuments.append(doc("q.xlsx", {{"编号"}, {"A"}, {"B"}, {"C"}}));
    ws.sourceDocuments.append(doc("s1.xlsx", {{"编号", "值"}, {"A", "s1"}}));
    ws.sourceDocuments.append(doc("s2.xlsx", {{"编号", "值", "备注"}, {"A", "s2"}, {"B", "s2", "宽"}}));
    ws.sourceDocuments.append(doc("s3.xlsx", {{"编号"}, {"Z"}}));
    // Without automatic naming a save dialog is shown; answering with a file name makes it the
    // summary's target.
    port.dialogAnswers = {dir / "汇总.xlsx"};
    std::string lastStatus;
    port.onYield = [&](const Progress&) {
        // Keeps the most recent status that reports misses, to check the final counts after the
        // run.
        if (ws.status.text.find("未找到项") != std::string::npos) lastStatus = ws.status.text;
    };
    const BatchReport r = runBatch(ws, port);
    ASSERT_EQ(r.written, std::vector<std::string>{dir / "汇总.xlsx"});
    // A kept from s1 (s2's later find does not replace it), B found in s2
    // replacing the earlier miss whole, C found nowhere.
    const Table& t = ws.result.table(1);
        // The header row stays as the first document gave it.
    EXPECT_EQ(texts(t), (Rows{{"编号", "值", ""}, {"A", "s1", ""}, {"B", "s2", "宽"}, {"C", "", ""}}));
    // Row 1 (A) and B's value cell at (2, 1) are not red, being matches. C's key at (3, 0) stays
    // red as a miss.
    EXPECT_NE(t.effectiveTextColour(1, 0), kRed);
    EXPECT_NE(t.effectiveTextColour(2, 1), kRed);
    EXPECT_EQ(t.effectiveTextColour(3, 0), kRed);
    EXPECT_EQ(sheetRows(r.written[0]), texts(t));
    // `rfind(..., 0) == 0` checks that the status starts with this text: 2 of the 3 query keys
    // found, 1 not found.
    EXPECT_EQ(lastStatus.rfind("§文档比对提取结果§  共找到项: 2   未找到项: 1", 0), 0u) << lastStatus;
}

// With the "不等" operator, each source's rows whose key is not in the query document are appended
// under the earlier documents' rows.
TEST_F(BatchRun, SummaryExclusionAppendsBelowEarlierDocuments) {
    cycleOperator1(ws);
    cycleOperator1(ws);
    cycleOperator1(ws);  // 等同 → 包含 → 不含 → 不等
    ASSERT_EQ(ws.operator1.text, "不等");
    ws.summary1toN.checked = true;
    ws.queryDocuments.append(doc("q.xlsx", {{"编号"}, {"A"}}));
    ws.sourceDocuments.append(doc("s1.xlsx", {{"编号", "值"}, {"A", "1"}, {"B", "2"}}));
    ws.sourceDocuments.append(doc("s2.xlsx", {{"编号", "值"}, {"C", "3"}, {"A", "4"}, {"D", "5"}}));
    port.dialogAnswers = {dir / "排除.xlsx"};
    const BatchReport r = runBatch(ws, port);
    ASSERT_EQ(r.written.size(), 1u);
    // s1 gives B and s2 gives C and D; A is excluded from both. Rows keep document order, then row
    // order.
    const Rows expected = {{"编号", "值"}, {"B", "2"}, {"C", "3"}, {"D", "5"}};
    EXPECT_EQ(texts(ws.result.table(1)), expected);
    EXPECT_EQ(sheetRows(r.written[0]), expected);
    // Header excluded: 1 row from s1 + 2 rows from s2 = 3.
    EXPECT_EQ(ws.batch.summaryRowCounts[1], 3);
}

// Existing state is set up first, so the test can show that a cancelled save dialog leaves all of
// it untouched.
TEST_F(BatchRun, CancelledSaveDialogRunsNothing) {
    twoByThree();
    ws.batch.batchRunActive = true;
    ws.status.text = "之前的状态";
    ws.result.table(1) = makeTable({{"旧结果"}});
    ws.documentPath = "/data/上次.xlsx";
    const BatchReport r = runBatch(ws, port);
    EXPECT_EQ(r.end, BatchEnd::Cancelled);
    ASSERT_EQ(port.dialogs.size(), 1u);
    const FileDialogRequest& req = port.dialogs[0].request;
    EXPECT_EQ(port.dialogs[0].kind, RecordingPort::DialogCall::Save);
    // The offered name pairs the first selected query and source documents, placed in the query
    // document's folder. It ignores `documentPath`, the last imported document.
    EXPECT_EQ(req.initialName, dir / "q1﹤——﹥s1.xlsx");  // the run's own name, not the last import
    // The default suffix is "xls", while the second filter offers *.xlsx.
    EXPECT_EQ(req.defaultSuffix, "xls");
    ASSERT_EQ(req.filters.size(), 2u);
    EXPECT_EQ(req.filters[1].description + "|" + req.filters[1].pattern, "*.xlsx (Excel2007-2010文档)|*.xlsx");
    // No document is read: the dialog comes before the first pair.
    EXPECT_EQ(r.documentReads, 0);
    EXPECT_TRUE(r.written.empty());
    expectControlsRestored();
    EXPECT_TRUE(ws.multiDocPanelVisible);
    // The batch flag keeps the value it had before the run, here true.
    EXPECT_TRUE(ws.batch.batchRunActive);
    EXPECT_EQ(ws.status.text, "之前的状态");
    EXPECT_EQ(texts(ws.result.table(1)), Rows{{"旧结果"}});
    EXPECT_TRUE(port.messages.empty());
}

// One chosen file for three pairs: later files number the same name " (2)", " (3)" before the
// extension.
TEST_F(BatchRun, OneSavePathNeverOverwritesAnEarlierExport) {
    ws.queryDocuments.append(doc("q.xlsx", {{"编号"}, {"1"}}));
    for (const char* s : {"s1.xlsx", "s2.xlsx", "s3.xlsx"})
        ws.sourceDocuments.append(doc(s, {{"编号", "来源"}, {"1", s}}));
    port.dialogAnswers = {dir / "结果"};  // no extension: ".xlsx" is added
    const BatchReport r = runBatch(ws, port);
    EXPECT_EQ(r.written,
              (std::vector<std::string>{dir / "结果.xlsx", dir / "结果 (2).xlsx", dir / "结果 (3).xlsx"}));
    // The first file holds s1's pair and the third holds s3's, so numbering follows pair order.
    EXPECT_EQ(sheetRows(dir / "结果.xlsx"), (Rows{{"编号", "来源"}, {"1", "s1.xlsx"}}));
    EXPECT_EQ(sheetRows(dir / "结果 (3).xlsx"), (Rows{{"编号", "来源"}, {"1", "s3.xlsx"}}));
    // Without automatic naming the batch flag is cleared, so a later "导出"
    // asks again; ResultFileName is the chosen file.
    EXPECT_FALSE(ws.batch.batchRunActive);
    // `resultFileName` is the chosen file with ".xlsx" added, not the last numbered file.
    EXPECT_EQ(ws.resultFileName, dir / "结果.xlsx");
}

// Running the same batch again into the same folder: the second run's files
// follow the first run's, none of which is replaced, and the report lists
// what was written.
TEST_F(BatchRun, RerunContinuesTheSeriesAndReplacesNothing) {
    ws.queryDocuments.append(doc("q.xlsx", {{"编号"}, {"1"}}));
    for (const char* s : {"s1.xlsx", "s2.xlsx", "s3.xlsx"})
        ws.sourceDocuments.append(doc(s, {{"编号", "来源"}, {"1", s}}));
    const std::string target = dir / "结果.xlsx";
    port.dialogAnswers = {target};
    const BatchReport first = runBatch(ws, port);
    ASSERT_EQ(first.written, (std::vector<std::string>{target, dir / "结果 (2).xlsx", dir / "结果 (3).xlsx"}));
    // When every pair is done and no target file existed before, the run shows no report.
    EXPECT_TRUE(port.reports.empty());  // every pair done, nothing was there before
    std::map<std::string, std::string> before;
    // Byte snapshot of each first-run file, compared after the second run to prove nothing was
    // rewritten.
    for (const std::string& path : first.written) before[path] = testing::readFile(path);

    port.dialogAnswers = {target};
    const BatchReport second = runBatch(ws, port);
    EXPECT_EQ(second.end, BatchEnd::Finished);
    EXPECT_EQ(second.written,
              (std::vector<std::string>{dir / "结果 (4).xlsx", dir / "结果 (5).xlsx", dir / "结果 (6).xlsx"}));
    for (const auto& [path, bytes] : before) EXPECT_EQ(testing::readFile(path), bytes) << path;
    EXPECT_EQ(sheetRows(dir / "结果 (6).xlsx"), (Rows{{"编号", "来源"}, {"1", "s3.xlsx"}}));
    EXPECT_TRUE(second.earlierResultsKept);
    ASSERT_EQ(port.reports.size(), 1u);
    const std::string& report = port.reports[0].text;
    EXPECT_NE(report.find("均未替换"), std::string::npos) << report;
    // The report lists each written file followed by the pair it holds, "（query × source）", in
    // write order.
    EXPECT_NE(report.find("已写入 3 个结果文件：\n" + second.written[0] + "（q.xlsx × s1.xlsx）\n" +
                          second.written[1] + "（q.xlsx × s2.xlsx）\n" + second.written[2] +
                          "（q.xlsx × s3.xlsx）"),
              std::string::npos)
        << report;
}

// Without automatic naming: a name the user typed is kept by every file of
// the run (one series); the offered name taken as it was gives each file the
// name of what it holds, in the chosen folder with the chosen extension.
TEST_F(BatchRun, FilesAreNamedAfterTheirPairUnlessTheUserChoseAName) {
    twoByThree();
    const std::string d = dir.path().string() + "/";
    struct Case {
        std::string name;
        bool summary;
        std::string answer;  // relative to the folder of the documents
        std::vector<std::string> written;
    } cases[] = {
        {"offered name", false, "q1" + kSep + "s1.xlsx",
         {"q1" + kSep + "s1.xlsx", "q1" + kSep + "s2.xlsx", "q1" + kSep + "s3.xlsx", "q2" + kSep + "s1.xlsx",
          "q2" + kSep + "s2.xlsx", "q2" + kSep + "s3.xlsx"}},
        {"offered name, summary", true, "q1" + kSep + "s1.xlsx",
         {"q1" + kSep + "s1、s2、s3.xlsx", "q2" + kSep + "s1、s2、s3.xlsx"}},
        {"offered name in another folder", false, "别处/q1" + kSep + "s1.xlsx",
         {"别处/q1" + kSep + "s1.xlsx", "别处/q1" + kSep + "s2.xlsx", "别处/q1" + kSep + "s3.xlsx",
          "别处/q2" + kSep + "s1.xlsx", "别处/q2" + kSep + "s2.xlsx", "别处/q2" + kSep + "s3.xlsx"}},
        {"user's name", false, "我的结果.xls",
         {"我的结果.xls", "我的结果 (2).xls", "我的结果 (3).xls", "我的结果 (4).xls", "我的结果 (5).xls",
          "我的结果 (6).xls"}},
        {"user's name, summary", true, "汇总.xlsx", {"汇总.xlsx", "汇总 (2).xlsx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The offered name lies beside the first query document; the user's
        // names go into a folder of their own.
        const bool offered = c.answer.find("q1") != std::string::npos;
        const std::string out = offered ? d : d + c.name + "/";
        // Made for every case, but only the "another folder" case writes into 别处.
        fs::create_directories(out + "别处");
        RecordingPort p;
        ws.summary1toN.checked = c.summary;
        p.dialogAnswers = {out + c.answer};
        const BatchReport r = runBatch(ws, p);
        std::vector<std::string> expected;
        for (const std::string& w : c.written) expected.push_back(out + w);
        EXPECT_EQ(r.written, expected);
        ASSERT_EQ(r.writtenHolds.size(), r.written.size());
        // Each file holds the pair its name says (or, for the user's series,
        // the pair in run order), and the report says which.
        const int perQuery = c.summary ? 1 : 3;
        for (size_t k = 0; k < r.written.size(); ++k) {
            const std::string q = k / perQuery == 0 ? "q1.xlsx" : "q2.xlsx";
            EXPECT_EQ(fileNamePart(r.writtenHolds[k].query), q);
            std::vector<std::string> sources;
            for (const std::string& s : r.writtenHolds[k].sources) sources.push_back(fileNamePart(s));
            const std::vector<std::string> want =
                c.summary ? std::vector<std::string>{"s1.xlsx", "s2.xlsx", "s3.xlsx"}
                          : std::vector<std::string>{"s" + std::to_string(k % 3 + 1) + ".xlsx"};
            EXPECT_EQ(sources, want);
            if (!c.summary) {
                // The last cell of the last row is the "来源" value, the source's file name. This
                // shows the file's content matches its pair.
                EXPECT_EQ(sheetRows(r.written[k]).back().back(), want[0]);
            }
        }
        EXPECT_NE(batchReportText(r).find(r.written.back() + "（q2.xlsx × s"), std::string::npos)
            << batchReportText(r);
    }
}

// A second run on the offered name: every pair's file is kept and the new
// one gets the next number of its own name.
TEST_F(BatchRun, PairNamesAlreadyPresentAreNumberedNotReplaced) {
    ws.queryDocuments.append(doc("q.xlsx", {{"编号"}, {"1"}}));
    for (const char* s : {"s1.xlsx", "s2.xlsx"}) ws.sourceDocuments.append(doc(s, {{"编号", "来源"}, {"1", s}}));
    const std::string first = dir / ("q" + kSep + "s1.xlsx");
    port.dialogAnswers = {first};
    // The first run writes the offered pair names as they are, one per source.
    ASSERT_EQ(runBatch(ws, port).written, (std::vector<std::string>{first, dir / ("q" + kSep + "s2.xlsx")}));
    const std::string before = testing::readFile(first);
    port.dialogAnswers = {first};
    const BatchReport again = runBatch(ws, port);
    // Each pair's name is numbered on its own, as " (2)" of that name, rather than continuing one
    // shared series.
    EXPECT_EQ(again.written, (std::vector<std::string>{dir / ("q" + kSep + "s1 (2).xlsx"),
                                                       dir / ("q" + kSep + "s2 (2).xlsx")}));
    EXPECT_TRUE(again.earlierResultsKept);
    EXPECT_EQ(testing::readFile(first), before);
    ASSERT_EQ(port.reports.size(), 1u);
    EXPECT_NE(port.reports[0].text.find(dir / ("q" + kSep + "s2 (2).xlsx") + "（q.xlsx × s2.xlsx）"),
              std::string::npos)
        << port.reports[0].text;
}

// The folder of the results is made or refused before any document is read.
TEST_F(BatchRun, ResultFolderIsCheckedBeforeTheFirstPair) {
    twoByThree();
    testing::writeFile(dir / "文件", "x");
    struct Case {
        bool autoNaming;
        std::string answer;
        std::string folder;  // as the message names it
    } cases[] = {
        {false, dir / "文件/结果.xlsx", dir / "文件/"},
        {true, dir / "文件/结果", dir / "文件/结果"},
        {true, dir / "文件", dir / "文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        RecordingPort p;
        ws.autoNaming.checked = c.autoNaming;
        p.dialogAnswers = {c.answer};
        const BatchReport r = runBatch(ws, p);
        EXPECT_EQ(r.end, BatchEnd::Refused);
        EXPECT_EQ(r.documentReads, 0);
        EXPECT_TRUE(r.written.empty());
        ASSERT_EQ(p.messages.size(), 1u);
        // Only the start of the message is fixed. The folder appears as the dialog gave it, and
        // any text after the newline is not checked.
        EXPECT_EQ(p.messages[0].text.rfind("结果文件夹无法使用，比对没有开始：" + c.folder + "\n", 0), 0u)
            << p.messages[0].text;
        expectControlsRestored();
    }
    // A folder that is missing is made, and the run goes on.
    ws.autoNaming.checked = false;
    port.dialogAnswers = {dir / "新的/结果.xlsx"};
    const BatchReport r = runBatch(ws, port);
    EXPECT_EQ(r.end, BatchEnd::Finished);
    EXPECT_EQ(r.written.size(), 6u);
    EXPECT_TRUE(fs::exists(dir / "新的/结果 (6).xlsx"));
}

TEST_F(BatchRun, TargetThatIsAListedDocumentIsRefused) {
    twoByThree();
    // Row 1 is the second source document, s2.xlsx, counted from 0 as in `setChecked(0, ...)`.
    const std::string before = testing::readFile(ws.sourceDocuments.row(1).path);
    // The same file under another name: a hard link.
    fs::create_hard_link(ws.sourceDocuments.row(1).path, dir / "别名.xlsx");
    port.dialogAnswers = {dir / "别名.xlsx"};
    const BatchReport r = runBatch(ws, port);
    EXPECT_EQ(r.end, BatchEnd::Refused);
    EXPECT_EQ(r.documentReads, 0);
    // The source document's bytes are unchanged, so the refusal came before anything was written.
    EXPECT_EQ(testing::readFile(ws.sourceDocuments.row(1).path), before);
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0].text, "结果文件不能是需提取或被提取的文档：" + (dir / "别名.xlsx"));
    expectControlsRestored();
}

// The save dialog offers a result name of the run's own, never an input
// document; a document loaded in the window is refused like a listed one.
TEST_F(BatchRun, SaveDialogOffersAResultNameAndRefusesALoadedDocument) {
    ws.queryDocuments.append(doc("q0.xlsx", {{"编号"}, {"1"}}));
    twoByThree();
    // With q0 unchecked, the offered name must come from q1, the first selected query document.
    ws.queryDocuments.setChecked(0, false);  // the first selected query document is q1
    ws.sourceDocuments.append(dir / "库.mdb");
    const std::string loaded = doc("在窗口中.xlsx", {{"编号"}, {"9"}});
    ws.documentPath = loaded;
    // The imported document's path becomes a guarded input, refused as a target just like a listed
    // document.
    ASSERT_EQ(importQueryDocument(ws, port), ImportOutcome::Loaded);
    const std::string before = testing::readFile(loaded);

    port.dialogAnswers = {loaded};
    EXPECT_EQ(runBatch(ws, port).end, BatchEnd::Refused);
    ASSERT_EQ(port.dialogs.size(), 1u);
    EXPECT_EQ(port.dialogs[0].request.initialName, dir / "q1﹤——﹥s1.xlsx");
    EXPECT_EQ(port.messageLines(),
              std::vector<std::string>{"温馨提示|结果文件不能是需提取或被提取的文档：" + loaded});
    EXPECT_EQ(testing::readFile(loaded), before);
    expectControlsRestored();

    // A source list led by a database: the offered name is a workbook's.
    Workspace other;
    other.queryDocuments.append(dir / "名单.xls");
    other.sourceDocuments.append(dir / "户籍.MDB");
    // A database leads the source list, yet the offered name uses its stem with the workbook
    // extension ".xlsx".
    EXPECT_EQ(offeredBatchFileName(other), dir / "名单﹤——﹥户籍.xlsx");
    other.sourceDocuments.setChecked(0, false);
    // With no selected source document, no name is offered.
    EXPECT_EQ(offeredBatchFileName(other), "");
}

// s2 is not a workbook and s3 has no "编号" column. Only the pair with s1 can be exported.
TEST_F(BatchRun, FailedPairsAreReportedOnceAndNotExported) {
    ws.queryDocuments.append(doc("q.xlsx", {{"编号"}, {"1"}}));
    ws.sourceDocuments.append(doc("s1.xlsx", {{"编号", "来源"}, {"1", "s1"}}));
    testing::writeFile(dir / "s2.xlsx", "not a workbook");
    ws.sourceDocuments.append(dir / "s2.xlsx");
    ws.sourceDocuments.append(doc("s3.xlsx", {{"其他", "来源"}, {"1", "s3"}}));
    port.dialogAnswers = {dir / "r.xlsx"};
    bool modalDuringRun = false;
    // Turns true if any message appears during a yield, that is, if a failure was shown while the
    // run was still going.
    port.onYield = [&](const Progress&) { modalDuringRun = modalDuringRun || !port.messages.empty(); };
    const BatchReport r = runBatch(ws, port);

    EXPECT_FALSE(modalDuringRun);
    EXPECT_EQ(r.written, std::vector<std::string>{dir / "r.xlsx"});
    // Failed pairs take no number from the series, so no "r (2)" is left behind.
    EXPECT_FALSE(fs::exists(dir / "r (2).xlsx"));
    ASSERT_EQ(r.failures.size(), 2u);
    EXPECT_EQ(r.failures[0].kind, BatchFailure::Unreadable);
    EXPECT_EQ(r.failures[0].document, dir / "s2.xlsx");
    // Source rows are counted from 1: s2 is the second listed document.
    EXPECT_EQ(r.failures[0].sourceRow, 2);
    EXPECT_FALSE(r.failures[0].reason.empty());
    EXPECT_EQ(r.failures[1].kind, BatchFailure::NotRun);
    EXPECT_EQ(r.failures[1].document, dir / "s3.xlsx");
    EXPECT_EQ(r.failures[1].reason, "被提取的文档中有工作表没有列头“编号”");
    // Two failures, so two pairs are not done, and the status reports the same count.
    EXPECT_EQ(r.pairsNotDone(), 2);
    EXPECT_EQ(ws.status.text, "所有文件提取完毕，其中 2 对未完成，请查看报告……");
    // One report when the window is back.
    ASSERT_EQ(port.messages.size(), 1u);
    const std::string& report = port.messages[0].text;
    // Report lines read "query/source  path：reason", with the indices counted from 1 as in the
    // progress labels.
    EXPECT_NE(report.find("1/2  " + (dir / "s2.xlsx") + "：无法读取"), std::string::npos) << report;
    EXPECT_NE(report.find("1/3  " + (dir / "s3.xlsx") + "：未比对，被提取的文档中有工作表没有列头“编号”"),
              std::string::npos)
        << report;
}

// Closing the progress window hides it but does not stop the run; all six files are still written.
TEST_F(BatchRun, ClosingTheProgressWindowLeavesTheRunGoing) {
    twoByThree();
    ws.autoNaming.checked = true;
    port.dialogAnswers = {dir.path().string()};
    std::set<std::string> labelsAfterClose;
    port.onYield = [&](const Progress&) {
        if (!ws.batchRunning) return;
        // Closed at pair 1/2. After that the label is no longer updated, so "1/2" is the only
        // label seen while closed.
        if (ws.batchProgress.pair == "1/2") closeBatchProgress(ws);
        if (!ws.batchProgress.open) labelsAfterClose.insert(ws.batchProgress.pair);
    };
    const BatchReport r = runBatch(ws, port);
    EXPECT_EQ(r.end, BatchEnd::Finished);
    EXPECT_EQ(r.written.size(), 6u);
    EXPECT_EQ(labelsAfterClose, std::set<std::string>{"1/2"});  // no longer written
    EXPECT_TRUE(ws.mainWindowVisible);
}

TEST_F(BatchRun, StopEndsTheRunAfterTheCurrentPair) {
    struct Case {
        bool summary;
        size_t exports;
        int done;
    } cases[] = {{false, 1, 1}, {true, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        Workspace w;
        RecordingPort p;
        setMultiDocumentMode(w, true);
        setHeader1Text(w, "编号");
        w.summary1toN.checked = c.summary;
        w.autoNaming.checked = true;
        const std::string out = dir / (c.summary ? "汇总" : "逐对");
        fs::create_directories(out);
        p.dialogAnswers = {out};
        for (const char* q : {"q1.xlsx", "q2.xlsx"}) w.queryDocuments.append(doc(q, {{"编号"}, {"1"}}));
        for (const char* s : {"s1.xlsx", "s2.xlsx", "s3.xlsx"})
            w.sourceDocuments.append(doc(s, {{"编号", "来源"}, {"1", s}}));
        // "停止" pressed while the first pair runs.
        p.onYield = [&](const Progress&) {
            // The stop is requested at pair 1/1. That pair still completes and is exported, and no
            // later pair starts.
            if (w.batchRunning && w.batchProgress.pair == "1/1") stopBatch(w);
        };
        const BatchReport r = runBatch(w, p);
        EXPECT_EQ(r.end, BatchEnd::Stopped);
        ASSERT_EQ(r.written.size(), c.exports);
        EXPECT_EQ(r.pairsDone, c.done);
        EXPECT_EQ(sheetRows(r.written[0]), (Rows{{"编号", "来源"}, {"1", "s1.xlsx"}}));
        // 6 pairs − 1 done = 5 not done.
        EXPECT_EQ(w.status.text, "所有文件提取完毕，其中 5 对未完成，请查看报告……");
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_NE(p.messages[0].text.find("停止"), std::string::npos);
        // The stop request is cleared when the run ends, so the next run is not stopped at once.
        EXPECT_FALSE(w.stopRequested);
        EXPECT_TRUE(w.mainWindowVisible);
    }
}

TEST_F(BatchRun, PairWhosePassWasStoppedIsListedWithAReason) {
    twoByThree();
    ws.autoNaming.checked = true;
    port.dialogAnswers = {dir / "out"};
    fs::create_directories(dir / "out");
    // The window closes while the pass of the first pair runs.
    port.onYield = [&](const Progress& p) {
        // Setting `stopRequested` directly during the "正在提取" step interrupts the pass of the first
        // pair itself.
        if (ws.batchRunning && ws.batchProgress.pair == "1/1" && p.what == "正在提取") ws.stopRequested = true;
    };
    const BatchReport r = runBatch(ws, port);
    EXPECT_EQ(r.end, BatchEnd::Stopped);
    ASSERT_FALSE(r.failures.empty());
    // The failure names the first pair, with both rows counted from 1. Its reason mentions the
    // stop.
    EXPECT_EQ(r.failures[0].queryRow, 1);
    EXPECT_EQ(r.failures[0].sourceRow, 1);
    EXPECT_NE(r.failures[0].reason.find("停止"), std::string::npos) << r.failures[0].reason;
}

TEST_F(BatchRun, DocumentIsReadAgainWhenItChanged) {
    const std::string s = doc("s.xlsx", {{"编号", "版本"}, {"1", "旧"}});
    ws.documentPath = s;
    DocumentCache cache;
    // The first import reads the file. The cache is then asked again for the same `documentPath`.
    ASSERT_EQ(cache.import(ws, port, SetRole::Source), ImportOutcome::Loaded);
    ws.source.table(1).setCell(1, 1, "改动");  // the reuse restores what the file gave
    ASSERT_EQ(cache.import(ws, port, SetRole::Source), ImportOutcome::Loaded);
    // The reused import restores the file's content, replacing the edit made to the table in
    // between.
    EXPECT_EQ(ws.source.table(1).cell(1, 1), "旧");
    EXPECT_EQ(ws.sourceFileLabel.text, "s.xlsx");
    // One read from disk and one reuse from the cache.
    EXPECT_EQ(cache.reads(), 1);
    EXPECT_EQ(cache.reuses(), 1);
    doc("s.xlsx", {{"编号", "版本"}, {"1", "新的版本"}});  // another size
    // The rewrite changed the file, so the cache reads it again instead of reusing the stored
    // table.
    ASSERT_EQ(cache.import(ws, port, SetRole::Source), ImportOutcome::Loaded);
    EXPECT_EQ(ws.source.table(1).cell(1, 1), "新的版本");
    // The count rises to 2 only because the file changed.
    EXPECT_EQ(cache.reads(), 2);
}

}  // namespace
}  // namespace corrivo
