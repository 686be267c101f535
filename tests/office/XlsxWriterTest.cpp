// SPDX-License-Identifier: GPL-3.0-or-later
// writeXlsx: what openpyxl reads back from our files, the format limits, and
// failed saves that leave an existing file alone.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>

#include "office/WorkbookReader.h"
#include "office/WorkbookWriter.h"
#include "support/PythonReaders.h"
#include "support/RecordingPort.h"
#include "support/TableBuilder.h"
#include "support/TempDir.h"

namespace corrivo::office {
namespace {

namespace fs = std::filesystem;
using testing::makeTable;
using testing::readFile;
using testing::writeFile;
using testing::ReadWorkbook;
using testing::readWithOpenpyxl;

// Builds `times` copies of `piece` back to back. It makes texts whose length in characters differs
// from their length in bytes: repeat("中", 32767) is 32,767 characters but 98,301 bytes.
std::string repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

// gtest builds the fixture anew for each test, so each test has its own TempDir. Several tests
// count its entries to show that a save leaves no extra file beside the target.
class XlsxWriterTest : public ::testing::Test {
protected:
    testing::TempDir tmp_{"corrivo-xlsxw"};
    // Members initialise in declaration order, so tmp_ must stay declared above dir_. Otherwise
    // path() would be called on a TempDir not yet constructed.
    const fs::path dir_ = tmp_.path();
};

TEST_F(XlsxWriterTest, OpenpyxlReadsBackEveryTextAsATextCell) {
    // The rows mix ordinary text with texts a spreadsheet would otherwise take as numbers,
    // formulas, booleans or exponents ("00123", "=SUM(A1:A2)", "TRUE", "1E5"). They also hold
    // leading and trailing spaces, tabs and line breaks, and every non-empty one must come back as
    // a string cell.
    const std::vector<std::vector<std::string>> people = {
        {"姓名", "身份证号", "编号", "金额", "备注"},
        {"张三", "110101199001011234", "00123", "1,234.50", "北京市海淀区1号"},
        {"李四", "", "007", "=SUM(A1:A2)", "a\nb"},           // empty cell inside a row
        {"", "换行\r\n回车", "a\tb", " 前导空格", "尾随空格 "},  // empty first cell
        {"  ", "\t", "1E5", "TRUE", "全角　空格"},
        {"", "", "", "", ""},  // an empty row
        {"最后"},
    };
    // Each text sits exactly at the 32,767 limit counted in UTF-16 units. One-byte and three-byte
    // characters count once each, and each four-byte sequence counts twice: 16,383 × 2 + 1 =
    // 32,767.
    const std::vector<std::vector<std::string>> longTexts = {
        {std::string(32767, 'x')},
        {repeat("中", 32767)},
        {repeat("\xF0\x9F\x98\x80", 16383) + "a"},  // 32,767 UTF-16 units
    };
    const Table a = makeTable(people);
    const Table b = makeTable(longTexts);
    const Table empty;
    const fs::path path = dir_ / "结果.xlsx";
    // The third sheet has no cells at all, yet it must still appear in the workbook under its own
    // name and in third place.
    ASSERT_TRUE(writeXlsx(path, {{"名单", &a}, {"长文本", &b}, {"空表3", &empty}}, nullptr));

    const ReadWorkbook book = readWithOpenpyxl(path);
    ASSERT_TRUE(book.ok()) << book.error;
    ASSERT_EQ(book.sheets.size(), 3u);
    EXPECT_EQ(book.sheets[0].name, "名单");
    EXPECT_EQ(book.sheets[1].name, "长文本");
    EXPECT_EQ(book.sheets[2].name, "空表3");

    // Checks only the cells the expected rows list; columns past a shorter row are not looked at,
    // so the last row {"最后"} checks column 0 alone.
    const auto expectSheet = [](const testing::ReadSheet& sheet,
                                const std::vector<std::vector<std::string>>& rows) {
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c) {
                const testing::ReadCell& cell = sheet.at(int(r), int(c));
                const std::string& want = rows[r][c];
                SCOPED_TRACE(sheet.name + " row " + std::to_string(r) + " column " +
                             std::to_string(c));
                if (want.empty()) {
                    EXPECT_FALSE(cell.present);  // empty cells are not written
                    continue;
                }
                ASSERT_TRUE(cell.present);
                EXPECT_EQ(cell.decoded, want);
                // Type "s" with number format "@" is a string cell formatted as text, so "00123"
                // keeps its zeros and "=SUM(A1:A2)" is not evaluated as a formula.
                EXPECT_EQ(cell.type, "s");
                EXPECT_EQ(cell.numberFormat, "@");
                // The raw value is compared only when the text has no CR, because a CR is written
                // as an _x000D_ escape that openpyxl returns undecoded; `decoded` above already
                // covers those cells.
                if (want.find('\r') == std::string::npos) {
                    EXPECT_EQ(cell.value, want);
                }
            }
        }
    };
    expectSheet(book.sheets[0], people);
    expectSheet(book.sheets[1], longTexts);
    // Seven rows, because the all-empty sixth row is skipped without shifting the row after it:
    // "最后" at table row 6 is still in sheet row 6.
    EXPECT_EQ(book.sheets[0].rowCount(), 7);  // row 0 of the table is the sheet's first row
    EXPECT_FALSE(book.sheets[2].at(0, 0).present);
}

