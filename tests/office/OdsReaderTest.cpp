// SPDX-License-Identifier: GPL-3.0-or-later
// OpenDocument spreadsheets: the real files of other programs in the shared
// fixtures, and flat documents written here for the text rules and bounds.
#include "office/OdsReader.h"

#include <gtest/gtest.h>

#include <chrono>

#include "import/ImportTestSupport.h"

namespace corrivo::office {
namespace {

using testing::Rows;
using testing::texts;

const std::filesystem::path kBooks = testing::kFixtures / "workbooks";

// The result of reading one workbook. While every load succeeds, index i of names, sheets and
// origins refers to the same sheet. After a failed load, names holds one entry more than sheets.
struct Book {
    // Holds the status of the open or of the last load attempted. It stays default-constructed
    // when the reader reports no sheets.
    OfficeStatus status;
    std::vector<std::string> names;
    std::vector<Rows> sheets;
    // Each entry is a sheet's (firstRow, firstColumn), the top-left corner of its used range. It
    // lets the tests check where content starts as well as what it is.
    std::vector<std::pair<int, int>> origins;
};

// Names are taken before each load, and sheets are loaded in index order. The loop stops at the
// first failing sheet and returns what it has so far, carrying that failure.
Book readAll(WorkbookReader& reader) {
    Book b;
    for (int i = 0; i < reader.sheetCount(); ++i) {
        b.names.push_back(reader.sheetName(i));
        Worksheet sheet;
        b.status = reader.loadSheet(i, sheet, nullptr);
        if (!b.status) return b;
        // Only the text of each cell is kept, so all comparisons in this suite are on shown
        // strings.
        b.sheets.push_back(texts(sheet.cells));
        b.origins.emplace_back(sheet.firstRow, sheet.firstColumn);
    }
    return b;
}

// Opens through openWorkbook, the same entry the .xlsx twins below go through. A failed open
// returns the status it set, with empty lists.
Book readPath(const std::filesystem::path& path) {
    Book b;
    auto reader = openWorkbook(path, nullptr, b.status);
    if (!reader) return b;
    return readAll(*reader);
}

// A flat document around the body of one spreadsheet.
std::string flat(const std::string& tables) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles><style:style style:name="ta2" style:family="table"><style:table-properties table:display="false"/></style:style></office:automatic-styles>
<office:body><office:spreadsheet>)" +
           tables + "</office:spreadsheet></office:body></office:document>";
}

// The true argument selects the flat single-document form. Default limits are the reader's
// ordinary bounds; some tests pass tighter ones. The document is read from memory, without a file.
Book readFlat(const std::string& doc, OdsLimits limits = {}) {
    OdsReader reader(true, limits);
    Book b;
    b.status = reader.openMemory(doc, nullptr);
    if (!b.status) return b;
    return readAll(reader);
}

// Rooted at CORRIVO_SOURCE_DIR, so these files are found whatever the working directory.
const std::filesystem::path kOwn = std::filesystem::path(CORRIVO_SOURCE_DIR) / "tests/office/data/ods";

// kinds.ods and kinds.fods were saved by LibreOffice Calc 7.4: leading zeros
// and an 18-digit ID as text, a grouped amount and a date as displayed, a
// cell repeated over three columns, a merged area over covered cells, rows
// of 16,384 repeated empty cells, and a hidden second sheet.
TEST(OdsReader, LibreOfficeFileInPackageAndFlatForm) {
    // The grid is five columns wide even though some rows hold 16,384 repeated empty cells,
    // because only the used range is kept. The merged cell's two paragraphs join with a newline.
    // The ID keeps all 18 digits because it is text.
    const Rows sheet{{"编号", "姓名", "身份证号", "金额", "日期"},
                     {"00123", "张三", "110101199003071234", "1,234.50", "2024-03-15"},
                     {"同", "同", "同", "", ""},
                     {"同", "同", "同", "", ""},
                     {"同", "同", "同", "", ""},
                     {"", "", "", "", ""},
                     {"合并\n两行", "", "", "", ""},
                     {"", "", "", "右", ""},
                     {"", "", "", "", ""},
                     {"", "", "", "", ""},
                     {"", "", "", "", ""},
                     {"末行", "", "", "", ""}};
    // The packaged and the flat file must read identically, so both forms are checked against one
    // grid.
    for (const char* name : {"kinds.ods", "kinds.fods"}) {
        SCOPED_TRACE(name);
        const Book b = readPath(kOwn / name);
        ASSERT_TRUE(b.status) << b.status.reason;
        EXPECT_EQ(b.names, (std::vector<std::string>{"登记", "隐藏"}));
        ASSERT_EQ(b.sheets.size(), 2u);
        EXPECT_EQ(b.sheets[0], sheet);
        EXPECT_EQ(b.sheets[1], (Rows{{"藏"}}));
        // Only the hidden sheet's origin is checked: its one cell sits one row down and one column
        // in.
        EXPECT_EQ(b.origins[1], std::make_pair(1, 1));
    }
}

