// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/WorkbookImport.h"

#include <gtest/gtest.h>

#include "engine/ConditionPanel.h"
#include "export/ResultExport.h"
#include "import/ImportTestSupport.h"
#include "office/SpreadsheetHost.h"
#include "office/WorkbookWriter.h"
#include "support/RecordingPort.h"
#include "support/WorkspaceCompare.h"

namespace corrivo {
namespace {

using testing::goldenSheet;
using testing::kCn;
using testing::kFixtures;
using testing::makeTable;
using testing::RecordingPort;
using testing::Rows;
using testing::TempDir;
using testing::texts;

const char* const kDesignNames[] = {"表一", "表二", "表三", "表四", "表五",
                                    "表六", "表七", "表八", "表九", "表十"};

// The cn fixtures come in both formats; every import test of them runs on each.
class CnImport : public ::testing::TestWithParam<const char*> {
protected:
    std::string cn(const std::string& stem) const { return (kCn / (stem + GetParam())).string(); }

    Workspace ws;
    RecordingPort port;
};

INSTANTIATE_TEST_SUITE_P(Formats, CnImport, ::testing::Values(".xlsx", ".xls"),
                         [](const auto& info) { return std::string(info.param + 1); });

TEST_P(CnImport, QueryListArrivesIntactWithTabsBoxesLabelAndName) {
    // The operator colour on the query side survives the import.
    cycleOperator1(ws);  // 等同 → 包含: magenta
    ws.documentPath = cn("名单");
    ASSERT_EQ(importQueryDocument(ws, port), ImportOutcome::Loaded);
    EXPECT_TRUE(port.messages.empty());

    EXPECT_EQ(ws.query.tabName(1), "名单");
    EXPECT_EQ(ws.query.tabName(2), "补充");
    EXPECT_EQ(texts(ws.query.table(1)), goldenSheet("名单", "名单"));
    EXPECT_EQ(texts(ws.query.table(2)), goldenSheet("名单", "补充"));
    // The cell holding a comma stays one cell; nothing is pushed right.
    EXPECT_EQ(ws.query.table(2).cell(2, 1), "含,逗号");
    EXPECT_EQ(ws.query.table(2).columnCount(), 2);
    EXPECT_EQ(ws.query.table(1).cell(2, 1), "李 四");  // spaces kept as typed

    for (int k = 1; k <= 10; ++k) {
        EXPECT_EQ(ws.query.box(k).checked, k <= 2) << k;
        EXPECT_EQ(ws.query.box(k).enabled, k <= 2) << k;
        if (k > 2) {
            EXPECT_EQ(ws.query.tabName(k), kDesignNames[k - 1]);
        }
        EXPECT_EQ(ws.query.table(k).defaultTextColour(), kMagenta) << k;
    }
    // Column widths fitted from the content: "110101199001011234" is 18 wide.
    EXPECT_EQ(ws.query.table(1).columnWidth(2), 18 * 7 + 10);  // the test port: 7 px a byte, 10 of margins
    EXPECT_EQ(ws.queryFileLabel.text, std::string("名单") + GetParam());
    EXPECT_TRUE(ws.deepButton.enabled);
    // No source document yet: folder + query stem + separator + extension.
    EXPECT_EQ(ws.resultFileName, kCn.string() + "/名单﹤——﹥" + GetParam());
    EXPECT_FALSE(ws.importBusy);
    EXPECT_FALSE(ws.spreadsheetInUse);
    EXPECT_GT(port.yields, 0);
}

TEST_P(CnImport, RegisterKeepsLineBreaksUsedRangeAndLeavesEmptySheetOut) {
    ws.documentPath = cn("名单");
    ASSERT_EQ(importQueryDocument(ws, port), ImportOutcome::Loaded);
    ws.deepButton.enabled = false;
    ws.documentPath = cn("户籍");
    ASSERT_EQ(importSourceDocument(ws, port), ImportOutcome::Loaded);
    EXPECT_TRUE(port.messages.empty());

    EXPECT_EQ(texts(ws.source.table(1)), goldenSheet("户籍", "户籍"));
    EXPECT_EQ(ws.source.table(1).cell(2, 4), "上海市浦东新区\n2号楼");
    EXPECT_EQ(ws.source.table(1).cell(3, 4), "南京市鼓楼区3号, 东门");
    EXPECT_EQ(ws.source.table(1).cell(1, 5), "1,234.50");
    // The empty sheet: a one-cell table holding "", box off.
    EXPECT_EQ(ws.source.tabName(2), "空表");
    EXPECT_EQ(texts(ws.source.table(2)), (Rows{{""}}));
    EXPECT_FALSE(ws.source.box(2).checked);
    EXPECT_FALSE(ws.source.box(2).enabled);
    // A sheet whose cells fill C5:D6: its top-left used cell is the table's (0, 0).
    EXPECT_EQ(ws.source.tabName(3), "偏移");
    EXPECT_EQ(texts(ws.source.table(3)), (Rows{{"姓名", "电话"}, {"王五", "13700137000"}}));
    EXPECT_TRUE(ws.source.box(1).checked && ws.source.box(3).checked);

    EXPECT_EQ(ws.sourceFileLabel.text, std::string("户籍") + GetParam());
    EXPECT_EQ(ws.queryFileLabel.text, std::string("名单") + GetParam());
    EXPECT_TRUE(ws.deepButton.enabled);
    EXPECT_EQ(ws.resultFileName, kCn.string() + "/名单﹤——﹥户籍" + GetParam());
}

TEST_P(CnImport, TwelveSheetsFillTenTables) {
    ws.documentPath = cn("十二表");
    std::vector<std::string> omitted;
    ASSERT_EQ(importQueryDocument(ws, port, nullptr, &omitted), ImportOutcome::Loaded);
    for (int k = 1; k <= 10; ++k) {
        EXPECT_EQ(ws.query.tabName(k), "S" + std::to_string(k));
        EXPECT_TRUE(ws.query.box(k).checked && ws.query.box(k).enabled);
    }
    EXPECT_EQ(ws.query.table(1).rowCount(), 450);
    EXPECT_EQ(ws.query.table(1).columnCount(), 5);
    EXPECT_EQ(texts(ws.query.table(1)), goldenSheet("十二表", "S1"));
    EXPECT_EQ(texts(ws.query.table(10)), goldenSheet("十二表", "S10"));
    // The two sheets past the tenth are named, never left out in silence.
    EXPECT_EQ(omitted, (std::vector<std::string>{"S11", "S12"}));
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0].title, "信息：");
    EXPECT_EQ(port.messages[0].text,
              "只载入了前十张表：" + cn("十二表") + "\n以下工作表超出十张表，未载入：“S11”、“S12”");
    EXPECT_EQ(port.messages[0].kind, MessageKind::Notice);

