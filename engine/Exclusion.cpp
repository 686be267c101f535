// SPDX-License-Identifier: GPL-3.0-or-later
// Exclusion: the query tables supply a list of keys; a source data row goes
// to the result when its key matches none of them ("不等": equal after
// removing spaces; "不含": contained, ignoring the case of ASCII letters).
// Keys on both sides are normalised by the request's rules first.
//
// "不等" tests a hash set of the keys, "不含" one PatternMatcher over them, so
// every source key is examined once whatever the number of keys.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ConditionPanel.h"
#include "engine/PassContext.h"
#include "engine/PatternMatcher.h"
#include "engine/ResultTables.h"

namespace corrivo {

namespace {

enum class Variant { PerQueryTable, Merged };

class KeyList {
public:
    KeyList(bool notContains, const KeyNormalisation& rules) : notContains_(notContains), rules_(rules) {}

    // Appends the key cells of query table Q below its header; false when the
    // header is missing.
    bool add(const Table& Q, const std::string& header, bool fuzzy) {
        const KeyColumn k = findKeyColumn(Q, header, fuzzy);
        if (!k.found()) return false;
        for (int r = k.row + 1; r < Q.rowCount(); ++r) {
            std::string key = keyOf(Q.cell(r, k.column), rules_);
            if (!key.empty()) keys_.push_back(std::move(key));
        }
        return true;
    }

    void compile() {
        if (notContains_) {
            matcher_.build(keys_, true);
        } else {
            equal_.clear();
            equal_.insert(keys_.begin(), keys_.end());
        }
    }

    const KeyNormalisation& rules() const { return rules_; }

    // Whether a source row with key `s` (normalised by rules()) is left out.
    bool excludes(const std::string& s) const {
        if (s.empty()) return false;
        return notContains_ ? matcher_.containsAny(s) : equal_.count(s) != 0;
    }

private:
    bool notContains_;
    KeyNormalisation rules_;
    std::vector<std::string> keys_;
    std::unordered_set<std::string> equal_;
    PatternMatcher matcher_;
};

class ExclusionRun {
public:
    ExclusionRun(PassContext& ctx, Variant variant) : ctx_(ctx), ws_(ctx.ws), variant_(variant) {}

    void run() {
        if (variant_ == Variant::PerQueryTable) {
            for (int k = 1; k <= ws_.queryTableCount && !ctx_.aborted; ++k) {
                Table& R = ws_.result.table(k);
                beginResultTable(ws_, k);
                if (ws_.query.box(k).checked) {
                    KeyList keys(notContains(), ctx_.request.normalisation);
                    if (!keys.add(ws_.query.table(k), ctx_.request.header1, ws_.fuzzyHeader.checked)) {
                        ctx_.abortForQueryHeader(k);
                        break;
                    }
                    keys.compile();
                    setStatus(ws_, status::kWorking);
                    extracted_ = 0;
                    base_ = baseOf(k);
                    for (int j = 1; j <= ws_.sourceTableCount && !ctx_.aborted; ++j) extract(j, R, keys);
                    if (ctx_.aborted) break;
                    finish(R);
                    gather(k, R);
                }
                endResultTable(ws_, k);
            }
        } else {
            KeyList keys(notContains(), ctx_.request.normalisation);
            bool ok = true;
            for (int k = 1; k <= ws_.queryTableCount; ++k) {
                if (!ws_.query.box(k).checked) continue;
                if (!keys.add(ws_.query.table(k), ctx_.request.header1, ws_.fuzzyHeader.checked)) {
                    ctx_.abortForQueryHeader(k);
                    ok = false;
                    break;
                }
            }
            if (ok) {
                keys.compile();
                setStatus(ws_, status::kWorking);
                for (int j = 1; j <= ws_.sourceTableCount; ++j) {
                    Table& R = ws_.result.table(j);
                    beginResultTable(ws_, j);
                    extracted_ = 0;
                    base_ = baseOf(j);
                    extract(j, R, keys);
                    if (ctx_.aborted) break;
                    finish(R);
                    gather(j, R);
                    endResultTable(ws_, j);
                }
            }
        }
        if (ctx_.stopped) return;  // nothing is finished
        const long long n = ws_.batch.isLastDocument && ws_.summary1toN.checked ? ws_.batch.summaryTotal() : total_;
        setResultsStatus(ws_, foundStatus(n));
    }

private:
    // Rows of result table k kept from earlier documents or runs while a
    // summary is gathered; 0 otherwise.
    int baseOf(int k) const { return ctx_.keptRows(k); }

    // Gathering a summary: summaryRowCounts[k] becomes the data rows the
    // table now holds, earlier runs' and this one's together.
    void gather(int k, const Table& R) {
        if (ws_.summary1toN.checked) ws_.batch.summaryRowCounts[k] = std::max(0, R.rowCount() - 1);
    }

    bool notContains() const { return ctx_.request.op1 == MatchOperator::NotContains; }

    void extract(int j, Table& R, const KeyList& keys) {
        const Table& S = ws_.source.table(j);
        if (!ctx_.pause(Progress{"正在提取", j, ws_.sourceTableCount})) return;
        if (!ws_.source.box(j).checked || !isNonEmpty(S, TableRole::Source)) return;
        ctx_.sizeResultColumns(R);
        const KeyColumn ks = findKeyColumn(S, ctx_.request.header1, ws_.fuzzyHeader.checked);
        if (!ks.found()) {
            ctx_.abortForSourceHeader(j);
            return;
        }
        std::string s;
        for (int r = ks.row + 1; r < S.rowCount(); ++r) {
            s.clear();
            appendKey(s, S.cell(r, ks.column), keys.rules());
            if (!keys.excludes(s)) {
                if (headerRowIsEmpty(R)) {
                    R.appendRow();
                    R.copyRowTexts(0, 0, S, ks.row, 0, S.columnCount());
                }
                R.appendRow();
                // Gathering a summary, the rows go below those of the
                // earlier source documents.
                const int p = base_ + extracted_ + 1;
                if (p >= R.rowCount()) R.setRowCount(p + 1);
                copyRowInto(R, p, S, r);
                ++extracted_;
            }
            if (!ctx_.tick(r, S.rowCount())) return;
        }
    }

    void finish(Table& R) {
        const int filled = extracted_;
        total_ += extracted_;
        extracted_ = 0;
        finishResultTable(R, false, [&] {
            // The row just removed was at index rowCount (after removal); this
            // document's rows are base_ + 1 … base_ + filled.
            if (R.rowCount() > base_ && R.rowCount() <= base_ + filled) --total_;
        });
        const bool batch = ctx_.batch();
        bool mark;
        if (variant_ == Variant::PerQueryTable)
            mark = !(batch && ws_.summary1toN.checked) && (!batch || R.rowCount() <= 1999);
        else
            mark = R.rowCount() < 2000;
        if (mark) markDuplicates(R);
        fitColumnWidths(R, ctx_.port);
    }

    PassContext& ctx_;
    Workspace& ws_;
    Variant variant_;
    int extracted_ = 0;
    int base_ = 0;
    long long total_ = 0;
};

}  // namespace

void runExclusionPerQueryTable(PassContext& ctx) { ExclusionRun(ctx, Variant::PerQueryTable).run(); }
void runExclusionMerged(PassContext& ctx) { ExclusionRun(ctx, Variant::Merged).run(); }

}  // namespace corrivo
