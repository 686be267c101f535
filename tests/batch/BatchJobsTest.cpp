// SPDX-License-Identifier: GPL-3.0-or-later
// The batch run on several workers gives what one worker gives: the same
// files under the same names with the same contents, the same report, the
// same counts, also when pairs fail, are read in part or are stopped.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "batch/BatchRun.h"
#include "batch/DocumentLists.h"
#include "engine/ConditionPanel.h"
#include "engine/Reconciliation.h"
#include "office/WorkbookReader.h"
#include "office/WorkbookWriter.h"
#include "support/DamagedAccess.h"
#include "support/RecordingPort.h"
#include "support/TableBuilder.h"
#include "support/TempDir.h"

namespace corrivo {
namespace {

using testing::makeTable;
using testing::RecordingPort;
using testing::Rows;
using testing::TempDir;
using testing::texts;
namespace fs = std::filesystem;

const fs::path kFixtures = CORRIVO_FIXTURES;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Every entry of an .xlsx package but the one holding its creation time;
// for any other file its whole bytes.
std::map<std::string, std::string> contents(const std::string& path) {
    std::map<std::string, std::string> out;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) {
        out[""] = testing::readBytes(path);
        return out;
    }
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    for (zip_int64_t k = 0; k < n; ++k) {
        const std::string name = zip_get_name(zip, zip_uint64_t(k), 0);
        if (name == "docProps/core.xml") continue;
        zip_stat_t st;
        zip_stat_index(zip, zip_uint64_t(k), 0, &st);
        std::string bytes(size_t(st.size), '\0');
        zip_file_t* f = zip_fopen_index(zip, zip_uint64_t(k), 0);
        if (f) {
            zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
        }
        out[name] = bytes;
    }
    zip_close(zip);
    return out;
}

// Every sheet of a written workbook by name.
std::map<std::string, Rows> sheets(const std::string& path) {
    std::map<std::string, Rows> out;
    office::OfficeStatus status;
    auto reader = office::openWorkbook(path, nullptr, status);
    if (!reader) return {{"unreadable", {{status.reason}}}};
    for (int s = 0; s < reader->sheetCount(); ++s) {
        office::Worksheet sheet;
        reader->loadSheet(s, sheet, nullptr);
        out[reader->sheetName(s)] = texts(sheet.cells);
    }
    return out;
}

// What a run showed and left: its report, its messages, the files in the
// result folder (names and contents), the workspace's visible state.
struct Outcome {
    std::string report;
    std::vector<std::string> messages;
    std::map<std::string, std::map<std::string, std::string>> files;
    std::vector<std::string> labels;  // the pair labels seen at the pauses, in order
    std::string status;
    Rows lastResult;
    int reads = 0, reuses = 0;
};

std::string describe(const BatchReport& r) {
    std::string s = "end " + std::to_string(int(r.end)) + " kept " + std::to_string(r.earlierResultsKept) + " pairs " +
                    std::to_string(r.pairs) + " done " + std::to_string(r.pairsDone) + "\n";
    for (size_t k = 0; k < r.written.size(); ++k) {
        s += "written " + r.written[k] + " holds " + r.writtenHolds[k].query;
        for (const std::string& source : r.writtenHolds[k].sources) s += " " + source;
        s += "\n";
    }
    for (const BatchFailure& f : r.failures)
        s += "failure " + std::to_string(int(f.kind)) + " " + std::to_string(f.queryRow) + "/" +
             std::to_string(f.sourceRow) + " " + f.document + ": " + f.reason + "\n";
    for (const OmittedSheets& o : r.omitted) {
        s += "omitted " + o.document + ":";
        for (const std::string& sheet : o.sheets) s += " " + sheet;
        s += "\n";
    }
    return s + batchReportText(r);
}

enum class Naming { Automatic, UserSeries, PairNames };

class BatchJobs : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* home = std::getenv("HOME")) savedHome_ = home;
        setenv("HOME", (dir.path() / "home").c_str(), 1);
        fs::create_directories(dir.path() / "home");
        fs::create_directories(dir.path() / "in");
    }
    void TearDown() override {
        if (savedHome_)
            setenv("HOME", savedHome_->c_str(), 1);
        else
            unsetenv("HOME");
    }

    std::string doc(const std::string& name, const Rows& rows) {
        const std::string path = dir.path() / "in" / name;
        const Table t = makeTable(rows);
        EXPECT_TRUE(office::writeXlsx(path, {{"名单", &t}}, nullptr));
        return path;
    }

    // Four query documents (one damaged, one not selected) against six
    // source documents: pairs that are exported, fail to be read, are read
    // in part, lack the header, come from a workbook with sheets past the
    // tenth, and one source not selected.
    void mixedLists(Workspace& ws) {
        ws.queryDocuments.append(doc("q1.xlsx", {{"A", "名称"}, {"1", "一"}, {"2", "二"}, {"abcdefg", "七"}}));
        ws.queryDocuments.append(doc("q2.xlsx", {{"名称", "A"}, {"乙", "a"}, {"甲", "2"}}));
        testing::writeFile(dir.path() / "in" / "q3.xlsx", "not a workbook");
        ws.queryDocuments.append(dir.path() / "in" / "q3.xlsx");
        ws.queryDocuments.append(doc("q4.xlsx", {{"A"}, {"9"}}));
        ws.queryDocuments.append(doc("q5.xlsx", {{"A"}, {"1"}}));
        ws.queryDocuments.setChecked(4, false);

        ws.sourceDocuments.append(doc("s1.xlsx", {{"A", "来源"}, {"2", "s1"}, {"1", "s1"}, {"a", "s1"}}));
        testing::writeFile(dir.path() / "in" / "s2.xlsx", "PK not really");
        ws.sourceDocuments.append(dir.path() / "in" / "s2.xlsx");
        // Read in part: an Access database with a broken table. Its reading
        // runs in a child process, which the sanitizers' runtimes do not
        // keep reliably.
        const fs::path access = kFixtures / "access" / "V2003-test.mdb";
        if (kSanitized) {
            ws.sourceDocuments.append(doc("s3.xlsx", {{"A", "来源"}, {"abcdefg", "s3"}}));
        } else if (fs::exists(access)) {
            // Table2 cannot be read; Table1 holds A = abcdefg and a.
            testing::writeDatabaseWithDamagedDefinition(kFixtures, dir.path() / "in" / "s3.mdb");
            ws.sourceDocuments.append(dir.path() / "in" / "s3.mdb");
        } else {
            ADD_FAILURE() << "fixture missing: " << access;
        }
        ws.sourceDocuments.append(doc("s4.xlsx", {{"编号", "来源"}, {"1", "s4"}}));
        {
            std::vector<Table> tables;
            for (int k = 1; k <= 11; ++k) tables.push_back(makeTable({{"A", "页"}, {"1", std::to_string(k)}}));
            std::vector<office::SheetToWrite> toWrite;
            std::vector<std::string> names;
            for (int k = 1; k <= 11; ++k) names.push_back("页" + std::to_string(k));
            for (int k = 0; k < 11; ++k) toWrite.push_back({names[size_t(k)], &tables[size_t(k)]});
            EXPECT_TRUE(office::writeXlsx(dir.path() / "in" / "s5.xlsx", toWrite, nullptr));
            ws.sourceDocuments.append(dir.path() / "in" / "s5.xlsx");
        }
        ws.sourceDocuments.append(doc("s6.xlsx", {{"A", "来源"}, {"2", "s6"}}));
        ws.sourceDocuments.append(doc("s7.xlsx", {{"A", "来源"}, {"1", "s7"}}));
        ws.sourceDocuments.setChecked(ws.sourceDocuments.rowCount() - 2, false);
    }

    // One run in a fresh result folder at the same place every time; the
    // folder of an earlier run is moved away first.
    // `stopAt`: "停止" pressed when the progress shows that pair; with
    // `closeWindow` the window is closed instead.
    Outcome run(int jobs, Naming naming, const std::string& stopAt = {}, bool reconcile = false,
                bool earlierFile = false, bool closeWindow = false) {
        const fs::path out = dir.path() / "out";
        if (fs::exists(out)) fs::rename(out, dir.path() / ("out-" + std::to_string(++runs_)));
        fs::create_directories(out);
        if (earlierFile) {
            const Table t = makeTable({{"旧"}});
            EXPECT_TRUE(office::writeXlsx(out / "结果.xlsx", {{"旧", &t}}, nullptr));
        }
        Workspace ws;
        RecordingPort port;
        setMultiDocumentMode(ws, true);
        setHeader1Text(ws, "A");
        ws.batchJobs = jobs;
        ws.reconcileMode.checked = reconcile;
        mixedLists(ws);
        switch (naming) {
            case Naming::Automatic:
                ws.autoNaming.checked = true;
                port.dialogAnswers = {out.string()};
                break;
            case Naming::UserSeries: port.dialogAnswers = {(out / "结果.xlsx").string()}; break;
            case Naming::PairNames: port.dialogAnswers = {(out / "q1﹤——﹥s1.xlsx").string()}; break;
        }
        Outcome o;
        port.onYield = [&](const Progress&) {
            if (!ws.batchRunning) return;
            const std::string& label = ws.batchProgress.pair;
            if (!label.empty() && (o.labels.empty() || o.labels.back() != label)) o.labels.push_back(label);
            if (!stopAt.empty() && label == stopAt) {
                if (closeWindow)
                    ws.stopRequested = true;
                else
                    stopBatch(ws);
            }
        };
        const BatchReport r = runBatch(ws, port);
        o.report = describe(r);
        for (const Message& m : port.messages) o.messages.push_back(m.title + "|" + m.text);
        for (const auto& entry : fs::directory_iterator(out)) o.files[entry.path().filename()] = contents(entry.path());
        o.status = ws.status.text;
        o.lastResult = texts(ws.result.table(1));
        o.reads = r.documentReads;
        o.reuses = r.documentReuses;
        EXPECT_FALSE(ws.isBusy());
        EXPECT_TRUE(ws.mainWindowVisible);
        return o;
    }

    void expectSame(const Outcome& one, const Outcome& several) {
        EXPECT_EQ(several.report, one.report);
        EXPECT_EQ(several.messages, one.messages);
        EXPECT_EQ(several.status, one.status);
        EXPECT_EQ(several.lastResult, one.lastResult);
        EXPECT_EQ(several.reads, one.reads);
        EXPECT_EQ(several.reuses, one.reuses);
        ASSERT_EQ(several.files.size(), one.files.size());
        for (const auto& [name, entries] : one.files) {
            const auto it = several.files.find(name);
            ASSERT_NE(it, several.files.end()) << name;
            EXPECT_TRUE(it->second == entries) << name;
        }
    }

    TempDir dir;
    int runs_ = 0;