    // The source side says the same; a workbook of ten sheets or fewer says nothing.
    port.messages.clear();
    ASSERT_EQ(importSourceDocument(ws, port, nullptr, &omitted), ImportOutcome::Loaded);
    EXPECT_EQ(omitted.size(), 2u);
    EXPECT_EQ(port.messages.size(), 1u);
    port.messages.clear();
    ws.documentPath = cn("名单");
    ASSERT_EQ(importSourceDocument(ws, port, nullptr, &omitted), ImportOutcome::Loaded);
    EXPECT_TRUE(omitted.empty());
    EXPECT_TRUE(port.messages.empty());
}

// A sheet's own emptiness decides its box: a header alone or a cell of
// spaces is content; only a sheet with nothing at all is left out. The query
// set fits the widths of every table, the source set only of non-empty ones.
TEST(WorkbookImport, EmptinessOfEachSheetSetsItsBox) {
    TempDir dir;
    const Table header = makeTable({{"姓名", "电话"}});
    const Table spaces = makeTable({{"  "}});
    const Table nothing(1, 1);
    const std::string path = dir / "形状.xlsx";
    ASSERT_TRUE(office::writeXlsx(
        path, {{"表头", &header}, {"空格", &spaces}, {"空", &nothing}, {"无单元格", nullptr}}, nullptr));

    for (SetRole role : {SetRole::Query, SetRole::Source}) {
        Workspace ws;
        RecordingPort port;
        ws.documentPath = path;
        ASSERT_EQ(role == SetRole::Query ? importQueryDocument(ws, port) : importSourceDocument(ws, port),
                  ImportOutcome::Loaded);
        const TableSet& set = ws.set(role);
        EXPECT_EQ(texts(set.table(1)), (Rows{{"姓名", "电话"}}));
        const bool expected[] = {true, true, false, false};
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(set.box(k).checked, expected[k - 1]) << k;
            EXPECT_EQ(set.box(k).enabled, expected[k - 1]) << k;
        }
        EXPECT_EQ(texts(set.table(4)), (Rows{{""}}));
        EXPECT_EQ(set.table(3).columnWidth(0), role == SetRole::Query ? 10 : Table::kDefaultColumnWidth);
    }
}

