// SPDX-License-Identifier: GPL-3.0-or-later
// The .xls reader on small workbooks built record by record, each showing one
// rule: 8-bit code-page strings of BIFF5, shared strings split over CONTINUE
// records, the kinds of cell records, the used range, sheet kinds, and the
// refusal of broken or foreign files with the right kind of reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "office/BiffRecords.h"
#include "office/OleFile.h"
#include "office/XlsReader.h"
#include "support/RecordingPort.h"
#include "support/TempDir.h"

namespace corrivo::office {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using namespace biff;

// Little-endian bytes of one record's data.
struct Bytes {
    // Record data in write order; every multi-byte value goes low byte first.
    std::string s;
    Bytes& u8(uint8_t v) {
        s.push_back(char(v));
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    // Copies the IEEE-754 bits of d and writes them low word first, which is the little-endian
    // double a NUMBER or FORMULA result holds.
    Bytes& f64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return u32(uint32_t(bits)).u32(uint32_t(bits >> 32));
    }
    Bytes& raw(std::string_view b) {
        s.append(b);
        return *this;
    }
    // BIFF8 string: length field, option byte, characters (8-bit when all < 256).
    Bytes& str8(std::u16string_view t, int lenBytes = 2) {
        // lenBytes is 1 for BOUNDSHEET names and 2 for cell and shared strings, and the length
        // counts characters, not bytes. One character above 0xFF switches the whole string to
        // 16-bit: "café" stays at one byte per character, while "中" gets option byte 1 and two
        // bytes per character.
        if (lenBytes == 1)
            u8(uint8_t(t.size()));
        else
            u16(uint16_t(t.size()));
        bool wide = false;
        for (char16_t c : t) wide |= c > 0xFF;
        u8(wide ? 1 : 0);
        for (char16_t c : t) wide ? u16(c) : u8(uint8_t(c));
        return *this;
    }
};

// Appends one record: a 2-byte id, a 2-byte data length (the low 16 bits of the data size), then
// the data.
void put(RecordBuffer& b, uint16_t id, const Bytes& data = {}) {
    b.u16(id);
    b.u16(uint16_t(data.s.size()));
    b.raw(data.s);
}

// The common head of cell records is row, column, then XF index, 6 bytes in all.
Bytes cellHead(uint16_t row, uint16_t column, uint16_t xf = 0) { return Bytes().u16(row).u16(column).u16(xf); }

// A workbook stream: globals, then the sheets; BOUNDSHEET offsets filled in.
class Book {
public:
    // A biff value below 8 switches the sheet names, the BOF and the stream layout to the BIFF5
    // forms.
    explicit Book(int biff = 8) : biff_(biff) {}

    RecordBuffer globals;  // records after the globals BOF
    struct Sheet {
        std::string nameBytes;  // the BOUNDSHEET name field as stored
        uint8_t hidden = 0;
        uint8_t type = 0;       // 0 worksheet, 2 chart
        RecordBuffer records;   // records after the sheet's BOF
        // Set to false to leave the sheet without its closing EOF, so that truncation cases can be
        // built.
        bool eof = true;
        uint32_t offset = 0;    // BOUNDSHEET offset to store instead of the real one
    };
    std::vector<Sheet> sheets;

    // BIFF8 names use the 1-byte-length string with an option byte. BIFF5 names are a length byte
    // followed by one byte per character, so only characters below 256 survive there.
    Sheet& sheet(std::u16string_view name, uint8_t type = 0) {
        Sheet s;
        s.nameBytes = biff_ >= 8 ? Bytes().str8(name, 1).s : Bytes().u8(uint8_t(name.size())).s;
        if (biff_ < 8)
            for (char16_t c : name) s.nameBytes.push_back(char(c));
        s.type = type;
        sheets.push_back(std::move(s));
        return sheets.back();
    }
    // For names stored in a code page, such as the bytes of the BIFF5 test, the field is kept
    // exactly as given, and the sheet is a visible worksheet.
    Sheet& sheetBytes(std::string nameBytes) {
        Sheet s;
        s.nameBytes = std::move(nameBytes);
        sheets.push_back(std::move(s));
        return sheets.back();
    }

