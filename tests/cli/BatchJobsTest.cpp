// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo-cli batch with several workers gives what one worker gives: the
// same report on stdout and stderr, the same JSON (timings aside), the same
// exit status and the same result files, over pairs that succeed, a
// document that cannot be read, one read only in part and one that lacks
// the header; and its options --jobs and --reconcile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/Cli.h"
#include "office/WorkbookReader.h"
#include "office/WorkbookWriter.h"
#include "support/CliRun.h"
#include "support/DamagedAccess.h"
#include "support/JsonValue.h"
#include "support/TableBuilder.h"
#include "support/TempDir.h"

namespace corrivo::cli {
namespace {

using Args = std::vector<std::string>;
using testing::JsonValue;
using testing::TempDir;
namespace fs = std::filesystem;

// Adds a space after every argument, so {"--all"} becomes "--all " and the plain mode becomes "".
// The result is used both for folder names and for failure traces.
std::string joined(const Args& args) {
    std::string text;
    for (const std::string& a : args) text += a + " ";
    return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // rewritten again.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// Members that measure time differ from run to run.
bool isTiming(const std::string& key) {
    std::string k = key;
    // Keys are lowered first, so "elapsedMs" and "Seconds" both match; "ms" is accepted only as a
    // suffix.
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return k.find("time") != std::string::npos || k.find("second") != std::string::npos ||
           k.find("elapsed") != std::string::npos || k.ends_with("ms");
}

// Compares two parsed reports in full, recursing through arrays and objects. Timing members are
// dropped from both sides first, and the remaining members must match in order as well as in
// value. `where` grows into a path such as "report.results[0]" for failure messages.
void expectSameJson(const JsonValue& a, const JsonValue& b, const std::string& where) {
    ASSERT_EQ(a.kind, b.kind) << where;
    EXPECT_EQ(a.text, b.text) << where;
    EXPECT_EQ(a.flag, b.flag) << where;
    // An ASSERT here ends this call on a size mismatch, so the index loop never reads past the
    // shorter array.
    ASSERT_EQ(a.items.size(), b.items.size()) << where;
    for (size_t i = 0; i < a.items.size(); ++i) expectSameJson(a.items[i], b.items[i], where + "[" + std::to_string(i) + "]");
    std::vector<std::pair<std::string, const JsonValue*>> ma, mb;
    for (const auto& [k, v] : a.members)
        if (!isTiming(k)) ma.emplace_back(k, &v);
    for (const auto& [k, v] : b.members)
        if (!isTiming(k)) mb.emplace_back(k, &v);
    ASSERT_EQ(ma.size(), mb.size()) << where;
    for (size_t i = 0; i < ma.size(); ++i) {
        EXPECT_EQ(ma[i].first, mb[i].first) << where;
        expectSameJson(*ma[i].second, *mb[i].second, where + "." + ma[i].first);
    }
}

// Every sheet of a workbook: its name and its cells.
std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> sheets(const std::string& path) {
    office::OfficeStatus status;
    const std::unique_ptr<office::WorkbookReader> reader = office::openWorkbook(path, nullptr, status);
    EXPECT_TRUE(reader) << path;
    std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> out;
    // The loop re-checks `reader`, so a workbook that fails to open yields an empty list once the
    // failure has been recorded.
    for (int i = 0; reader && i < reader->sheetCount(); ++i) {
        office::Worksheet sheet;
        EXPECT_TRUE(reader->loadSheet(i, sheet, nullptr)) << path;
        std::vector<std::vector<std::string>> rows;
        for (int r = 0; r < sheet.cells.rowCount(); ++r) {
            rows.emplace_back();
            // Every row is filled to columnCount cells, so the grids come out rectangular and
            // compare cell by cell.
            for (int c = 0; c < sheet.cells.columnCount(); ++c) rows.back().emplace_back(sheet.cells.cell(r, c));
        }
        out.emplace_back(reader->sheetName(i), std::move(rows));
    }
    return out;
}

// Relative paths of every regular file at any depth, sorted so that two output folders compare
// regardless of iteration order.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

class BatchJobs : public ::testing::Test {
protected:
    // Writes the rows as a one-sheet xlsx named "S" in the temp folder and returns its path.
    std::string doc(const std::string& name, const testing::Rows& rows) {
        const std::string path = dir / name;
        const Table t = testing::makeTable(rows);
        EXPECT_TRUE(office::writeXlsx(path, {{"S", &t}}, nullptr));
        return path;
    }
    TempDir dir;
};

TEST_F(BatchJobs, TwoWorkersGiveWhatOneGives) {
    const std::string q1 = doc("q1.xlsx", {{"A", "B"}, {"abcdefg", "1"}, {"x2", "2"}, {"x3", "3"}});
    const std::string q2 = doc("q2.xlsx", {{"A", "B"}, {"x2", "20"}, {"y9", "9"}});
    const std::string s1 = doc("s1.xlsx", {{"A", "B"}, {"x2", "2"}, {"x3", "30"}, {"z1", "1"}});
    const std::string s2 = doc("s2.xlsx", {{"A", "B"}, {"y9", "9"}, {"abcdefg", "1"}});
    // The header row lacks "A", so this source has no column for the key.
    const std::string noHeader = doc("s3.xlsx", {{"别的", "B"}, {"x2", "2"}});
    const std::string bad = dir / "坏.xlsx";
    // Plain text under a workbook name: a document that cannot be read at all.
    testing::writeFile(bad, "not a workbook");
    const std::string damaged = dir / "损坏.mdb";
    // A database with a damaged table, read only in part.
    testing::writeDatabaseWithDamagedTable(CORRIVO_FIXTURES, damaged);

    // Default, all matches, summary, and reconciliation with an ignored column; each mode runs
    // once with one worker and once with two.
    const Args modes[] = {{}, {"--all"}, {"--summary"}, {"--reconcile", "--ignore-columns", "C"}};
    for (const Args& mode : modes) {
        std::vector<std::string> outDirs;
        std::vector<CliRun> runs;
        for (const char* jobs : {"1", "2"}) {
            // Each run writes into its own folder, so the result files of the two runs can be
            // compared afterwards.
            const std::string out = dir / ("结果" + joined(mode) + jobs);
            Args args{"batch", "--queries", q1, q2, "--sources", s1, bad, damaged, s2, noHeader, "-1", "A",
                      "-o", out + "/r.xlsx", "--json", "--jobs", jobs};
            args.insert(args.end(), mode.begin(), mode.end());
            runs.push_back(cli(args));
            outDirs.push_back(out);
        }
        SCOPED_TRACE(joined(mode));
        const CliRun& one = runs[0];
        // The two-worker run's folder name appears in its stdout and stderr. Swapping in the
        // one-worker folder lets the texts compare exactly.
        const CliRun two{runs[1].status, replaced(runs[1].out, outDirs[1], outDirs[0]),
                         replaced(runs[1].err, outDirs[1], outDirs[0])};
        // Some pairs failed to read: status 3 either way.
        EXPECT_EQ(one.status, kExitFile) << one.err;
        EXPECT_EQ(two.status, one.status);
        EXPECT_EQ(two.err, one.err);
        expectSameJson(testing::parseJson(one.out), testing::parseJson(two.out), "report");
        // At least one result file is written even though some pairs failed.
        EXPECT_GE(testing::parseJson(one.out)["written"].size(), 1u);

        const std::vector<std::string> files = filesIn(outDirs[0]);
        ASSERT_EQ(filesIn(outDirs[1]), files);
        for (const std::string& f : files)
            EXPECT_EQ(sheets(outDirs[1] + "/" + f), sheets(outDirs[0] + "/" + f)) << f;
    }
}

TEST_F(BatchJobs, OptionsOfWorkersAndReconciliation) {
    const std::string q = doc("q.xlsx", {{"A", "B"}, {"x", "1"}});
    // The same workbook serves as query and source, so every valid option set exits 0.
    const Args base{"batch", "--queries", q, "--sources", q, "-1", "A", "-o", dir / "r.xlsx"};
    const struct {
        Args more;
        int status;
    } cases[] = {
        {{"--jobs", "1"}, kExitOk},
        {{"--jobs=3"}, kExitOk},
        {{"--jobs", "0"}, kExitUsage},
        {{"--jobs", "-1"}, kExitUsage},
        {{"--jobs", "two"}, kExitUsage},
        {{"--jobs", "1.5"}, kExitUsage},
        {{"--jobs"}, kExitUsage},
        {{"--reconcile"}, kExitOk},
        {{"--reconcile", "--ignore-columns", "B", "--tolerance", "0.5"}, kExitOk},
        {{"--ignore-columns", "B"}, kExitUsage},  // only with --reconcile
        {{"--tolerance", "1"}, kExitUsage},
        {{"--reconcile", "--all"}, kExitUsage},
        {{"--reconcile", "--summary"}, kExitUsage},
        {{"--reconcile", "--tolerance", "-2"}, kExitUsage},
        {{"--reconcile=yes"}, kExitUsage},
    };
    for (const auto& c : cases) {
        Args args = base;
        args.insert(args.end(), c.more.begin(), c.more.end());
        const CliRun run = cli(args);
        EXPECT_EQ(run.status, c.status) << joined(c.more) << "\n" << run.err;
        // Each usage error prints the batch usage, which mentions "--jobs N".
        if (c.status == kExitUsage) {
            EXPECT_NE(run.err.find("--jobs N"), std::string::npos) << joined(c.more);
        }
    }
    const CliRun help = cli({"batch", "--help"});
    // Help mentions in both languages that memory grows with the number of workers.
    EXPECT_NE(help.out.find("内存用量随工作线程数增加"), std::string::npos);
    EXPECT_NE(help.out.find("Memory grows with the number of workers"), std::string::npos);
}

}  // namespace
}  // namespace corrivo::cli