// The same lists saved from .xlsx by LibreOffice read as the .xlsx does.
TEST(OdsReader, ListsSavedByLibreOfficeMatchTheirWorkbookTwins) {
    for (const char* stem : {"名单", "户籍"}) {
        SCOPED_TRACE(stem);
        const Book ods = readPath(kOwn / (std::string(stem) + ".ods"));
        // Comparing origins too means both readers must agree on where the used range starts, not
        // only on its contents.
        const Book xlsx = readPath(testing::kCn / (std::string(stem) + ".xlsx"));
        ASSERT_TRUE(ods.status) << ods.status.reason;
        ASSERT_TRUE(xlsx.status) << xlsx.status.reason;
        EXPECT_EQ(ods.names, xlsx.names);
        EXPECT_EQ(ods.sheets, xlsx.sheets);
        EXPECT_EQ(ods.origins, xlsx.origins);
    }
}

TEST(OdsReader, MergedAndCoveredCellsOfRealFiles) {
    Book b = readPath(kBooks / "merged_cells.ods");
    ASSERT_TRUE(b.status) << b.status.reason;
    // The last row shows only "C": the cells covered by merges above come out empty.
    EXPECT_EQ(b.sheets.at(0), (Rows{{"A", "B", "C"}, {"A", "B", "C"}, {"", "", "C"}}));
    // The covered cell under a merge holds "a3" in the file but shows nothing.
    b = readPath(kBooks / "covered.ods");
    ASSERT_TRUE(b.status) << b.status.reason;
    EXPECT_EQ(b.sheets.at(0), (Rows{{"a1"}, {"a2"}}));
}