    // The BIFF8 BOF carries 8 more bytes after the version, type and two 2-byte fields, so its
    // data is 16 bytes against 8 for BIFF5.
    Bytes bof(uint16_t type) const {
        Bytes b;
        b.u16(biff_ >= 8 ? kBiff8 : kBiff5).u16(type).u16(0).u16(0);
        if (biff_ >= 8) b.u32(0).u32(0);
        return b;
    }

    // Builds the stream in two passes. First the globals substream is written with each BOUNDSHEET
    // offset left at zero. Then each sheet substream is appended and its start is written back
    // into its offset field.
    std::string stream() const {
        RecordBuffer g;
        put(g, kBof, bof(kBofGlobals));
        g.raw(globals.bytes());
        std::vector<size_t> at;
        for (const Sheet& s : sheets) {
            // The +4 skips the record header, because the offset is the first field of the
            // BOUNDSHEET data.
            at.push_back(g.size() + 4);
            put(g, kBoundSheet, Bytes().u32(0).u8(s.hidden).u8(s.type).raw(s.nameBytes));
        }
        put(g, kEof);
        std::string out = g.bytes();
        for (size_t i = 0; i < sheets.size(); ++i) {
            // A zero offset means the real one, the current end of out, where this sheet's BOF
            // goes next. A nonzero offset is stored as given, so a test can point past the stream.
            const uint32_t offset = sheets[i].offset ? sheets[i].offset : uint32_t(out.size());
            for (int k = 0; k < 4; ++k) out[at[i] + size_t(k)] = char((offset >> (8 * k)) & 0xFF);
            RecordBuffer b;
            // Chart sheets (type 2) get BOF type 0x0020, the same type the embedded-chart test
            // uses; every other sheet gets the worksheet BOF.
            put(b, kBof, bof(sheets[i].type == 2 ? 0x0020 : kBofWorksheet));
            b.raw(sheets[i].records.bytes());
            if (sheets[i].eof) put(b, kEof);
            out += b.bytes();
        }
        return out;
    }

private:
    int biff_;
};

// Writes the streams into a new compound file at path and returns path so the call can feed load.
// A write failure is reported through EXPECT_TRUE but does not stop the test.
std::string writeOle(const std::string& path, const std::vector<std::pair<std::string, std::string>>& streams) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<OleStream> list;
    for (auto& [name, data] : streams) list.push_back(OleStream{name, data});
    std::string error;
    EXPECT_TRUE(writeOleStreams(f, list, error)) << error;
    std::fclose(f);
    return path;
}

// The result of opening one file and loading each sheet; names, sheets and loads share indexes.
struct Loaded {
    OfficeStatus open;
    std::vector<Worksheet> sheets;
    std::vector<OfficeStatus> loads;
    std::vector<std::string> names;
};

// When open fails, the three vectors stay empty. Otherwise every sheet is loaded, even after an
// earlier load has failed, and its status is kept beside the worksheet as it was left.
Loaded load(const std::string& path, UserPort* port = nullptr) {
    Loaded l;
    XlsReader reader;
    l.open = reader.open(path, port);
    if (!l.open) return l;
    for (int i = 0; i < reader.sheetCount(); ++i) {
        l.names.push_back(reader.sheetName(i));
        Worksheet w;
        l.loads.push_back(reader.loadSheet(i, w, port));
        l.sheets.push_back(std::move(w));
    }
    return l;
}

// The default stream name is Workbook; the BIFF5 tests pass "Book" instead.
Loaded loadBook(const TempDir& dir, const Book& book, const std::string& streamName = "Workbook") {
    return load(writeOle(dir / "book.xls", {{streamName, book.stream()}}));
}

