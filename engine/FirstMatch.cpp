// SPDX-License-Identifier: GPL-3.0-or-later
// FirstMatch: result row i holds the first source row (first source table,
// then topmost row) whose key equals the key of query data row i; a query row
// without a match is shown in red with its key.
#include <string>
#include <vector>

#include "engine/ConditionPanel.h"
#include "engine/PassContext.h"
#include "engine/ResultTables.h"

namespace corrivo {

namespace {

// Indexes of the usable source tables before the first unusable one: only
// those can hold a match.
struct FirstMatchIndexes {
    std::vector<KeyIndex> key1;  // one condition; "or"
    std::vector<KeyIndex> key2;  // "or"
    std::vector<KeyIndex> pair;  // "and"
};

class FirstMatchSteps : public WalkSteps {
public:
    void prepare(PassContext& ctx, Table& result, const Table& query) override {
        // Two conditions in a batch run that accumulates: the table keeps its
        // rows, but grows when the query needs more so that no row is lost.
        if (ctx.twoConditions() && ctx.batch() && ctx.ws.batch.anySummaryRows()) {
            if (result.rowCount() < query.rowCount()) result.setRowCount(query.rowCount());
            return;
        }
        result.setRowCount(query.rowCount());
    }

    void body(PassContext& ctx, QueryTableJob& job) override {
        buildIndexes(ctx);
        if (!ctx.checkStop()) return;
        const bool two = ctx.twoConditions();
        const bool orJoin = ctx.request.join == ConditionJoin::Or;
        const auto& sources = ctx.sources();
        const int searchable = ctx.firstUnusable();
        const int lastExamined = int(sources.size()) - 1;
        Table& Q = *job.query;
        Table& R = *job.result;
        SourceExaminer examiner(ctx, R);
        const KeyNormalisation& rules = ctx.request.normalisation;
        std::string q1, q2;
        // Gathering a summary: a row found for an earlier source document
        // stays as it is (the first match in document order wins); a row not
        // found yet is written afresh by this document.
        std::vector<char>* found = nullptr;
        bool laterDocument = false;
        if (ctx.gathering()) {
            found = &ctx.ws.batch.summaryFound[job.k];
            laterDocument = !found->empty();
            found->resize(size_t(job.dataRows) + 1, 0);
        }

        for (int i = 1; i <= job.dataRows; ++i) {
            const int qrow = job.rowOf(i);
            q1.clear();
            appendKey(q1, Q.cell(qrow, job.key1.column), rules);
            if (two) {
                q2.clear();
                appendKey(q2, Q.cell(qrow, job.key2.column), rules);
            }
            const bool searching = two ? (!q1.empty() || !q2.empty()) : !q1.empty();
            if (found && (*found)[size_t(i)]) {
                // Still examined, so a document lacking the header is noticed.
                if (!examiner.examine(lastExamined)) break;
                ++ctx.foundCount;
                ctx.tick(i, job.dataRows);
                continue;
            }

            int matchPos = -1, matchRow = -1;
            if (searching) {
                for (int pos = 0; pos < searchable && matchPos < 0; ++pos) {
                    if (!two) {
                        const int id = indexes_.key1[pos].find(q1);
                        if (id >= 0) matchRow = indexes_.key1[pos].firstRow(id);
                    } else if (!orJoin) {
                        const int id = indexes_.pair[pos].findPair(q1, q2);
                        if (id >= 0) matchRow = indexes_.pair[pos].firstRow(id);
                    } else {
                        // An empty query value does not match under "or".
                        const int a = q1.empty() ? -1 : indexes_.key1[pos].find(q1);
                        const int b = q2.empty() ? -1 : indexes_.key2[pos].find(q2);
                        const int ra = a >= 0 ? indexes_.key1[pos].firstRow(a) : -1;
                        const int rb = b >= 0 ? indexes_.key2[pos].firstRow(b) : -1;
                        matchRow = ra < 0 ? rb : (rb < 0 ? ra : std::min(ra, rb));
                    }
                    if (matchRow >= 0) matchPos = pos;
                }
            }

            if (!examiner.examine(matchPos >= 0 ? matchPos : lastExamined)) break;

            if (laterDocument) clearRow(R, i);
            if (matchPos >= 0) {
                ++ctx.foundCount;
                copyRowInto(R, i, *sources[matchPos].table, matchRow);
                if (rules.any()) noteNormalisedKeys(job, R, i, sources[matchPos], rules, q1, q2);
                if (found) (*found)[size_t(i)] = 1;
            } else {
                if (searching) ++ctx.missingCount;
                writeMiss(ctx, job, R, i);
            }
            if (!ctx.tick(i, job.dataRows)) return;  // stopped: nothing is finished
        }

        if (ctx.foundCount > 0) {
            finishResultTable(R, false);
            fitColumnWidths(R, ctx.port);
        }
        if (ctx.foundCount < 1) {
            setResultsStatus(ctx.ws, status::kNothingFound);
        } else {
            setResultsStatus(ctx.ws, status::kFoundPrefix + std::to_string(ctx.foundCount) + "   未找到项: " +
                                  std::to_string(ctx.missingCount) +
                                  (two ? "  空查找内容不在统计内" : "  空查找内容不在统计内 "));
        }
    }

private:
    // Blanks row i and drops its colours (an earlier document's miss).
    static void clearRow(Table& R, int i) {
        if (i >= R.rowCount()) return;
        for (int c = 0; c < R.columnCount(); ++c) {
            if (!R.isEmptyCell(i, c)) R.setCell(i, c, {});
            R.setNote(i, c, {});
        }
        R.setRowTextColour(i, std::nullopt);
        R.setRowBackgroundColour(i, std::nullopt);
    }

