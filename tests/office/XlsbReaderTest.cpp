// SPDX-License-Identifier: GPL-3.0-or-later
// The binary workbook (.xlsb) reader: workbooks built record by record for
// each cell kind and each damage, and the fixtures written by Excel compared
// with their .xlsx twins.
#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>
#include <string>
#include <vector>

#include "office/WorkbookReader.h"
#include "office/XlsbReader.h"
#include "office/XlsxReader.h"
#include "support/FixtureTables.h"
#include "support/TempDir.h"

namespace corrivo::office {
namespace {

const std::string kWorkbooks = std::string(CORRIVO_FIXTURES) + "/workbooks/";

// Little-endian record bytes of the binary parts.
struct Bin {
    std::string bytes;

    // Appends one byte; every wider writer below goes through here low byte first, so u16(0x1234)
    // gives 0x34 then 0x12.
    Bin& u8(uint8_t v) {
        bytes.push_back(char(v));
        return *this;
    }
    Bin& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bin& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    // Copies the IEEE bits out with memcpy and writes the low 32 bits first, the same
    // little-endian order as the integers.
    Bin& f64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return u32(uint32_t(bits)).u32(uint32_t(bits >> 32));
    }
    // Length prefix counts UTF-16 units, not characters: u"𠮟责" writes 3, because 𠮟 is a surrogate
    // pair.
    Bin& wide(const std::u16string& s) {
        u32(uint32_t(s.size()));
        for (char16_t c : s) u16(uint16_t(c));
        return *this;
    }
    // Every cell record in these tests starts with its column and then its style index into the
    // cell formats of stylesBin.
    Bin& cell(uint32_t column, uint32_t style) { return u32(column).u32(style); }
};

// One record: its type and size as 7-bit groups, then the data.
std::string record(uint32_t type, const std::string& data) {
    std::string out;
    do {
        uint8_t b = type & 0x7F;
        type >>= 7;
        if (type) b |= 0x80;
        out.push_back(char(b));
    } while (type);
    uint32_t size = uint32_t(data.size());
    do {
        uint8_t b = size & 0x7F;
        size >>= 7;
        if (size) b |= 0x80;
        out.push_back(char(b));
    } while (size);
    return out + data;
}
std::string record(uint32_t type, const Bin& b) { return record(type, b.bytes); }

struct Part {
    std::string name, data;
};

// Builds the package in memory with libzip. zip_source_keep keeps the buffer alive through
// zip_close, which then holds the finished archive and is reopened and read back whole. The part
// data are not copied by zip_source_buffer, so `parts` must outlive zip_close, which it does here.
std::string zipOf(const std::vector<Part>& parts) {
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    zip_source_keep(out);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, nullptr);
    for (const Part& p : parts) {
        zip_source_t* s = zip_source_buffer(z, p.data.data(), p.data.size(), 0);
        zip_file_add(z, p.name.c_str(), s, ZIP_FL_ENC_UTF_8);
    }
    zip_close(z);
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(out);
    zip_source_seek(out, 0, SEEK_SET);
    std::string bytes(size_t(size), '\0');
    zip_source_read(out, bytes.data(), zip_uint64_t(size));
    zip_source_close(out);
    zip_source_free(out);
    return bytes;
}