// A loaded document shows from its first table, whichever tab was selected
// (a one-sheet document fills 表一 only); one that cannot be read leaves the
// selected tab alone.
TEST(WorkbookImport, LoadedDocumentShowsItsFirstTable) {
    TempDir dir;
    const std::string list = dir / "名单.csv";
    testing::writeFile(list, "姓名\n张三\n");
    const std::string broken = dir / "坏.xlsx";
    testing::writeFile(broken, "not a workbook");
    for (SetRole role : {SetRole::Query, SetRole::Source}) {
        Workspace ws;
        RecordingPort port;
        ws.set(role).currentTab = 2;
        ws.documentPath = broken;
        EXPECT_EQ(role == SetRole::Query ? importQueryDocument(ws, port) : importSourceDocument(ws, port),
                  ImportOutcome::Failed);
        EXPECT_EQ(ws.set(role).currentTab, 2);
        ws.documentPath = list;
        ASSERT_EQ(role == SetRole::Query ? importQueryDocument(ws, port) : importSourceDocument(ws, port),
                  ImportOutcome::Loaded);
        EXPECT_EQ(ws.set(role).currentTab, 1);
        EXPECT_EQ(ws.set(role).table(1).cell(1, 0), "张三");
    }
}

const std::string kNotReadable =
    "不是能读取的表格文件（文件内容既不是 .xlsx、.xlsb、.xls（含 .et）也不是 .ods 格式）";

// What the user sees for each document that cannot be loaded: one message
// naming the file and the reason; the document is read before anything
// changes, so the tables loaded before (with the user's edits), their tabs,
// boxes and label, ResultFileName and the deep extraction button stay as
// they were, and the spreadsheet layer is free again.
TEST(WorkbookImport, UnreadableDocumentsAreReportedAndKeepWhatWasLoaded) {
    TempDir dir;
    const std::string textFile = dir / "笔记.xls";
    testing::writeFile(textFile, "这不是工作簿\n");
    const std::string binaryList = dir / "导出.csv";
    testing::writeFile(binaryList, std::string("a,b\0\x01\x02", 6));
    const std::string workbooks = (kFixtures / "workbooks").string();
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir / "不存在.xlsx", "文件不存在"},
        {textFile, kNotReadable},
        {workbooks + "/too_small.xls", kNotReadable},
        {workbooks + "/issue252.xlsx",
         "文件已损坏：xl/_rels/workbook.xml.rels 解压后的数据超过其声明的大小（697 字节）"},
        {workbooks + "/pass_protected.xlsx", "工作簿设有打开密码，请先在 Excel 中取消密码再使用"},
        {dir / "名单.pdf", importText::kUnknownKind},
        {binaryList, "不是文本文件：开头 64 KiB 中含有空字符（NUL），这是二进制文件"},
        {workbooks + "/pass_protected.ods", "表格设有打开密码，请先在保存它的程序中取消密码再使用"},
        {dir / "客户.mdb", "文件不存在"},
    };
    for (const Case& c : cases) {
        for (SetRole role : {SetRole::Query, SetRole::Source}) {
            SCOPED_TRACE(c.path);
            Workspace ws;
            RecordingPort port;
            // A set that held a document before.
            ws.documentPath = (kCn / "名单.xlsx").string();
            ASSERT_EQ(role == SetRole::Query ? importQueryDocument(ws, port) : importSourceDocument(ws, port),
                      ImportOutcome::Loaded);
            ws.resultFileName = "/之前/名单﹤——﹥户籍.xlsx";
            // The user has edited the loaded table and left a box off.
            Table& edited = ws.set(role).table(1);
            edited.setCell(1, 0, "改过的");
            edited.insertRows(2);
            ws.set(role).box(2).checked = false;
            ws.deepButton.enabled = role == SetRole::Source;  // either state is kept
            const Workspace before = ws;

            ws.documentPath = c.path;
            EXPECT_EQ(role == SetRole::Query ? importQueryDocument(ws, port) : importSourceDocument(ws, port),
                      ImportOutcome::Failed);
            ASSERT_EQ(port.messages.size(), 1u);
            EXPECT_EQ(port.messages[0].title, "信息：");
            EXPECT_EQ(port.messages[0].text, "导入失败：" + c.path + "\n" + c.reason);
            EXPECT_EQ(port.messages[0].kind, MessageKind::ImportFailure);
            ws.documentPath = before.documentPath;
            EXPECT_EQ(testing::firstDifference(ws, before), "");
            EXPECT_EQ(ws.set(role).table(1).cell(1, 0), "改过的");
            EXPECT_EQ((role == SetRole::Query ? ws.queryFileLabel : ws.sourceFileLabel).text, "名单.xlsx");
            EXPECT_EQ(ws.resultFileName, "/之前/名单﹤——﹥户籍.xlsx");
            EXPECT_EQ(ws.deepButton.enabled, role == SetRole::Source);
            EXPECT_FALSE(ws.importBusy);
            EXPECT_FALSE(ws.spreadsheetInUse);
        }
    }
}

