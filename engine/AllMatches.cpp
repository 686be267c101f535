// SPDX-License-Identifier: GPL-3.0-or-later
// AllMatches: every source row that matches a query row is appended, ordered
// by query row, then source table, then source row; rows with the same key
// that follow each other form a colour group.
//
// Equality is looked up in a KeyIndex per source table; containment runs
// each query table's keys as one PatternMatcher over every source key once;
// two conditions combine the per-condition row lists ("and": intersection,
// "or": union), which are all in ascending row order.
#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ConditionPanel.h"
#include "engine/PassContext.h"
#include "engine/PatternMatcher.h"
#include "engine/ResultTables.h"
#include "engine/TextRules.h"

namespace corrivo {

namespace {

enum class Compare { Equal, Contains };

// The rows of each searchable source table that match one condition.
class ConditionRows {
public:
    ConditionRows(Compare compare, int condition, const KeyNormalisation& rules)
        : compare_(compare), condition_(condition), rules_(rules) {}

    Compare compare() const { return compare_; }

    // Per run: equality indexes and the rows with a non-empty key.
    void prepareRun(PassContext& ctx) {
        if (prepared_) return;
        prepared_ = true;
        const auto& sources = ctx.sources();
        const int n = ctx.firstUnusable();
        for (int pos = 0; pos < n; ++pos) {
            const SourceTable& s = sources[pos];
            const int column = condition_ == 1 ? s.key1.column : s.key2.column;
            if (compare_ == Compare::Equal) {
                equal_.emplace_back().build(*s.table, column, &ctx.port, rules_);
            } else {
                auto& rows = nonEmpty_.emplace_back();
                if (column >= 0) {
                    for (int r = 0; r < s.table->rowCount(); ++r) {
                        const std::string_view text = s.table->cell(r, column);
                        if (rules_.any() ? !keyOf(text, rules_).empty() : !isBlank(text)) rows.push_back(r);
                    }
                }
                columns_.push_back(column);
            }
        }
    }

    // Per query table (containment): the postings of every distinct key.
    void prepareTable(PassContext& ctx, const std::vector<std::string>& keys) {
        if (compare_ != Compare::Contains) return;
        patternIds_.clear();
        std::vector<std::string> patterns;
        for (const std::string& k : keys)
            if (!k.empty() && patternIds_.emplace(k, int(patterns.size())).second) patterns.push_back(k);
        matcher_.build(patterns, false);
        const auto& sources = ctx.sources();
        postings_.assign(columns_.size(), {});
        std::string key;
        for (size_t pos = 0; pos < columns_.size(); ++pos) {
            auto& lists = postings_[pos];
            lists.assign(patterns.size(), {});
            const Table& t = *sources[pos].table;
            if (columns_[pos] < 0) continue;
            for (int r = 0; r < t.rowCount(); ++r) {
                key.clear();
                appendKey(key, t.cell(r, columns_[pos]), rules_);
                matcher_.forEachMatch(key, [&](int id) { lists[id].push_back(r); });
                if (!ctx.tick(r, t.rowCount())) return;
            }
        }
    }

    // Matching rows of searchable table `pos` for query key `q`, ascending.
    std::span<const int> rows(int pos, const std::string& q) const {
        if (compare_ == Compare::Equal) {
            const int id = equal_[pos].find(q);
            return id < 0 ? std::span<const int>() : equal_[pos].rows(id);
        }
        if (q.empty()) return nonEmpty_[pos];
        const auto it = patternIds_.find(q);
        if (it == patternIds_.end()) return {};
        return postings_[pos][matcher_.canonicalId(it->second)];
    }

private:
    Compare compare_;
    int condition_;
    KeyNormalisation rules_;
    bool prepared_ = false;
    std::vector<KeyIndex> equal_;
    std::vector<std::vector<int>> nonEmpty_;
    std::vector<int> columns_;
    PatternMatcher matcher_;
    std::unordered_map<std::string, int> patternIds_;
    std::vector<std::vector<std::vector<int>>> postings_;
};

Compare compareOf(MatchOperator op) { return op == MatchOperator::Contains ? Compare::Contains : Compare::Equal; }

class AllMatchesSteps : public WalkSteps {
public:
    explicit AllMatchesSteps(const ExtractionRequest& request)
        : two_(request.twoConditions()),
          orJoin_(request.join == ConditionJoin::Or),
          rules_(request.normalisation),
          cond1_(compareOf(request.op1), 1, rules_),
          cond2_(compareOf(request.op2), 2, rules_) {
        oneConditionContains_ = !two_ && cond1_.compare() == Compare::Contains;
    }

    void prepare(PassContext& ctx, Table& result, const Table& query) override {
        // Rows kept by the 1-to-N summary stay; new rows go below them.
        if ((ctx.batch() || ctx.ws.summary1toN.checked) && ctx.ws.batch.anySummaryRows()) return;
        result.setRowCount(query.rowCount());
    }