// Points the package at xl/workbook.bin; the reader has to follow this rather than assume the
// name.
const char kRels[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.bin"/></Relationships>)";
// The rIds match the sheet entries of workbookBin: rId2 leads to a chart sheet, whose part in
// `workbook` is empty.
const char kWorkbookRels[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.bin"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.bin"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.bin"/>)"
    R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.bin"/>)"
    R"(<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.bin"/></Relationships>)";

// Three sheet entries pair an rId with a name; the third, 隐藏, is the one the tests treat as
// hidden, and its first field differs from the other two.
std::string workbookBin(bool date1904) {
    std::string b = record(0x0083, std::string());  // BrtBeginBook
    b += record(0x0099, Bin().u32(date1904 ? 1 : 0).u32(0));
    b += record(0x008F, std::string());
    b += record(0x009C, Bin().u32(0).u32(1).wide(u"rId1").wide(u"名单"));
    b += record(0x009C, Bin().u32(0).u32(2).wide(u"rId2").wide(u"图表"));
    b += record(0x009C, Bin().u32(1).u32(3).wide(u"rId3").wide(u"隐藏"));
    b += record(0x0090, std::string());
    return b + record(0x0084, std::string());
}

// Styles: 0 General, 1 built-in 14 (date), 2 custom "0.00", 3 text "@".
std::string stylesBin() {
    // Cell formats end up as indexes 0 to 3 in the order of the loop below, so style 2 of a cell
    // means format 164, which this block defines as "0.00".
    std::string b = record(0x0296, std::string());  // BrtBeginStyleSheet
    b += record(0x0267, Bin().u32(1));                // BrtBeginFmts
    b += record(0x002C, Bin().u16(164).wide(u"0.00"));
    b += record(0x0268, std::string());
    // Cell style formats come first and must not count as cell styles.
    b += record(0x0272, Bin().u32(1));
    // Uses format 49 with a first field of 0xFFFF; if this entry were counted as a cell style,
    // every style index below would shift by one.
    b += record(0x002F, Bin().u16(0xFFFF).u16(49).bytes + std::string(12, '\0'));
    b += record(0x0273, std::string());
    b += record(0x0269, Bin().u32(4));
    for (uint16_t fmt : {0, 14, 164, 49}) b += record(0x002F, Bin().u16(0).u16(fmt).bytes + std::string(12, '\0'));
    b += record(0x026A, std::string());
    return b + record(0x0297, std::string());
}

std::string sharedStringsBin() {
    std::string b = record(0x009F, Bin().u32(2).u32(2));
    b += record(0x0013, Bin().u8(0).wide(u"姓名"));
    // A rich string: its run table follows the text.
    b += record(0x0013, Bin().u8(1).wide(u"𠮟责").u32(1).u16(0).u16(0));
    return b + record(0x00A0, std::string());
}

// Every sheet gets the same framing records around its rows. Cases that must end the part right
// after their bytes skip this through `rawSheet1`.
std::string sheetBin(const std::string& rows) {
    std::string b = record(0x0081, std::string());
    b += record(0x0094, Bin().u32(0).u32(1).u32(0).u32(12));
    b += record(0x0091, std::string());
    b += rows;
    b += record(0x0092, std::string());
    return b + record(0x0082, std::string());
}

// Rows need a row record first; cells that come before any row are refused, as one damaged case
// checks.
std::string row(uint32_t r) { return record(0x0000, Bin().u32(r).u32(0).u16(0).u8(0).u8(0).u32(0)); }

std::string richSheetRows() {
    std::string b = row(0);
    // Index 0 into sharedStringsBin, whose first entry is "姓名".
    b += record(0x0007, Bin().cell(0, 0).u32(0));                        // A1 shared "姓名"
    b += record(0x0006, Bin().cell(1, 0).wide(u"身份证号"));           // B1 inline
    b += record(0x0007, Bin().cell(2, 0).u32(1));                        // C1 rich shared
    b += row(1);
    b += record(0x003E, Bin().cell(0, 0).u8(1).wide(u"张三").u32(0));   // A2 rich inline
    b += record(0x0005, Bin().cell(1, 0).f64(13800138000.0));            // B2 real
    // The low two bits are flags: 2 marks an integer held in the upper 30 bits, so 170 reads as
    // 42. With 3, the value is also divided by 100, so 1234 shows as "12.34".
    b += record(0x0002, Bin().cell(2, 0).u32((42u << 2) | 2));           // C2 RK integer
    b += record(0x0002, Bin().cell(3, 0).u32((1234u << 2) | 3));         // D2 RK integer / 100
    // Style 1 carries date format 14, so serial 45000 shows as "2023/3/15".
    b += record(0x0005, Bin().cell(4, 1).f64(45000.0));                  // E2 date
    // Style 2 gives "0.00", so the RK integer 7 shows as "7.00".
    b += record(0x0002, Bin().cell(5, 2).u32((7u << 2) | 2));            // F2 "0.00"
    b += record(0x0004, Bin().cell(6, 0).u8(1));                         // G2 TRUE
    b += record(0x0003, Bin().cell(7, 0).u8(0x07));                      // H2 #DIV/0!
    b += record(0x0009, Bin().cell(8, 0).f64(0.5).u16(0).u32(0));        // I2 formula, cached 0.5
    b += record(0x0008, Bin().cell(9, 0).wide(u"结果").u16(0).u32(0));  // J2 formula, cached text
    // Style 3 is the text format, so the leading zeros of "00123" stay.
    b += record(0x0006, Bin().cell(10, 3).wide(u"00123"));               // K2 text "@"
    // The blank still sits inside the range, because M2 at column 12 extends the row, so it shows
    // as "" in the expected grid.
    b += record(0x0001, Bin().cell(11, 0));                              // L2 blank: not content
    b += record(0x000A, Bin().cell(12, 0).u8(0).u16(0).u32(0));          // M2 formula FALSE
    // A record this reader does not know is skipped by its size.
    b += record(0x1234, std::string("\x01\x02\x03", 3));
    return b;
}

// `sheet1` is the whole first worksheet part when `rawSheet1`, else its rows.
std::string workbook(bool date1904, const std::string& sheet1Rows, const std::string& sheet2Rows,
                     bool rawSheet1 = false) {
    return zipOf({{"_rels/.rels", kRels},
                  {"xl/workbook.bin", workbookBin(date1904)},
                  {"xl/_rels/workbook.bin.rels", kWorkbookRels},
                  {"xl/styles.bin", stylesBin()},
                  {"xl/sharedStrings.bin", sharedStringsBin()},
                  {"xl/worksheets/sheet1.bin", rawSheet1 ? sheet1Rows : sheetBin(sheet1Rows)},
                  {"xl/chartsheets/sheet1.bin", std::string()},
                  {"xl/worksheets/sheet2.bin", sheetBin(sheet2Rows)}});
}

// Copies the displayed texts into plain nested vectors, so EXPECT_EQ compares and prints the whole
// grid at once.
std::vector<std::vector<std::string>> cellsOf(const Table& t) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < t.rowCount(); ++r) {
        rows.emplace_back();
        for (int c = 0; c < t.columnCount(); ++c) rows.back().emplace_back(t.cell(r, c));
    }
    return rows;
}

