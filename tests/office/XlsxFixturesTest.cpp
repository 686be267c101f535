// SPDX-License-Identifier: GPL-3.0-or-later
// The .xlsx reader on files written by other programs: the expected outcome
// of every .xlsx / .ods fixture, texts of selected fixture cells, and the
// golden texts of the cn workbooks (shared with the .xls reader's tests).
#include <gtest/gtest.h>

#include <dirent.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "office/XlsxReader.h"
#include "support/FixtureTables.h"

namespace corrivo::office {
namespace {

const std::string kWorkbooks = std::string(CORRIVO_FIXTURES) + "/workbooks/";
const std::string kCn = std::string(CORRIVO_FIXTURES) + "/cn/";

std::set<std::string> filesEndingIn(const std::string& dir, std::initializer_list<std::string> suffixes) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            for (const std::string& s : suffixes)
                if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
                    names.insert(name);
        }
        closedir(d);
    }
    return names;
}

TEST(XlsxFixtures, EveryWorkbookFixtureOpensOrIsRefusedAsExpected) {
    // xlsx_outcomes.tsv: file, "ok" or the OfficeError name of the refusal,
    // and the number of worksheets of a file that opens.
    std::map<std::string, std::pair<std::string, int>> expected;
    for (const auto& [file, f] : testing::readOutcomeTable("xlsx_outcomes.tsv")) {
        ASSERT_GE(f.size(), 1u) << file;
        expected[file] = {f[0], f.size() > 1 && !f[1].empty() ? std::stoi(f[1]) : -1};
    }
    const std::set<std::string> files = filesEndingIn(kWorkbooks, {".xlsx", ".ods"});
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) EXPECT_TRUE(expected.count(f)) << f << " has no expected outcome";
    for (const auto& [file, outcome] : expected) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(files.count(file)) << "listed but not in the fixtures";
        XlsxReader reader;
        const OfficeStatus opened = reader.open(kWorkbooks + file, nullptr);
        if (outcome.first != "ok") {
            EXPECT_EQ(testing::errorName(opened.error), outcome.first) << opened.reason;
            EXPECT_FALSE(opened.reason.empty());
            continue;
        }
        ASSERT_TRUE(opened.ok()) << opened.reason;
        EXPECT_EQ(reader.sheetCount(), outcome.second);
        for (int i = 0; i < reader.sheetCount(); ++i) {
            Worksheet sheet;
            const OfficeStatus loaded = reader.loadSheet(i, sheet, nullptr);
            EXPECT_TRUE(loaded.ok()) << reader.sheetName(i) << ": " << loaded.reason;
            EXPECT_EQ(sheet.name, reader.sheetName(i));
            EXPECT_GE(sheet.cells.rowCount(), 1);
            EXPECT_GE(sheet.cells.columnCount(), 1);
        }
    }
}

