// SPDX-License-Identifier: GPL-3.0-or-later
// The .xls reader against real files written by other programs: every
// workbook of the shared fixtures opens or is refused as recorded, and the
// Chinese workbooks give the same tables as the golden texts their .xlsx
// twins are checked against.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "office/XlsReader.h"
#include "support/FixtureTables.h"
#include "support/RecordingPort.h"

namespace corrivo::office {
namespace {

namespace fs = std::filesystem;

// Root of the shared fixtures, taken from the CORRIVO_FIXTURES macro; workbooks/ holds the corpus
// with recorded outcomes and cn/ the Chinese workbooks that have golden texts.
const fs::path kFixtures = fs::path(CORRIVO_FIXTURES);

// xls_outcomes.tsv: file, "opens", worksheets, non-empty cells over all
// worksheets; or file, "refused", the OfficeError name of the reason.
struct Outcome {
    bool opens = false;
    int sheets = 0;
    long long cells = 0;
    std::string refusal;
};

// Rows are keyed by file name, so a repeated name keeps its last row. A row with too few fields
// throws from at(), and a count that is not a number throws from stoi or stoll, so a bad row fails
// the test instead of reading as zero.
std::map<std::string, Outcome> readOutcomes() {
    std::map<std::string, Outcome> out;
    for (const auto& [file, f] : testing::readOutcomeTable("xls_outcomes.tsv")) {
        Outcome o;
        o.opens = f.at(0) == "opens";
        if (o.opens) {
            o.sheets = std::stoi(f.at(1));
            o.cells = std::stoll(f.at(2));
        } else {
            o.refusal = f.at(1);
        }
        out[file] = o;
    }
    return out;
}

// Two checks: every .xls on disk must have a recorded row, and every recorded row is replayed. A
// refusal can come from open or from the first sheet whose load fails, so a workbook that opens
// but has one broken sheet is recorded as refused.
TEST(XlsFixtures, EveryWorkbookOpensOrIsRefusedAsRecorded) {
    const auto expected = readOutcomes();
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> onDisk;
    for (const auto& e : fs::directory_iterator(kFixtures / "workbooks"))
        if (e.path().extension() == ".xls") onDisk.push_back(e.path().filename().string());
    // Sorted so that the messages for unrecorded files come out in the same order on every run.
    std::sort(onDisk.begin(), onDisk.end());
    for (const auto& name : onDisk) EXPECT_TRUE(expected.count(name)) << name << " has no recorded outcome";

    for (const auto& [name, want] : expected) {
        SCOPED_TRACE(name);
        XlsReader reader;
        testing::RecordingPort port;
        OfficeStatus status = reader.open((kFixtures / "workbooks" / name).string(), &port);
        long long cells = 0;
        if (status) {
            // Loading stops at the first failing sheet, and status keeps that failure for the
            // comparison below.
            for (int i = 0; i < reader.sheetCount() && status; ++i) {
                Worksheet sheet;
                status = reader.loadSheet(i, sheet, &port);
                for (int r = 0; status && r < sheet.cells.rowCount(); ++r)
                    for (int c = 0; c < sheet.cells.columnCount(); ++c) cells += !sheet.cells.isEmptyCell(r, c);
                // A sheet with nothing displayed must come back as a single empty cell, never as a
                // zero-size table.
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
            // Compared by name, because the TSV records the reason as the text that errorName
            // gives.
            EXPECT_EQ(testing::errorName(status.error), want.refusal) << status.reason;
            EXPECT_FALSE(status.reason.empty());
        }
    }
}

class XlsGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(XlsGolden, TablesEqualTheGoldenTexts) {
    const auto golden = testing::goldenWorkbook(GetParam());
    ASSERT_FALSE(golden.empty()) << "no golden texts for " << GetParam();
    XlsReader reader;
    // No port is passed, so no progress reporting is involved.
    ASSERT_TRUE(reader.open((kFixtures / "cn" / (GetParam() + ".xls")).string(), nullptr).ok());
    ASSERT_EQ(reader.sheetCount(), int(golden.size()));
    for (int i = 0; i < reader.sheetCount(); ++i) {
        const testing::GoldenSheet& g = golden[size_t(i)];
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
                // A golden row may stop before the last column, and every cell past its end must
                // read as empty.
                const std::string want = size_t(c) < row.size() ? row[size_t(c)] : "";
                EXPECT_EQ(sheet.cells.cellString(r, c), want) << "cell " << r << "," << c;
            }
    }
}

// Each value is a base name, looked up both as cn/<name>.xls and as a set of golden texts.
INSTANTIATE_TEST_SUITE_P(Cn, XlsGolden, ::testing::Values("户籍", "名单", "十二表"));

// Row 1 is the row under the header. The wanted strings require ID-like digits to keep their
// leading zeros and their full length, the amount to keep its thousands separator and two
// decimals, and the date to come out as year-month-day.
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