TEST(XlsbReader, ShowsEveryCellKindAsItsFormatDisplaysIt) {
    // The second sheet has its only cell at row 4, column 2, so its used range must start there
    // rather than at A1.
    const std::string bytes = workbook(false, richSheetRows(), row(4) + record(0x0006, Bin().cell(2, 0).wide(u"藏")));
    XlsbReader reader;
    ASSERT_TRUE(reader.openMemory(bytes, nullptr).ok());
    // The chart sheet is not a worksheet; the hidden sheet is.
    ASSERT_EQ(reader.sheetCount(), 2);
    EXPECT_EQ(reader.sheetName(0), "名单");
    EXPECT_EQ(reader.sheetName(1), "隐藏");

    Worksheet sheet;
    ASSERT_TRUE(reader.loadSheet(0, sheet, nullptr).ok());
    const std::vector<std::vector<std::string>> expected = {
        {"姓名", "身份证号", "𠮟责", "", "", "", "", "", "", "", "", "", ""},
        {"张三", "13800138000", "42", "12.34", "2023/3/15", "7.00", "TRUE", "#DIV/0!", "0.5", "结果", "00123", "",
         "FALSE"},
    };
    EXPECT_EQ(cellsOf(sheet.cells), expected);
    EXPECT_EQ(sheet.firstRow, 0);
    EXPECT_EQ(sheet.firstColumn, 0);

    Worksheet hidden;
    ASSERT_TRUE(reader.loadSheet(1, hidden, nullptr).ok());
    // The loaded table covers only the used range, so the single cell sits at 0,0 while firstRow
    // and firstColumn keep the offset.
    EXPECT_EQ(cellsOf(hidden.cells), (std::vector<std::vector<std::string>>{{"藏"}}));
    EXPECT_EQ(hidden.firstRow, 4);
    EXPECT_EQ(hidden.firstColumn, 2);
}

TEST(XlsbReader, FollowsThe1904DateSystem) {
    XlsbReader reader;
    // Serial 0 under the 1904 system is its first day, shown as "1904/1/1"; under the 1900 system
    // the same cell would not show this date.
    const std::string bytes = workbook(true, row(0) + record(0x0005, Bin().cell(0, 1).f64(0.0)), row(0));
    ASSERT_TRUE(reader.openMemory(bytes, nullptr).ok());
    EXPECT_TRUE(reader.date1904());
    Worksheet sheet;
    ASSERT_TRUE(reader.loadSheet(0, sheet, nullptr).ok());
    EXPECT_EQ(sheet.cells.cell(0, 0), "1904/1/1");
}

