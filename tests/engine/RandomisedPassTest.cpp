// SPDX-License-Identifier: GPL-3.0-or-later
// The indexed engine against the nested-scan reference on thousands of small
// generated table sets: every result cell, colour, size, tab name, box,
// status text, count and message must agree.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/DeepExtraction.h"
#include "engine/Extraction.h"
#include "engine/KeyNormalisation.h"
#include "engine/NestedScanReference.h"
#include "support/RecordingPort.h"
#include "support/WorkspaceCompare.h"

namespace corrivo {
namespace {

using testing::RecordingPort;

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    // Returns a value from 0 to n - 1 inclusive, so n must be at least 1; pick(13) gives 0 to 12.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // pick(100) is 0 to 99, so chance(p) is true for p of the 100 values: chance(0) is never true
    // and chance(100) always is.
    bool chance(int percent) { return pick(100) < percent; }
    // The vector must not be empty.
    template <class T>
    const T& oneOf(const std::vector<T>& v) { return v[pick(int(v.size()))]; }

    // The blank entry appears twice in the pool, so blank keys are drawn twice as often as any
    // other single key.
    std::string key() {
        static const std::vector<std::string> pool = {
            "A", "B", "C", "a", "b", "AB", "ab", "aB", "A B", "\xE3\x80\x80" "A", "A\xE3\x80\x80", "12", "123",
            "23", "1", "张三", "张 三", "李四", "三", "", "", " ", "X,Y", "x\r\ny", "\tA", "ABC", "abc"};
        // Variants of a few keys in every form the folds join: width, case,
        // invisible characters, traditional and simplified characters.
        static const std::vector<std::string> dirty = {
            "110101", "１１０１０１", "11010119900307123x", "11010119900307123X", "１１０１０１１９９００３０７１２３Ｘ",
            "1101", "０１", "张三", "張三", "张\u200B三", "\uFEFF张三", "张\u00A0三", "張\u200D三", "张三\u00AD",
            "乾燥", "干燥", "乾隆", "干隆", "乾", "干", "头发", "頭髮", "髮", "AB", "ab", "ａｂ", "Ａb", "ＡＢ", "a\tb",
            "A", "a", "Ａ", "ａ", "+86", "＋８６", "", " ", "\u200B", "\u3000", "\u00A0"};
        // useDirtyKeys switches every later call from the plain pool to the variant pool.
        return oneOf(dirtyKeys_ ? dirty : pool);
    }
    void useDirtyKeys() { dirtyKeys_ = true; }
    // Each of the kNormalisationCount flags is set independently, half the time on, through the
    // reference normalisationFlag returns.
    KeyNormalisation normalisation() {
        KeyNormalisation rules;
        for (int i = 0; i < kNormalisationCount; ++i) normalisationFlag(rules, i) = chance(50);
        return rules;
    }
    std::string noise() {
        static const std::vector<std::string> pool = {"", "", "备注", "7", "北京", "1,234.50", "姓", "号码", " ", "z"};
        return oneOf(pool);
    }
    // A header cell as a person may have typed it.
    std::string spelled(const std::string& header) {
        // Cases 0 to 2 each come up one time in six; the default leaves the header as typed in the
        // other three of six. Case 2 splits after the third byte, not the third character.
        switch (pick(6)) {
            case 0: return " " + header;
            case 1: return header + "\xE3\x80\x80";
            case 2: return header.size() > 3 ? header.substr(0, 3) + " " + header.substr(3) : header;
            default: return header;
        }
    }