    // A key of a found row that equals the query's only after normalisation
    // (its text differs, spaces aside) gets a note naming the query's text.
    // `q1` and `q2` are the query's keys, normalised.
    static void noteNormalisedKeys(const QueryTableJob& job, Table& R, int i, const SourceTable& s,
                                   const KeyNormalisation& rules, const std::string& q1, const std::string& q2) {
        const struct {
            KeyColumn queryKey, sourceKey;
            const std::string& key;
        } keys[2] = {{job.key1, s.key1, q1}, {job.key2, s.key2, q2}};
        for (const auto& [queryKey, sourceKey, key] : keys) {
            if (!queryKey.found() || !sourceKey.found()) continue;
            const std::string_view queryText = job.query->cell(job.rowOf(i), queryKey.column);
            const std::string_view sourceText = R.cell(i, sourceKey.column);
            if (!key.empty() && keyOf(sourceText, rules) == key && stripSpaces(queryText) != stripSpaces(sourceText))
                R.setNote(i, sourceKey.column, std::string(kNormalisedNote) + std::string(queryText));
        }
    }

    // The key goes where the last source table examined keeps it; with no
    // source table examined, into the query's own key column. Two keys are
    // written without their spaces (never normalised).
    void writeMiss(PassContext& ctx, const QueryTableJob& job, Table& R, int i) {
        const auto& sources = ctx.sources();
        const Table& Q = *job.query;
        int column1 = job.key1.column, column2 = job.key2.column;
        if (!sources.empty()) {
            column1 = sources.back().key1.column;
            column2 = sources.back().key2.column;
        }
        const int widest = std::max(column1, ctx.twoConditions() ? column2 : -1);
        if (widest >= R.columnCount()) R.setColumnCount(widest + 1);
        if (!ctx.twoConditions()) {
            // The query cell as it stands, spaces kept.
            R.setCell(i, column1, Q.cell(job.rowOf(i), job.key1.column));
        } else {
            if (column1 >= 0) R.setCell(i, column1, stripSpaces(Q.cell(job.rowOf(i), job.key1.column)));
            if (column2 >= 0) R.setCell(i, column2, stripSpaces(Q.cell(job.rowOf(i), job.key2.column)));
        }
        R.setRowTextColour(i, kRed);
    }

    void buildIndexes(PassContext& ctx) {
        if (built_) return;
        built_ = true;
        const auto& sources = ctx.sources();
        const int n = ctx.firstUnusable();
        const bool two = ctx.twoConditions();
        const bool orJoin = ctx.request.join == ConditionJoin::Or;
        const KeyNormalisation& rules = ctx.request.normalisation;
        for (int pos = 0; pos < n; ++pos) {
            const SourceTable& s = sources[pos];
            if (!two || orJoin) {
                indexes_.key1.emplace_back().build(*s.table, s.key1.column, &ctx.port, rules);
            }
            if (two && orJoin) indexes_.key2.emplace_back().build(*s.table, s.key2.column, &ctx.port, rules);
            if (two && !orJoin)
                indexes_.pair.emplace_back().buildPair(*s.table, s.key1.column, s.key2.column, &ctx.port, rules);
        }
    }

    bool built_ = false;
    FirstMatchIndexes indexes_;
};

}  // namespace

void runFirstMatch(PassContext& ctx) {
    FirstMatchSteps steps;
    walkQueryTables(ctx, steps);
}

}  // namespace corrivo