// Cells of fixtures that show one rule each, as written by other programs.
TEST(XlsxFixtures, CellTextsOfSelectedFixtures) {
    struct Case {
        const char* file;
        int sheet, row, column;
        const char* text;
    } cases[] = {
        {"has_x000D_.xlsx", 0, 0, 0, "ABC\r\nDEF"},          // _x000D_ in a shared string
        {"has_x000D_inline.xlsx", 0, 0, 0, "ABC\r\nDEF"},    // … and in an inline string
        {"rph.xlsx", 0, 0, 0, "課きく\u3000毛こ"},             // phonetic runs are not text
        {"richtext-namespaced.xlsx", 0, 0, 0, "inline string\nLine 2\nLine 3"},
        {"richtext-namespaced.xlsx", 0, 0, 7, "shared string\nLine 2\nLine 3"},
        {"inlineStr_cdata.xlsx", 0, 0, 0, "Hello CDATA"},
        {"inlineStr_cdata.xlsx", 0, 1, 0, "12345"},
        {"whitespace_trim.xlsx", 0, 0, 0, "  trimmed value  "},  // whitespace as written
        {"whitespace_trim.xlsx", 1, 0, 1, "  preserved value  "},
        {"encoded_entities.xlsx", 0, 0, 0, "&"},
        {"errors.xlsx", 0, 0, 0, "#DIV/0!"},
        {"errors.xlsx", 0, 6, 0, "#N/A"},
        {"date_iso.xlsx", 0, 0, 0, "2021-01-01"},              // t="d" through its format
        {"date_iso.xlsx", 0, 1, 0, "2021-01-01 10:10:10"},
        {"date_iso.xlsx", 0, 2, 0, "10:10:10"},
        {"date_1904.xlsx", 0, 0, 0, "2021-01-01"},             // 1904 date system
        {"date.xlsx", 0, 0, 0, "2021-01-01"},
        {"date_quoted_format.xlsx", 0, 3, 0, "2021年1月1日"},
        {"nonstandard-xml-ns-prefix.xlsx", 0, 2, 1, "4"},      // odd prefixes
        {"strict_iso_paths.xlsx", 0, 1, 0, "150-031260-001_B"},  // ISO 29500 strict
        {"strict_iso_paths.xlsx", 0, 1, 1, "1.50"},
        {"issue_530.xlsx", 0, 0, 0, "报表导出人："},           // part names with "\"
        {"table_with_absolute_paths.xlsx", 0, 1, 1, "North"},  // absolute relationship targets
        {"minimal_package.xlsx", 0, 2, 0, "BKG_NUM"},          // workbook outside xl/
        {"empty_shared_string_value.xlsx", 0, 1, 1, ""},       // <v/> in a shared-string cell
        {"empty_shared_string_value.xlsx", 0, 2, 1, "Berlin"},
        {"any_sheets.xlsx", 0, 4, 0, "This workbook contains 4 sheets: Visible, Hidden, VeryHidden and Chart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        XlsxReader reader;
        ASSERT_TRUE(reader.open(kWorkbooks + c.file, nullptr).ok());
        Worksheet sheet;
        ASSERT_TRUE(reader.loadSheet(c.sheet, sheet, nullptr).ok());
        EXPECT_EQ(sheet.cells.cell(c.row, c.column), c.text) << "row " << c.row << " column " << c.column;
    }
}

TEST(XlsxFixtures, SheetListsFollowTheWorkbook) {
    XlsxReader reader;
    ASSERT_TRUE(reader.open(kWorkbooks + "any_sheets.xlsx", nullptr).ok());
    // Hidden and very hidden worksheets count; the chart sheet does not.
    ASSERT_EQ(reader.sheetCount(), 3);
    EXPECT_EQ(reader.sheetName(0), "Visible");
    EXPECT_EQ(reader.sheetName(1), "Hidden");
    EXPECT_EQ(reader.sheetName(2), "VeryHidden");

    // Workbook order, not the order of the parts or relationships.
    ASSERT_TRUE(reader.open(kWorkbooks + "pivots.xlsx", nullptr).ok());
    ASSERT_EQ(reader.sheetCount(), 6);
    EXPECT_EQ(reader.sheetName(0), "PivotSheet1");
    EXPECT_EQ(reader.sheetName(4), "DataSheet");
}

TEST(XlsxFixtures, CnWorkbooksMatchTheirGoldenTexts) {
    for (const std::string book : {"名单", "户籍", "十二表"}) {
        SCOPED_TRACE(book);
        const auto sheets = testing::goldenWorkbook(book);
        XlsxReader reader;
        const OfficeStatus opened = reader.open(kCn + book + ".xlsx", nullptr);
        ASSERT_TRUE(opened.ok()) << opened.reason;
        ASSERT_EQ(reader.sheetCount(), int(sheets.size()));
        for (const testing::GoldenSheet& g : sheets) {
            SCOPED_TRACE(g.name);
            Worksheet sheet;
            const OfficeStatus loaded = reader.loadSheet(g.index, sheet, nullptr);
            ASSERT_TRUE(loaded.ok()) << loaded.reason;
            EXPECT_EQ(sheet.name, g.name);
            EXPECT_EQ(sheet.firstRow, g.firstRow);
            EXPECT_EQ(sheet.firstColumn, g.firstColumn);
            ASSERT_EQ(sheet.cells.rowCount(), g.rows);
            ASSERT_EQ(sheet.cells.columnCount(), g.columns);
            const auto& rows = g.cells;
            ASSERT_EQ(int(rows.size()), sheet.cells.rowCount());
            for (int r = 0; r < sheet.cells.rowCount(); ++r) {
                ASSERT_EQ(int(rows[size_t(r)].size()), sheet.cells.columnCount()) << "row " << r;
                for (int c = 0; c < sheet.cells.columnCount(); ++c)
                    EXPECT_EQ(sheet.cells.cell(r, c), rows[size_t(r)][size_t(c)]) << "row " << r << " column " << c;
            }
        }
    }
    // The example row of the register, spelled out.
    XlsxReader reader;
    ASSERT_TRUE(reader.open(kCn + "户籍.xlsx", nullptr).ok());
    Worksheet sheet;
    ASSERT_TRUE(reader.loadSheet(0, sheet, nullptr).ok());
    const char* row2[] = {"001", "张三", "110101199001011234", "13800138000", "北京市海淀区1号", "1,234.50", "2013-05-14"};
    for (int c = 0; c < 7; ++c) EXPECT_EQ(sheet.cells.cell(1, c), row2[c]);
    EXPECT_EQ(sheet.cells.cell(2, 4), "上海市浦东新区\n2号楼");
}

}  // namespace
}  // namespace corrivo::office
