// The .xlsx reader on files written by other programs: the expected outcome
// of every .xlsx / .ods fixture, texts of selected fixture cells, and the
// golden texts of the cn workbooks (shared with the .xls reader's tests).
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "office/XlsxReader.h"

namespace corrivo::office {
namespace {

const std::string kWorkbooks = std::string(CORRIVO_FIXTURES) + "/workbooks/";
const std::string kCn = std::string(CORRIVO_FIXTURES) + "/cn/";
const std::string kData = std::string(CORRIVO_SOURCE_DIR) + "/tests/office/data/";

std::string errorName(OfficeError e) {
    switch (e) {
        case OfficeError::None: return "ok";
        case OfficeError::FileMissing: return "FileMissing";
        case OfficeError::NoPermission: return "NoPermission";
        case OfficeError::NotAWorkbook: return "NotAWorkbook";
        case OfficeError::Encrypted: return "Encrypted";
        case OfficeError::Damaged: return "Damaged";
        case OfficeError::TooLarge: return "TooLarge";
        case OfficeError::WriteFailed: return "WriteFailed";
        case OfficeError::Unsupported: return "Unsupported";
    }
    return "?";
}

std::vector<std::vector<std::string>> readTsv(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') continue;
        std::vector<std::string> fields;
        std::string field;
        std::istringstream split(line);
        while (std::getline(split, field, '\t')) fields.push_back(field);
        if (!line.empty() && line.back() == '\t') fields.emplace_back();
        if (line.empty()) fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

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
    std::map<std::string, std::pair<std::string, int>> expected;
    for (const auto& row : readTsv(kData + "xlsx_outcomes.tsv")) {
        ASSERT_GE(row.size(), 2u);
        expected[row[0]] = {row[1], row.size() > 2 && !row[2].empty() ? std::stoi(row[2]) : -1};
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
            EXPECT_EQ(errorName(opened.error), outcome.first) << opened.reason;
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

std::string unescapeGolden(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out.push_back(field[i]);
            continue;
        }
        const char c = field[++i];
        out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c);
    }
    return out;
}

TEST(XlsxFixtures, CnWorkbooksMatchTheirGoldenTexts) {
    for (const std::string book : {"名单", "户籍", "十二表"}) {
        SCOPED_TRACE(book);
        const std::string dir = kData + "golden/" + book + "/";
        const auto sheets = readTsv(dir + "sheets.tsv");
        XlsxReader reader;
        const OfficeStatus opened = reader.open(kCn + book + ".xlsx", nullptr);
        ASSERT_TRUE(opened.ok()) << opened.reason;
        ASSERT_EQ(reader.sheetCount(), int(sheets.size()));
        for (const auto& meta : sheets) {
            ASSERT_EQ(meta.size(), 6u);
            const int index = std::stoi(meta[0]);
            SCOPED_TRACE(meta[1]);
            Worksheet sheet;
            const OfficeStatus loaded = reader.loadSheet(index, sheet, nullptr);
            ASSERT_TRUE(loaded.ok()) << loaded.reason;
            EXPECT_EQ(sheet.name, meta[1]);
            EXPECT_EQ(sheet.firstRow, std::stoi(meta[2]));
            EXPECT_EQ(sheet.firstColumn, std::stoi(meta[3]));
            ASSERT_EQ(sheet.cells.rowCount(), std::stoi(meta[4]));
            ASSERT_EQ(sheet.cells.columnCount(), std::stoi(meta[5]));
            const auto rows = readTsv(dir + meta[1] + ".tsv");
            ASSERT_EQ(int(rows.size()), sheet.cells.rowCount());
            for (int r = 0; r < sheet.cells.rowCount(); ++r) {
                ASSERT_EQ(int(rows[size_t(r)].size()), sheet.cells.columnCount()) << "row " << r;
                for (int c = 0; c < sheet.cells.columnCount(); ++c)
                    EXPECT_EQ(sheet.cells.cell(r, c), unescapeGolden(rows[size_t(r)][size_t(c)]))
                        << "row " << r << " column " << c;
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