// Our own reader must give back exactly the table that was written, whatever
// the text holds.
TEST_F(XlsxWriterTest, OurReaderReadsBackExactlyWhatWasWritten) {
    // Unlike the openpyxl test, this table also holds a literal "_x0041_", control bytes and an
    // embedded NUL, all of which must round-trip byte for byte. The NUL text is built with an
    // explicit length of 5 because a plain literal would end at the NUL.
    const Table names = makeTable({
        {"姓名", "身份证号", "编号", "金额", "备注"},
        {"张三", "110101199001011234", "00123", "1,234.50", "换行\r\n回车"},
        {"", "a\nb", "a\tb", " 前导", "尾随 "},
        {"_x0041_", "ctl\x01\x1F", std::string("nul\0x", 5), "=1+1", ""},
        {"", "", "", "", ""},
        {"最后"},
    });
    const Table longTexts = makeTable({{std::string(32767, 'x'), repeat("中", 32767)}});
    const Table empty;
    const fs::path path = dir_ / "回读.xlsx";
    ASSERT_TRUE(writeXlsx(path, {{"名单", &names}, {"长", &longTexts}, {"空", &empty}}, nullptr));

    OfficeStatus status;
    const auto reader = openWorkbook(path, nullptr, status);
    ASSERT_TRUE(reader) << status.reason;
    ASSERT_EQ(reader->sheetCount(), 3);
    // Only the two non-empty sheets are compared cell by cell; the empty third sheet has no used
    // range to compare and is checked after the loop.
    const Table* expected[] = {&names, &longTexts};
    for (int s = 0; s < 2; ++s) {
        Worksheet sheet;
        ASSERT_TRUE(reader->loadSheet(s, sheet, nullptr));
        // A written table starts at A1, so the reader must report origin (0, 0). The full
        // dimensions must also match, including the all-empty fifth row that sits before a
        // non-empty one.
        EXPECT_EQ(sheet.firstRow, 0);
        EXPECT_EQ(sheet.firstColumn, 0);
        const Table& want = *expected[s];
        ASSERT_EQ(sheet.cells.rowCount(), want.rowCount()) << sheet.name;
        ASSERT_EQ(sheet.cells.columnCount(), want.columnCount()) << sheet.name;
        for (int r = 0; r < want.rowCount(); ++r)
            for (int c = 0; c < want.columnCount(); ++c)
                EXPECT_EQ(sheet.cells.cell(r, c), want.cell(r, c)) << sheet.name << " " << r << "," << c;
    }
    Worksheet blank;
    ASSERT_TRUE(reader->loadSheet(2, blank, nullptr));
    EXPECT_EQ(reader->sheetName(2), "空");
    // A sheet written with no cells must read back with no used range, not as a 1 × 1 sheet.
    EXPECT_FALSE(blank.hasUsedRange());
}