// Busy: the set, its boxes, the label and the deep extraction button are
// exactly as they were, whether an export holds the spreadsheet layer or an
// import asks for another from its progress callback.
TEST(WorkbookImport, BusyImportChangesNothing) {
    Workspace ws;
    RecordingPort port;
    ws.documentPath = (kCn / "名单.xlsx").string();
    ASSERT_EQ(importQueryDocument(ws, port), ImportOutcome::Loaded);
    ws.query.box(2).checked = false;  // the user's own choice stays too
    const Workspace before = ws;

    ws.spreadsheetInUse = true;  // as while an export writes
    ws.documentPath = (kCn / "户籍.xlsx").string();
    EXPECT_EQ(importQueryDocument(ws, port), ImportOutcome::Busy);
    ASSERT_EQ(port.messageLines(), std::vector<std::string>{"温馨提示！|正在导入或导出，请稍候继续……"});
    EXPECT_EQ(port.messages[0].kind, MessageKind::Busy);
    ws.spreadsheetInUse = false;
    ws.documentPath = before.documentPath;
    EXPECT_EQ(testing::firstDifference(ws, before), "");
    EXPECT_EQ(ws.queryFileLabel.text, before.queryFileLabel.text);
    EXPECT_EQ(ws.resultFileName, before.resultFileName);

    // An import into the source set started while the query import runs.
    Workspace ws2;
    RecordingPort port2;
    ws2.documentPath = (kCn / "户籍.xlsx").string();
    ASSERT_EQ(importSourceDocument(ws2, port2), ImportOutcome::Loaded);
    const Workspace loaded = ws2;
    std::vector<ImportOutcome> nested;
    port2.onYield = [&](const Progress&) {
        if (!nested.empty() || !ws2.importBusy) return;
        const Table sourceBefore = ws2.source.table(1);
        nested.push_back(importSourceDocument(ws2, port2));
        EXPECT_EQ(testing::firstDifference(ws2.source.table(1), sourceBefore), "");
        EXPECT_TRUE(ws2.source.box(1).checked && ws2.source.box(1).enabled);
    };
    ws2.documentPath = (kCn / "名单.xlsx").string();
    EXPECT_EQ(importQueryDocument(ws2, port2), ImportOutcome::Loaded);
    EXPECT_EQ(nested, std::vector<ImportOutcome>{ImportOutcome::Busy});
    EXPECT_EQ(port2.messageLines(), std::vector<std::string>{"温馨提示！|正在导入或导出，请稍候继续……"});
    for (int k = 1; k <= 10; ++k) {
        EXPECT_EQ(testing::firstDifference(ws2.source.table(k), loaded.source.table(k)), "") << k;
        EXPECT_EQ(ws2.source.box(k).checked, loaded.source.box(k).checked) << k;
    }
    EXPECT_EQ(ws2.sourceFileLabel.text, "户籍.xlsx");
    EXPECT_EQ(ws2.query.tabName(1), "名单");
}