    void body(PassContext& ctx, QueryTableJob& job) override {
        Workspace& ws = ctx.ws;
        const Table& Q = *job.query;
        Table& R = *job.result;
        const int k = job.k;

        // Query keys of every data row.
        std::vector<std::string> keys1(size_t(job.dataRows) + 1), keys2;
        if (two_) keys2.resize(size_t(job.dataRows) + 1);
        for (int i = 1; i <= job.dataRows; ++i) {
            appendKey(keys1[i], Q.cell(job.rowOf(i), job.key1.column), rules_);
            if (two_) appendKey(keys2[i], Q.cell(job.rowOf(i), job.key2.column), rules_);
        }
        const auto& sources = ctx.sources();
        const int searchable = ctx.firstUnusable();
        const bool anyRow = std::any_of(keys1.begin() + 1, keys1.end(), [](auto& s) { return !s.empty(); }) ||
                            (two_ && std::any_of(keys2.begin() + 1, keys2.end(), [](auto& s) { return !s.empty(); }));
        if (anyRow && searchable > 0) {
            cond1_.prepareRun(ctx);
            cond1_.prepareTable(ctx, keys1);
            if (two_) {
                cond2_.prepareRun(ctx);
                cond2_.prepareTable(ctx, keys2);
            }
            if (!ctx.checkStop()) return;
        }

        SourceExaminer examiner(ctx, R);
        long long matchCount = 0;
        std::vector<int> combined;
        std::string key1, key2;
        for (int i = 1; i <= job.dataRows && !ctx.aborted; ++i) {
            const std::string& q1 = keys1[i];
            if (two_ ? (q1.empty() && keys2[i].empty()) : q1.empty()) continue;
            for (int pos = 0; pos < int(sources.size()); ++pos) {
                if (!examiner.examineOne(pos)) break;
                // Under "or" a condition whose query value is empty is false:
                // the other condition alone decides (a person without an ID
                // matches nobody by ID). Under "and" an empty value takes part
                // as it is.
                std::span<const int> rows;
                if (!(orJoin_ && q1.empty())) rows = cond1_.rows(pos, q1);
                if (two_) {
                    std::span<const int> other;
                    if (!(orJoin_ && keys2[i].empty())) other = cond2_.rows(pos, keys2[i]);
                    combined.clear();
                    if (orJoin_)
                        std::set_union(rows.begin(), rows.end(), other.begin(), other.end(),
                                       std::back_inserter(combined));
                    else
                        std::set_intersection(rows.begin(), rows.end(), other.begin(), other.end(),
                                              std::back_inserter(combined));
                    rows = combined;
                }
                const SourceTable& s = sources[pos];
                for (const int r : rows) {
                    ++matchCount;
                    R.appendRow();
                    const int p = int(matchCount) + ctx.keptRows(k);
                    if (p >= R.rowCount()) R.setRowCount(p + 1);
                    copyRowInto(R, p, *s.table, r);
                    key1.clear();
                    if (s.key1.column >= 0) appendKey(key1, s.table->cell(r, s.key1.column), rules_);
                    key2.clear();
                    if (two_ && s.key2.column >= 0) appendKey(key2, s.table->cell(r, s.key2.column), rules_);
                    markGroup(R, p, s.key1.column, key1, two_, s.key2.column, key2, ctx.paletteIndex, rules_);
                    if (rules_.any()) {
                        noteNormalisedKey(R, p, cond1_.compare(), Q.cell(job.rowOf(i), job.key1.column), q1,
                                          s.key1.column, key1);
                        if (two_)
                            noteNormalisedKey(R, p, cond2_.compare(), Q.cell(job.rowOf(i), job.key2.column),
                                              keys2[i], s.key2.column, key2);
                    }
                    if (!ctx.tick(matchCount, 0)) return;  // stopped: nothing is finished
                }
            }
            if (!ctx.tick(i, job.dataRows)) return;
        }

        if (matchCount > 0 || oneConditionContains_) {
            finishResultTable(R, oneConditionContains_, [&] {
                if (ws.summary1toN.checked && ws.batch.summaryRowCounts[k] >= 1) --ws.batch.summaryRowCounts[k];
            });
            // The found count covers every query table of the run.
            ctx.runningTotal += matchCount;
            if (ws.summary1toN.checked) ws.batch.summaryRowCounts[k] += int(matchCount);
            if (oneConditionContains_) {
                const bool summaryBatch = ctx.batch() && ws.summary1toN.checked;
                if (!summaryBatch && (!ctx.batch() || R.rowCount() <= 1999)) markDuplicates(R);
            }
            fitColumnWidths(R, ctx.port);
        }

        const long long total = ws.batch.isLastDocument && ws.summary1toN.checked ? ws.batch.summaryTotal()
                                                                                   : ctx.runningTotal;
        if (oneConditionContains_) {
            setResultsStatus(ws, foundStatus(total));
        } else if (!ctx.batch() || ws.batch.isLastDocument) {
            setResultsStatus(ws, ctx.runningTotal < 1 ? std::string(status::kNothingFound) : foundStatus(total));
        }
    }

private:
    // A key cell of result row p that satisfies its condition only after
    // normalisation (equal to, or containing, the query's key) gets a note
    // naming the query's text. `queryKey` and `sourceKey` are the keys,
    // normalised; the texts as they stand are compared without their spaces,
    // as the run does with every fold off.
    static void noteNormalisedKey(Table& R, int p, Compare compare, std::string_view queryText,
                                  const std::string& queryKey, int column, const std::string& sourceKey) {
        if (column < 0 || queryKey.empty()) return;
        const std::string_view sourceText = R.cell(p, column);
        const std::string strippedQuery = stripSpaces(queryText), strippedSource = stripSpaces(sourceText);
        const bool folded = compare == Compare::Equal ? sourceKey == queryKey
                                                      : containsText(sourceKey, queryKey, false);
        const bool asTyped = compare == Compare::Equal ? strippedSource == strippedQuery
                                                       : containsText(strippedSource, strippedQuery, false);
        if (folded && !asTyped) R.setNote(p, column, std::string(kNormalisedNote) + std::string(queryText));
    }

    bool two_;
    bool orJoin_;
    bool oneConditionContains_ = false;
    KeyNormalisation rules_;
    ConditionRows cond1_;
    ConditionRows cond2_;
};

}  // namespace

void runAllMatches(PassContext& ctx) {
    AllMatchesSteps steps(ctx.request);
    walkQueryTables(ctx, steps);
}

}  // namespace corrivo