// Characters XML cannot hold travel as ST_Xstring escapes (_xHHHH_), which a
// spreadsheet decodes; openpyxl returns them undecoded, so `decoded` applies
// openpyxl's own decoder. A literal "_xHHHH_" in a cell must survive that
// decoding, and bytes that are not UTF-8 must not spoil the file.
TEST_F(XlsxWriterTest, CharactersXmlCannotHoldAreEscapedAndComeBackExactly) {
    // Each case pairs the written text with what openpyxl's decoder must return; the two differ
    // only in the last case. There the invalid UTF-8 bytes come back as replacement characters
    // rather than making the file unreadable.
    struct Case {
        std::string text;
        std::string readBack;
    } cases[] = {
        {"换行\r\n回车", "换行\r\n回车"},
        {"ctl\x01\x08\x0B\x0C\x1F", "ctl\x01\x08\x0B\x0C\x1F"},
        {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
        {"_x0041_", "_x0041_"},
        {"a_x000D_b_X0041_", "a_x000D_b_X0041_"},
        {"_x005F_", "_x005F_"},
        {"_x12", "_x12"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBE\xEF\xBF\xBF"},  // U+FFFE, U+FFFF
        {"bad \xC3( \xED\xA0\x80 end", "bad \xEF\xBF\xBD( \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end"},
    };
    // One text per row in column 0, so case index i is also the row read back.
    Table t(int(std::size(cases)), 1);
    for (size_t i = 0; i < std::size(cases); ++i) t.setCell(int(i), 0, cases[i].text);
    const fs::path path = dir_ / "escapes.xlsx";
    ASSERT_TRUE(writeXlsx(path, {{"Sheet1", &t}}, nullptr));

    const ReadWorkbook book = readWithOpenpyxl(path);
    ASSERT_TRUE(book.ok()) << book.error;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const testing::ReadCell& cell = book.sheets[0].at(int(i), 0);
        EXPECT_EQ(cell.decoded, cases[i].readBack) << "case " << i;
        EXPECT_EQ(cell.type, "s");
    }
}

// The limits are 65,536 rows × 256 columns for .xls, 1,048,576 × 16,384 for .xlsx, and 32,767
// UTF-16 units per cell for both. Each refused case is exactly one past a limit, and each accepted
// case sits exactly at one.
TEST_F(XlsxWriterTest, TablesOverAFormatLimitAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        bool xls;
        Table table;
        std::string reason;
    };
    // A table whose last cell, at (rows - 1, columns - 1), holds text.
    const auto filled = [](int rows, int columns) {
        Table t(rows, columns);
        t.setCell(rows - 1, columns - 1, "末");
        return t;
    };
    std::vector<Case> cases;
    cases.push_back({true, filled(65537, 1), "工作表“表一”有 65537 行，超出 .xls 格式的上限 65536 行"});
    cases.push_back({true, filled(1, 257), "工作表“表一”有 257 列，超出 .xls 格式的上限 256 列"});
    cases.push_back({false, filled(1048577, 1),
                     "工作表“表一”有 1048577 行，超出 .xlsx 格式的上限 1048576 行"});
    cases.push_back({false, filled(1, 16385),
                     "工作表“表一”有 16385 列，超出 .xlsx 格式的上限 16384 列"});
    {
        Table t = filled(65536, 256);  // at the limits; empty rows and columns beyond them
        t.resize(70000, 300);          // are not written, so they do not count
        cases.push_back({true, std::move(t), ""});
    }
    {
        Table t(3, 30);
        // Zero-based column 27 is AB (A…Z are 0…25, AA is 26) and row 2 is the third row, so the
        // reason must name cell AB3.
        t.setCell(2, 27, std::string(32768, 'x'));
        cases.push_back({false, std::move(t),
                         "工作表“表一”的单元格 AB3 有 32768 个字符，超出单元格的上限 32767 个字符"});
    }
    {
        Table t(1, 1);  // 16,384 characters, but 32,768 UTF-16 units
        t.setCell(0, 0, repeat("\xF0\x9F\x98\x80", 16384));
        // The reason counts UTF-16 units as characters: 16,384 four-byte sequences × 2 = 32,768,
        // one over the limit.
        cases.push_back({true, std::move(t),
                         "工作表“表一”的单元格 A1 有 32768 个字符，超出单元格的上限 32767 个字符"});
    }
    {
        Table t(1, 1);  // 32,767 characters of three bytes each are within the limit
        t.setCell(0, 0, repeat("中", 32767));
        cases.push_back({false, std::move(t), ""});
    }

    // A valid first sheet makes the check go past it, and the reason must name the second sheet
    // "表一" rather than the first.
    const Table fine = makeTable({{"第一张表没有问题"}});
    const fs::path target = dir_ / "old.xlsx";
    // A placeholder file at the target shows that a refused .xlsx save neither truncates nor
    // replaces an existing file.
    writeFile(target, "existing workbook");
    for (const Case& c : cases) {
        const std::vector<SheetToWrite> sheets = {{"好表", &fine}, {"表一", &c.table}};
        const OfficeStatus status = checkLimits(c.xls, sheets);
        if (c.reason.empty()) {
            EXPECT_TRUE(status) << status.reason;
            continue;
        }
        EXPECT_EQ(status.error, OfficeError::TooLarge);
        EXPECT_EQ(status.reason, c.reason);
        // Only the .xlsx cases also go through writeXlsx; the .xls cases exercise checkLimits
        // alone.
        if (!c.xls) {
            const OfficeStatus written = writeXlsx(target, sheets, nullptr);
            EXPECT_EQ(written.reason, c.reason);
            EXPECT_EQ(readFile(target), "existing workbook");
            // old.xlsx is the only entry, so a second one would be a temporary file left by the
            // refused save.
            EXPECT_EQ(tmp_.entries().size(), 1u);  // no temporary file left behind
        }
    }
}

