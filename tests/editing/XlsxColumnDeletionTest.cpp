// SPDX-License-Identifier: GPL-3.0-or-later
// The .xlsx engine through the per-file run, read back by openpyxl.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "CaseScript.h"
#include "editing/KeywordColumnDeletion.h"
#include "office/XlsxReader.h"
#include "support/PythonReaders.h"
#include "support/TempDir.h"

namespace corrivo::editing {
namespace {

using corrivo::testing::TempDir;
using corrivo::testing::makeCase;
using corrivo::testing::runCases;
using Outcome = FileReport::Outcome;

// Reads the whole file in binary mode, so the byte comparisons below see exactly what is on disk,
// with no newline translation.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file's identity on disk. Replacing it through a new file changes the inode, writing it in
// place changes the modification time, and both usually change the bytes. Equality needs all three
// to match, so "untouched" means none of these happened.
struct FileStamp {
    ino_t inode = 0;
    timespec modified{};
    std::string bytes;
    bool operator==(const FileStamp& o) const {
        return inode == o.inode && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               bytes == o.bytes;
    }
};

// The modification time is read from st_mtim with nanoseconds, so two writes within the same
// second still compare unequal.
FileStamp stampOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return FileStamp{st.st_ino, st.st_mtim, readAll(path)};
}

// The engine works on a copy, so the untouched original stays available for the entry-by-entry
// comparison below.
TEST(XlsxColumnDeletion, KeepsEverythingElseOfTheWorkbook) {
    TempDir dir;
    const std::string original = dir / "original.xlsx", work = dir / "work.xlsx";
    makeCase("basic", original);
    std::filesystem::copy_file(original, work);

    const FileReport report = deleteKeywordColumnsInFile(work, {"电话"}, nullptr);
    ASSERT_EQ(report.outcome, Outcome::Changed) << report.reason;
    // Both sheets appear in the report, though only Sheet1 is checked for a deleted column.
    ASSERT_EQ(report.sheets.size(), 2u);
    EXPECT_EQ(report.sheets[0].sheet, "Sheet1");
    EXPECT_EQ(report.sheets[0].columnsDeleted, 1);
    EXPECT_EQ(report.sheets[1].sheet, "Sheet2");

    // runCases passes its arguments to the Python case script. "check basic" tests the edited
    // workbook against what the basic case expects after the deletion.
    const auto check = runCases({"check", "basic", work});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // Every zip entry except the named sheet and workbook parts must be identical in the original
    // and the result, so the rest of the package survives the edit unchanged.
    const auto same = runCases({"same-entries", original, work, "xl/worksheets/sheet1.xml",
                                "xl/worksheets/sheet2.xml", "xl/workbook.xml"});
    EXPECT_EQ(same.exitCode, 0) << same.output;

    // Our own reader sees the same cells.
    office::XlsxReader reader;
    ASSERT_TRUE(reader.open(work, nullptr));
    office::Worksheet sheet;
    ASSERT_TRUE(reader.loadSheet(0, sheet, nullptr));
    EXPECT_EQ(sheet.cells.cell(0, 2), "地址");
    EXPECT_EQ(sheet.cells.cell(1, 4), "#REF!");
}

// Keywords go through splitKeywords, the same comma splitting a user's list gets. Seven columns
// must go across all sheets.
TEST(XlsxColumnDeletion, HeaderRulesOnEverySheet) {
    // Row 1 "编号, 姓 名, 地址, 员工姓名, 电话, 移动电话, —, 姓名电话, x" with a
    // header in row 2 only, and a sheet whose used range starts at column C.
    TempDir dir;
    const std::string work = dir / "headers.xlsx";
    makeCase("headers", work);
    const FileReport report = deleteKeywordColumnsInFile(work, splitKeywords("姓名,电话"), nullptr);
    ASSERT_EQ(report.outcome, Outcome::Changed) << report.reason;
    // "姓名电话" holds two keywords and is one column: its neighbour "x" stays.
    EXPECT_EQ(report.columnsDeleted(), 7);
    const auto check = runCases({"check", "headers", work});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// Beyond the Changed outcome, the per-cell writing of shared formulas is checked only by the
// Python "check shared" case.
TEST(XlsxColumnDeletion, SharedFormulasAreWrittenOutPerCell) {
    TempDir dir;
    const std::string work = dir / "shared.xlsx";
    makeCase("shared", work);
    const FileReport report = deleteKeywordColumnsInFile(work, {"删"}, nullptr);
    ASSERT_EQ(report.outcome, Outcome::Changed) << report.reason;
    const auto check = runCases({"check", "shared", work});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// kind names the case that makeCase builds. feature is the Chinese word the refusal reason must
// contain, e.g. "图表" for the chart case.
struct RefusedCase {
    const char* kind;
    const char* feature;
};

class XlsxRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(XlsxRefusal, LeavesTheWorkbookUntouchedAndNamesSheetAndFeature) {
    TempDir dir;
    const std::string work = dir / "book.xlsx";
    makeCase(GetParam().kind, work);
    // The stamp is taken before the run, so equality afterwards shows the workbook was neither
    // rewritten nor replaced.
    const FileStamp before = stampOf(work);
    const FileReport report = deleteKeywordColumnsInFile(work, {"电话"}, nullptr);
    EXPECT_EQ(report.outcome, Outcome::Refused);
    // Every refused case must name the sheet 数据, in Chinese quotation marks, as well as the
    // feature.
    EXPECT_NE(report.reason.find("“数据”"), std::string::npos) << report.reason;
    EXPECT_NE(report.reason.find(GetParam().feature), std::string::npos) << report.reason;
    EXPECT_TRUE(stampOf(work) == before);
    // The folder holds only the workbook, so no temporary file from the refused attempt is left
    // behind.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"book.xlsx"});
}

INSTANTIATE_TEST_SUITE_P(Features, XlsxRefusal,
                         ::testing::Values(RefusedCase{"table", "表格"}, RefusedCase{"chart", "图表"},
                                           RefusedCase{"comment", "批注"}, RefusedCase{"protected", "保护"},
                                           RefusedCase{"array", "数组公式"}));

// LibreOffice leaves a drawing part that draws nothing (no anchor) on a
// sheet whose pictures were removed: it names no cells, so the sheet is
// processed and the drawing kept as it was. One that draws something still
// refuses the sheet (XlsxRefusal, "chart").
TEST(XlsxColumnDeletion, EmptyDrawingPartDoesNotRefuseTheSheet) {
    TempDir dir;
    const std::string original = CORRIVO_FIXTURES "/workbooks/temperature.xlsx", work = dir / "t.xlsx";
    std::filesystem::copy_file(original, work);
    // Adds owner write permission so the engine can replace the copy, whatever mode the fixture
    // file had.
    std::filesystem::permissions(work, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    const FileReport report = deleteKeywordColumnsInFile(work, {"label"}, nullptr);
    ASSERT_EQ(report.outcome, Outcome::Changed) << report.reason;
    EXPECT_EQ(report.columnsDeleted(), 1);
    // Everything but the first sheet and the workbook part must match the fixture, so the empty
    // drawing part is kept as it was.
    const auto same = runCases({"same-entries", original, work, "xl/worksheets/sheet1.xml", "xl/workbook.xml"});
    EXPECT_EQ(same.exitCode, 0) << same.output;
    office::XlsxReader reader;
    ASSERT_TRUE(reader.open(work, nullptr));
    office::Worksheet sheet;
    ASSERT_TRUE(reader.loadSheet(0, sheet, nullptr));
    EXPECT_EQ(sheet.cells.cell(0, 0), "value");
    // After the "label" column is deleted, a single column remains, headed "value".
    EXPECT_EQ(sheet.cells.columnCount(), 1);
}

TEST(XlsxColumnDeletion, WorkbookWithoutMatchingColumnIsNotWritten) {
    TempDir dir;
    const std::string work = dir / "book.xlsx";
    makeCase("basic", work);
    const FileStamp before = stampOf(work);
    // A keyword found in no header gives Unchanged and leaves the file as it was, down to inode
    // and modification time.
    const FileReport report = deleteKeywordColumnsInFile(work, {"不存在的列"}, nullptr);
    EXPECT_EQ(report.outcome, Outcome::Unchanged);
    EXPECT_TRUE(stampOf(work) == before);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"book.xlsx"});
}

// Real and damaged workbooks from other programs: each is either rewritten
// into a workbook that still reads, or left byte for byte as it was.
TEST(XlsxColumnDeletion, FixturesAreHandledOrLeftAlone) {
    TempDir dir;
    const std::filesystem::path fixtures = CORRIVO_FIXTURES "/workbooks";
    int changed = 0;
    // The first element is the command name. Each changed workbook then adds its fixture path and
    // its edited copy as a pair.
    std::vector<std::string> readablePairs = {"readable"};  // original, result, …
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        const std::string name = entry.path().filename();
        if (entry.path().extension() != ".xlsx") continue;
        const std::string copy = dir / name;
        std::filesystem::copy_file(entry.path(), copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        const std::string before = readAll(copy);
        // Short keywords such as "a", "e" and "1" match headers in many fixtures, which the count
        // check at the end relies on.
        const FileReport report = deleteKeywordColumnsInFile(copy, splitKeywords("a,e,1,名,Date"), nullptr);
        SCOPED_TRACE(name + ": " + report.reason);
        // Any outcome other than Changed, refusal or failure alike, must leave the bytes
        // untouched.
        if (report.outcome != Outcome::Changed) {
            EXPECT_EQ(readAll(copy), before);
            continue;
        }
        ++changed;
        office::XlsxReader reader;
        ASSERT_TRUE(reader.open(copy, nullptr));
        for (int s = 0; s < reader.sheetCount(); ++s) {
            office::Worksheet sheet;
            EXPECT_TRUE(reader.loadSheet(s, sheet, nullptr));
        }
        readablePairs.push_back(entry.path().string());
        readablePairs.push_back(copy);
    }
    const auto readable = runCases(readablePairs);
    EXPECT_EQ(readable.exitCode, 0) << readable.output;
    // More than twenty fixtures must actually be rewritten, so the test cannot pass by refusing or
    // skipping everything.
    EXPECT_GT(changed, 20);
    // Nothing but the copies is left in the folder.
    for (const std::string& e : dir.entries()) EXPECT_EQ(e.find(".corrivo-"), std::string::npos) << e;
}

}  // namespace
}  // namespace corrivo::editing