// The clock starts before the open, so the bound below covers opening as well as loading all three
// sheets.
TEST(OdsReader, RepeatedRowsAndSixteenThousandColumnRowsExpandOnlyWithinContent) {
    const auto start = std::chrono::steady_clock::now();
    const Book b = readPath(kBooks / "number_rows_repeated.ods");
    ASSERT_TRUE(b.status) << b.status.reason;
    // The empty rows between content rows are kept so that later rows stay in place.
    const Rows sheet{{"A", "B"}, {"C", "D"}, {"C", "D"}, {"", ""}, {"", ""}, {"C", "D"}, {"", ""}, {"C", "D"}};
    EXPECT_EQ(b.names, (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
    ASSERT_EQ(b.sheets.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.sheets[size_t(i)], sheet) << i;
        EXPECT_EQ(b.origins[size_t(i)], std::make_pair(i, 0));  // one more empty row above each time
    }
    // Rows repeated a million times over 16384 empty columns are not walked
    // cell by cell (a loose bound; the benchmarks measure).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(OdsReader, HiddenSheetsAreTablesInOrderAndRichTextJoinsItsRuns) {
    Book b = readPath(kBooks / "any_sheets.ods");
    ASSERT_TRUE(b.status) << b.status.reason;
    // The check is at least two, so further sheets in the file do not fail the test.
    ASSERT_GE(b.names.size(), 2u);
    EXPECT_EQ(b.names[0], "Visible");
    EXPECT_EQ(b.names[1], "Hidden");
    EXPECT_EQ(b.sheets[0].at(0), (std::vector<std::string>{"1", "2"}));

    b = readPath(kBooks / "richtext_issue.ods");
    ASSERT_TRUE(b.status) << b.status.reason;
    // The text runs are joined with no separator between them.
    EXPECT_EQ(b.sheets.at(0), (Rows{{"abc"}}));

    // The comment on a cell is not its text.
    b = readPath(kBooks / "with-annotation.ods");
    ASSERT_TRUE(b.status) << b.status.reason;
    EXPECT_EQ(b.sheets.at(0), (Rows{{"cell a.1"}}));
}

TEST(OdsReader, EncryptedPackageIsRefusedAsSuch) {
    const Book b = readPath(kBooks / "pass_protected.ods");
    // The status comes from openWorkbook itself, so the refusal happens at open, before any sheet
    // is read.
    EXPECT_EQ(b.status.error, OfficeError::Encrypted) << b.status.reason;
}

TEST(OdsReader, CellTextFromParagraphsSpacesTabsAndBreaks) {
    // A float cell with a paragraph shows the paragraph ("50%"), not its value 0.5. Paragraphs
    // join with a newline and spans stay inline. text:s with c="3" gives three spaces and a bare
    // one gives one space; tab gives \t and line-break gives \n. Edge spaces and entities are
    // kept. A string-value with no paragraph shows that value.
    const Book b = readFlat(flat(R"(
<table:table table:name="名单"><table:table-row>
 <table:table-cell office:value-type="float" office:value="0.5"><text:p>50%</text:p></table:table-cell>
 <table:table-cell><text:p>第一段</text:p><text:p>第二<text:span>段</text:span></text:p></table:table-cell>
 <table:table-cell><text:p>a<text:s text:c="3"/>b<text:s/>c<text:tab/>d<text:line-break/>e</text:p></table:table-cell>
 <table:table-cell><text:p>  lead &amp; trail  </text:p></table:table-cell>
 <table:table-cell office:value-type="string" office:string-value="x"/>
 <table:table-cell><text:p>00123</text:p></table:table-cell>
</table:table-row></table:table>
<table:table table:name="隐藏" table:style-name="ta2"><table:table-row><table:table-cell><text:p>h</text:p></table:table-cell></table:table-row></table:table>)"));
    ASSERT_TRUE(b.status) << b.status.reason;
    EXPECT_EQ(b.names, (std::vector<std::string>{"名单", "隐藏"}));
    EXPECT_EQ(b.sheets.at(0),
              (Rows{{"50%", "第一段\n第二段", "a   b c\td\ne", "  lead & trail  ", "x", "00123"}}));
    // The second table names the ta2 style, so it is hidden, yet it is still listed and read in
    // order.
    EXPECT_EQ(b.sheets.at(1), (Rows{{"h"}}));
}

// Cells that hold a value but no paragraph (as generators other than
// LibreOffice write them) show the value as the default format of its type
// shows it; a paragraph, even an empty one, stays the cell's text.
TEST(OdsReader, ValueOnlyCellsShowTheirValue) {
    // A few traced cases. The 18-digit float keeps 15 significant digits, 110101199003071, and
    // zeros follow. "23:59:59.6" rounds up into the next day, and 59.5 seconds rounds up to a
    // whole minute. Durations count hours past 24, so P1DT2H gives 26:00:00. A known currency
    // takes a symbol, CHF takes its code and a space, and a missing currency gives only grouping
    // and two decimals.
    const struct {
        const char* attributes;
        const char* shown;
    } cases[] = {
        {R"(office:value-type="float" office:value="1234.5")", "1234.5"},
        {R"(office:value-type="float" office:value="-0.25")", "-0.25"},
        {R"(office:value-type="float" office:value="110101199003071234")", "110101199003071000"},
        {R"(office:value-type="float" office:value="1e21")", "1E+21"},
        {R"(office:value="42")", "42"},  // no type: a number
        {R"(office:value-type="percentage" office:value="0.125")", "12.5%"},
        {R"(office:value-type="percentage" office:value="0.07")", "7%"},
        {R"(office:value-type="currency" office:currency="CNY" office:value="1234.5")", "¥1,234.50"},
        {R"(office:value-type="currency" office:currency="USD" office:value="-5")", "-$5.00"},
        {R"(office:value-type="currency" office:currency="EUR" office:value="0.004")", "€0.00"},
        {R"(office:value-type="currency" office:currency="CHF" office:value="2")", "CHF 2.00"},
        {R"(office:value-type="currency" office:value="1000000")", "1,000,000.00"},
        {R"(office:value-type="date" office:date-value="2024-03-15")", "2024-03-15"},
        {R"(office:value-type="date" office:date-value="2024-03-15T00:00:00")", "2024-03-15"},
        {R"(office:value-type="date" office:date-value="2024-03-15T13:45:07")", "2024-03-15 13:45:07"},
        {R"(office:value-type="date" office:date-value="2024-12-31T23:59:59.6")", "2025-01-01"},
        {R"(office:value-type="date" office:date-value="2024-03-15T08:00:00Z")", "2024-03-15 08:00:00"},
        {R"(office:value-type="time" office:time-value="PT13H45M00S")", "13:45:00"},
        {R"(office:value-type="time" office:time-value="PT36H00M00S")", "36:00:00"},
        {R"(office:value-type="time" office:time-value="P1DT2H")", "26:00:00"},
        {R"(office:value-type="time" office:time-value="-PT1H30M")", "-01:30:00"},
        {R"(office:value-type="time" office:time-value="PT0H0M59.5S")", "00:01:00"},
        {R"(office:value-type="boolean" office:boolean-value="true")", "TRUE"},
        {R"(office:value-type="boolean" office:boolean-value="false")", "FALSE"},
        {R"(office:value-type="string" office:string-value="00123")", "00123"},
        {R"(office:value-type="string" office:string-value="  张三 &amp; 李四  ")", "  张三 & 李四  "},
        {R"(office:string-value="无类型")", "无类型"},
        // Values that do not parse are shown as written, never dropped.
        {R"(office:value-type="float" office:value="1,5")", "1,5"},
        {R"(office:value-type="date" office:date-value="15.03.2024")", "15.03.2024"},
        {R"(office:value-type="time" office:time-value="P1Y")", "P1Y"},
        {R"(office:value-type="boolean" office:boolean-value="yes")", "yes"},
        {R"(office:value-type="void")", ""},
        {R"(office:value-type="float")", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        // The opening tag is left unclosed so that each use below can end it differently.
        const std::string cell = std::string("<table:table-cell ") + c.attributes;
        // Each case gives five cells: a self-closing one, one repeated over two columns with an
        // empty body, one with a paragraph, one with an empty paragraph, and a final "末". The
        // first three show the value; the paragraph cells show their text, even when it is empty.
        const Book b = readFlat(flat(R"(<table:table table:name="S"><table:table-row>)" + cell +
                                     R"(/><table:table-cell table:number-columns-repeated="2" )" + c.attributes +
                                     "></table:table-cell>" + cell +
                                     R"(><text:p>显示</text:p></table:table-cell>)" + cell +
                                     "><text:p/></table:table-cell><table:table-cell><text:p>末</text:p>"
                                     "</table:table-cell></table:table-row></table:table>"));
        ASSERT_TRUE(b.status) << b.status.reason;
        // A cell that shows nothing leaves the used range starting further right.
        const Rows expected = *c.shown ? Rows{{c.shown, c.shown, c.shown, "显示", "", "末"}} : Rows{{"显示", "", "末"}};
        EXPECT_EQ(b.sheets.at(0), expected);
    }
}

TEST(OdsReader, RepeatedContentExpandsAndRowGroupsAreEntered) {
    // There are 1,048,000 empty rows, then 2 content rows, then 576 empty rows, ending past
    // 1,048,576 rows in all. The file is still accepted, because only content beyond the bound is
    // refused (see pastLastRow below). Each content row spans 2 + 3 + 1 + 16,378 = 16,384 columns.
    // The row group and header rows are entered, and the covered cells' "hidden" shows as empty.
    const Book b = readFlat(flat(R"(
<table:table table:name="S">
 <table:table-column table:number-columns-repeated="16384"/>
 <table:table-row table:number-rows-repeated="1048000"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>
 <table:table-row-group><table:table-header-rows>
  <table:table-row table:number-rows-repeated="2">
   <table:table-cell table:number-columns-repeated="2"><text:p>x</text:p></table:table-cell>
   <table:covered-table-cell table:number-columns-repeated="3"><text:p>hidden</text:p></table:covered-table-cell>
   <table:table-cell><text:p>y</text:p></table:table-cell>
   <table:table-cell table:number-columns-repeated="16378"/>
  </table:table-row>
 </table:table-header-rows></table:table-row-group>
 <table:table-row table:number-rows-repeated="576"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>
</table:table>)"));
    ASSERT_TRUE(b.status) << b.status.reason;
    EXPECT_EQ(b.sheets.at(0), (Rows{{"x", "x", "", "", "", "y"}, {"x", "x", "", "", "", "y"}}));
    // Origins count from zero: the content starts right after the 1,048,000 empty rows.
    EXPECT_EQ(b.origins.at(0), std::make_pair(1048000, 0));
}

TEST(OdsReader, ContentPastTheSheetOrTheCellBoundIsRefused) {
    // The repeated row fills rows up to 1,048,576, so the "x" falls on the row past that bound.
    const std::string pastLastRow = flat(R"(<table:table table:name="S">
 <table:table-row table:number-rows-repeated="1048576"><table:table-cell/></table:table-row>
 <table:table-row><table:table-cell><text:p>x</text:p></table:table-cell></table:table-row></table:table>)");
    EXPECT_EQ(readFlat(pastLastRow).status.error, OfficeError::TooLarge);

    // Here the "x" falls on column 16,385, past 16,384 repeated empty cells.
    const std::string pastLastColumn = flat(R"(<table:table table:name="S"><table:table-row>
 <table:table-cell table:number-columns-repeated="16384"/><table:table-cell><text:p>x</text:p></table:table-cell>
 </table:table-row></table:table>)");
    EXPECT_EQ(readFlat(pastLastColumn).status.error, OfficeError::TooLarge);

    // A tiny file claiming a million rows of content meets the cell bound.
    OdsLimits limits;
    limits.maxCells = 1000;
    // The content is 1,000,000 rows of 2 cells, so 2,000,000 cells against a bound of 1,000.
    const std::string manyRows = flat(R"(<table:table table:name="S">
 <table:table-row table:number-rows-repeated="1000000"><table:table-cell table:number-columns-repeated="2"><text:p>x</text:p></table:table-cell></table:table-row></table:table>)");
    EXPECT_EQ(readFlat(manyRows, limits).status.error, OfficeError::TooLarge);

    // A row of a cell repeated 999,999,999 times, itself repeated as often
    // (a file of 1000 bytes from another reader's suite), is refused at once.
    const Book dos = readPath(kBooks / "issue_594_dos.ods");
    EXPECT_EQ(dos.status.error, OfficeError::TooLarge) << dos.status.reason;

    // A small file's repeats meet the bound proportional to its size.
    OdsLimits proportional;
    proportional.minCells = 1000;
    proportional.cellsPerFileByte = 1;
    // 100,000 cells of content against a bound set from minCells, cellsPerFileByte and a document
    // of a few hundred bytes. The next line shows that the default limits accept the same file.
    const std::string repeatedRows = flat(R"(<table:table table:name="S">
 <table:table-row table:number-rows-repeated="100000"><table:table-cell><text:p>x</text:p></table:table-cell></table:table-row></table:table>)");
    EXPECT_EQ(readFlat(repeatedRows, proportional).status.error, OfficeError::TooLarge);
    EXPECT_TRUE(readFlat(repeatedRows).status);

    // Spaces written as a count, repeated over columns and rows, meet the
    // bound on the sheet's text.
    OdsLimits text;
    text.maxSheetTextBytes = 100000;
    // There are 100 × 100 cells of 30,000 spaces each, which is 300,000,000 bytes of text against
    // the 100,000 bound.
    const std::string spaces = flat(R"(<table:table table:name="S">
 <table:table-row table:number-rows-repeated="100"><table:table-cell table:number-columns-repeated="100"><text:p><text:s text:c="30000"/></text:p></table:table-cell></table:table-row></table:table>)");
    EXPECT_EQ(readFlat(spaces, text).status.error, OfficeError::TooLarge);
}

TEST(OdsReader, NotASpreadsheetOrDamagedGivesAReason) {
    // The first case is an office document whose body is text rather than a spreadsheet. The
    // second is not an office document at all. The third opens a table and a row and never closes
    // them.
    const struct {
        std::string doc;
        OfficeError error;
    } cases[] = {
        {R"(<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"><office:body><office:text/></office:body></office:document>)",
         OfficeError::NotAWorkbook},
        {"<root/>", OfficeError::NotAWorkbook},
        {flat("<table:table table:name=\"S\"><table:table-row>"), OfficeError::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        EXPECT_EQ(readFlat(c.doc).status.error, c.error) << readFlat(c.doc).status.reason;
    }
}

// Damaged copies of the LibreOffice files (seeded truncations and byte
// flips): each is read or refused with a reason, and never crashes.
TEST(OdsReader, DamagedCopiesAreReadOrRefusedWithAReason) {
    // For each file: five truncations (at 10 bytes, 100 bytes, a third, a half, and 30 bytes short
    // of the end), then 24 flipped copies. The first 12 flipped copies get 4 flips and the rest
    // get 64.
    for (const char* name : {"kinds.ods", "kinds.fods"}) {
        const std::string whole = testing::readFile((kOwn / name).string());
        const bool flatDocument = std::string(name).ends_with(".fods");
        std::vector<std::string> copies;
        for (size_t cut : {size_t(10), size_t(100), whole.size() / 3, whole.size() / 2, whole.size() - 30})
            copies.push_back(whole.substr(0, cut));
        // A fixed seed makes the same damaged copies every run, so a failure can be repeated.
        uint64_t state = 20261214;
        for (int round = 0; round < 24; ++round) {
            std::string copy = whole;
            for (int i = 0; i < (round < 12 ? 4 : 64); ++i) {
                // A linear congruential step. The bits above 33 pick the position, and bits from
                // 20 up pick the mask. The mask lies in 1..255, never 0, so each flip changes its
                // byte.
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                copy[size_t(state >> 33) % copy.size()] ^= char(1 + (state >> 20) % 255);
            }
            copies.push_back(std::move(copy));
        }
        for (size_t i = 0; i < copies.size(); ++i) {
            SCOPED_TRACE(std::string(name) + " copy " + std::to_string(i));
            // The flat flag matches the file's form, and default limits apply.
            OdsReader reader(flatDocument);
            OfficeStatus status = reader.openMemory(copies[i], nullptr);
            // Loading stops at the first failed sheet, as readAll does.
            for (int k = 0; status && k < reader.sheetCount(); ++k) {
                Worksheet sheet;
                status = reader.loadSheet(k, sheet, nullptr);
            }
            // Only refused copies are checked. A copy that reads passes whatever text it yields.
            if (!status) {
                EXPECT_FALSE(status.reason.empty());
            }
        }
    }
}

TEST(OdsReader, SheetsCanBeLoadedInAnyOrder) {
    OfficeStatus status;
    auto reader = openWorkbook((kBooks / "number_rows_repeated.ods").string(), nullptr, status);
    ASSERT_TRUE(reader) << status.reason;
    Worksheet second, first, again;
    // Sheet 1 is loaded before sheet 0 and then again. Each load must stand alone, without
    // depending on which sheet was read before it.
    ASSERT_TRUE(reader->loadSheet(1, second, nullptr));
    ASSERT_TRUE(reader->loadSheet(0, first, nullptr));
    ASSERT_TRUE(reader->loadSheet(1, again, nullptr));
    // These match the origins found above, where sheet i starts at row i.
    EXPECT_EQ(second.firstRow, 1);
    EXPECT_EQ(first.firstRow, 0);
    EXPECT_EQ(texts(again.cells), texts(second.cells));
}

}  // namespace
}  // namespace corrivo::office