// The three cases are a name with a slash, a name equal to an earlier one apart from case, and a
// 32-character name, one over the 31-character limit. Reasons are matched as substrings because
// the full message may say more.
TEST_F(XlsxWriterTest, RefusesSheetNamesASpreadsheetWouldRefuse) {
    const Table t = makeTable({{"x"}});
    struct Case {
        std::vector<SheetToWrite> sheets;
        std::string reason;
    } cases[] = {
        {{{"a/b", &t}}, "工作表名称“a/b”无效"},
        {{{"Data", &t}, {"DATA", &t}}, "工作表名称“Data”无效"},
        {{{std::string(32, 'n'), &t}}, "名称超过 31 个字符"},
    };
    for (const Case& c : cases) {
        const OfficeStatus status = writeXlsx(dir_ / "names.xlsx", c.sheets, nullptr);
        EXPECT_FALSE(status);
        EXPECT_NE(status.reason.find(c.reason), std::string::npos) << status.reason;
        // An empty directory shows that the name check fails before any file, even a temporary
        // one, is created.
        EXPECT_EQ(tmp_.entries().size(), 0u);
    }
}

TEST_F(XlsxWriterTest, FailedSaveLeavesAnExistingFileUntouched) {
    const Table t = makeTable({{"新内容"}});
    // A directory at the target path and a regular file where a parent directory should be must
    // give two different errors: WriteFailed and FileMissing.
    fs::create_directory(dir_ / "是文件夹.xlsx");
    writeFile(dir_ / "plain", "not a folder");
    writeFile(dir_ / "old.xlsx", "existing workbook");

    EXPECT_EQ(writeXlsx(dir_ / "是文件夹.xlsx", {{"S", &t}}, nullptr).error, OfficeError::WriteFailed);
    EXPECT_EQ(writeXlsx(dir_ / "plain" / "x.xlsx", {{"S", &t}}, nullptr).error,
              OfficeError::FileMissing);
    EXPECT_TRUE(fs::is_directory(dir_ / "是文件夹.xlsx"));
    EXPECT_EQ(readFile(dir_ / "plain"), "not a folder");
    // Three entries: the directory, "plain" and old.xlsx, so the failed saves left nothing behind.
    EXPECT_EQ(tmp_.entries().size(), 3u);

    // And a successful save does replace it.
    ASSERT_TRUE(writeXlsx(dir_ / "old.xlsx", {{"S", &t}}, nullptr));
    const ReadWorkbook book = readWithOpenpyxl(dir_ / "old.xlsx");
    ASSERT_TRUE(book.ok()) << book.error;
    EXPECT_EQ(book.sheets[0].at(0, 0).value, "新内容");
    // Still three entries after the successful save replaced old.xlsx, so no temporary file
    // remains beside it.
    EXPECT_EQ(tmp_.entries().size(), 3u);
}