    // Builds a table with 0 to 12 rows and 1 to 6 columns; a table with no rows is left empty
    // after reset.
    void table(Table& t, bool source) {
        const int rows = pick(13);
        const int cols = 1 + pick(6);
        t.reset(rows, cols);
        if (rows == 0) return;
        // Seventy percent of the time the header is the top row; otherwise any row from 0 to rows
        // - 1, so it always lies inside the table.
        const int headerRow = chance(70) ? 0 : pick(std::min(rows, 13));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) t.setCell(r, c, r == headerRow ? noise() : (chance(50) ? key() : noise()));
        // Condition headers, now and then missing or twice.
        const int c1 = pick(cols), c2 = pick(cols);
        // c1 and c2 may be the same column, in which case the second header overwrites the first
        // and the first condition header is missing.
        if (!chance(8)) t.setCell(headerRow, c1, spelled("姓名"));
        if (!chance(8)) t.setCell(headerRow, c2, spelled("编号"));
        // A stray copy of the first header goes in the row below the header, or into the header
        // row itself when the header is the last row.
        if (chance(10)) t.setCell(std::min(rows - 1, headerRow + 1), pick(cols), "姓名");
        // Key columns hold keys below the header.
        for (int r = headerRow + 1; r < rows; ++r) {
            // About one row in ten keeps whatever the fill loop put in the key column, which may
            // be noise.
            if (!chance(10)) t.setCell(r, c1, key());
            if (!chance(10)) t.setCell(r, c2, key());
        }
        // Wholly blank trailing rows, as sheets often end.
        if (chance(15))
            for (int r = std::max(headerRow + 1, rows - 1 - pick(2)); r < rows; ++r)
                for (int c = 0; c < cols; ++c) t.setCell(r, c, "");
        // Ten percent of source tables keep only their top row and first column, so both
        // implementations must treat them the same way when deciding whether a source counts.
        if (source && chance(10))
            for (int r = 1; r < rows; ++r)
                for (int c = 1; c < cols; ++c) t.setCell(r, c, "");
    }

    // Each of the ten result tables is left alone or overwritten with random cells and colours, at
    // even odds, so both sides must treat stale results identically.
    void previousResults(Workspace& ws) {
        for (int k = 1; k <= 10; ++k) {
            Table& t = ws.result.table(k);
            if (chance(50)) continue;
            const int rows = 1 + pick(6), cols = 1 + pick(5);
            t.reset(rows, cols);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) t.setCell(r, c, chance(60) ? key() : noise());
            if (chance(30)) t.setRowTextColour(pick(rows), kBlue);
            if (chance(30)) t.setRowBackgroundColour(pick(rows), Rgb{0xC0C0C0});
        }
    }

    // Boxes may be checked up to one past the number of filled tables, so a checked box can point
    // at an empty table.
    void workspace(Workspace& ws) {
        const int queries = 1 + pick(3), sources = 1 + pick(3);
        for (int k = 1; k <= queries; ++k) table(ws.query.table(k), false);
        for (int k = 1; k <= sources; ++k) table(ws.source.table(k), true);
        for (int k = 1; k <= 10; ++k) {
            ws.query.tabName(k) = "Q" + std::to_string(k);
            ws.query.box(k).checked = k <= queries + 1 && !chance(12);
            ws.source.box(k).checked = k <= sources + 1 && !chance(12);
        }
        // Both counts are drawn independently of how many tables were filled.
        ws.queryTableCount = pick(3);
        ws.sourceTableCount = pick(3);
    }

    void panel(Workspace& ws) {
        // Repeated entries weight the draw; the second header is often blank or spaced out, and
        // sometimes names the first header's text.
        static const std::vector<std::string> h1 = {"姓名", " 姓 名", "姓名", "名", "姓名", "编号", "  ", "姓名", "名"};
        static const std::vector<std::string> h2 = {"", "", "编号", "号", " 编 号", "姓名"};
        static const std::vector<MatchOperator> op1 = {MatchOperator::Equal, MatchOperator::Contains,
                                                       MatchOperator::NotEqual, MatchOperator::NotContains};
        ws.header1.text = oneOf(h1);
        ws.header2.text = oneOf(h2);
        ws.header2.enabled = chance(80);
        ws.setMatchOperator1(oneOf(op1));
        ws.setMatchOperator2(chance(50) ? MatchOperator::Equal : MatchOperator::Contains);
        ws.setConditionJoin(chance(50) ? ConditionJoin::And : ConditionJoin::Or);
        ws.allSwitch.checked = chance(40);
        ws.fuzzyHeader.checked = chance(25);
        ws.summary1toN.checked = chance(30);
        ws.multiDocument.checked = chance(10);
    }

private:
    std::mt19937 rng_;
    bool dirtyKeys_ = false;
};

