// SPDX-License-Identifier: GPL-3.0-or-later
// The .xlsx reader on small packages built by the tests: cell values as
// displayed, the used range, the package structure, and the refusal of broken,
// hostile or foreign files with the right kind of reason.
#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "office/XlsxReader.h"
#include "support/RecordingPort.h"
#include "support/TempDir.h"

namespace corrivo::office {
namespace {

namespace fs = std::filesystem;

// Default SpreadsheetML namespace for the workbook, worksheet, sharedStrings and styleSheet roots
// built below.
const char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Namespace bound to the r: prefix, so the r:id attributes on sheet elements resolve against it.
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Prefix for relationship Type URIs. The trailing slash lets relationship() append a bare type
// such as "worksheet".
const char kRelTypes[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Namespace of the Relationships root in every .rels part.
const char kPkgNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";

// One zip entry: name is the path inside the archive, and data is the exact bytes stored there.
struct Part {
    std::string name;
    std::string data;
};

// Writes a zip holding `parts` (deflated) to `path`.
void writeZip(const std::string& path, const std::vector<Part>& parts) {
    // ZIP_TRUNCATE replaces any earlier archive at the same path. This matters because write()
    // reuses "book.xlsx" across the cases of one test.
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // A failed ASSERT here returns only from this helper. The test records the failure and carries
    // on, so a later open of the path will usually fail as well.
    ASSERT_NE(z, nullptr);
    for (const Part& p : parts) {
        // With a free flag of 0, libzip does not free the buffer, and the bytes are read when
        // zip_close writes the archive. Every p.data must therefore stay alive until that call,
        // which holds because parts is borrowed for the whole function.
        zip_source_t* s = zip_source_buffer(z, p.data.data(), p.data.size(), 0);
        ASSERT_NE(s, nullptr);
        ASSERT_GE(zip_file_add(z, p.name.c_str(), s, ZIP_FL_ENC_UTF_8), 0);
    }
    // The archive reaches disk only in zip_close, so its status is the real check that writing
    // worked.
    ASSERT_EQ(zip_close(z), 0);
}

// Builds one Relationship element. For example, ("rId1", "worksheet", "worksheets/sheet1.xml")
// gives a Type ending in "relationships/worksheet".
std::string relationship(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelTypes + type + "\" Target=\"" + target + "\"/>";
}

// Wraps Relationship elements that are already built in a .rels document. An empty body gives an
// empty Relationships root.
std::string relationships(const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"") +
           kPkgNs + "\">" + body + "</Relationships>";
}

// `before` goes between the worksheet start tag and sheetData, where elements such as dimension
// belong. sheetData is inserted raw, so callers can pass well-formed XML or deliberately broken
// XML.
std::string worksheet(const std::string& sheetData, const std::string& before = "") {
    return std::string("<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">" + before +
           "<sheetData>" + sheetData + "</sheetData></worksheet>";
}

// A workbook in the usual layout; each part can be replaced or dropped.
struct Book {
    // Sheet i (zero-based) gets sheetId i+1, relationship id "rId" followed by i+1, and the part
    // xl/worksheets/sheet(i+1).xml. Names go into an attribute without escaping.
    std::vector<std::pair<std::string, std::string>> sheets;  // name, worksheet XML
    std::string sharedStrings;                                // <si> items; none when empty
    std::string styles;                                       // styleSheet body; none when empty
    // Inserted raw in front of <sheets>. The tests use it for a workbookPr element carrying
    // date1904.
    std::string workbookPr;

    // Builds the parts in a fixed order: sheet parts, then the optional sharedStrings and styles
    // parts, then the package and workbook relationships, then the workbook itself. Targets in the
    // workbook rels are relative to xl/, so "worksheets/sheet1.xml" resolves to the entry added
    // under its full path.
    std::vector<Part> parts() const {
        std::string sheetList, rels;
        std::vector<Part> out;
        for (size_t i = 0; i < sheets.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            sheetList += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
            rels += relationship("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml");
            out.push_back({"xl/worksheets/sheet" + n + ".xml", sheets[i].second});
        }
        if (!sharedStrings.empty()) {
            // The ids rIdS and rIdT cannot collide with the numbered rIdN ids of the sheets.
            rels += relationship("rIdS", "sharedStrings", "sharedStrings.xml");
            out.push_back({"xl/sharedStrings.xml",
                           std::string("<sst xmlns=\"") + kMainNs + "\">" + sharedStrings + "</sst>"});
        }
        if (!styles.empty()) {
            rels += relationship("rIdT", "styles", "styles.xml");
            out.push_back({"xl/styles.xml", std::string("<styleSheet xmlns=\"") + kMainNs + "\">" + styles +
                                                "</styleSheet>"});
        }
        // The package root relationship points at xl/workbook.xml. Tests drop or replace this part
        // to exercise the fallback and foreign targets.
        out.push_back({"_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.xml"))});
        out.push_back({"xl/_rels/workbook.xml.rels", relationships(rels)});
        out.push_back({"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs +
                                              "\">" + workbookPr + "<sheets>" + sheetList + "</sheets></workbook>"});
        return out;
    }
};

class XlsxReaderTest : public ::testing::Test {
protected:
    // Every file lives in the fixture's own temporary directory, so names only need to be unique
    // within one test.
    std::string path(const std::string& name) const { return tmp_ / name; }

    // The shared default name means each call overwrites the previous archive. Callers that need
    // two files at once pass distinct names.
    std::string write(const std::vector<Part>& parts, const std::string& name = "book.xlsx") {
        const std::string p = path(name);
        writeZip(p, parts);
        return p;
    }
    // Same as the parts overload, after Book lays out its parts.
    std::string write(const Book& book, const std::string& name = "book.xlsx") { return write(book.parts(), name); }

    // Writes raw bytes without libzip, for damaged or non-zip inputs.
    std::string writeBytes(const std::string& bytes, const std::string& name) {
        testing::writeFile(path(name), bytes);
        return path(name);
    }

