// SPDX-License-Identifier: GPL-3.0-or-later
// Excel 2.x, 3.0 and 4.0 files: the fixture worksheets and files built here
// record by record.
#include "office/OldBiffReader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "import/ImportTestSupport.h"
#include "office/BiffRecords.h"

namespace corrivo::office {
namespace {

using testing::Rows;
using testing::texts;

// Directory of the checked-in old-format workbooks under the shared fixtures root.
const std::filesystem::path kOld = testing::kFixtures / "old-excel";

// Records appended one after another: id, length, body.
struct Biff {
    // The finished file image; tests write it to disk as it is, so the reader sees exactly these
    // bytes with no container around them.
    std::string bytes;
    // Appends one record as a little-endian id, a little-endian body length, then the body, and
    // returns *this so calls chain. The length keeps only its low 16 bits; every body built here
    // is short. For example rec(0x000A, "") appends the four bytes 0A 00 00 00.
    Biff& rec(uint16_t id, const std::string& body) {
        bytes += char(id & 0xFF);
        bytes += char(id >> 8);
        bytes += char(body.size() & 0xFF);
        bytes += char(body.size() >> 8);
        bytes += body;
        return *this;
    }
};
// Little-endian 16-bit field: u16(936) gives the two bytes A8 03.
std::string u16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
// Copies the double's in-memory bytes, which match the file's little-endian IEEE layout only on a
// little-endian host.
std::string f64(double d) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &d, 8);
    return s;
}
// The six bytes that start each cell record: row, column, then XF index, all little-endian.
std::string cell(uint16_t row, uint16_t col, uint16_t xf) { return u16(row) + u16(col) + u16(xf); }

// Opens the file, checks that it has expectSheets sheets, loads the first one and returns its cell
// texts. Failures are recorded as non-fatal expectations. A failed open returns no rows, so the
// caller's comparison fails instead of crashing.
Rows readAll(const std::string& path, int expectSheets = 1) {
    OfficeStatus status;
    auto reader = openWorkbook(path, nullptr, status);
    EXPECT_TRUE(status) << status.reason;
    if (!reader) return {};
    EXPECT_EQ(reader->sheetCount(), expectSheets);
    Worksheet sheet;
    status = reader->loadSheet(0, sheet, nullptr);
    EXPECT_TRUE(status) << status.reason;
    return texts(sheet.cells);
}

TEST(OldBiffReader, FixtureWorksheetsOfEachVersion) {
    // Each holds the same 2 × 2 sheet: a label with LF, and a formula whose
    // text result holds CR LF.
    for (const char* name : {"CRLFX5_2.XLS", "CRLFX5_3.XLS", "CRLFX5_4.XLS"}) {
        // Labels failures with the file name, since all three versions run through the same
        // assertions.
        SCOPED_TRACE(name);
        const std::string path = (kOld / name).string();
        EXPECT_EQ(detectFormat(path), WorkbookFormat::OldBiff);
        OfficeStatus status;
        auto reader = openWorkbook(path, nullptr, status);
        ASSERT_TRUE(reader) << status.reason;
        // The sheet name is expected to be the file name without its extension; name[7] is the
        // version digit after "CRLFX5_".
        EXPECT_EQ(reader->sheetName(0), "CRLFX5_" + std::string(1, name[7]));
        Worksheet sheet;
        ASSERT_TRUE(reader->loadSheet(0, sheet, nullptr));
        // Line breaks inside cell text come through unchanged: a bare LF in the label and CR LF in
        // the formula's text result.
        EXPECT_EQ(texts(sheet.cells), (Rows{{"Normal", "abc\ndef"}, {"Formula", "abc\r\ndef"}}));
    }
}