// The bytes are taken as given, with no conversion, to stand for text already in a code page.
std::string gbk(std::initializer_list<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// --- BIFF5 ------------------------------------------------------------------

TEST(XlsReader, Biff5StringsAreDecodedFromTheWorkbookCodePage) {
    TempDir dir;
    Book book(5);
    // The CODEPAGE record sets the code page that every 8-bit string below is decoded with,
    // including the sheet name.
    put(book.globals, kCodepage, Bytes().u16(936));
    const std::string zhang = gbk({0xD5, 0xC5, 0xC8, 0xFD});  // 张三
    const std::string li = gbk({0xC0, 0xEE, 0xCB, 0xC4});     // 李四
    const std::string wang = gbk({0xCD, 0xF5, 0xCE, 0xE5});   // 王五
    // A custom format (BIFF5 form: id, 1-byte length, 8-bit text) on XF 1.
    put(book.globals, kFormat, Bytes().u16(164).u8(4).raw("0.00"));
    // A BIFF5 XF here is the font index, the format index and 12 zero bytes. XF 0 uses format 0
    // and XF 1 uses the custom format 164.
    put(book.globals, kXf, Bytes().u16(0).u16(0).raw(std::string(12, '\0')));
    put(book.globals, kXf, Bytes().u16(0).u16(164).raw(std::string(12, '\0')));
    auto& s = book.sheetBytes(Bytes().u8(4).raw(gbk({0xC3, 0xFB, 0xB5, 0xA5})).s);  // 名单
    put(s.records, kLabel, cellHead(0, 0).u16(4).raw(zhang));
    // RSTRING has the same text form as LABEL, followed by a run count byte (1) and one 2-byte
    // run, which must be skipped and not shown.
    put(s.records, kRString, cellHead(0, 1).u16(4).raw(li).u8(1).u8(0).u8(0));
    // XF 1 carries the format "0.00", so 12.5 is expected as "12.50".
    put(s.records, kNumber, cellHead(1, 0, 1).f64(12.5));
    // FORMULA: the cell head, then an 8-byte result whose first byte 0 and last two bytes 0xFFFF
    // mark a string result held in the next STRING record, then flags, a reserved u32 and a
    // formula length of 0.
    put(s.records, kFormula, cellHead(1, 1).u32(0).u32(0xFFFF0000).u16(0).u32(0).u16(0));
    // A BIFF5 STRING is a 2-byte length followed by code-page bytes, with no option byte.
    put(s.records, kString, Bytes().u16(4).raw(wang));

    Loaded l = loadBook(dir, book, "Book");
    ASSERT_TRUE(l.open.ok()) << l.open.reason;
    ASSERT_EQ(l.names, std::vector<std::string>{"名单"});
    ASSERT_TRUE(l.loads[0].ok()) << l.loads[0].reason;
    const Table& t = l.sheets[0].cells;
    EXPECT_EQ(t.cellString(0, 0), "张三");
    EXPECT_EQ(t.cellString(0, 1), "李四");
    EXPECT_EQ(t.cellString(1, 0), "12.50");
    EXPECT_EQ(t.cellString(1, 1), "王五");
}

TEST(XlsReader, Biff5WithoutCodepageReadsWestern) {
    TempDir dir;
    Book book(5);
    auto& s = book.sheet(u"S");
    // The byte 0xE9 lies outside ASCII. With no CODEPAGE record it must decode as a Western
    // character, giving "café".
    put(s.records, kLabel, cellHead(0, 0).u16(4).raw("caf\xE9"));
    Loaded l = loadBook(dir, book, "Book");
    ASSERT_TRUE(l.open.ok() && l.loads[0].ok());
    EXPECT_EQ(l.sheets[0].cells.cellString(0, 0), "café");
}

// --- Shared strings ---------------------------------------------------------

TEST(XlsReader, SharedStringsSplitOverContinueRecords) {
    TempDir dir;
    Book book;
    // SST: "abc"; then "xyz中文再" whose characters break after "xyz" and go on
    // 16-bit in the CONTINUE (which restates the option byte); then "后",
    // whose header opens the next CONTINUE (no option byte there); then a rich
    // string whose run data straddles a boundary; then "尾".
    Bytes sst;
    // The total and unique counts are both 5, followed by "abc" as an 8-bit string.
    sst.u32(5).u32(5).str8(u"abc");
    // The header declares 6 characters in 8-bit form, but only 3 of them are in this record.
    sst.u16(6).u8(0).raw("xyz");
    put(book.globals, kSst, sst);
    Bytes c1;
    // Option byte 1 means the remaining three characters continue as 16-bit.
    c1.u8(1).u16(u'中').u16(u'文').u16(u'再');
    put(book.globals, kContinue, c1);
    Bytes c2;
    c2.str8(u"后");
    // Length 2, option 0x08 (rich text), run count 2, the text "rt", then the first 4-byte run.
    // The second run falls into the next CONTINUE, so the reader must skip 8 run bytes across the
    // boundary.
    c2.u16(2).u8(0x08).u16(2).raw("rt").u32(0x00010000);  // first run here …
    put(book.globals, kContinue, c2);
    Bytes c3;
    c3.u32(0x00020001).str8(u"尾");  // … the second in the next record
    put(book.globals, kContinue, c3);
    // An EXTSST follows the SST; its content is not checked here.
    put(book.globals, kExtSst, Bytes().u16(8));
    auto& s = book.sheet(u"S");
    // Row i holds shared string i, so rows 0 to 4 read the five strings in order.
    for (uint32_t i = 0; i < 5; ++i) put(s.records, kLabelSst, cellHead(uint16_t(i), 0).u32(i));
    // A formula's string result continued in a CONTINUE record.
    put(s.records, kFormula, cellHead(5, 0).u32(0).u32(0xFFFF0000).u16(0).u32(0).u16(0));
    // Length 4, 8-bit, "ab"; the last two characters follow as 16-bit in the CONTINUE, whose first
    // byte restates the option.
    put(s.records, kString, Bytes().u16(4).u8(0).raw("ab"));
    put(s.records, kContinue, Bytes().u8(1).u16(u'文').u16(u'字'));

    Loaded l = loadBook(dir, book);
    ASSERT_TRUE(l.open.ok()) << l.open.reason;
    ASSERT_TRUE(l.loads[0].ok()) << l.loads[0].reason;
    const Table& t = l.sheets[0].cells;
    EXPECT_EQ(t.cellString(0, 0), "abc");
    EXPECT_EQ(t.cellString(1, 0), "xyz中文再");
    EXPECT_EQ(t.cellString(2, 0), "后");
    EXPECT_EQ(t.cellString(3, 0), "rt");
    EXPECT_EQ(t.cellString(4, 0), "尾");
    EXPECT_EQ(t.cellString(5, 0), "ab文字");
}

TEST(XlsReader, SharedStringCountIsNotTrusted) {
    // Four billion strings declared but one there: nothing is reserved for
    // the rest. One declared but two there: the second is read as well.
    const struct {
        uint32_t declared;
        std::vector<std::u16string> strings;
    } cases[] = {{0xFFFFFFFF, {u"只有一个"}}, {1, {u"第一", u"第二"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared);
        TempDir dir;
        Book book;
        Bytes sst;
        // The total and the unique count are both set to the declared number.
        sst.u32(c.declared).u32(c.declared);
        for (const auto& text : c.strings) sst.str8(text);
        put(book.globals, kSst, sst);
        auto& s = book.sheet(u"S");
        for (uint32_t i = 0; i < c.strings.size(); ++i) put(s.records, kLabelSst, cellHead(uint16_t(i), 0).u32(i));
        Loaded l = loadBook(dir, book);
        ASSERT_TRUE(l.open.ok()) << l.open.reason;
        ASSERT_TRUE(l.loads[0].ok()) << l.loads[0].reason;
        // The row count must follow the strings actually present, not the declared count.
        EXPECT_EQ(l.sheets[0].cells.rowCount(), int(c.strings.size()));
        EXPECT_EQ(l.sheets[0].cells.cellString(int(c.strings.size()) - 1, 0),
                  c.strings.size() == 1 ? "只有一个" : "第二");
    }
}

// --- Cells and the used range -------------------------------------------------

TEST(XlsReader, UsedRangeHoldsOnlyCellsWithDisplayedText) {
    TempDir dir;
    Book book;
    // The one shared string is empty, so LABELSST index 0 carries no text.
    put(book.globals, kSst, Bytes().u32(1).u32(1).str8(u""));
    auto& s = book.sheet(u"数据");
    auto& r = s.records;
    put(r, kDimensions, Bytes().u32(0).u32(1000).u16(0).u16(26).u16(0));  // not trusted
    // Outside C5:F20 nothing has text: blanks, an empty shared string, a
    // formula with an empty result, one whose STRING is empty.
    put(r, kBlank, cellHead(0, 0));
    // MULBLANK: first column 1, three XF indexes, last column 3.
    put(r, kMulBlank, cellHead(0, 1).u16(0).u16(0).u16(0).u16(3));
    put(r, kLabelSst, cellHead(1, 0).u32(0));
    // Result type byte 3 marks an empty result, so the cell at row 30, column 30 must not stretch
    // the range.
    put(r, kFormula, cellHead(30, 30).u32(3).u32(0xFFFF0000).u16(0).u32(0).u16(0));
    // Result type byte 0 marks a string result, and the STRING that follows has length 0.
    put(r, kFormula, cellHead(31, 0).u32(0).u32(0xFFFF0000).u16(0).u32(0).u16(0));
    put(r, kString, Bytes().u16(0).u8(0));
    // Content from C5 (row 4, column 2) to F20 (row 19, column 5).
    put(r, kRk, cellHead(4, 2).u32((42u << 2) | 0x02));
    put(r, kRk, cellHead(5, 2).u32((1234u << 2) | 0x03));  // 12.34
    put(r, kRk, cellHead(6, 2).u32(0x3FE00000));            // 0.5 as the high bits of a double
    // MULRK: row 7 and first column 2, with cellHead's XF field serving as the first XF. Each RK
    // is followed by the next XF index, and the final u16 closes the record. The values 1, 2 and 3
    // are expected in columns 2 to 4.
    put(r, kMulRk, cellHead(7, 2).u32((1u << 2) | 2).u16(0).u32((2u << 2) | 2).u16(0).u32((3u << 2) | 2).u16(5));
    put(r, kNumber, cellHead(8, 2).f64(-3.25));
    // BOOLERR holds the value, then a flag. Flag 0 marks a boolean, so 1 reads TRUE. Flag 1 marks
    // an error code, and 0x2A is expected as "#N/A".
    put(r, kBoolErr, cellHead(9, 2).u8(1).u8(0));
    put(r, kBoolErr, cellHead(9, 3).u8(0x2A).u8(1));
    // Result type 1 (boolean) is in the first byte and the value 1 in the third.
    put(r, kFormula, cellHead(10, 2).u32(0x00010001).u32(0xFFFF0000).u16(0).u32(0).u16(0));  // TRUE
    put(r, kFormula, cellHead(10, 3).u32(0x00070002).u32(0xFFFF0000).u16(0).u32(0).u16(0));  // #DIV/0!
    // A numeric result is a plain double in the 8 result bytes.
    put(r, kFormula, cellHead(10, 4).f64(7.5).u16(0).u32(0).u16(0));
    put(r, kLabel, cellHead(19, 5).str8(u"末尾"));

    Loaded l = loadBook(dir, book);
    ASSERT_TRUE(l.open.ok()) << l.open.reason;
    ASSERT_TRUE(l.loads[0].ok()) << l.loads[0].reason;
    const Worksheet& w = l.sheets[0];
    // The used range is rows 4 to 19 and columns 2 to 5, so the table is 16 by 4 and table cell
    // (r, c) is sheet cell (r+4, c+2). For example, row 19, column 5 maps to (15, 3).
    EXPECT_EQ(w.firstRow, 4);
    EXPECT_EQ(w.firstColumn, 2);
    ASSERT_EQ(w.cells.rowCount(), 16);
    ASSERT_EQ(w.cells.columnCount(), 4);
    const Table& t = w.cells;
    EXPECT_EQ(t.cellString(0, 0), "42");
    EXPECT_EQ(t.cellString(1, 0), "12.34");
    EXPECT_EQ(t.cellString(2, 0), "0.5");
    EXPECT_EQ(t.cellString(3, 0), "1");
    EXPECT_EQ(t.cellString(3, 1), "2");
    EXPECT_EQ(t.cellString(3, 2), "3");
    EXPECT_EQ(t.cellString(4, 0), "-3.25");
    EXPECT_EQ(t.cellString(5, 0), "TRUE");
    EXPECT_EQ(t.cellString(5, 1), "#N/A");
    EXPECT_EQ(t.cellString(6, 0), "TRUE");
    EXPECT_EQ(t.cellString(6, 1), "#DIV/0!");
    EXPECT_EQ(t.cellString(6, 2), "7.5");
    EXPECT_EQ(t.cellString(15, 3), "末尾");
}

TEST(XlsReader, EmptyWorksheetIsOneEmptyCell) {
    TempDir dir;
    Book book;
    auto& s = book.sheet(u"空");
    // A blank cell at row 3, column 3 has no text, so it makes no used range.
    put(s.records, kBlank, cellHead(3, 3));
    Loaded l = loadBook(dir, book);
    ASSERT_TRUE(l.open.ok() && l.loads[0].ok());
    EXPECT_FALSE(l.sheets[0].hasUsedRange());
    // -1 marks a sheet with no used range.
    EXPECT_EQ(l.sheets[0].firstRow, -1);
    EXPECT_EQ(l.sheets[0].firstColumn, -1);
    EXPECT_EQ(l.sheets[0].cells.rowCount(), 1);
    EXPECT_EQ(l.sheets[0].cells.columnCount(), 1);
    EXPECT_EQ(l.sheets[0].cells.cellString(0, 0), "");
}

TEST(XlsReader, OnlyWorksheetsCountAndChartsInsideSheetsAreSkipped) {
    TempDir dir;
    Book book;
    auto& a = book.sheet(u"甲");
    put(a.records, kLabel, cellHead(0, 0).str8(u"前"));
    // An embedded chart: its own BOF … EOF, whose records are not cells.
    put(a.records, kBof, book.bof(0x0020));
    put(a.records, kLabel, cellHead(50, 50).str8(u"图表内"));
    put(a.records, kEof);
    put(a.records, kLabel, cellHead(1, 0).str8(u"后"));
    auto& chart = book.sheet(u"图表", 2);
    put(chart.records, kLabel, cellHead(0, 0).str8(u"x"));
    auto& hidden = book.sheet(u"隐藏");
    hidden.hidden = 1;
    put(hidden.records, kLabel, cellHead(0, 0).str8(u"看不见的"));

    Loaded l = loadBook(dir, book);
    ASSERT_TRUE(l.open.ok()) << l.open.reason;
    // The chart sheet is left out of the names, while the hidden sheet is listed and loads like
    // any other.
    EXPECT_EQ(l.names, (std::vector<std::string>{"甲", "隐藏"}));
    ASSERT_TRUE(l.loads[0].ok() && l.loads[1].ok());
    // Only rows 0 and 1 of column 0 remain, which shows the chart's label was skipped.
    EXPECT_EQ(l.sheets[0].cells.rowCount(), 2);
    EXPECT_EQ(l.sheets[0].cells.columnCount(), 1);
    EXPECT_EQ(l.sheets[0].cells.cellString(1, 0), "后");
    EXPECT_EQ(l.sheets[1].cells.cellString(0, 0), "看不见的");
}

TEST(XlsReader, DateSystemOf1904ShiftsDates) {
    TempDir dir;
    Book book;
    // DATEMODE 1 selects the 1904 date system.
    put(book.globals, kDateMode, Bytes().u16(1));
    put(book.globals, kFormat, Bytes().u16(164).str8(u"yyyy-mm-dd"));
    // A BIFF8 XF here is the font index, the format index and 16 zero bytes.
    put(book.globals, kXf, Bytes().u16(0).u16(0).raw(std::string(16, '\0')));
    put(book.globals, kXf, Bytes().u16(0).u16(164).raw(std::string(16, '\0')));
    auto& s = book.sheet(u"S");
    put(s.records, kNumber, cellHead(0, 0, 1).f64(0));
    // In the 1904 system serial 0 is 1904-01-01. Adding 366 (1904 is a leap year) and 3 × 365
    // gives 1461 days, which reaches 1908-01-01, and 1462 gives 1908-01-02.
    put(s.records, kNumber, cellHead(0, 1, 1).f64(1462));
    Loaded l = loadBook(dir, book);
    ASSERT_TRUE(l.open.ok() && l.loads[0].ok());
    EXPECT_EQ(l.sheets[0].cells.cellString(0, 0), "1904-01-01");
    EXPECT_EQ(l.sheets[0].cells.cellString(0, 1), "1908-01-02");
}

TEST(XlsReader, ReportsProgressWhileLoadingLargeSheets) {
    TempDir dir;
    Book book;
    auto& s = book.sheet(u"S");
    // One NUMBER per row, 20000 records in a single sheet.
    for (uint16_t r = 0; r < 20000; ++r) put(s.records, kNumber, cellHead(r, 0).f64(r));
    testing::RecordingPort port;
    Loaded l = load(writeOle(dir / "p.xls", {{"Workbook", book.stream()}}), &port);
    ASSERT_TRUE(l.open.ok() && l.loads[0].ok());
    EXPECT_EQ(l.sheets[0].cells.rowCount(), 20000);
    EXPECT_EQ(l.sheets[0].cells.cellString(19999, 0), "19999");
    // Only a lower bound of four yields is required across open and load, not an exact count.
    EXPECT_GE(port.yields, 4);
}

// --- Refusals -----------------------------------------------------------------

struct BrokenCase {
    const char* what;
    std::function<void(Book&)> build;
    // When true, open itself must refuse. When false, open must succeed and the load of the single
    // sheet must carry the error.
    bool failsOnOpen;
    OfficeError error;
    // Substrings that the reason text must contain.
    std::vector<std::string> reasonHas;
};

TEST(XlsReader, BrokenWorkbooksAreRefusedWithTheirReason) {
    // The cases that fail on open concern the globals: the password record and the short SST. The
    // rest open and then fail on their only sheet. Column 300 is named as 301, beyond the 256
    // columns allowed. Offset 0x7F000000 lies past the stream. A NUMBER that has only its 6-byte
    // cell head lacks its value.
    const std::vector<BrokenCase> cases = {
        {"password", [](Book& b) { put(b.globals, kFilePass, Bytes().u16(1).raw(std::string(52, '\0'))); },
         true, OfficeError::Encrypted, {"工作簿设有密码保护，无法读取"}},
        {"truncated cell record",
         [](Book& b) {
             auto& s = b.sheet(u"Sheet1");
             s.eof = false;
             put(s.records, kLabel, cellHead(0, 0).str8(u"ok"));
             // The NUMBER header declares 14 data bytes, but only 2 follow before the stream ends.
             s.records.u16(kNumber);
             s.records.u16(14);
             s.records.raw("\x01\x00");
         },
         false, OfficeError::Damaged, {"工作表“Sheet1”", "偏移 0x", "截断"}},
        {"missing end of sheet",
         [](Book& b) {
             auto& s = b.sheet(u"Sheet1");
             // With no EOF, the sheet substream simply ends after the label.
             s.eof = false;
             put(s.records, kLabel, cellHead(0, 0).str8(u"ok"));
         },
         false, OfficeError::Damaged, {"工作表“Sheet1”", "结束记录"}},
        {"shared string out of range",
         [](Book& b) {
             put(b.globals, kSst, Bytes().u32(1).u32(1).str8(u"a"));
             // Index 7 with only one string; the reason counts from 1, so it names string 8 of 1.
             put(b.sheet(u"表").records, kLabelSst, cellHead(0, 0).u32(7));
         },
         false, OfficeError::Damaged, {"工作表“表”", "共享字符串", "第 8 个，共 1 个"}},
        {"shared string index equal to the count",
         [](Book& b) {
             put(b.globals, kSst, Bytes().u32(2).u32(2).str8(u"a").str8(u"b"));
             // Index 2 equals the count: one past the last valid index 1, named as string 3 of 2.
             put(b.sheet(u"表").records, kLabelSst, cellHead(0, 0).u32(2));
         },
         false, OfficeError::Damaged, {"工作表“表”", "共享字符串", "第 3 个，共 2 个"}},
        {"shared string cut short",
         [](Book& b) { put(b.globals, kSst, Bytes().u32(1).u32(1).u16(30000).u8(0).raw("abc")); },
         true, OfficeError::Damaged, {"共享字符串表", "第 1 个"}},
        {"column beyond 256",
         [](Book& b) { put(b.sheet(u"宽").records, kLabel, cellHead(0, 300).str8(u"x")); },
         false, OfficeError::Damaged, {"工作表“宽”", "301", "256 列"}},
        {"sheet offset past the stream",
         [](Book& b) { b.sheet(u"S").offset = 0x7F000000; },
         false, OfficeError::Damaged, {"工作表“S”", "超出了工作簿数据流"}},
        {"short cell record",
         [](Book& b) { put(b.sheet(u"S").records, kNumber, cellHead(0, 0)); },
         false, OfficeError::Damaged, {"过短"}},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Book book;
        c.build(book);
        Loaded l = load(writeOle(dir / "broken.xls", {{"Workbook", book.stream()}}));
        OfficeStatus status = l.open;
        // When open succeeds, the case must not expect a failure on open, and the error is taken
        // from loading the only sheet.
        if (status) {
            ASSERT_FALSE(c.failsOnOpen) << "opened";
            ASSERT_EQ(l.loads.size(), 1u);
            status = l.loads[0];
        }
        EXPECT_EQ(status.error, c.error) << status.reason;
        for (const std::string& part : c.reasonHas)
            EXPECT_NE(status.reason.find(part), std::string::npos) << status.reason << " lacks " << part;
    }
}

TEST(XlsReader, FilesThatAreNoWorkbookAreRefusedByKind) {
    TempDir dir;
    {
        // Plain text under an .xls name, not a compound file.
        std::ofstream(dir / "text.xls") << "姓名,电话\n张三,138\n";
    }
    // A compound file whose only stream is not a workbook stream.
    writeOle(dir / "letter.doc.xls", {{"WordDocument", std::string(600, 'w')}});
    fs::create_directory(dir / "folder.xls");
    RecordBuffer biff4;
    // A record with id 0x0409 and type 0x10 as the whole stream; it must be refused as Unsupported
    // rather than as not a workbook.
    put(biff4, 0x0409, Bytes().u16(0).u16(0x10).u16(0));
    writeOle(dir / "biff4.xls", {{"Workbook", biff4.bytes()}});

    const struct {
        std::string file;
        OfficeError error;
    } cases[] = {
        {"missing.xls", OfficeError::FileMissing},
        {"text.xls", OfficeError::NotAWorkbook},
        {"letter.doc.xls", OfficeError::NotAWorkbook},
        {"folder.xls", OfficeError::NotAWorkbook},
        {"biff4.xls", OfficeError::Unsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        XlsReader reader;
        OfficeStatus s = reader.open(dir / c.file, nullptr);
        EXPECT_EQ(s.error, c.error) << s.reason;
        EXPECT_FALSE(s.reason.empty());
        // A refused open leaves the reader with no sheets.
        EXPECT_EQ(reader.sheetCount(), 0);
    }
}

TEST(XlsReader, UnreadableFileIsRefusedForPermission) {
    // Root bypasses file permissions, so the file would still open.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    Book book;
    book.sheet(u"S");
    const std::string path = writeOle(dir / "locked.xls", {{"Workbook", book.stream()}});
    // With all permissions removed, open must fail with NoPermission.
    fs::permissions(path, fs::perms::none);
    XlsReader reader;
    EXPECT_EQ(reader.open(path, nullptr).error, OfficeError::NoPermission);
}

TEST(XlsReader, OpensFromMemoryLikeFromDisk) {
    Book book;
    put(book.sheet(u"内存").records, kLabel, cellHead(2, 1).str8(u"值"));
    TempDir dir;
    const std::string path = writeOle(dir / "m.xls", {{"Workbook", book.stream()}});
    std::ifstream in(path, std::ios::binary);
    // Reads the whole compound file into memory.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    XlsReader reader;
    ASSERT_TRUE(reader.openBytes(bytes, nullptr).ok());
    Worksheet w;
    ASSERT_TRUE(reader.loadSheet(0, w, nullptr).ok());
    EXPECT_EQ(w.name, "内存");
    // The only cell sits at row 2, column 1, so the used range starts there and that cell becomes
    // table cell (0, 0).
    EXPECT_EQ(w.firstRow, 2);
    EXPECT_EQ(w.firstColumn, 1);
    EXPECT_EQ(w.cells.cellString(0, 0), "值");
    // Text that is not a compound file is refused from memory just as it is from disk.
    EXPECT_EQ(reader.openBytes("not a workbook", nullptr).error, OfficeError::NotAWorkbook);
}

}  // namespace
}  // namespace corrivo::office