TEST(XlsbReader, RefusesDamagedRecordsWithTheirPart) {
    const std::string good = row(0) + record(0x0006, Bin().cell(0, 0).wide(u"好"));
    // Cutting three bytes leaves the last character of "好好好" short by one and a half bytes, so the
    // record header promises more than the part holds.
    std::string truncatedRecord = record(0x0006, Bin().cell(0, 0).wide(u"好好好"));
    truncatedRecord.resize(truncatedRecord.size() - 3);
    struct Case {
        const char* what;
        std::string rows;
        OfficeError error;
        const char* reason;
        // Only these cases are handed over raw, because the closing records that sheetBin appends
        // would otherwise follow the damage.
        bool endsPart = false;  // the rows are the end of the part
    } cases[] = {
        {"a record cut short by the end of the part", good + truncatedRecord, OfficeError::Damaged, "记录中途结束",
         true},
        {"a string longer than its record", good + record(0x0006, Bin().cell(1, 0).u32(50).u16('x')),
         OfficeError::Damaged, "不完整"},
        {"a shared string that does not exist", good + record(0x0007, Bin().cell(1, 0).u32(99)),
         OfficeError::Damaged, "共享字符串"},
        {"a column past XFD", good + record(0x0006, Bin().cell(16384, 0).wide(u"x")), OfficeError::Damaged,
         "列号"},
        {"a row past 1048576", row(1048576), OfficeError::Damaged, "行号"},
        {"a cell before any row", record(0x0006, Bin().cell(0, 0).wide(u"x")), OfficeError::Damaged, "不在任何一行"},
        {"a size field that never ends", good + std::string("\x06\xFF\xFF\xFF\xFF", 5), OfficeError::Damaged,
         "记录头"},
        {"a part that ends inside a record header", good + std::string("\x86", 1), OfficeError::Damaged, "记录头",
         true},
    };
    // Every case keeps the workbook around it valid, so openMemory succeeds and only loading the
    // first sheet fails. The reason must also name the part, sheet1.bin.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XlsbReader reader;
        const std::string bytes = workbook(false, c.rows, row(0), c.endsPart);
        ASSERT_TRUE(reader.openMemory(bytes, nullptr).ok());
        Worksheet sheet;
        const OfficeStatus s = reader.loadSheet(0, sheet, nullptr);
        EXPECT_EQ(s.error, c.error) << s.reason;
        EXPECT_NE(s.reason.find(c.reason), std::string::npos) << s.reason;
        EXPECT_NE(s.reason.find("sheet1.bin"), std::string::npos) << s.reason;
    }
}

TEST(XlsbReader, BoundsRecordsAndTheUsedRange) {
    // maxTokenBytes and maxCells are set low so that small hand-built records reach them.
    XlsxLimits limits;
    limits.maxTokenBytes = 400;
    limits.maxCells = 100;
    {
        XlsbReader reader(limits);
        // 300 wide characters take 600 bytes of text, past the 400-byte limit.
        const std::string bytes =
            workbook(false, row(0) + record(0x0006, Bin().cell(0, 0).wide(std::u16string(300, u'长'))), row(0));
        ASSERT_TRUE(reader.openMemory(bytes, nullptr).ok());
        Worksheet sheet;
        EXPECT_EQ(reader.loadSheet(0, sheet, nullptr).error, OfficeError::TooLarge);
    }
    {
        XlsbReader reader(limits);
        // Rows 0 and 999 with one column make a used range of 1000 cells, ten times the 100
        // allowed, even though only two cells hold text; the reason quotes the 1000 rows.
        const std::string rows = row(0) + record(0x0006, Bin().cell(0, 0).wide(u"a")) + row(999) +
                                 record(0x0006, Bin().cell(0, 0).wide(u"b"));
        ASSERT_TRUE(reader.openMemory(workbook(false, rows, row(0)), nullptr).ok());
        Worksheet sheet;
        const OfficeStatus s = reader.loadSheet(0, sheet, nullptr);
        EXPECT_EQ(s.error, OfficeError::TooLarge);
        EXPECT_NE(s.reason.find("1000 行"), std::string::npos) << s.reason;
    }
}