TEST(OldBiffReader, Biff3CellsShowThroughTheirFormats) {
    // Builds a one-sheet BIFF3 file in memory: a code page, three formats, three XFs that point at
    // them by index, then one cell of each record kind. Each cell names an XF, and through it a
    // format.
    Biff b;
    b.rec(0x0209, u16(0x0300) + u16(0x0010))                 // BOF, BIFF3 worksheet
        .rec(0x0042, u16(936))                                // CODEPAGE: GBK
        .rec(0x001E, std::string("\x07") + "General")        // format 0
        .rec(0x001E, std::string("\x04") + "0.00")           // format 1
        .rec(0x001E, std::string("\x08") + "yyyy/m/d")       // format 2
        .rec(0x0243, std::string("\x00\x00", 2) + std::string(10, '\0'))  // XF 0 → General
        .rec(0x0243, std::string("\x00\x01", 2) + std::string(10, '\0'))  // XF 1 → 0.00
        .rec(0x0243, std::string("\x00\x02", 2) + std::string(10, '\0'))  // XF 2 → date
        .rec(0x0204, cell(0, 0, 0) + u16(4) + "\xD5\xC5\xC8\xFD")         // "张三" in GBK
        .rec(0x0203, cell(0, 1, 1) + f64(1234.5))
        .rec(0x0203, cell(0, 2, 2) + f64(41408))
        .rec(0x027E, cell(1, 0, 0) + u16(0x0002 | (123 << 2)) + u16(0))   // RK integer 123
        .rec(0x0205, cell(1, 1, 0) + std::string("\x01\x00", 2))          // TRUE
        .rec(0x0205, cell(1, 2, 0) + std::string("\x07\x01", 2))          // #DIV/0!
        .rec(0x0206, cell(2, 0, 1) + f64(2.0) + u16(0) + u16(0))          // formula, number result
        .rec(0x000A, "");
    testing::TempDir dir;
    // The non-ASCII file name also checks that such a path can be written and opened.
    const std::string path = dir / "旧表.xls";
    testing::writeFile(path, b.bytes);
    // The expected texts follow from the XFs. 1234.5 under "0.00" shows as 1234.50. Serial 41408
    // under the date format shows as 2013/5/14. The formula in row 2 uses XF 1, so its 2.0 result
    // shows as 2.00. Short rows are padded to three columns with empty texts.
    EXPECT_EQ(readAll(path), (Rows{{"张三", "1234.50", "2013/5/14"}, {"123", "TRUE", "#DIV/0!"}, {"2.00", "", ""}}));
}

// RK numbers: a 30-bit integer or the top 30 bits of a double, each
// optionally divided by 100. The old versions' RK records decode as those
// of BIFF5/8 and .xlsb do.
TEST(OldBiffReader, RkNumbersDecodeAsInLaterVersions) {
    // rk is the 32-bit field as stored, value is what rkValue must return, and shown is the
    // expected cell text.
    struct Case {
        uint32_t rk;
        double value;
        const char* shown;
    };
    // Trace of the second case: 1234 shifted left by 2 is 4936, and the low bits 0x03 mark an
    // integer to be divided by 100, giving 12.34. 0x7FFFFFFE has all 30 payload bits set and only
    // the integer flag, giving 2^29 - 1.
    const Case cases[] = {
        {(123u << 2) | 0x02, 123, "123"},
        {(1234u << 2) | 0x03, 12.34, "12.34"},
        {(uint32_t(-5) << 2) | 0x02, -5, "-5"},
        {(uint32_t(-250) << 2) | 0x03, -2.5, "-2.5"},
        {0x7FFFFFFEu, 536870911, "536870911"},       // the largest integer
        {0x80000002u, -536870912, "-536870912"},     // the smallest
        {0x3FF00000u, 1.0, "1"},                     // top bits of 1.0
        {0x3FE00000u, 0.5, "0.5"},
        {0xC0240000u, -10.0, "-10"},
        {0x40934800u | 0x01, 12.34, "12.34"},        // 1234.0 / 100
        {0x00000000u, 0.0, "0"},
    };
    Biff b;
    b.rec(0x0209, u16(0x0300) + u16(0x0010));
    // Each case goes into column 0 of its own row with XF 0. The 32-bit rk is split into a low
    // half and a high half, so it is stored little-endian.
    for (size_t i = 0; i < std::size(cases); ++i)
        b.rec(0x027E, cell(uint16_t(i), 0, 0) + u16(uint16_t(cases[i].rk)) + u16(uint16_t(cases[i].rk >> 16)));
    b.rec(0x000A, "");
    testing::TempDir dir;
    const std::string path = dir / "rk.xls";
    testing::writeFile(path, b.bytes);
    const Rows rows = readAll(path);
    // The row count is asserted first so that the indexing below stays in range.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].shown);
        // Checks the shared decoder directly and the reader's text for the same bits, so both
        // paths must agree.
        EXPECT_EQ(biff::rkValue(cases[i].rk), cases[i].value);
        EXPECT_EQ(rows[i], (std::vector<std::string>{cases[i].shown}));
    }
}