    // Opens `file` and loads sheet `index`; the status of whichever failed.
    static OfficeStatus load(const std::string& file, Worksheet& out, int index = 0, XlsxLimits limits = {}) {
        // A fresh reader for each call, so limits and any cumulative state never carry over
        // between loads. No progress port is passed.
        XlsxReader reader(limits);
        OfficeStatus s = reader.open(file, nullptr);
        // OfficeStatus converts to bool and is true on success. An open failure is returned as it
        // is, so callers can check its error kind and its reason text.
        if (!s) return s;
        return reader.loadSheet(index, out, nullptr);
    }

    // Owned by the fixture, so each test gets its own directory.
    testing::TempDir tmp_{"xlsx_reader_test"};
};

// Styles used by the value cases: index → number format.
const char kStyles[] =
    "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.00\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd\"/>"
    "<numFmt numFmtId=\"166\" formatCode=\"&quot;编号：&quot;@\"/></numFmts>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"165\"/></cellStyleXfs>"
    "<cellXfs count=\"7\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/>"
    "<xf numFmtId=\"165\"/><xf numFmtId=\"49\"/><xf numFmtId=\"166\"/><xf numFmtId=\"10\"/></cellXfs>";

// Five items, indices 0 to 4: plain text, rich runs with a phonetic run and phonetic properties,
// an _x000D_ escape, preserved spaces, and an empty string. Index 4 is used elsewhere as a shared
// string with no displayed text.
const char kSharedStrings[] =
    "<si><t>plain</t></si>"
    "<si><r><t>红</t></r><r><rPr><b/></rPr><t>色</t></r><rPh sb=\"0\" eb=\"1\"><t>あか</t></rPh>"
    "<phoneticPr fontId=\"1\"/></si>"
    "<si><t>a_x000D_b</t></si>"
    "<si><t xml:space=\"preserve\">  spaces  </t></si>"
    "<si><t/></si>";

// cell must begin with "<c", because the test inserts the r attribute at offset 2.
struct ValueCase {
    const char* cell;  // the <c> element, without r
    // The text the reader is expected to display for that cell.
    const char* shown;
};

// The expected texts depend on the cellXfs order in kStyles: s=1 is format 164, s=2 built-in 14,
// s=3 format 165, s=4 built-in 49, s=5 format 166, s=6 built-in 10. Cells without s are expected
// as General, even though the only cellStyleXfs entry names format 165.
const ValueCase kValueCases[] = {
    // Strings: shared, rich, phonetic, escapes, whitespace.
    {"<c t=\"s\"><v>0</v></c>", "plain"},
    {"<c t=\"s\"><v>1</v></c>", "红色"},
    {"<c t=\"s\"><v>2</v></c>", "a\rb"},
    {"<c t=\"s\"><v>3</v></c>", "  spaces  "},
    {"<c t=\"inlineStr\"><is><t>内联</t></is></c>", "内联"},
    {"<c t=\"inlineStr\"><is><r><t>A</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> B</t></r>"
     "<rPh sb=\"0\" eb=\"1\"><t>ふ</t></rPh></is></c>",
     "A B"},
    {"<c t=\"inlineStr\"><is><t>_x005F_x000D_ and _x0041_</t></is></c>", "_x000D_ and A"},
    {"<c t=\"inlineStr\"><is><t>1\n2&#13;</t></is></c>", "1\n2\r"},
    // Numbers through their formats.
    {"<c><v>1234.5</v></c>", "1234.5"},
    {"<c><v>13800138000</v></c>", "13800138000"},
    {"<c><v>1E+3</v></c>", "1000"},
    {"<c s=\"1\"><v>1234.5</v></c>", "1,234.50"},
    {"<c s=\"1\"><v>-3</v></c>", "-3.00"},
    {"<c s=\"2\"><v>41408</v></c>", "2013/5/14"},
    {"<c s=\"3\"><v>41408</v></c>", "2013-05-14"},
    {"<c s=\"6\"><v>0.256</v></c>", "25.60%"},
    {"<c s=\"99\"><v>5</v></c>", "5"},     // a style the workbook lacks: General
    {"<c s=\"\"><v>6</v></c>", "6"},
    {"<c><v>abc</v></c>", "abc"},          // not a number: kept as written
    // ISO dates, rendered by the cell's format.
    {"<c s=\"3\" t=\"d\"><v>2013-05-14T00:00:00Z</v></c>", "2013-05-14"},
    {"<c s=\"2\" t=\"d\"><v>1900-01-01</v></c>", "1900/1/1"},
    {"<c s=\"2\" t=\"d\"><v>1900-03-01</v></c>", "1900/3/1"},
    {"<c t=\"d\"><v>not a date</v></c>", "not a date"},
    // Booleans, errors, formulas.
    {"<c t=\"b\"><v>1</v></c>", "TRUE"},
    {"<c t=\"b\"><v>0</v></c>", "FALSE"},
    {"<c t=\"e\"><v>#N/A</v></c>", "#N/A"},
    {"<c><f>1+2</f><v>3</v></c>", "3"},
    {"<c t=\"str\"><f>A1&amp;\"x\"</f><v>abc_x000A_</v></c>", "abc\n"},
    {"<c t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>", "#DIV/0!"},
    {"<c t=\"b\"><f>TRUE()</f><v>1</v></c>", "TRUE"},
    // Text formats: "@" shows the text, a text section decorates it.
    {"<c s=\"4\" t=\"s\"><v>0</v></c>", "plain"},
    {"<c s=\"5\" t=\"s\"><v>0</v></c>", "编号：plain"},
};

TEST_F(XlsxReaderTest, CellsShowTheirDisplayedText) {
    // Rows are built as text. The workbook gets the value-case shared strings and styles, so t="s"
    // indices and s indices resolve.
    std::string rows;
    int r = 1;
    for (const ValueCase& c : kValueCases) {
        // Give the case's <c> an r attribute in column B, row r.
        std::string cell = c.cell;
        // Offset 2 is just after "<c". For the first case, "<c t=\"s\">" becomes "<c r=\"B1\"
        // t=\"s\">".
        cell.insert(2, " r=\"B" + std::to_string(r) + "\"");
        // Column A of every row holds "#". This anchors the used range at A1 and keeps every row
        // non-empty, so case i lands at row i, column 1, even when its own text is empty.
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>#</t></is></c>" +
                cell + "</row>";
        ++r;
    }
    Book book{{{"值", worksheet(rows)}}, kSharedStrings, kStyles, ""};
    Worksheet sheet;
    const OfficeStatus s = load(write(book), sheet);
    ASSERT_TRUE(s.ok()) << s.reason;
    EXPECT_EQ(sheet.name, "值");
    // One table row per case, which the "#" anchor guarantees.
    ASSERT_EQ(sheet.cells.rowCount(), int(std::size(kValueCases)));
    // Column index 1 is column B, where each case's cell was placed.
    for (size_t i = 0; i < std::size(kValueCases); ++i)
        EXPECT_EQ(sheet.cells.cell(int(i), 1), kValueCases[i].shown) << kValueCases[i].cell;
}

TEST_F(XlsxReaderTest, The1904DateSystemShiftsSerialsButNotIsoDates) {
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" s=\"2\"><v>0</v></c><c r=\"B1\" s=\"2\"><v>41408</v></c>"
        "<c r=\"C1\" s=\"3\" t=\"d\"><v>2013-05-14</v></c></row>";
    // Both spellings of the boolean attribute must switch on the 1904 date system.
    for (const char* pr : {"<workbookPr date1904=\"1\"/>", "<workbookPr date1904=\"true\"/>"}) {
        Book book{{{"S", worksheet(rows)}}, "", kStyles, pr};
        XlsxReader reader;
        ASSERT_TRUE(reader.open(write(book), nullptr).ok());
        // The flag is read by open, before any sheet is loaded.
        EXPECT_TRUE(reader.date1904());
        Worksheet sheet;
        ASSERT_TRUE(reader.loadSheet(0, sheet, nullptr).ok());
        // Serial 0 is 1904-01-01 in this system. Serial 41408, which is 2013-05-14 in the 1900
        // system, moves by 1462 days to 2017-05-15.
        EXPECT_EQ(sheet.cells.cell(0, 0), "1904/1/1");
        EXPECT_EQ(sheet.cells.cell(0, 1), "2017/5/15");
        // The t="d" cell carries an ISO date, so no serial shift applies and only format 165
        // renders it.
        EXPECT_EQ(sheet.cells.cell(0, 2), "2013-05-14");
    }
}

TEST_F(XlsxReaderTest, UsedRangeHoldsEveryCellWithDisplayedText) {
    std::string filled;
    // Rows 5 to 20 and columns C to F, 16 by 4 cells. Each cell holds its own reference, so a
    // misplaced cell shows which one it is.
    for (int row = 5; row <= 20; ++row) {
        filled += "<row r=\"" + std::to_string(row) + "\">";
        for (const char* col : {"C", "D", "E", "F"})
            filled += std::string("<c r=\"") + col + std::to_string(row) + "\" t=\"inlineStr\"><is><t>" + col +
                      std::to_string(row) + "</t></is></c>";
        filled += "</row>";
    }
    // Traces of the cases. In "styled and empty cells" only B2 has text, giving a 1 by 1 table at
    // (1, 1). "a dimension that lies" fills B2, C2 and C3, so the declared A1:Z1000 is ignored and
    // the table is 2 by 2 at (1, 1). "rows out of order" covers B2 to C5, a 4 by 2 table.
    struct Case {
        const char* what;
        std::string sheet;
        // rows and columns are the table size. firstRow and firstColumn give the zero-based
        // position of its top-left cell, or -1 when no cell has displayed text. C5:F20 gives 16 by
        // 4 at (4, 2), and an empty sheet gives a 1 by 1 table.
        int rows, columns, firstRow, firstColumn;
        // The expected text of the table's top-left cell. It is "" when that position holds no
        // cell, as for "columns reaching left", whose range A1:C2 starts at an empty A1.
        const char* topLeft;
    } cases[] = {
        {"C5:F20", worksheet(filled), 16, 4, 4, 2, "C5"},
        {"no cells", worksheet(""), 1, 1, -1, -1, ""},
        {"no sheetData", std::string("<worksheet xmlns=\"") + kMainNs + "\"/>", 1, 1, -1, -1, ""},
        {"cells without displayed text",
         worksheet("<row r=\"1\"><c r=\"A1\" s=\"1\"/><c r=\"B1\" t=\"s\"><v>4</v></c>"
                   "<c r=\"C1\"><f>A1</f></c><c r=\"D1\" t=\"inlineStr\"><is><t></t></is></c>"
                   "<c r=\"E1\" t=\"str\"><f>\"\"</f><v></v></c></row>"),
         1, 1, -1, -1, ""},
        {"styled and empty cells around content",
         worksheet("<row r=\"1\"><c r=\"A1\" s=\"1\"/></row><row r=\"2\"><c r=\"B2\"><v>7</v></c></row>"
                   "<row r=\"99\"><c r=\"Z99\" s=\"1\"/><c r=\"Y99\" t=\"s\"><v>4</v></c></row>"),
         1, 1, 1, 1, "7"},
        {"a dimension that lies",
         worksheet("<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"C2\"><v>2</v></c></row>"
                   "<row r=\"3\"><c r=\"C3\"><v>3</v></c></row>",
                   "<dimension ref=\"A1:Z1000\"/>"),
         2, 2, 1, 1, "1"},
        {"rows and cells without r",
         worksheet("<row><c><v>1</v></c><c><v>2</v></c></row><row><c r=\"C2\"><v>3</v></c><c><v>4</v></c></row>"
                   "<row r=\"10\"/><row><c t=\"inlineStr\"><is><t>A11</t></is></c></row>"),
         11, 4, 0, 0, "1"},
        {"rows out of order",
         worksheet("<row r=\"5\"><c r=\"B5\"><v>5</v></c></row><row r=\"2\"><c r=\"C2\"><v>2</v></c></row>"),
         4, 2, 1, 1, ""},
        {"columns reaching left", worksheet("<row r=\"1\"><c r=\"C1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"),
         2, 3, 0, 0, ""},
        {"a spaces-only cell is content",
         worksheet("<row r=\"3\"><c r=\"D3\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> </t></is></c></row>"),
         1, 1, 2, 3, " "},
        {"a merged area keeps its text in the top-left cell",
         worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>合并</t></is></c><c r=\"B1\" s=\"1\"/></row>"
                   "<row r=\"2\"><c r=\"A2\" s=\"1\"/><c r=\"B2\"><v>1</v></c></row>"),
         2, 2, 0, 0, "合并"},
    };
    // Every case gets the shared strings and styles, so s="1" and t="s" index 4 resolve to a
    // styled cell and an empty string.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Book book{{{"S", c.sheet}}, kSharedStrings, kStyles, ""};
        Worksheet sheet;
        const OfficeStatus s = load(write(book), sheet);
        ASSERT_TRUE(s.ok()) << s.reason;
        EXPECT_EQ(sheet.cells.rowCount(), c.rows);
        EXPECT_EQ(sheet.cells.columnCount(), c.columns);
        EXPECT_EQ(sheet.firstRow, c.firstRow);
        EXPECT_EQ(sheet.firstColumn, c.firstColumn);
        EXPECT_EQ(sheet.cells.cell(0, 0), c.topLeft);
    }

    // The cells of the C5:F20 sheet land where the offsets say, and of the
    // sheet without r attributes where their predecessors put them.
    Worksheet sheet;
    // Loaded again without shared strings or styles into the same Worksheet, which relies on a
    // successful load replacing earlier contents. F20 is row 20 minus 5 and column F minus C, so
    // it sits at (15, 3).
    ASSERT_TRUE(load(write(Book{{{"S", cases[0].sheet}}, "", "", ""}), sheet).ok());
    EXPECT_EQ(sheet.cells.cell(15, 3), "F20");
    // A row without r takes the previous row's number plus one, and a cell without r takes the
    // next column. Row 1 gets A1=1 and B1=2; row 2 goes from C2 to D2=4; the row after the empty
    // row 10 becomes row 11 with A11.
    ASSERT_TRUE(load(write(Book{{{"S", cases[6].sheet}}, "", "", ""}), sheet).ok());
    EXPECT_EQ(sheet.cells.cell(0, 1), "2");
    EXPECT_EQ(sheet.cells.cell(1, 3), "4");
    EXPECT_EQ(sheet.cells.cell(10, 0), "A11");
    // Cells are placed by r, not by their order in the part: in the B2:C5 range, C2 is (0, 1) and
    // B5 is (3, 0).
    ASSERT_TRUE(load(write(Book{{{"S", cases[7].sheet}}, "", "", ""}), sheet).ok());
    EXPECT_EQ(sheet.cells.cell(0, 1), "2");
    EXPECT_EQ(sheet.cells.cell(3, 0), "5");
}

