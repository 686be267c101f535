// SPDX-License-Identifier: GPL-3.0-or-later
// Golden cases: one tiny workbook per feature (tests/editing/data/golden,
// made once by make_golden.py), a column deleted, and the rewritten part
// compared exactly with the expected XML or record dump beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editing/ColumnDeletion.h"
#include "editing/xls/WorkbookStreamEdit.h"
#include "office/BiffRecords.h"
#include "office/OleFile.h"
#include "office/ZipArchive.h"
#include "support/TempDir.h"

namespace corrivo::editing {
namespace {

using testing::TempDir;
using Status = FormatEditResult::Status;
namespace fs = std::filesystem;

const std::string kGolden = CORRIVO_SOURCE_DIR "/tests/editing/data/golden/";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

HeaderMatcher containing(std::string keyword) {
    return [keyword](std::string_view text) { return text.find(keyword) != std::string_view::npos; };
}

// One part of a written .xlsx.
std::string zipPart(const std::string& path, const std::string& part) {
    const std::string bytes = readAll(path);
    office::ZipArchive zip;
    if (!zip.openMemory(bytes, office::ZipLimits{})) return "(not a zip package)";
    office::OfficeStatus status;
    auto source = zip.openPart(part, status);
    if (!source) return "(no part " + part + ")";
    std::string out;
    char buf[4096];
    long long n;
    while ((n = source->read(buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return out;
}

// The records of the first worksheet substream of a written .xls, one line
// each: "id: data bytes" in hex.
std::string firstSheetDump(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "(cannot open)";
    const std::string stream = office::readOleStream(f, {"Workbook"}).data;
    std::fclose(f);
    std::vector<xls::BoundSheet> bound;
    std::string why;
    if (!xls::listBoundSheets(stream, bound, why) || bound.empty()) return "(no sheets: " + why + ")";
    std::ostringstream out;
    size_t pos = bound[0].offset;
    while (pos + 4 <= stream.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(stream.data()) + pos;
        const uint16_t id = office::biff::u16(p), len = office::biff::u16(p + 2);
        char head[16];
        std::snprintf(head, sizeof head, "%04X:", id);
        out << head;
        for (size_t k = 0; k < len && pos + 4 + k < stream.size(); ++k) {
            char b[4];
            std::snprintf(b, sizeof b, " %02X", p[4 + k]);
            out << b;
        }
        out << "\n";
        pos += 4 + size_t(len);
        if (id == 0x000A) break;  // the sheet's EOF
    }
    return out.str();
}

struct GoldenCase {
    const char* workbook;  // in data/golden
    const char* keyword;   // its header names the column that goes
    const char* part;      // the rewritten part (.xlsx), "" for the first sheet's records (.xls)
    const char* expected;  // in data/golden
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.workbook << " without column “" << c.keyword << "”"; }

class GoldenColumnDeletion : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenColumnDeletion, RewrittenPartIsExactlyTheExpectedOne) {
    const GoldenCase& c = GetParam();
    TempDir dir;
    const std::string source = kGolden + c.workbook, output = dir / "out";
    const bool xlsx = fs::path(c.workbook).extension() == ".xlsx";
    const FormatEditResult r = xlsx ? deleteColumnsXlsx(source, output, containing(c.keyword))
                                    : deleteColumnsXls(source, output, containing(c.keyword));
    ASSERT_EQ(r.status, Status::Changed) << r.reason;
    ASSERT_EQ(r.sheets.size(), 1u);
    EXPECT_EQ(r.sheets[0].columnsDeleted, 1);
    const std::string got = xlsx ? zipPart(output, c.part) : firstSheetDump(output);
    const std::string want = readAll(kGolden + c.expected);
    EXPECT_EQ(got, want);
    if (got != want && std::getenv("CORRIVO_GOLDEN_OUT")) {
        std::ofstream(std::string(std::getenv("CORRIVO_GOLDEN_OUT")) + "/" + c.expected, std::ios::binary) << got;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Features, GoldenColumnDeletion,
    ::testing::Values(
        // B2:C2 left with one cell is no merge; B3:D3 → B3:C3; C4:C5 goes.
        GoldenCase{"merge.xlsx", "删", "xl/worksheets/sheet1.xml", "merge.expected.xml"},
        GoldenCase{"merge.xls", "删", "", "merge-xls.expected.txt"},
        // Three frozen columns lose one: xSplit 3 → 2, topLeftCell D2 → C2.
        GoldenCase{"pane.xlsx", "删", "xl/worksheets/sheet1.xml", "pane.expected.xml"},
        GoldenCase{"pane.xls", "删", "", "pane-xls.expected.txt"},
        // The last frozen column goes (丙, column C; frozen at D2): xSplit
        // 3 → 2, topLeftCell D2 → C2.
        GoldenCase{"pane.xlsx", "丙", "xl/worksheets/sheet1.xml", "pane-last.expected.xml"},
        GoldenCase{"pane.xls", "丙", "", "pane-last-xls.expected.txt"},
        // sqref D2:D5 → C2:C5 and its formula $C2>3 → $B2>3.
        GoldenCase{"condformat.xlsx", "删", "xl/worksheets/sheet1.xml", "condformat.expected.xml"},
        // ref A1:D5 → A1:C5 and the filter on column D: colId 3 → 2.
        GoldenCase{"autofilter.xlsx", "删", "xl/worksheets/sheet1.xml", "autofilter.expected.xml"},
        // A filter over C1:E5 right of the deleted column A: ref B1:D5, and
        // its filters on D and E keep colId 1 and 2 (counted from the
        // range's first column, which moves with them).
        GoldenCase{"autofilter_right.xlsx", "删", "xl/worksheets/sheet1.xml", "autofilter-right.expected.xml"}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
        std::string name = info.param.expected;
        name = name.substr(0, name.find('.'));
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

// A chart on another sheet reads a range of the sheet that would lose a
// column: the chart would silently read the wrong cells, so the workbook is
// refused (nothing written).
TEST(GoldenColumnDeletion, ChartOnAnotherSheetReadingTheSheetRefusesTheWorkbook) {
    TempDir dir;
    const FormatEditResult r =
        deleteColumnsXlsx(kGolden + "chart_elsewhere.xlsx", dir / "out", containing("删"));
    EXPECT_EQ(r.status, Status::Refused);
    EXPECT_NE(r.reason.find("“数据”被图表引用"), std::string::npos) << r.reason;
}

}  // namespace
}  // namespace corrivo::editing