private:
    std::optional<std::string> savedHome_;
};

TEST_F(BatchJobs, SeveralWorkersGiveWhatOneGives) {
    struct Case {
        const char* name;
        Naming naming;
        const char* stopAt;
        bool earlierFile;
    } cases[] = {
        {"automatic names", Naming::Automatic, "", false},
        {"one series after an earlier run", Naming::UserSeries, "", true},
        {"pair names", Naming::PairNames, "", false},
        {"stopped in the second query document", Naming::UserSeries, "2/3", false},
        {"stopped at the first pair", Naming::Automatic, "1/1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome one = run(1, c.naming, c.stopAt, false, c.earlierFile);
        // The mix is what it is meant to be.
        if (std::string(c.stopAt).empty()) {
            EXPECT_NE(one.report.find("failure 0 3/0"), std::string::npos) << one.report;  // q3 unreadable
            EXPECT_NE(one.report.find("failure 0 1/2"), std::string::npos) << one.report;  // s2 unreadable
            if (!kSanitized) {
                EXPECT_NE(one.report.find("failure 3 1/3"), std::string::npos) << one.report;  // s3 read in part
            }
            EXPECT_NE(one.report.find("failure 1 1/4"), std::string::npos) << one.report;  // s4 lacks A
            EXPECT_NE(one.report.find("omitted"), std::string::npos) << one.report;        // s5's eleventh sheet
            EXPECT_NE(one.report.find("written"), std::string::npos) << one.report;
        } else {
            EXPECT_NE(one.report.find("end 5"), std::string::npos) << one.report;
        }
        for (int jobs : {2, 3}) {
            SCOPED_TRACE(jobs);
            const Outcome several = run(jobs, c.naming, c.stopAt, false, c.earlierFile);
            expectSame(one, several);
            if (!std::string(c.stopAt).empty()) {
                ASSERT_FALSE(several.labels.empty());
                EXPECT_EQ(several.labels.back(), c.stopAt);
            }
        }
    }
}

// Finished, or ended by closing the window while pairs are under way: the
// files of the run's own are gone, every file left is a readable result.
TEST_F(BatchJobs, NoFileOfTheRunsOwnIsLeftBehind) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close);
        const Outcome o = run(3, Naming::UserSeries, close ? "1/3" : "", false, false, close);
        EXPECT_EQ(o.report.find("end 5") == 0, close) << o.report;
        for (const auto& [name, entries] : o.files) {
            EXPECT_NE(name.rfind(".~", 0), 0u) << name;
            EXPECT_FALSE(sheets(dir.path() / "out" / name).count("unreadable")) << name;
        }
    }
}

