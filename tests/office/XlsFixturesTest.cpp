// The .xls reader against real files written by other programs: every
// workbook of the shared fixtures opens or is refused as recorded, and the
// Chinese workbooks give the same tables as the golden texts their .xlsx
// twins are checked against.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "office/XlsReader.h"
#include "support/RecordingPort.h"

namespace corrivo::office {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(CORRIVO_FIXTURES);
const fs::path kData = fs::path(CORRIVO_SOURCE_DIR) / "tests/office/data";

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, '\t')) out.push_back(cell);
    if (!line.empty() && line.back() == '\t') out.emplace_back();
    return out;
}

std::string errorName(OfficeError e) {
    switch (e) {
    case OfficeError::None: return "None";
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

struct Outcome {
    bool opens = false;
    int sheets = 0;
    long long cells = 0;
    std::string refusal;
};

std::map<std::string, Outcome> readOutcomes() {
    std::map<std::string, Outcome> out;
    std::ifstream in(kData / "xls_outcomes.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto f = splitTabs(line);
        Outcome o;
        o.opens = f.at(1) == "opens";
        if (o.opens) {
            o.sheets = std::stoi(f.at(2));
            o.cells = std::stoll(f.at(3));
        } else {
            o.refusal = f.at(2);
        }
        out[f[0]] = o;
    }
    return out;
}

TEST(XlsFixtures, EveryWorkbookOpensOrIsRefusedAsRecorded) {
    const auto expected = readOutcomes();
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> onDisk;
    for (const auto& e : fs::directory_iterator(kFixtures / "workbooks"))
        if (e.path().extension() == ".xls") onDisk.push_back(e.path().filename().string());
    std::sort(onDisk.begin(), onDisk.end());
    for (const auto& name : onDisk) EXPECT_TRUE(expected.count(name)) << name << " has no recorded outcome";

    for (const auto& [name, want] : expected) {
        SCOPED_TRACE(name);
        XlsReader reader;
        testing::RecordingPort port;
        OfficeStatus status = reader.open((kFixtures / "workbooks" / name).string(), &port);
        long long cells = 0;
        if (status) {
            for (int i = 0; i < reader.sheetCount() && status; ++i) {
                Worksheet sheet;
                status = reader.loadSheet(i, sheet, &port);
                for (int r = 0; status && r < sheet.cells.rowCount(); ++r)
                    for (int c = 0; c < sheet.cells.columnCount(); ++c) cells += !sheet.cells.isEmptyCell(r, c);
                if (status && !sheet.hasUsedRange()) {
                    EXPECT_EQ(sheet.cells.rowCount(), 1);
                    EXPECT_EQ(sheet.cells.columnCount(), 1);
                }
            }
        }
        if (want.opens) {
            EXPECT_TRUE(status.ok()) << status.reason;
            EXPECT_EQ(reader.sheetCount(), want.sheets);
            EXPECT_EQ(cells, want.cells);
        } else {
            EXPECT_EQ(errorName(status.error), want.refusal) << status.reason;
            EXPECT_FALSE(status.reason.empty());
        }
    }
}

// The golden folder of one workbook: sheet list and tables.
struct GoldenSheet {
    std::string name;
    int firstRow, firstColumn, rows, columns;
    std::vector<std::vector<std::string>> cells;
};

std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<GoldenSheet> readGolden(const std::string& workbook) {
    const fs::path dir = kData / "golden" / workbook;
    std::vector<GoldenSheet> out;
    std::ifstream list(dir / "sheets.tsv");
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto f = splitTabs(line);
        GoldenSheet g{f.at(1), std::stoi(f.at(2)), std::stoi(f.at(3)), std::stoi(f.at(4)), std::stoi(f.at(5)), {}};
        std::ifstream table(dir / (g.name + ".tsv"));
        while (std::getline(table, line)) {
            std::vector<std::string> row;
            for (auto& cell : splitTabs(line)) row.push_back(unescape(cell));
            g.cells.push_back(row);
        }
        out.push_back(std::move(g));
    }
    return out;
}

class XlsGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(XlsGolden, TablesEqualTheGoldenTexts) {
    const auto golden = readGolden(GetParam());
    ASSERT_FALSE(golden.empty()) << "no golden texts for " << GetParam();
    XlsReader reader;
    ASSERT_TRUE(reader.open((kFixtures / "cn" / (GetParam() + ".xls")).string(), nullptr).ok());
    ASSERT_EQ(reader.sheetCount(), int(golden.size()));
    for (int i = 0; i < reader.sheetCount(); ++i) {
        const GoldenSheet& g = golden[size_t(i)];
        SCOPED_TRACE(g.name);
        Worksheet sheet;
        ASSERT_TRUE(reader.loadSheet(i, sheet, nullptr).ok());
        EXPECT_EQ(sheet.name, g.name);
        EXPECT_EQ(sheet.firstRow, g.firstRow);
        EXPECT_EQ(sheet.firstColumn, g.firstColumn);
        ASSERT_EQ(sheet.cells.rowCount(), g.rows);
        ASSERT_EQ(sheet.cells.columnCount(), g.columns);
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.columns; ++c) {
                const auto& row = g.cells.at(size_t(r));
                const std::string want = size_t(c) < row.size() ? row[size_t(c)] : "";
                EXPECT_EQ(sheet.cells.cellString(r, c), want) << "cell " << r << "," << c;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Cn, XlsGolden, ::testing::Values("户籍", "名单", "十二表"));

TEST(XlsGolden, RegisterRowShowsTextIdsAmountsAndDates) {
    XlsReader reader;
    ASSERT_TRUE(reader.open((kFixtures / "cn" / "户籍.xls").string(), nullptr).ok());
    Worksheet sheet;
    ASSERT_TRUE(reader.loadSheet(0, sheet, nullptr).ok());
    const std::vector<std::string> want = {"001", "张三", "110101199001011234", "13800138000",
                                           "北京市海淀区1号", "1,234.50", "2013-05-14"};
    for (int c = 0; c < int(want.size()); ++c) EXPECT_EQ(sheet.cells.cellString(1, c), want[size_t(c)]);
}

}  // namespace
}  // namespace corrivo::office