TEST(XlsbReader, OpenWorkbookTellsBinaryFromXmlPackagesByContent) {
    testing::TempDir dir;
    // Under the .xlsx name, openWorkbook must still pick the binary reader from the package
    // content, or the sheet name lookup below would fail.
    const std::string path = dir / "名单.xlsx";  // a binary workbook under the wrong extension
    testing::writeFile(path, workbook(false, richSheetRows(), row(0)));
    OfficeStatus status;
    std::unique_ptr<WorkbookReader> reader = openWorkbook(path, nullptr, status);
    ASSERT_TRUE(reader) << status.reason;
    EXPECT_EQ(reader->sheetName(0), "名单");
    EXPECT_TRUE(isBinaryWorkbookPackage(path));
    EXPECT_FALSE(isBinaryWorkbookPackage(kWorkbooks + "date.xlsx"));
}

// Every .xlsb fixture opens and loads, or is refused with a reason.
TEST(XlsbFixtures, EveryFixtureOpensOrIsRefusedAsExpected) {
    struct Expected {
        const char* file;
        // For a refusal, `sheets` is unused and openWorkbook must return no reader with a
        // non-empty reason.
        OfficeError error;  // None: opens and every sheet loads
        int sheets;
    } cases[] = {
        {"any_sheets.xlsb", OfficeError::None, 3},
        {"date.xlsb", OfficeError::None, 1},
        {"date_1904.xlsb", OfficeError::None, 1},
        {"issue127.xlsb", OfficeError::None, 8},
        {"issue_182.xlsb", OfficeError::None, 1},
        {"issue_186.xlsb", OfficeError::None, 1},
        {"issue_419.xlsb", OfficeError::None, 1},
        {"issue_666_lost_sheets.xlsb", OfficeError::None, 1},
        {"issue_666_panic.xlsb", OfficeError::None, 1},
        {"issues.xlsb", OfficeError::None, 6},
        {"pass_protected.xlsb", OfficeError::Encrypted, 0},
        {"picture.xlsb", OfficeError::None, 2},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.file);
        OfficeStatus status;
        std::unique_ptr<WorkbookReader> reader = openWorkbook(kWorkbooks + e.file, nullptr, status);
        if (e.error != OfficeError::None) {
            EXPECT_FALSE(reader);
            EXPECT_EQ(status.error, e.error) << status.reason;
            EXPECT_FALSE(status.reason.empty());
            continue;
        }
        ASSERT_TRUE(reader) << status.reason;
        EXPECT_EQ(reader->sheetCount(), e.sheets);
        // Loading each sheet checks the records of every worksheet part, not just the workbook
        // list that open reads.
        for (int i = 0; i < reader->sheetCount(); ++i) {
            Worksheet sheet;
            EXPECT_TRUE(reader->loadSheet(i, sheet, nullptr).ok()) << reader->sheetName(i);
        }
    }
}

// The same workbook saved by Excel as .xlsb and as .xlsx shows the same text
// in every cell. (The twins of "issues" keep two sheets in another order, so
// sheets are paired by name.)
TEST(XlsbFixtures, ShowTheSameTextsAsTheirXlsxTwins) {
    // Only fixtures that have an .xlsx twin are listed here.
    for (const char* name : {"any_sheets", "date", "date_1904", "issue127", "issue_419", "issues"}) {
        SCOPED_TRACE(name);
        XlsbReader binary;
        XlsxReader xml;
        ASSERT_TRUE(binary.open(kWorkbooks + name + ".xlsb", nullptr).ok());
        ASSERT_TRUE(xml.open(kWorkbooks + name + ".xlsx", nullptr).ok());
        ASSERT_EQ(binary.sheetCount(), xml.sheetCount());
        for (int i = 0; i < xml.sheetCount(); ++i) {
            int j = 0;
            while (j < binary.sheetCount() && binary.sheetName(j) != xml.sheetName(i)) ++j;
            ASSERT_LT(j, binary.sheetCount()) << xml.sheetName(i);
            Worksheet a, b;
            ASSERT_TRUE(binary.loadSheet(j, a, nullptr).ok());
            ASSERT_TRUE(xml.loadSheet(i, b, nullptr).ok());
            EXPECT_EQ(cellsOf(a.cells), cellsOf(b.cells)) << xml.sheetName(i);
            // The used ranges must also start at the same cell, not only hold the same texts.
            EXPECT_EQ(a.firstRow, b.firstRow);
            EXPECT_EQ(a.firstColumn, b.firstColumn);
        }
    }
}

}  // namespace
}  // namespace corrivo::office