::testing::AssertionResult same(const Workspace& engine, const Workspace& reference, const RecordingPort& pe,
                                const RecordingPort& pr) {
    // An empty string from firstDifference means the two workspaces agree; only then are the
    // recorded messages compared.
    const std::string d = testing::firstDifference(engine, reference);
    if (!d.empty()) return ::testing::AssertionFailure() << d;
    if (pe.messageLines() != pr.messageLines()) return ::testing::AssertionFailure() << "messages differ";
    return ::testing::AssertionSuccess();
}

// Runs the engine and the reference side by side on generated table sets;
// with `normalise`, keys come from a pool of dirty variants and every run
// compares them under a random choice of folds.
void compareWithNestedScan(unsigned seeds, bool normalise) {
    // Seeds run from 1 to seeds inclusive, so each failure can be rerun from the seed printed in
    // the context.
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        Generator gen(seed);
        if (normalise) gen.useDirtyKeys();
        Workspace engine;
        gen.workspace(engine);
        if (gen.chance(30)) gen.previousResults(engine);
        // The copy is taken after the tables and any previous results are generated, so both sides
        // start identical.
        Workspace reference = engine;
        RecordingPort pe, pr;
        // One to three runs share each workspace, so later runs start from whatever the earlier
        // runs left behind.
        const int runs = 1 + gen.pick(3);
        for (int run = 0; run < runs; ++run) {
            gen.panel(engine);
            if (normalise) engine.keyNormalisation = gen.normalisation();
            const bool batch = gen.chance(35);
            engine.batch.batchRunActive = batch;
            // Last-document is only ever set during a batch.
            engine.batch.isLastDocument = batch && gen.chance(40);
            if (batch && gen.chance(50))
                for (int k = 1; k <= 10; ++k) engine.batch.summaryRowCounts[k] = gen.pick(3);
            // The reference starts from the same panel and flags.
            reference.header1 = engine.header1;
            reference.header2 = engine.header2;
            reference.operator1 = engine.operator1;
            reference.operator2 = engine.operator2;
            reference.join = engine.join;
            reference.setMatchOperator1(engine.matchOperator1());
            reference.setMatchOperator2(engine.matchOperator2());
            reference.setConditionJoin(engine.conditionJoin());
            reference.allSwitch = engine.allSwitch;
            reference.fuzzyHeader = engine.fuzzyHeader;
            reference.summary1toN = engine.summary1toN;
            reference.multiDocument = engine.multiDocument;
            reference.batch = engine.batch;
            reference.keyNormalisation = engine.keyNormalisation;
            // Leaving multi-document mode unlocks the two buttons again.
            engine.runButton.enabled = reference.runButton.enabled = true;
            engine.deepButton.enabled = reference.deepButton.enabled = true;
            // Printed with any failed assertion, so a mismatch shows the seed, the run and the
            // panel choices that caused it.
            const std::string context = "seed " + std::to_string(seed) + " run " + std::to_string(run) + " op1 " +
                                        engine.operator1.text + " h2 '" + engine.header2.text + "' all " +
                                        std::to_string(engine.allSwitch.checked) + " batch " + std::to_string(batch) +
                                        " folds " + normalisationLabels(engine.keyNormalisation);
            // In a batch, the pass starts directly through beginPass; otherwise it goes through
            // the button handler, which clears the batch flag first.
            if (batch) {
                beginPass(engine, pe);
                reference::beginPass(reference, pr);
            } else {
                requestRun(engine, pe);
                reference::requestRun(reference, pr);
            }
            // ASSERT_TRUE returns from compareWithNestedScan, so the first mismatch ends every
            // remaining seed.
            ASSERT_TRUE(same(engine, reference, pe, pr)) << context;
            // One run in five follows with deep extraction on the state the pass left, with its
            // button unlocked first.
            if (gen.chance(20)) {
                engine.deepButton.enabled = reference.deepButton.enabled = true;
                deepExtract(engine, pe);
                reference::deepExtract(reference, pr);
                ASSERT_TRUE(same(engine, reference, pe, pr)) << context << " deep";
            }
        }
    }
}

TEST(RandomisedPass, EngineMatchesNestedScan) { compareWithNestedScan(4000, false); }

TEST(RandomisedPass, NormalisedEngineMatchesNormalisingNestedScan) { compareWithNestedScan(3000, true); }

}  // namespace
}  // namespace corrivo