TEST_F(XlsxWriterTest, DiskFullIsReportedAndTheOldFileSurvives) {
    const fs::path small = dir_ / "small";
    fs::create_directory(small);
    // A 96 KB tmpfs is mounted over the directory so that the save runs out of space. Mounting
    // needs root, so elsewhere the test is skipped rather than failed.
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=96k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    writeFile(small / "old.xlsx", "existing workbook");

    // About 1 MB of XML that does not compress well.
    Table t(4000, 4);
    // A fixed seed gives the same text on every run. Each cell gets 24 characters drawn from the
    // 90 printable ASCII characters starting at '!', which compress poorly, so the output outgrows
    // the file system.
    unsigned seed = 12345;
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.columnCount(); ++c) {
            std::string s;
            for (int k = 0; k < 24; ++k) {
                seed = seed * 1103515245u + 12345u;
                s += char('!' + (seed >> 16) % 90);
            }
            t.setCell(r, c, s);
        }
    const OfficeStatus status = writeXlsx(small / "old.xlsx", {{"S", &t}}, nullptr);
    // The contents and the entry count are taken before unmounting, because after umount the path
    // shows the empty directory underneath.
    const std::string left = readFile(small / "old.xlsx");
    const size_t entries = size_t(std::distance(fs::directory_iterator(small), fs::directory_iterator()));
    // Fails when a file on the full disk was left open.
    EXPECT_EQ(umount(small.c_str()), 0) << "a file on the full disk is still open";

    // A full disk must be reported as WriteFailed with a reason containing the disk-space message,
    // while old.xlsx keeps its old bytes and stays the only entry.
    EXPECT_EQ(status.error, OfficeError::WriteFailed);
    EXPECT_NE(status.reason.find("磁盘空间不足"), std::string::npos) << status.reason;
    EXPECT_EQ(left, "existing workbook");
    EXPECT_EQ(entries, 1u);
}

TEST_F(XlsxWriterTest, ReportsProgressWhileWriting) {
    // Only column 0 is filled, over 5,000 rows. The same table is written as two sheets, so the
    // work spans 10,000 rows in all.
    Table t(5000, 2);
    for (int r = 0; r < t.rowCount(); ++r) t.setCell(r, 0, std::to_string(r));
    testing::RecordingPort port;
    ASSERT_TRUE(writeXlsx(dir_ / "p.xlsx", {{"A", &t}, {"B", &t}}, &port));
    // At least nine yields over the whole save, and the last reported amount must equal 10,000,
    // the two sheets' 5,000 rows together.
    EXPECT_GE(port.yields, 9);
    EXPECT_EQ(port.lastDone, 10000);
}

}  // namespace
}  // namespace corrivo::office