TEST(OldBiffReader, Biff4WorkbookListsItsWorksheets) {
    Biff b;
    // The three BUNDLESHEET entries list the sheets in file order. Each body is six zero bytes
    // followed by a length-prefixed name.
    b.rec(0x0409, u16(0x0400) + u16(0x0100))                    // BOF, workbook globals
        .rec(0x008F, std::string(6, '\0') + "\x04" + "Data")     // BUNDLESHEET
        .rec(0x008F, std::string(6, '\0') + "\x06" + "Chart1")
        .rec(0x008F, std::string(6, '\0') + "\x04" + "More")
        .rec(0x000A, "");
    // Appends one BIFF4 worksheet substream with a label in A1. It uses the same sheet-type word
    // as the BIFF3 worksheet BOF above, and the format and XF records come before the cell.
    auto sheet = [&](const std::string& text) {
        b.rec(0x0409, u16(0x0400) + u16(0x0010))
            .rec(0x041E, u16(0) + "\x07" + "General")
            .rec(0x0443, std::string(12, '\0'))
            .rec(0x0204, cell(0, 0, 0) + u16(uint16_t(text.size())) + text)
            .rec(0x000A, "");
    };
    sheet("first");
    // The second substream is a chart, matching the "Chart1" entry, so both its name and its
    // substream are expected to drop out of the list.
    b.rec(0x0409, u16(0x0400) + u16(0x0020)).rec(0x000A, "");  // a chart is not a worksheet
    sheet("third");
    testing::TempDir dir;
    const std::string path = dir / "book.xlw";
    testing::writeFile(path, b.bytes);
    OfficeStatus status;
    auto reader = openWorkbook(path, nullptr, status);
    ASSERT_TRUE(reader) << status.reason;
    // Only the two worksheets are counted, and sheet index 1 must map to the third substream, past
    // the chart.
    ASSERT_EQ(reader->sheetCount(), 2);
    EXPECT_EQ(reader->sheetName(0), "Data");
    EXPECT_EQ(reader->sheetName(1), "More");
    Worksheet s;
    ASSERT_TRUE(reader->loadSheet(1, s, nullptr));
    EXPECT_EQ(texts(s.cells), (Rows{{"third"}}));
}

// A cell past the 16384 rows and 256 columns of these versions is damage,
// not a request for a table of billions of cells.
TEST(OldBiffReader, CellsBeyondTheSheetAreRefused) {
    // The cases are one column past the last, one row past the last, and both fields at their
    // 16-bit maximum. A valid label in A1 comes first, so the sheet is readable apart from the far
    // cell.
    for (const auto& [row, column] : {std::pair<uint16_t, uint16_t>{0, 256}, {16384, 0}, {65535, 65535}}) {
        Biff b;
        b.rec(0x0209, u16(0x0300) + u16(0x0010))
            .rec(0x0204, cell(0, 0, 0) + u16(1) + "a")
            .rec(0x0203, cell(row, column, 0) + f64(1))
            .rec(0x000A, "");
        testing::TempDir dir;
        const std::string path = dir / "far.xls";
        testing::writeFile(path, b.bytes);
        OfficeStatus status;
        auto reader = openWorkbook(path, nullptr, status);
        // Opening still succeeds; the bounds are checked only when the sheet's cells are loaded.
        ASSERT_TRUE(reader) << status.reason;
        Worksheet s;
        status = reader->loadSheet(0, s, nullptr);
        EXPECT_FALSE(status) << row << "," << column;
        EXPECT_NE(status.reason.find("超出了 16384 行、256 列"), std::string::npos) << status.reason;
    }
}

TEST(OldBiffReader, TruncatedFilesAreRefusedWithTheirKind) {
    // Reads the whole Excel 4.0 fixture in binary mode.
    const std::string whole = [] {
        std::ifstream in(kOld / "CRLFX5_4.XLS", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    testing::TempDir dir;
    // Cuts inside the first record, in the middle of the file, and just short of the end. The same
    // temporary path is overwritten each time.
    for (size_t cut : {size_t(10), whole.size() / 2, whole.size() - 3}) {
        const std::string path = dir / "cut.xls";
        testing::writeFile(path, whole.substr(0, cut));
        OfficeStatus status;
        auto reader = openWorkbook(path, nullptr, status);
        Worksheet s;
        // A cut file may fail either at open or at load; either way status must end up false.
        if (reader) status = reader->loadSheet(0, s, nullptr);
        EXPECT_FALSE(status) << cut;
        // The reason must name the file's kind even for a 10-byte prefix.
        EXPECT_NE(status.reason.find("Excel 4.0 工作表"), std::string::npos) << status.reason;
    }
}

}  // namespace
}  // namespace corrivo::office
