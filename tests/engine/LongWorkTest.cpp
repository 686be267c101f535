// SPDX-License-Identifier: GPL-3.0-or-later
// Long work in the engine: a stop request ends a run or a deep extraction at
// its next pause with nothing half done, and start commands are refused
// while long work runs.
#include <gtest/gtest.h>

#include <string>

#include "engine/DeepExtraction.h"
#include "engine/EngineFixture.h"
#include "engine/ResultTables.h"

namespace corrivo {
namespace {

using testing::EngineFixture;

constexpr int kRows = 10'000;  // enough rows for several pauses in every loop

// Query table 1 and source table 1 sharing every second key.
void bigTables(EngineFixture& f) {
    testing::Rows query{{"编号"}};
    testing::Rows source{{"序", "编号", "备注"}};
    for (int i = 0; i < kRows; ++i) {
        query.push_back({"K" + std::to_string(i)});
        source.push_back({std::to_string(i), "K" + std::to_string(2 * i), "x"});
    }
    f.query(1, query);
    f.source(1, source);
    f.conditions("编号");
}

// The panel and the result tables as a run leaves them after a stop: the
// panel unlocked, every result table blank, the status back to its reset text.
void expectStoppedRun(const Workspace& ws) {
    EXPECT_FALSE(ws.runInProgress);
    EXPECT_FALSE(ws.isBusy());
    EXPECT_TRUE(ws.runButton.enabled);
    EXPECT_TRUE(ws.deepButton.enabled);
    EXPECT_TRUE(ws.operator1.enabled && ws.operator2.enabled && ws.join.enabled);
    EXPECT_TRUE(ws.maximiseLabel.enabled);
    EXPECT_FALSE(ws.header1.readOnly);
    Workspace fresh;
    resetResultTables(fresh);
    for (int k = 1; k <= TableSet::kTables; ++k) {
        EXPECT_TRUE(ws.result.table(k).sameContent(fresh.result.table(k))) << k;
        EXPECT_EQ(ws.result.tabName(k), fresh.result.tabName(k)) << k;
        EXPECT_FALSE(ws.resultHidden[k]) << k;
    }
    EXPECT_EQ(ws.status.text, status::kReset);
    EXPECT_EQ(ws.statusCopy.text, status::kReset);
}

struct ModeCase {
    const char* name;
    const char* op1;
    bool all;
};

TEST(LongWork, AStoppedRunEndsAtItsNextPauseInEveryMode) {
    const ModeCase cases[] = {
        {"first match", "等同", false},  {"all matches", "等同", true},
        {"contains", "包含", false},     {"exclusion, merged", "不等", false},
        {"exclusion per table", "不等", true}, {"not contains", "不含", false},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture f;
        bigTables(f);
        f.operator1(c.op1);
        f.all(c.all);
        // The second pause of the pass brings the stop: the first may come
        // before any row is examined.
        int pauses = 0, afterStop = 0;
        f.port.onYield = [&](const Progress&) {
            if (f.ws.stopRequested) ++afterStop;
            if (++pauses == 2) f.ws.stopRequested = true;
        };
        f.run();
        EXPECT_GE(pauses, 2);
        EXPECT_EQ(afterStop, 0);  // no further pause: it ended right there
        EXPECT_TRUE(f.port.messages.empty());
        expectStoppedRun(f.ws);

        // The next run starts afresh and completes.
        f.port.onYield = nullptr;
        f.run();
        EXPECT_FALSE(f.ws.stopRequested);
        EXPECT_NE(f.ws.status.text, status::kReset);
    }
}

TEST(LongWork, AStoppedRunInSummaryModeKeepsTheEarlierResults) {
    EngineFixture f;
    bigTables(f);
    f.ws.summary1toN.checked = true;
    f.ws.result.table(3) = testing::makeTable({{"编号"}, {"earlier"}});
    f.ws.batch.summaryRowCounts[3] = 1;  // gathered by an earlier summary run
    int pauses = 0;
    f.port.onYield = [&](const Progress&) {
        if (++pauses == 2) f.ws.stopRequested = true;
    };
    f.run();
    EXPECT_FALSE(f.ws.runInProgress);
    EXPECT_EQ(f.ws.result.table(3).cell(1, 0), "earlier");
    EXPECT_EQ(f.ws.status.text, status::kReset);
}

TEST(LongWork, AStoppedDeepExtractionLeavesTheSourceSetCleared) {
    EngineFixture f;
    bigTables(f);
    f.all(true);
    f.run();
    ASSERT_GT(f.ws.result.table(1).rowCount(), 4096);
    f.ws.result.table(2) = testing::makeTable({{"编号"}, {"K1"}});
    f.ws.queryTableCount = 2;
    const std::string statusBefore = f.ws.status.text;
    f.port.messages.clear();

    // Stop while table 1's rows are copied.
    f.port.onYield = [&](const Progress& p) {
        if (p.done > 0 && p.total > 10) f.ws.stopRequested = true;
    };
    deepExtract(f.ws, f.port);
    EXPECT_FALSE(f.ws.deepExtractionRunning);
    EXPECT_FALSE(f.ws.isBusy());
    Workspace fresh;
    for (int k = 1; k <= TableSet::kTables; ++k) {
        EXPECT_TRUE(f.ws.source.table(k).sameContent(fresh.source.table(k))) << k;
        EXPECT_EQ(f.ws.source.tabName(k), designTabName(k)) << k;
        EXPECT_FALSE(f.ws.source.box(k).checked || f.ws.source.box(k).enabled) << k;
        EXPECT_EQ(f.ws.result.table(k).fixedRows(), 0) << k;
    }
    EXPECT_EQ(f.ws.status.text, statusBefore);
    EXPECT_TRUE(f.port.messages.empty());

    // Started again, it completes.
    f.port.onYield = nullptr;
    deepExtract(f.ws, f.port);
    EXPECT_EQ(f.ws.source.table(1).rowCount(), f.ws.result.table(1).rowCount());
    EXPECT_EQ(f.ws.source.table(2).cell(1, 0), "1");
    EXPECT_EQ(f.ws.status.text, status::kDeepDone);
}

TEST(LongWork, RunAndDeepExtractionAreRefusedWhileLongWorkRuns) {
    EngineFixture f;
    bigTables(f);
    f.run();
    const Table result = f.ws.result.table(1);

    // From a pause of a run: a second run and a deep extraction start nothing
    // (a run that went through would have unlocked the panel at its end).
    bool nestedRunLeftPanelLocked = false;
    int nested = 0;
    f.port.onYield = [&](const Progress&) {
        if (nested++ > 0) return;
        requestRun(f.ws, f.port);
        nestedRunLeftPanelLocked = f.ws.runInProgress && !f.ws.runButton.enabled;
        deepExtract(f.ws, f.port);
        EXPECT_FALSE(f.ws.deepExtractionRunning);
        EXPECT_TRUE(f.ws.source.box(1).checked);
    };
    f.ws.runButton.enabled = true;
    f.run();
    EXPECT_TRUE(nestedRunLeftPanelLocked);
    EXPECT_TRUE(f.ws.result.table(1).sameContent(result));
    EXPECT_TRUE(f.port.messages.empty());

    // Each busy flag on its own refuses both.
    for (bool Workspace::*flag : {&Workspace::importBusy, &Workspace::spreadsheetInUse, &Workspace::batchRunning,
                                  &Workspace::keywordDeletionRunning, &Workspace::deepExtractionRunning}) {
        EngineFixture g;
        bigTables(g);
        g.ws.*flag = true;
        g.run();
        deepExtract(g.ws, g.port);
        EXPECT_FALSE(g.ws.runInProgress);
        EXPECT_EQ(g.ws.status.text, status::kInitial);
        EXPECT_EQ(g.ws.source.table(1).rowCount(), kRows + 1);
        EXPECT_TRUE(g.port.messages.empty());
        EXPECT_EQ(g.port.yields, 0);
    }
}

}  // namespace
}  // namespace corrivo