// Every pair reconciled instead of extracted, each giving a workbook whose
// result sheet names each row's class; one worker or several alike.
TEST_F(BatchJobs, ReconciliationOfEveryPair) {
    const Outcome one = run(1, Naming::PairNames, "", /*reconcile=*/true);
    const Outcome two = run(2, Naming::PairNames, "", /*reconcile=*/true);
    expectSame(one, two);
    const auto it = one.files.find("q1﹤——﹥s1.xlsx");
    ASSERT_NE(it, one.files.end());
    const std::map<std::string, Rows> book = sheets(dir.path() / "out" / "q1﹤——﹥s1.xlsx");
    ASSERT_TRUE(book.count("名单")) << book.begin()->first;
    const Rows& rows = book.at("名单");
    // q1 (1, 2, abcdefg) against s1 (2, 1, a): the columns 名称 and 来源 are
    // on one side each, so 1 and 2 are the same, abcdefg and a one side each.
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0][0], "核对结果");
    EXPECT_EQ(rows[1][0], "相同");
    EXPECT_EQ(rows[2][0], "相同");
    EXPECT_EQ(rows[3][0], "仅在需提取");
    EXPECT_EQ(rows[4][0], "仅在被提取");
}

TEST_F(BatchJobs, ReconciliationRefusesASummaryAndOperatorsOtherThanEqual) {
    struct Case {
        bool summary;
        MatchOperator op;
        const char* message;
    } cases[] = {
        {true, MatchOperator::Equal, batchText::kReconcileNoSummary},
        {false, MatchOperator::Contains, message::kReconcileOperator},
    };
    for (const Case& c : cases) {
        Workspace ws;
        RecordingPort port;
        setMultiDocumentMode(ws, true);
        setHeader1Text(ws, "A");
        ws.reconcileMode.checked = true;
        ws.summary1toN.checked = c.summary;
        ws.setMatchOperator1(c.op);
        ws.queryDocuments.append(doc("q.xlsx", {{"A"}, {"1"}}));
        ws.sourceDocuments.append(doc("s.xlsx", {{"A"}, {"1"}}));
        const BatchReport r = runBatch(ws, port);
        EXPECT_EQ(r.end, BatchEnd::CheckFailed);
        ASSERT_EQ(port.messages.size(), 1u);
        EXPECT_EQ(port.messages[0].text, c.message);
        EXPECT_TRUE(port.dialogs.empty());
        EXPECT_FALSE(ws.batchRunning);
        EXPECT_TRUE(ws.mainWindowVisible);
    }
}

}  // namespace
}  // namespace corrivo