TEST(WorkbookImport, ResultFileNameFollowsTheLabelsAndTheBatchSwitches) {
    TempDir dir;
    const Table t = makeTable({{"姓名"}, {"张三"}});
    testing::fs::create_directory(dir.path() / "数据.xls");
    for (const char* name : {"数据.xls/名单", "old.xls.bak", "户.籍.xlsx"})
        ASSERT_TRUE(office::writeXlsx(dir / name, {{"S", &t}}, nullptr));

    struct Case {
        const char* file;
        bool batch, autoNaming;
        std::string expected;  // after the temporary folder; "-" when ResultFileName stays
    } cases[] = {
        // A file name without "." gives the stem "" and no extension.
        {"数据.xls/名单", false, false, "/数据.xls/﹤——﹥户籍"},
        {"old.xls.bak", false, false, "/old.xls﹤——﹥户籍.bak"},
        {"户.籍.xlsx", true, true, "/户.籍﹤——﹥户籍.xlsx"},
        {"户.籍.xlsx", true, false, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Workspace ws;
        RecordingPort port;
        ws.sourceFileLabel.text = "户籍.xlsx";
        ws.resultFileName = "unchanged";
        ws.batch.batchRunActive = c.batch;
        ws.autoNaming.checked = c.autoNaming;
        ws.documentPath = dir / c.file;
        ASSERT_EQ(importQueryDocument(ws, port), ImportOutcome::Loaded);
        EXPECT_EQ(ws.resultFileName, c.expected == "-" ? std::string("unchanged") : dir.path().string() + c.expected);
    }
}

// A known extension decides whatever its case; a name without one falls back
// to the substring search.
TEST(WorkbookImport, DocumentKindGoesByExtensionThenBySubstring) {
    const std::pair<const char*, DocumentKind> cases[] = {
        {"/d/DATA.XLS", DocumentKind::Workbook},  {"/d/old.xls.bak", DocumentKind::Workbook},
        {"/d/名单.xlsx", DocumentKind::Workbook},  {"/d/x.xlsdir/data", DocumentKind::Workbook},
        {"/d/data.MDB", DocumentKind::Access},     {"/d/data.mdbx", DocumentKind::Access},
        {"/d/data.CSV", DocumentKind::Workbook},   {"/d/xls", DocumentKind::None},
        {"/d/wps.et", DocumentKind::Workbook},     {"/d/模板.ETT", DocumentKind::Workbook},
        {"/d/a.ods", DocumentKind::Workbook},      {"/d/a.fods", DocumentKind::Workbook},
        {"/d/a.tsv", DocumentKind::Workbook},      {"/d/说明.txt", DocumentKind::Workbook},
        {"/d/a.pdf", DocumentKind::None},          {"/d/a.csv.bak", DocumentKind::None},
        {"/d/库.ACCDB", DocumentKind::Access},     {"/d/宏.XLSM", DocumentKind::Workbook},
        {"/d/x.xls/登记.mdb", DocumentKind::Access}, {"/d/a.mdb.d/名单.Xlsx", DocumentKind::Workbook},
        {"/d/x.accdb.bak", DocumentKind::Access},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(documentKind(path), kind) << path;
}

// The other kinds go the same way as a workbook: a WPS copy of an .xls reads
// as the .xls does, a text list is one table named after its file with every
// cell verbatim, an OpenDocument file gives its sheets in order.
TEST(WorkbookImport, WpsTextListAndOpenDocumentFilesAreImported) {
    TempDir dir;
    for (const char* name : {"户籍.et", "户籍.ETT"}) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(kCn / "户籍.xls", dir / name);
        Workspace ws;
        RecordingPort port;
        ws.documentPath = dir / name;
        ASSERT_EQ(importSourceDocument(ws, port), ImportOutcome::Loaded);
        EXPECT_TRUE(port.messages.empty());
        EXPECT_EQ(ws.source.tabName(1), "户籍");
        EXPECT_EQ(texts(ws.source.table(1)), goldenSheet("户籍", "户籍"));
        EXPECT_TRUE(ws.deepButton.enabled);
        EXPECT_EQ(ws.sourceFileLabel.text, name);
    }
    {
        Workspace ws;
        RecordingPort port;
        ws.documentPath = (std::filesystem::path(CORRIVO_SOURCE_DIR) / "tests/office/data/lists/gb18030.csv").string();
        ASSERT_EQ(importQueryDocument(ws, port), ImportOutcome::Loaded);
        EXPECT_TRUE(port.messages.empty());
        EXPECT_EQ(ws.query.tabName(1), "gb18030");
        EXPECT_EQ(ws.query.tabName(2), "表二");
        EXPECT_EQ(ws.query.table(1).cell(1, 0), "110101199003071234");
        EXPECT_EQ(ws.query.table(1).cell(1, 2), "00123");
        EXPECT_EQ(ws.query.table(1).cell(2, 3), "1.10101E+17");
        EXPECT_TRUE(ws.query.box(1).checked);
        EXPECT_FALSE(ws.query.box(2).enabled);
        EXPECT_EQ(ws.queryFileLabel.text, "gb18030.csv");
    }
    {
        Workspace ws;
        RecordingPort port;
        ws.documentPath = (kFixtures / "workbooks/number_rows_repeated.ods").string();
        ASSERT_EQ(importSourceDocument(ws, port), ImportOutcome::Loaded);
        EXPECT_EQ(ws.source.tabName(1), "Sheet1");
        EXPECT_EQ(ws.source.tabName(2), "Sheet2");
        EXPECT_EQ(ws.source.table(1).rowCount(), 8);
        EXPECT_EQ(ws.source.table(1).columnCount(), 2);
        EXPECT_TRUE(ws.source.box(2).checked);
    }
}

TEST(WorkbookImport, ImportDialogListsEveryReadableKind) {
    std::vector<std::string> patterns;
    for (const FileFilter& f : importFileFilters()) patterns.push_back(f.pattern);
    EXPECT_EQ(patterns, (std::vector<std::string>{
                            "*.xls *.xlsx *.xlsm *.xlsb *.mdb *.accdb *.et *.ett *.ods *.fods *.csv *.tsv *.txt",
                            "*.xls *.xlsx *.xlsm *.xlsb", "*.mdb *.accdb", "*.et *.ett", "*.ods *.fods",
                            "*.csv *.tsv *.txt"}));
    EXPECT_EQ(importFileFilters()[1].description, "Excel 工作簿 (*.xls *.xlsx *.xlsm *.xlsb)");
    // The refusal of a file of no readable kind names every kind, each with
    // its extensions, as the table of kinds has them.
    for (const ReadableKind& k : readableKinds()) {
        std::vector<ReadableKind> one{k};
        EXPECT_NE(std::string(importText::kUnknownKind).find(kindsInWords(one)), std::string::npos) << k.caption;
    }
}

TEST(WorkbookImport, ColumnLettersGoOnPastZZ) {
    const std::pair<int, const char*> cases[] = {{1, "A"},     {26, "Z"},     {27, "AA"},  {52, "AZ"},
                                                 {53, "BA"},   {702, "ZZ"},   {703, "AAA"}, {728, "AAZ"},
                                                 {16384, "XFD"}, {0, ""},     {-3, ""}};
    for (const auto& [n, letters] : cases) EXPECT_EQ(columnLetters(n), letters) << n;
}

TEST(WorkbookImport, UsedRangeSizesLeaveTheCurrentSheetAlone) {
    office::SpreadsheetHost host;
    host.create();
    host.bindNewWorkbook();
    ASSERT_TRUE(host.open((kCn / "户籍.xlsx").string(), nullptr));
    host.selectSheet(2);
    const struct {
        int sheet, rows, columns;
    } cases[] = {{1, 7, 7}, {0, 7, 7}, {2, 1, 1}, {3, 2, 2}, {4, -1, -1}, {-1, -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(usedRowCount(host, c.sheet), c.rows) << c.sheet;
        EXPECT_EQ(usedColumnCount(host, c.sheet), c.columns) << c.sheet;
        EXPECT_EQ(host.currentSheet(), 2);
    }
}

}  // namespace
}  // namespace corrivo