TEST_F(XlsxReaderTest, PackageIsFollowedThroughItsRelationships) {
    // Workbook outside xl/, strict namespaces under odd prefixes, relative,
    // absolute and %-escaped targets, sheet order from the workbook, hidden
    // sheets counted, chart, dialog and macro sheets not.
    const std::string strictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
    // Strict namespaces, which the reader must accept alongside the transitional ones.
    const std::string strictRel = "http://purl.oclc.org/ooxml/officeDocument/relationships";
    // Every part uses prefixes other than the usual ones, so elements must be matched by namespace
    // URI, not by prefix.
    auto sheet = [&](const std::string& text) {
        return "<s:worksheet xmlns:s=\"" + strictMain + "\"><s:sheetData><s:row r=\"1\"><s:c r=\"A1\" t=\"inlineStr\"><s:is><s:t>" +
               text + "</s:t></s:is></s:c></s:row></s:sheetData></s:worksheet>";
    };
    // Relationship types here are built from the strict relationships namespace, unlike
    // relationship(), which uses the transitional one.
    auto rel = [&](const std::string& id, const std::string& type, const std::string& target) {
        return "<Relationship Id=\"" + id + "\" Type=\"" + strictRel + "/" + type + "\" Target=\"" + target + "\"/>";
    };
    // Document order of the sheets differs from sheetId order (5, 6, 2, 3, 4, 1), so b, a, e come
    // out only when sheets follow document order. The dialog and macro parts hold real worksheet
    // XML, so they are excluded by relationship type, not by content.
    const std::vector<Part> parts = {
        {"_rels/.rels", relationships(rel("rId1", "officeDocument", "/book/main.xml"))},
        {"book/main.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x:workbook xmlns:x=\"" + strictMain + "\" xmlns:rel=\"" + strictRel +
             "\"><x:workbookPr/><x:sheets>"
             "<x:sheet name=\"第一\" sheetId=\"5\" rel:id=\"b\"/>"
             "<x:sheet name=\"图表\" sheetId=\"6\" rel:id=\"c\"/>"
             "<x:sheet name=\"隐藏\" sheetId=\"2\" state=\"veryHidden\" rel:id=\"a\"/>"
             "<x:sheet name=\"对话\" sheetId=\"3\" rel:id=\"d\"/>"
             "<x:sheet name=\"宏\" sheetId=\"4\" rel:id=\"m\"/>"
             "<x:sheet name=\"末 表\" sheetId=\"1\" rel:id=\"e\"/>"
             "</x:sheets></x:workbook>"},
        {"book/_rels/main.xml.rels",
         relationships(rel("a", "worksheet", "/book/sheets/a.xml") + rel("b", "worksheet", "sheets/../sheets/b.xml") +
                       rel("c", "chartsheet", "charts/c.xml") + rel("d", "dialogsheet", "sheets/d.xml") +
                       rel("m", "macrosheet", "sheets/m.xml") + rel("e", "worksheet", "sheets/sheet%20e.xml"))},
        {"book/sheets/a.xml", sheet("a")},
        {"book/sheets/b.xml", sheet("b")},
        {"book/charts/c.xml", "<chartsheet/>"},
        {"book/sheets/d.xml", sheet("d")},
        {"book/sheets/m.xml", sheet("m")},
        {"book/sheets/sheet e.xml", sheet("e")},
    };
    // The target forms covered: "/book/sheets/a.xml" is absolute from the package root;
    // "sheets/../sheets/b.xml" has a parent segment; "sheets/sheet%20e.xml" must decode %20 to
    // match the entry "book/sheets/sheet e.xml".
    XlsxReader reader;
    const OfficeStatus s = reader.open(write(parts), nullptr);
    ASSERT_TRUE(s.ok()) << s.reason;
    // Six sheet elements and three kept: the chart, dialog and macro sheets drop out, while the
    // veryHidden one stays.
    ASSERT_EQ(reader.sheetCount(), 3);
    const char* names[] = {"第一", "隐藏", "末 表"};
    const char* texts[] = {"b", "a", "e"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reader.sheetName(i), names[i]);
        Worksheet w;
        ASSERT_TRUE(reader.loadSheet(i, w, nullptr).ok());
        EXPECT_EQ(w.name, names[i]);
        EXPECT_EQ(w.cells.cell(0, 0), texts[i]);
    }
}

