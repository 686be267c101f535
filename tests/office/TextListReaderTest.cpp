// SPDX-License-Identifier: GPL-3.0-or-later
// Text lists: encodings, separators, quoting, verbatim cells, bounds and
// refusals, from the small files in data/lists (made by a script in the
// encodings exports use) and from bytes written here.
#include "office/TextListReader.h"

#include <gtest/gtest.h>

#include "import/ImportTestSupport.h"
#include "office/WorkbookReader.h"

namespace corrivo::office {
namespace {

using namespace std::string_literals;

using testing::Rows;
using testing::texts;

const std::filesystem::path kLists = std::filesystem::path(CORRIVO_SOURCE_DIR) / "tests/office/data/lists";

struct Loaded {
    OfficeStatus status;
    std::string name;
    Rows rows;
    int firstRow = -1, firstColumn = -1;
};

Loaded readPath(const std::string& path) {
    Loaded out;
    auto reader = openWorkbook(path, nullptr, out.status);
    if (!reader) return out;
    EXPECT_EQ(reader->sheetCount(), 1);
    out.name = reader->sheetName(0);
    Worksheet sheet;
    out.status = reader->loadSheet(0, sheet, nullptr);
    out.rows = texts(sheet.cells);
    out.firstRow = sheet.firstRow;
    out.firstColumn = sheet.firstColumn;
    return out;
}

Loaded readBytes(const std::string& bytes, bool csv = true, TextListLimits limits = {}) {
    Loaded out;
    TextListReader reader(limits);
    out.status = reader.openMemory(bytes, "t", csv);
    if (!out.status) return out;
    Worksheet sheet;
    out.status = reader.loadSheet(0, sheet, nullptr);
    out.rows = texts(sheet.cells);
    out.firstRow = sheet.firstRow;
    out.firstColumn = sheet.firstColumn;
    return out;
}

TEST(TextList, Gb18030FileKeepsIdsZerosNumbersAndFormulasVerbatim) {
    const Loaded l = readPath((kLists / "gb18030.csv").string());
    ASSERT_TRUE(l.status) << l.status.reason;
    EXPECT_EQ(l.name, "gb18030");
    EXPECT_EQ(l.rows, (Rows{{"身份证号", "姓名", "编号", "金额", "备注"},
                            {"110101199003071234", "张三", "00123", "1,234.50", "𠮟责"},
                            {"44030419851201567X", "李四", "007", "1.10101E+17", "=1+1"}}));
}

TEST(TextList, Utf16WithBomAndTabsUnderTxtAndCsvNames) {
    const Rows expected{{"姓名", "身份证号", "状态"},
                        {"王五", "000123456789012345", "TRUE"},
                        {"赵六", "  spaces  ", "\"引号\"内"}};
    for (const char* name : {"unicode.txt", "unicode-text.csv"}) {
        SCOPED_TRACE(name);
        const Loaded l = readPath((kLists / name).string());
        ASSERT_TRUE(l.status) << l.status.reason;
        EXPECT_EQ(l.rows, expected);
    }
}

TEST(TextList, QuotedLineBreaksSeparatorsAndQuotesStayInOneCellRaggedRowsPadded) {
    const Loaded l = readPath((kLists / "quoted.csv").string());
    ASSERT_TRUE(l.status) << l.status.reason;
    EXPECT_EQ(l.rows, (Rows{{"id", "地址", "说明"},
                            {"001", "北京市\n海淀区", "他说\"好\",然后走了"},
                            {"002", "a\nb", ""},
                            {"003", "", ""}}));
}

TEST(TextList, EncodingIsChosenByBomThenUtf8ThenGb18030) {
    TextListReader reader;
    const struct {
        std::string bytes;
        TextEncoding encoding;
        std::string first;
    } cases[] = {
        {"\xEF\xBB\xBF" "a,b", TextEncoding::Utf8Bom, "a"},
        {"\xFF\xFE" "a\0,\0b\0"s, TextEncoding::Utf16Le, "a"},
        {"\xFE\xFF\0a\0,\0b"s, TextEncoding::Utf16Be, "a"},
        {"名单,b", TextEncoding::Utf8, "名单"},
        {"\xC3\xFB\xB5\xA5,b", TextEncoding::Gb18030, "名单"},                 // GBK 名单
        {"\x95\x34\xB0\x31,b", TextEncoding::Gb18030, "\xF0\xA0\xAE\x9F"},  // four-byte 𠮟
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(reader.openMemory(c.bytes, "t", true));
        EXPECT_EQ(reader.encoding(), c.encoding);
        Worksheet sheet;
        ASSERT_TRUE(reader.loadSheet(0, sheet, nullptr));
        EXPECT_EQ(sheet.cells.cellString(0, 0), c.first);
        EXPECT_EQ(sheet.cells.cellString(0, 1), "b");
    }
}

TEST(TextList, SeparatorFollowsExtensionAndTheFirstLineOfACsv) {
    const struct {
        const char* bytes;
        bool csv;
        Rows rows;
    } cases[] = {
        // .csv: comma, unless the first line has a TAB and no comma outside quotes.
        {"a,b\tc\n1,2\n", true, {{"a", "b\tc"}, {"1", "2"}}},
        {"a\tb\n1,5\t2\n", true, {{"a", "b"}, {"1,5", "2"}}},
        {"\"x,y\"\tb\n1\t2\n", true, {{"x,y", "b"}, {"1", "2"}}},
        {"\"x\ty\",b\n", true, {{"x\ty", "b"}}},
        // .tsv and .txt: TAB always.
        {"a,b\tc\n", false, {{"a,b", "c"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Loaded l = readBytes(c.bytes, c.csv);
        ASSERT_TRUE(l.status) << l.status.reason;
        EXPECT_EQ(l.rows, c.rows);
    }
}

TEST(TextList, QuotingAndLineEnds) {
    const struct {
        const char* bytes;
        Rows rows;
    } cases[] = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\rc,d", {{"a", "b"}, {"c", "d"}}},                  // lone CR ends a row
        {"\"a\r\nb\",c\n", {{"a\nb", "c"}}},                      // CR LF in quotes is one line break
        {"\"a\"\"b\",\"\",c\n", {{"a\"b", "", "c"}}},              // doubled quote; "" is empty
        {"\"ab\"cd,e\n", {{"abcd", "e"}}},                        // text after the closing quote kept
        {"ab\"c,d\n", {{"ab\"c", "d"}}},                          // a quote inside a field is text
        {" \"a\" ,b\n", {{" \"a\" ", "b"}}},                      // not quoted: starts with a space
        {"a,\"open\nrest", {{"a", "open\nrest"}}},                // an open quote runs to the end
        {"a,b,\n", {{"a", "b"}}},                                 // trailing separator: empty last cell
        {"a\n\n\nb\n", {{"a"}, {""}, {""}, {"b"}}},               // empty lines inside stay rows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Loaded l = readBytes(c.bytes);
        ASSERT_TRUE(l.status) << l.status.reason;
        EXPECT_EQ(l.rows, c.rows);
    }
}

TEST(TextList, TableIsTheUsedRange) {
    const Loaded l = readBytes("\n\n,,x,\n,,,y\n\n\n");
    ASSERT_TRUE(l.status) << l.status.reason;
    EXPECT_EQ(l.rows, (Rows{{"x", ""}, {"", "y"}}));
    EXPECT_EQ(l.firstRow, 2);
    EXPECT_EQ(l.firstColumn, 2);

    const Loaded empty = readBytes("\n,,\n");
    ASSERT_TRUE(empty.status);
    EXPECT_EQ(empty.rows, (Rows{{""}}));
    EXPECT_EQ(empty.firstRow, -1);
}

TEST(TextList, EmptyFileIsAnEmptyTable) {
    testing::TempDir dir;
    testing::writeFile(dir / "空.csv", "");
    const Loaded l = readPath(dir / "空.csv");
    ASSERT_TRUE(l.status) << l.status.reason;
    EXPECT_EQ(l.rows, (Rows{{""}}));
}

TEST(TextList, NotTextIsRefusedWithAReason) {
    const struct {
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"a,b\0c"s, "空字符"},
        {"\xEF\xBB\xBF" "a\xFF", "UTF-8"},
        {"\xFF\xFE" "a\0" "\x00\xD8" "b\0"s, "UTF-16"},  // unpaired surrogate
        {"\xFF\xFE" "a", "UTF-16"},                     // odd byte count
        {"a,\x81\x20", "GB18030"},                      // neither UTF-8 nor GB18030
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const Loaded l = readBytes(c.bytes);
        EXPECT_EQ(l.status.error, OfficeError::NotAWorkbook);
        EXPECT_NE(l.status.reason.find(c.reason), std::string::npos) << l.status.reason;
    }
}

TEST(TextList, BoundsOnRowsColumnsAndCellsPerByte) {
    TextListLimits small;
    small.maxRows = 3;
    small.maxColumns = 3;
    EXPECT_TRUE(readBytes("a\nb\nc\n\n\n", true, small).status);  // empty lines past the limit are nothing
    EXPECT_EQ(readBytes("a\nb\nc\nd\n", true, small).status.error, OfficeError::TooLarge);
    EXPECT_EQ(readBytes("a,b,c,d\n", true, small).status.error, OfficeError::TooLarge);

    // One wide row over many short ones: the table would dwarf the file.
    TextListLimits ratio;
    ratio.minCells = 0;
    ratio.cellsPerByte = 4;
    std::string hostile(1000, ',');
    hostile += "x\n";
    for (int i = 0; i < 1000; ++i) hostile += "y\n";
    const Loaded l = readBytes(hostile, true, ratio);
    EXPECT_EQ(l.status.error, OfficeError::TooLarge);
    EXPECT_NE(l.status.reason.find("1001 行 × 1001 列"), std::string::npos) << l.status.reason;
}

TEST(TextList, SheetNameIsTheBaseNameCutAsSheetNames) {
    EXPECT_EQ(textListSheetName("/d/名单.csv"), "名单");
    EXPECT_EQ(textListSheetName("/d/a.b.TXT"), "a.b");
    EXPECT_EQ(textListSheetName("/d/.csv"), ".csv");  // a name that is all extension stays whole
    EXPECT_EQ(textListSheetName(std::string(40, 'x') + ".csv"), std::string(31, 'x'));
    // 15 four-byte characters are 30 units; the 16th does not fit whole.
    std::string wide;
    for (int i = 0; i < 16; ++i) wide += "𠮟";
    EXPECT_EQ(textListSheetName("/d/" + wide + ".tsv"), wide.substr(0, 15 * 4));
}

TEST(TextList, ContentDecidesBeforeTheExtension) {
    // A workbook saved under a .csv name is read as the workbook it is.
    testing::TempDir dir;
    std::filesystem::copy_file(testing::kFixtures / "workbooks/any_sheets.xlsx", dir / "x.csv");
    OfficeStatus status;
    auto reader = openWorkbook(dir / "x.csv", nullptr, status);
    ASSERT_TRUE(reader) << status.reason;
    EXPECT_GT(reader->sheetCount(), 1);
}

}  // namespace
}  // namespace corrivo::office
