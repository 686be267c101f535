// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/SpreadsheetHost.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "office/SheetNames.h"
#include "support/PythonReaders.h"
#include "support/TableBuilder.h"
#include "support/TempDir.h"

namespace corrivo::office {
namespace {

namespace fs = std::filesystem;
using testing::makeTable;
using testing::readFile;
using testing::writeFile;

// Fixture root taken from a compile-time definition.
const fs::path kFixtures = CORRIVO_FIXTURES;

// Host sheet numbers are one-based, from 1 to sheetCount, unlike the reader's zero-based indices.
std::vector<std::string> namesOf(const SpreadsheetHost& host) {
    std::vector<std::string> names;
    for (int i = 1; i <= host.sheetCount(); ++i) names.push_back(host.sheetName(i));
    return names;
}

class SpreadsheetHostTest : public ::testing::Test {
protected:
    // Every test starts from a created host bound to a fresh workbook that holds a single Sheet1.
    void SetUp() override {
        host_.create();
        host_.bindNewWorkbook();
    }

    // Declared before dir_, because members initialise in declaration order and dir_ is read from
    // tmp_.
    testing::TempDir tmp_{"corrivo-host"};
    const fs::path dir_ = tmp_.path();
    // Declared last, so the host is destroyed before the temporary directory.
    SpreadsheetHost host_;
};

TEST_F(SpreadsheetHostTest, NewWorkbookHasOneEmptySheetUntilQuit) {
    EXPECT_TRUE(host_.isCreated());
    EXPECT_EQ(namesOf(host_), std::vector<std::string>{"Sheet1"});
    EXPECT_EQ(host_.currentSheet(), 1);
    EXPECT_EQ(host_.usedRows(1), 1);  // an empty sheet reports A1, as a spreadsheet does
    EXPECT_EQ(host_.usedColumns(1), 1);
    EXPECT_EQ(host_.cellText(0, 0), "");
    // Sheet 0, a number past the last sheet and a negative number all count as missing: the used
    // range gives -1 and selection gives false.
    for (int missing : {0, 2, -1}) {
        EXPECT_EQ(host_.usedRows(missing), -1);
        EXPECT_EQ(host_.usedColumns(missing), -1);
        EXPECT_FALSE(host_.selectSheet(missing));
    }

    // After quit the host has neither an application nor a workbook, so the count falls to 0 and
    // lookups return -1.
    host_.quit();
    EXPECT_FALSE(host_.isCreated());
    EXPECT_FALSE(host_.hasWorkbook());
    EXPECT_EQ(host_.sheetCount(), 0);
    EXPECT_EQ(host_.usedRows(1), -1);
}

TEST_F(SpreadsheetHostTest, AddsDeletesAndRenamesSheets) {
    host_.addSheet();
    host_.addSheet();
    EXPECT_EQ(namesOf(host_), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
    // A newly added sheet becomes the current one.
    EXPECT_EQ(host_.currentSheet(), 3);

    ASSERT_TRUE(host_.selectSheet(2));
    EXPECT_TRUE(host_.setSheetName("名单"));
    ASSERT_TRUE(host_.selectSheet(3));
    // The duplicate check ignores case, so SHEET1 clashes with Sheet1.
    const OfficeStatus duplicate = host_.setSheetName("SHEET1");
    EXPECT_FALSE(duplicate);
    EXPECT_NE(duplicate.reason.find("重名"), std::string::npos) << duplicate.reason;
    // '/' is a forbidden character, so this rename fails as well.
    EXPECT_FALSE(host_.setSheetName("2013/05"));
    EXPECT_EQ(host_.sheetName(), "Sheet3");  // refused names leave the name alone

    ASSERT_TRUE(host_.selectSheet(2));
    EXPECT_TRUE(host_.deleteSheet());
    EXPECT_EQ(namesOf(host_), (std::vector<std::string>{"Sheet1", "Sheet3"}));
    EXPECT_EQ(host_.currentSheet(), 2);  // the sheet now at its place
    EXPECT_TRUE(host_.deleteSheet());
    EXPECT_EQ(host_.currentSheet(), 1);  // it was the last: the one before
    EXPECT_FALSE(host_.deleteSheet());   // a workbook keeps one sheet
    EXPECT_EQ(namesOf(host_), std::vector<std::string>{"Sheet1"});

    // With only Sheet1 left, the lowest unused number is 2.
    host_.addSheet();  // the first free number
    EXPECT_EQ(host_.sheetName(), "Sheet2");
}

// The export's sequence: sheets added up to the number of tables, named
// "空表" + number, filled, renamed to the tab captions, saved.
TEST_F(SpreadsheetHostTest, ExportSequenceWritesNamedSheetsWithTheirCells) {
    // An 18-digit string must come back digit for digit from both saved formats.
    const Table first = makeTable({{"姓名", "身份证号"}, {"张三", "110101199001011234"}});
    // A comma and a newline inside cell text must survive saving.
    const Table second = makeTable({{"a,b", "x\ny"}});
    const Table third = makeTable({{"编号"}, {"007"}});
    const Table* tables[] = {&first, &second, &third};
    // "a/b" holds a forbidden character, so the second sheet keeps its temporary name.
    const char* captions[] = {"名单", "a/b", "户籍"};

    while (host_.sheetCount() < 3) host_.addSheet();
    // Every sheet gets its temporary name before any caption is applied.
    for (int i = 1; i <= 3; ++i) {
        host_.selectSheet(i);
        ASSERT_TRUE(host_.setSheetName(temporarySheetName(i)));
    }
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(host_.setSheetCells(i, tables[i - 1]));
        host_.selectSheet(i);
        // The result is not checked: the "a/b" rename fails and leaves 空表2 in place.
        host_.setSheetName(captions[i - 1]);
    }
    EXPECT_EQ(host_.usedRows(1), 2);
    EXPECT_EQ(host_.usedColumns(1), 2);
    host_.selectSheet(1);
    // cellText takes a zero-based row and column on the current sheet: (1, 1) is B2.
    EXPECT_EQ(host_.cellText(1, 1), "110101199001011234");

    // Each format is saved and then read back by xlrd for .xls or openpyxl for .xlsx. saveAs also
    // moves the host's path to the new file.
    for (const char* name : {"结果.xlsx", "结果.xls"}) {
        const fs::path path = dir_ / name;
        ASSERT_TRUE(host_.saveAs(path, nullptr)) << name;
        EXPECT_EQ(host_.path(), path.string());
        const testing::ReadWorkbook book = fs::path(name).extension() == ".xls"
                                               ? testing::readWithXlrd(path)
                                               : testing::readWithOpenpyxl(path);
        ASSERT_TRUE(book.ok()) << book.error;
        ASSERT_EQ(book.sheets.size(), 3u);
        const std::string expectedNames[] = {"名单", "空表2", "户籍"};
        for (size_t s = 0; s < 3; ++s) {
            EXPECT_EQ(book.sheets[s].name, expectedNames[s]);
            const Table& t = *tables[s];
            for (int r = 0; r < t.rowCount(); ++r)
                for (int c = 0; c < t.columnCount(); ++c)
                    EXPECT_EQ(book.sheets[s].at(r, c).value, t.cell(r, c)) << name;
        }
    }
}

TEST_F(SpreadsheetHostTest, SavesOnlyAsXlsOrXlsxAndLeavesFilesAloneOnFailure) {
    // 65537 rows is one more than the .xls limit named in the expected reason; only the last row
    // holds text.
    Table big(65537, 1);
    big.setCell(65536, 0, "第 65537 行");
    host_.setSheetCells(1, &big);
    // A file already at the target path must survive a refused save unchanged.
    writeFile(dir_ / "old.xls", "existing workbook");

    // Only the .xls and .xlsx extensions are accepted; no extension, or a trailing .bak, gives
    // Unsupported.
    struct Case {
        std::string name;
        OfficeError error;
    } cases[] = {
        {"结果.mdb", OfficeError::Unsupported},
        {"结果", OfficeError::Unsupported},
        {"结果.xlsx.bak", OfficeError::Unsupported},
        {"old.xls", OfficeError::TooLarge},  // 65,537 rows do not fit an .xls
    };
    for (const Case& c : cases) {
        const OfficeStatus status = host_.saveAs(dir_ / c.name, nullptr);
        EXPECT_EQ(status.error, c.error) << c.name;
        EXPECT_FALSE(status.reason.empty());
    }
    EXPECT_EQ(host_.saveAs(dir_ / "old.xls", nullptr).reason,
              "工作表“Sheet1”有 65537 行，超出 .xls 格式的上限 65536 行");
    EXPECT_EQ(readFile(dir_ / "old.xls"), "existing workbook");
    // The refused saves leave nothing behind: the directory still holds only old.xls.
    EXPECT_EQ(tmp_.entries().size(), 1u);

    // save writes again to the path set by this last saveAs.
    EXPECT_TRUE(host_.saveAs(dir_ / "upper.XLSX", nullptr));  // extension case ignored
    EXPECT_TRUE(host_.save(nullptr));                           // again, to the same file
}

TEST_F(SpreadsheetHostTest, OpenFailuresSayWhyAndKeepTheCurrentWorkbook) {
    // A directory with a workbook name, an empty file and CSV text under an .xls name each get
    // their own NotAWorkbook reason.
    fs::create_directory(dir_ / "folder.xlsx");
    writeFile(dir_ / "empty.xlsx", "");
    writeFile(dir_ / "text.xls", "编号,姓名\n001,张三\n");
    {
        // A real workbook cut short.
        const Table t = makeTable({{"x"}});
        // A second host writes a real .xlsx so that it can be cut in half. The .xls fixture is cut
        // to its first 1536 bytes.
        SpreadsheetHost writer;
        writer.create();
        writer.bindNewWorkbook();
        writer.setSheetCells(1, &t);
        ASSERT_TRUE(writer.saveAs(dir_ / "whole.xlsx", nullptr));
        const std::string whole = readFile(dir_ / "whole.xlsx");
        writeFile(dir_ / "cut.xlsx", whole.substr(0, whole.size() / 2));
        const std::string xls = readFile(kFixtures / "cn" / "户籍.xls");
        writeFile(dir_ / "cut.xls", xls.substr(0, 1536));
    }

    struct Case {
        fs::path path;
        OfficeError error;
        // An empty reason is found in any string, so it checks nothing for the damaged files.
        std::string reason;  // part of the reason
    } cases[] = {
        {dir_ / "missing.xlsx", OfficeError::FileMissing, "文件不存在"},
        {dir_ / "no-folder" / "a.xls", OfficeError::FileMissing, "文件不存在"},
        {dir_ / "folder.xlsx", OfficeError::NotAWorkbook, "文件夹"},
        {dir_ / "empty.xlsx", OfficeError::NotAWorkbook, "文件是空的"},
        {dir_ / "text.xls", OfficeError::NotAWorkbook, "不是能读取的表格文件"},
        {kFixtures / "workbooks" / "too_small.xls", OfficeError::NotAWorkbook, "不是能读取的表格文件"},
        {kFixtures / "workbooks" / "pass_protected.xlsx", OfficeError::Encrypted, "密码"},
        {dir_ / "cut.xlsx", OfficeError::Damaged, ""},
        {dir_ / "cut.xls", OfficeError::Damaged, ""},
    };
    for (const Case& c : cases) {
        const OfficeStatus status = host_.open(c.path, nullptr);
        EXPECT_EQ(status.error, c.error) << c.path << ": " << status.reason;
        EXPECT_FALSE(status.reason.empty()) << c.path;
        EXPECT_NE(status.reason.find(c.reason), std::string::npos) << status.reason;
        // After each failure the host is still on its unsaved new workbook with only Sheet1.
        EXPECT_FALSE(host_.isOpenedWorkbook());
        EXPECT_EQ(namesOf(host_), std::vector<std::string>{"Sheet1"});
    }
    EXPECT_EQ(detectFormat(dir_ / "whole.xlsx"), WorkbookFormat::Xlsx);
    EXPECT_EQ(detectFormat(kFixtures / "cn" / "户籍.xls"), WorkbookFormat::Xls);
    // Detection goes by content, not extension: text.xls is Unknown.
    EXPECT_EQ(detectFormat(dir_ / "text.xls"), WorkbookFormat::Unknown);
}

// 户籍 holds a full sheet, an empty one and one whose cells fill C5:D6.
TEST_F(SpreadsheetHostTest, OpenedWorkbookGivesSheetsUsedRangesAndCells) {
    for (const char* file : {"户籍.xls", "户籍.xlsx"}) {
        SCOPED_TRACE(file);
        const fs::path path = kFixtures / "cn" / file;
        ASSERT_TRUE(host_.open(path, nullptr));
        EXPECT_TRUE(host_.isOpenedWorkbook());
        EXPECT_EQ(host_.path(), path.string());
        EXPECT_EQ(namesOf(host_), (std::vector<std::string>{"户籍", "空表", "偏移"}));
        EXPECT_EQ(host_.currentSheet(), 1);

        EXPECT_EQ(host_.usedRows(1), 7);
        EXPECT_EQ(host_.usedColumns(1), 7);
        // Sheet 2 is empty. It reports a 1×1 range like a new sheet, but usedFirstRow of -1 tells
        // it apart. Sheet 3 fills C5:D6, giving 2 rows and 2 columns that start at zero-based row
        // 4, column 2. Sheet 4 does not exist.
        EXPECT_EQ(host_.usedRows(2), 1);
        EXPECT_EQ(host_.usedColumns(2), 1);
        EXPECT_EQ(host_.usedFirstRow(2), -1);
        EXPECT_EQ(host_.usedRows(3), 2);
        EXPECT_EQ(host_.usedColumns(3), 2);
        EXPECT_EQ(host_.usedFirstRow(3), 4);
        EXPECT_EQ(host_.usedFirstColumn(3), 2);
        EXPECT_EQ(host_.usedRows(4), -1);

        host_.selectSheet(3);  // cells in sheet coordinates
        // Row 4, column 2 is C5, the top-left cell of the offset sheet.
        EXPECT_EQ(host_.cellText(4, 2), "姓名");
        EXPECT_EQ(host_.cellText(5, 3), "13700137000");
        EXPECT_EQ(host_.cellText(0, 0), "");

        Worksheet taken;
        // takeWorksheet moves sheet 1's cells out to the caller, with the sheet's name and
        // zero-based rows.
        ASSERT_TRUE(host_.takeWorksheet(1, taken));
        EXPECT_EQ(taken.name, "户籍");
        EXPECT_EQ(taken.cells.rowCount(), 7);
        EXPECT_EQ(taken.cells.cell(1, 2), "110101199001011234");
        EXPECT_EQ(host_.usedRows(1), 7);  // still known after the move
        host_.selectSheet(1);
        EXPECT_EQ(host_.cellText(1, 1), "张三");  // loaded again when asked

        OfficeStatus status;
        // worksheet returns a pointer to a sheet the host keeps. A number past the last sheet
        // gives null and a false status.
        const Worksheet* borrowed = host_.worksheet(3, status);
        ASSERT_NE(borrowed, nullptr) << status.reason;
        EXPECT_EQ(borrowed->cells.cell(0, 0), "姓名");
        EXPECT_EQ(host_.worksheet(9, status), nullptr);
        EXPECT_FALSE(status);
    }
}

// Saving an opened workbook must keep everything in its file, so until edits
// are applied to the original package it is refused and the file untouched.
TEST_F(SpreadsheetHostTest, OpenedWorkbookRecordsEditsAndIsNotRebuiltFromTexts) {
    // Works on a copy, so the fixture itself is never written.
    const fs::path copy = dir_ / "户籍.xlsx";
    fs::copy_file(kFixtures / "cn" / "户籍.xlsx", copy);
    const std::string original = readFile(copy);
    ASSERT_TRUE(host_.open(copy, nullptr));

    host_.selectSheet(2);
    ASSERT_TRUE(host_.setSheetName("备用"));
    host_.addSheet();
    ASSERT_TRUE(host_.selectSheet(1));
    ASSERT_TRUE(host_.deleteSheet());
    // Each edit on an opened workbook is recorded in order with the sheet number it was made on:
    // rename of 2, then add, then delete of 1.
    ASSERT_EQ(host_.pendingEdits().size(), 3u);
    EXPECT_EQ(host_.pendingEdits()[0].kind, WorkbookEdit::Kind::RenameSheet);
    EXPECT_EQ(host_.pendingEdits()[0].sheet, 2);
    EXPECT_EQ(host_.pendingEdits()[0].name, "备用");
    EXPECT_EQ(host_.pendingEdits()[1].kind, WorkbookEdit::Kind::AddSheet);
    EXPECT_EQ(host_.pendingEdits()[2].kind, WorkbookEdit::Kind::DeleteSheet);
    EXPECT_EQ(host_.pendingEdits()[2].sheet, 1);

    const Table t = makeTable({{"x"}});
    // Replacing cells is refused on an opened workbook. save and saveAs both report Unsupported,
    // leaving the original bytes intact and writing no new file.
    EXPECT_FALSE(host_.setSheetCells(1, &t));
    EXPECT_EQ(host_.save(nullptr).error, OfficeError::Unsupported);
    EXPECT_EQ(host_.saveAs(dir_ / "other.xlsx", nullptr).error, OfficeError::Unsupported);
    EXPECT_EQ(readFile(copy), original);
    EXPECT_FALSE(fs::exists(dir_ / "other.xlsx"));
}

}  // namespace
}  // namespace corrivo::office