TEST_F(XlsxReaderTest, PackageWithoutRelationshipsUsesTheUsualWorkbookPart) {
    Book book{{{"S", worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")}}, "", "", ""};
    std::vector<Part> parts = book.parts();
    // Without the package root relationships, the reader is expected to fall back to
    // xl/workbook.xml, which is where Book puts the workbook.
    std::erase_if(parts, [](const Part& p) { return p.name == "_rels/.rels"; });
    Worksheet sheet;
    ASSERT_TRUE(load(write(parts), sheet).ok());
    EXPECT_EQ(sheet.cells.cell(0, 0), "1");
}

TEST_F(XlsxReaderTest, BrokenOrForeignPackagesAreRefused) {
    const Book good{{{"S", worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")}}, "", "", ""};
    // Both helpers start from a fresh copy of good's parts, so each case differs from a loadable
    // workbook in one part only.
    auto without = [&](const std::string& name) {
        std::vector<Part> parts = good.parts();
        std::erase_if(parts, [&](const Part& p) { return p.name == name; });
        return parts;
    };
    // Replaces the data of each part with that name and keeps the rest as built.
    auto replaced = [&](const std::string& name, const std::string& data) {
        std::vector<Part> parts = good.parts();
        for (Part& p : parts)
            if (p.name == name) p.data = data;
        return parts;
    };
    // reasonPart is a substring the status reason must contain, such as the path of the damaged
    // part.
    struct Case {
        const char* what;
        std::vector<Part> parts;
        OfficeError error;
        const char* reasonPart;
    } cases[] = {
        {"no workbook at all", {{"readme.txt", "hello"}}, OfficeError::NotAWorkbook, "没有工作簿"},
        {"an OpenDocument spreadsheet",
         {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", "<x/>"}},
         OfficeError::NotAWorkbook, "OpenDocument"},
        {"a word-processing document",
         {{"_rels/.rels", relationships(relationship("rId1", "officeDocument", "word/document.xml"))},
          {"word/document.xml", "<w:document xmlns:w=\"urn:w\"/>"}},
         OfficeError::NotAWorkbook, "不是工作簿"},
        {"a binary workbook",
         {{"_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.bin"))},
          {"xl/workbook.bin", "binary"}},
         OfficeError::Unsupported, ".xlsb"},
        {"workbook part missing", without("xl/workbook.xml"), OfficeError::Damaged, "xl/workbook.xml"},
        {"workbook relationships missing", without("xl/_rels/workbook.xml.rels"), OfficeError::Damaged,
         "xl/_rels/workbook.xml.rels"},
        {"sheet part missing", without("xl/worksheets/sheet1.xml"), OfficeError::Damaged,
         "xl/worksheets/sheet1.xml"},
        {"workbook not XML", replaced("xl/workbook.xml", "<workbook"), OfficeError::Damaged, "xl/workbook.xml 第 1 行"},
        {"shared strings not UTF-8",
         [&] {
             // A copy, so the shared good book stays unchanged for the other cases.
             Book b = good;
             // The part has no XML declaration, so it is read as UTF-8 and these bytes must fail
             // to decode.
             b.sharedStrings = "<si><t>\xB2\xE2\xCA\xD4</t></si>";  // GBK bytes
             return b.parts();
         }(),
         OfficeError::Damaged, "xl/sharedStrings.xml"},
        {"a DTD with an entity bomb",
         replaced("xl/workbook.xml",
                  "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">]>"
                  "<workbook>&lol2;</workbook>"),
         OfficeError::Damaged, "DTD"},
    };
    // Each case is checked after open alone, so missing sheet parts, undecodable shared strings
    // and DTDs must all be caught during open, not left for loadSheet.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XlsxReader reader;
        const OfficeStatus s = reader.open(write(c.parts), nullptr);
        EXPECT_EQ(s.error, c.error) << s.reason;
        EXPECT_NE(s.reason.find(c.reasonPart), std::string::npos) << s.reason;
        // A failed open leaves no sheets behind.
        EXPECT_EQ(reader.sheetCount(), 0);
    }
}

TEST_F(XlsxReaderTest, BrokenSheetsAreRefusedNamingPartAndLine) {
    // The unclosed-element sheet contains two newlines, so the stray </sheetData> is met on its
    // third line. In the mismatched one, </c> arrives on the second line while <v> is still open.
    struct Case {
        const char* what;
        std::string sheet;
        // XFE is one column past XFD, the last column. A row without r after row 1048576 would be
        // row 1048577. &nbsp; is not one of XML's five predefined entities, and no DTD declares
        // it.
        const char* reasonPart;
    } cases[] = {
        {"unclosed element", worksheet("<row r=\"1\">\n<c r=\"A1\"><v>1</v></c>\n"), "第 3 行"},
        {"mismatched tags", worksheet("<row r=\"1\">\n<c r=\"A1\"><v>1</c></v></row>"), "第 2 行"},
        {"truncated part", [] {
             // Cutting at the last "</row>" leaves row, sheetData and worksheet all open at the
             // end of the part.
             const std::string whole = worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
             return whole.substr(0, whole.rfind("</row>"));
         }(),
         "中断"},
        {"shared string out of range", worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>"), "共享字符串"},
        {"shared string index equal to the count",
         worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"), "共享字符串“1”"},
        {"cell reference out of range", worksheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"), "XFE1"},
        {"row 0", worksheet("<row r=\"0\"><c><v>1</v></c></row>"), "行号"},
        {"rows past the last", worksheet("<row r=\"1048576\"/><row><c><v>1</v></c></row>"), "1048576"},
        {"undeclared entity", worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>"),
         "&nbsp;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One shared string, so index 0 is the only valid one; both 5 and 1 are out of range, and
        // 1 equals the count.
        Book book{{{"S", c.sheet}}, "<si><t>only</t></si>", "", ""};
        XlsxReader reader;
        // Open must succeed, because the worksheet XML is parsed only by loadSheet.
        ASSERT_TRUE(reader.open(write(book), nullptr).ok());
        Worksheet sheet;
        // A preset name shows whether a failed load touched the output.
        sheet.name = "unchanged";
        const OfficeStatus s = reader.loadSheet(0, sheet, nullptr);
        EXPECT_EQ(s.error, OfficeError::Damaged) << s.reason;
        EXPECT_NE(s.reason.find("xl/worksheets/sheet1.xml"), std::string::npos) << s.reason;
        EXPECT_NE(s.reason.find(c.reasonPart), std::string::npos) << s.reason;
        EXPECT_EQ(sheet.name, "unchanged");  // nothing half-loaded
    }
}

TEST_F(XlsxReaderTest, UsedRangeBeyondTheCellBoundIsTooLarge) {
    // Two cells spanning A1:XFD1048576 would be a table of 17 billion cells.
    Book book{{{"S", worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                               "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>")}},
              "", "", ""};
    Worksheet sheet;
    const OfficeStatus s = load(write(book), sheet);
    // A1 to XFD1048576 spans 16384 columns by 1048576 rows, so two filled cells still give a used
    // range far above the default cell bound.
    EXPECT_EQ(s.error, OfficeError::TooLarge) << s.reason;
    EXPECT_NE(s.reason.find("使用区域过大"), std::string::npos) << s.reason;

    // The bound itself: 100 cells fit, 101 do not.
    XlsxLimits small;
    // The bound counts the area of the used range, not the number of filled cells.
    small.maxCells = 100;
    // CV is column 100, so A1 and CV1 make a 1 by 100 range of exactly 100 cells.
    Book fits{{{"S", worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"CV1\"><v>2</v></c></row>")}}, "", "", ""};
    ASSERT_TRUE(load(write(fits), sheet, 0, small).ok());
    EXPECT_EQ(sheet.cells.columnCount(), 100);
    // A1 and CV2 span 2 rows by 100 columns, which is 200 cells, above the bound of 100.
    Book over{{{"S", worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"CV2\"><v>2</v></c></row>")}},
              "", "", ""};
    EXPECT_EQ(load(write(over), sheet, 0, small).error, OfficeError::TooLarge);
}

TEST_F(XlsxReaderTest, CellsInAnyOrderGiveTheSameTable) {
    // Rows from the last to the first, and each row's cells from right to
    // left: the table must come out as for the usual order, and without
    // copying the table for every row (20,000 rows would take minutes).
    const int rows = 20000;
    std::string forward, backward;
    // Rows 3 to 20002 and columns B to D, each cell holding its row number.
    for (int r = 3; r < rows + 3; ++r) {
        std::string cells;
        for (const char* col : {"B", "C", "D"})
            cells += std::string("<c r=\"") + col + std::to_string(r) + "\"><v>" + std::to_string(r) + "</v></c>";
        forward += "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
    }
    // The same cells, written from row 20002 down to row 3, and from D to B within each row.
    for (int r = rows + 2; r >= 3; --r) {
        backward += "<row r=\"" + std::to_string(r) + "\">";
        for (const char* col : {"D", "C", "B"})
            backward += std::string("<c r=\"") + col + std::to_string(r) + "\"><v>" + std::to_string(r) + "</v></c>";
        backward += "</row>";
    }
    Worksheet inOrder, reversedOrder;
    ASSERT_TRUE(load(write(Book{{{"S", worksheet(forward)}}, "", "", ""}, "a.xlsx"), inOrder).ok());
    // Distinct file names, so the first archive is not overwritten before its load.
    ASSERT_TRUE(load(write(Book{{{"S", worksheet(backward)}}, "", "", ""}, "b.xlsx"), reversedOrder).ok());
    EXPECT_EQ(reversedOrder.cells.rowCount(), rows);
    EXPECT_EQ(reversedOrder.cells.columnCount(), 3);
    // Row 3 and column B are 2 and 1 in zero-based offsets.
    EXPECT_EQ(reversedOrder.firstRow, 2);
    EXPECT_EQ(reversedOrder.firstColumn, 1);
    EXPECT_TRUE(reversedOrder.cells.sameContent(inOrder.cells));
}

TEST_F(XlsxReaderTest, OverlongCellTextIsTooLarge) {
    // Character data split by comments still adds up to one cell's text.
    std::string pieces;
    // Twenty chunks of 100 bytes, each below the 1024-byte bound, add up to 2000 bytes. The bound
    // is exceeded only when the text is summed across the comments.
    for (int i = 0; i < 20; ++i) pieces += std::string(100, 'x') + "<!-- -->";
    XlsxLimits limits;
    limits.maxTokenBytes = 1024;
    // The same text as a numeric <v> and as inline string text; both must hit the bound.
    for (const std::string& cell : {"<c r=\"A1\"><v>" + pieces + "</v></c>",
                                    "<c r=\"A1\" t=\"inlineStr\"><is><t>" + pieces + "</t></is></c>"}) {
        Worksheet sheet;
        const OfficeStatus s =
            load(write(Book{{{"S", worksheet("<row r=\"1\">" + cell + "</row>")}}, "", "", ""}), sheet, 0, limits);
        EXPECT_EQ(s.error, OfficeError::TooLarge) << s.reason;
        EXPECT_NE(s.reason.find("xl/worksheets/sheet1.xml"), std::string::npos) << s.reason;
    }
}

// Patches a little-endian 32-bit field of a zip's bytes.
void put32(std::string& bytes, size_t at, uint32_t v) {
    // Stores v low byte first, because zip header fields are little-endian. bytes must already
    // hold at least at + 4 bytes.
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
uint32_t get32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // Reads from the highest byte down, so each shift moves the bytes read earlier upward. The
    // bytes 01 00 00 00 give 1.
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
    return v;
}
uint16_t get16(const std::string& bytes, size_t at) {
    return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
}

// Offsets of a part's local header and central directory entry.
struct ZipEntryAt {
    // npos marks a header that was not found.
    size_t local = std::string::npos, central = std::string::npos;
};
// Local headers have their file name at offset 30, where the fixed header ends; central directory
// entries have it at offset 46. A signature that happens to appear inside compressed data is
// filtered out by the name check, and the last match wins.
ZipEntryAt findEntry(const std::string& zip, const std::string& name) {
    ZipEntryAt at;
    for (size_t p = zip.find("PK\3\4"); p != std::string::npos; p = zip.find("PK\3\4", p + 1))
        if (zip.compare(p + 30, name.size(), name) == 0) at.local = p;
    for (size_t p = zip.find("PK\1\2"); p != std::string::npos; p = zip.find("PK\1\2", p + 1))
        if (zip.compare(p + 46, name.size(), name) == 0) at.central = p;
    return at;
}

// Row r holds inline text ending in r in column A and r*7 in column B, so the last row is easy to
// check.
std::string bigSheet(int rows) {
    std::string data;
    for (int r = 1; r <= rows; ++r)
        data += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>姓名" +
                std::to_string(r) + "</t></is></c><c r=\"B" + std::to_string(r) + "\"><v>" + std::to_string(r * 7) +
                "</v></c></row>";
    return worksheet(data);
}

TEST_F(XlsxReaderTest, DamagedZipDataIsRefused) {
    const std::string sheetPart = "xl/worksheets/sheet1.xml";
    // 3000 rows make the sheet part large enough to corrupt in its middle without touching any
    // header.
    const std::string good = testing::readFile(write(Book{{{"S", bigSheet(3000)}}, "", "", ""}, "good.xlsx"));
    const ZipEntryAt at = findEntry(good, sheetPart);
    ASSERT_NE(at.local, std::string::npos);
    ASSERT_NE(at.central, std::string::npos);
    // Data begins after the 30-byte local header, the file name (length at offset 26) and the
    // extra field (length at offset 28).
    const size_t dataStart = at.local + 30 + get16(good, at.local + 26) + get16(good, at.local + 28);
    // The compressed size is taken from the central entry at offset 20, since a local header can
    // defer its sizes to a data descriptor.
    const uint32_t compressed = get32(good, at.central + 20);

    struct Case {
        const char* what;
        std::string bytes;
        OfficeError error;
        const char* reasonPart;
    };
    std::vector<Case> cases;
    {
        // The part claims fewer bytes than it inflates to.
        std::string b = good;
        // Offset 22 in the local header and offset 24 in the central entry hold the uncompressed
        // size. Setting both to 1000 keeps the two consistent but far below what the sheet really
        // inflates to.
        put32(b, at.local + 22, 1000);
        put32(b, at.central + 24, 1000);
        cases.push_back({"size lie", b, OfficeError::Damaged, "超过其声明的大小"});
    }
    {
        std::string b = good;
        // Inverts 64 bytes in the middle of the compressed stream, away from the headers, so only
        // inflation can notice.
        for (size_t i = dataStart + compressed / 2; i < dataStart + compressed / 2 + 64; ++i) b[i] = char(~b[i]);
        cases.push_back({"corrupt deflate data", b, OfficeError::Damaged, sheetPart.c_str()});
    }
    // Cutting off the last third drops the central directory stored at the end of the archive.
    cases.push_back({"truncated file", good.substr(0, good.size() * 2 / 3), OfficeError::Damaged, "zip"});
    cases.push_back({"not a zip", "just some text, not a workbook", OfficeError::NotAWorkbook, "不是 Excel 工作簿"});
    cases.push_back({"empty file", "", OfficeError::NotAWorkbook, "空"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool readAhead : {false, true}) {
            XlsxLimits limits;
            // Each case runs with read-ahead at 0 and at its maximum. The other test's note says 0
            // inflates every part on the worker.
            limits.readAheadBytes = readAhead ? 0 : ~uint64_t{0};
            Worksheet sheet;
            const OfficeStatus s = load(writeBytes(c.bytes, "case.xlsx"), sheet, 0, limits);
            EXPECT_EQ(s.error, c.error) << s.reason;
            EXPECT_NE(s.reason.find(c.reasonPart), std::string::npos) << s.reason;
            // The same bytes from memory give the same outcome.
            XlsxReader fromMemory(limits);
            // The same bytes given to openMemory. Only the error kind must match, not the reason
            // text.
            OfficeStatus m = fromMemory.openMemory(c.bytes, nullptr);
            // loadSheet runs only when openMemory succeeded, as in load.
            if (m) m = fromMemory.loadSheet(0, sheet, nullptr);
            EXPECT_EQ(m.error, s.error) << m.reason;
        }
    }
}

TEST_F(XlsxReaderTest, ZipBombsAreRefusedBeforeInflating) {
    // 8 MiB of rows that differ only in their number compress far beyond 20:1.
    std::string rows;
    // Rows are appended until the text reaches 8 MiB. r keeps growing, so the rows stay distinct
    // and the loop ends.
    for (int r = 1; rows.size() < (size_t{8} << 20); ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>炸弹</t></is></c></row>";
    // Two sheets with identical rows, so a second load can exceed a budget shared across the
    // archive.
    const std::string file = write(Book{{{"A", worksheet(rows)}, {"B", worksheet(rows)}}, "", "", ""});

    XlsxLimits ratio;
    ratio.zip.maxCompressionRatio = 20;
    Worksheet sheet;
    OfficeStatus s = load(file, sheet, 0, ratio);
    EXPECT_EQ(s.error, OfficeError::TooLarge) << s.reason;
    EXPECT_NE(s.reason.find("压缩炸弹"), std::string::npos) << s.reason;
    EXPECT_NE(s.reason.find("xl/worksheets/sheet1.xml"), std::string::npos) << s.reason;

    XlsxLimits perPart;
    // 1 MiB per part is far below the 8 MiB sheet.
    perPart.zip.maxPartBytes = 1 << 20;
    EXPECT_EQ(load(file, sheet, 0, perPart).error, OfficeError::TooLarge);

    // All parts of one archive together: the first sheet fits, the second not.
    XlsxLimits total;
    // The budget is at least 12 MiB. The first sheet's 8 MiB or more fits; the second brings the
    // sum past 16 MiB.
    total.zip.minTotalBytes = 12 << 20;
    total.zip.totalPerArchiveByte = 1;
    XlsxReader reader(total);
    // One reader serves both loads, so the total is counted across the loadSheet calls on one open
    // archive.
    ASSERT_TRUE(reader.open(file, nullptr).ok());
    EXPECT_TRUE(reader.loadSheet(0, sheet, nullptr).ok());
    s = reader.loadSheet(1, sheet, nullptr);
    EXPECT_EQ(s.error, OfficeError::TooLarge) << s.reason;
    EXPECT_NE(s.reason.find("总量"), std::string::npos) << s.reason;

    // Within the default bounds the same file loads.
    EXPECT_TRUE(load(file, sheet, 1).ok());
}

TEST_F(XlsxReaderTest, FilesThatAreNotWorkbooksAreNamedForWhatTheyAre) {
    Worksheet sheet;
    EXPECT_EQ(load(path("missing.xlsx"), sheet).error, OfficeError::FileMissing);
    // A missing directory on the path also counts as a missing file.
    EXPECT_EQ(load(path("missing/dir/book.xlsx"), sheet).error, OfficeError::FileMissing);
    fs::create_directories(path("folder.xlsx"));
    // The path exists but is a directory, not an archive.
    EXPECT_EQ(load(path("folder.xlsx"), sheet).error, OfficeError::NotAWorkbook);

    // An .xls workbook and a password-protected .xlsx are both OLE2 files.
    OfficeStatus s = load(std::string(CORRIVO_FIXTURES) + "/cn/名单.xls", sheet);
    // The .xls file is refused as not a workbook but named in the reason. The protected file gets
    // its own error kind and an exact reason text.
    EXPECT_EQ(s.error, OfficeError::NotAWorkbook) << s.reason;
    EXPECT_NE(s.reason.find(".xls"), std::string::npos) << s.reason;
    s = load(std::string(CORRIVO_FIXTURES) + "/workbooks/pass_protected.xlsx", sheet);
    EXPECT_EQ(s.error, OfficeError::Encrypted) << s.reason;
    EXPECT_EQ(s.reason, "工作簿设有密码保护，无法读取");

    if (geteuid() != 0) {  // root reads whatever the permissions say
        const std::string locked = write(Book{{{"S", worksheet("")}}, "", "", ""}, "locked.xlsx");
        // Mode 0 removes every permission, so the reader should fail with a permission error
        // rather than a read error.
        chmod(locked.c_str(), 0);
        EXPECT_EQ(load(locked, sheet).error, OfficeError::NoPermission);
    }
}

TEST_F(XlsxReaderTest, LargeSheetsYieldOnTheCallingThreadAndReadAheadChangesNothing) {
    const int rows = 20000;
    const std::string file = write(Book{{{"大表", bigSheet(rows)}}, "", "", ""});
    testing::RecordingPort port;
    const std::thread::id caller = std::this_thread::get_id();
    bool otherThread = false;
    // Records whether any yield ran off the calling thread. The test expects every yield on the
    // caller's thread, even while a worker inflates the part.
    port.onYield = [&](const Progress&) { otherThread |= std::this_thread::get_id() != caller; };

    XlsxLimits threaded;
    threaded.readAheadBytes = 0;  // every part inflated on the worker
    XlsxReader reader(threaded);
    ASSERT_TRUE(reader.open(file, &port).ok());
    Worksheet withWorker;
    ASSERT_TRUE(reader.loadSheet(0, withWorker, &port).ok());
    // At least one yield per 4096 rows: 20000 / 4096 gives 4 in integer division.
    EXPECT_GE(port.yields, rows / 4096);
    EXPECT_FALSE(otherThread);

    XlsxLimits inline_;
    inline_.readAheadBytes = ~uint64_t{0};
    Worksheet withoutWorker;
    // A second, separate reader with the maximum read-ahead, for comparison.
    ASSERT_TRUE(load(file, withoutWorker, 0, inline_).ok());
    ASSERT_EQ(withWorker.cells.rowCount(), rows);
    EXPECT_TRUE(withWorker.cells.sameContent(withoutWorker.cells));
    EXPECT_EQ(withWorker.cells.cell(rows - 1, 0), "姓名" + std::to_string(rows));
    // The last row holds the text ending in 20000, and 20000 * 7 = 140000.
    EXPECT_EQ(withWorker.cells.cell(rows - 1, 1), std::to_string(rows * 7));
}

TEST_F(XlsxReaderTest, ReaderStateFollowsTheLastOpen) {
    XlsxReader reader;
    Worksheet sheet;
    // loadSheet before any open fails instead of reading anything.
    EXPECT_FALSE(reader.loadSheet(0, sheet, nullptr).ok());  // nothing open
    ASSERT_TRUE(reader.open(write(Book{{{"一", worksheet("")}, {"二", worksheet("")}}, "", "", ""}), nullptr).ok());
    EXPECT_EQ(reader.sheetCount(), 2);
    // Index 2 is one past the two sheets, and -1 is refused as well.
    EXPECT_FALSE(reader.loadSheet(2, sheet, nullptr).ok());
    EXPECT_FALSE(reader.loadSheet(-1, sheet, nullptr).ok());
    // An out-of-range index gives an empty name rather than a failure status.
    EXPECT_EQ(reader.sheetName(5), "");
    EXPECT_FALSE(reader.open(path("missing.xlsx"), nullptr).ok());
    // A failed open clears the previously opened workbook, so its sheets can no longer be counted
    // or loaded.
    EXPECT_EQ(reader.sheetCount(), 0);
    EXPECT_FALSE(reader.loadSheet(0, sheet, nullptr).ok());
}

}  // namespace
}  // namespace corrivo::office
