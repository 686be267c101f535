// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "engine/ConditionPanel.h"
#include "engine/PassContext.h"
#include "engine/ResultTables.h"
#include "engine/StopAwarePort.h"

namespace corrivo {

// Any exclusion operator on condition 1 picks an exclusion mode whatever condition 2 says, and
// 选择框所有 decides per query table or merged. Otherwise FirstMatch needs every used condition to be
// Equal with the box clear. For example, op1 Equal and op2 Contains gives AllMatches, and so does
// op1 Equal with the box set.
ExtractionMode selectMode(const ExtractionRequest& r) {
    using enum MatchOperator;
    if (r.op1 == NotEqual || r.op1 == NotContains)
        return r.allOrPerTable ? ExtractionMode::ExclusionPerQueryTable : ExtractionMode::ExclusionMerged;
    if (!r.twoConditions())
        return r.op1 == Equal && !r.allOrPerTable ? ExtractionMode::FirstMatch : ExtractionMode::AllMatches;
    if (r.op1 == Equal && r.op2 == Equal && !r.allOrPerTable) return ExtractionMode::FirstMatch;
    return ExtractionMode::AllMatches;
}

PassOutcome runPass(Workspace& ws, UserPort& userPort, const ExtractionRequest& request) {
    StopAwarePort port(userPort, ws);
    PassContext ctx(ws, port, request);
    switch (selectMode(request)) {
        case ExtractionMode::FirstMatch: runFirstMatch(ctx); break;
        case ExtractionMode::AllMatches: runAllMatches(ctx); break;
        case ExtractionMode::ExclusionPerQueryTable: runExclusionPerQueryTable(ctx); break;
        case ExtractionMode::ExclusionMerged: runExclusionMerged(ctx); break;
        case ExtractionMode::None: break;
    }
    // A stop wins over any outcome already set, such as a missing header noticed before the stop.
    // Mode None leaves the context's outcome as it stands.
    return ctx.stopped ? PassOutcome::Stopped : ctx.outcome;
}

// The column width takes the widest of all kTables source tables, counted or not. Entries come
// only from tables 1..sourceTableCount that are checked and non-empty, so a position in sources_
// is not a table number. With two conditions, one found header is enough for a table to be usable.
void PassContext::locateSources() {
    located_ = true;
    const bool fuzzy = ws.fuzzyHeader.checked;
    for (int j = 1; j <= TableSet::kTables; ++j)
        maxColumns_ = std::max(maxColumns_, ws.source.table(j).columnCount());
    for (int j = 1; j <= ws.sourceTableCount; ++j) {
        const Table& t = ws.source.table(j);
        if (!ws.source.box(j).checked || !isNonEmpty(t, TableRole::Source)) continue;
        SourceTable s;
        s.number = j;
        s.table = &t;
        s.key1 = findKeyColumn(t, request.header1, fuzzy);
        if (twoConditions()) {
            s.key2 = findKeyColumn(t, request.header2, fuzzy);
            s.usable = s.key1.found() || s.key2.found();
        } else {
            s.usable = s.key1.found();
        }
        // The header row comes from key 1 when found, else from key 2.
        s.headerRow = s.key1.found() ? s.key1.row : s.key2.row;
        sources_.push_back(s);
    }
    // When every entry is usable this equals the entry count, so a loop over positions below
    // firstUnusable_ covers them all.
    firstUnusable_ = int(sources_.size());
    for (int i = 0; i < int(sources_.size()); ++i)
        if (!sources_[i].usable) {
            firstUnusable_ = i;
            break;
        }
}

// The first call of any of these accessors locates the sources once; later calls reuse the result.
const std::vector<SourceTable>& PassContext::sources() {
    if (!located_) locateSources();
    return sources_;
}

int PassContext::firstUnusable() {
    if (!located_) locateSources();
    return firstUnusable_;
}

int PassContext::maxSourceColumns() {
    if (!located_) locateSources();
    return maxColumns_;
}

// Records the table that stopped the pass and sets aborted, which ends walkQueryTables. A batch
// run gets no message, only the outcome.
void PassContext::abortForQueryHeader(int table) {
    ws.missingHeader = HeaderStop{SetRole::Query, table};
    if (!batch()) port.message(message::kHeaderTitle, message::kQueryHeaderMissing);
    aborted = true;
    outcome = PassOutcome::QueryHeaderMissing;
}

void PassContext::abortForSourceHeader(int table) {
    ws.missingHeader = HeaderStop{SetRole::Source, table};
    if (!batch()) port.message(message::kHeaderTitle, message::kSourceHeaderMissing);
    aborted = true;
    outcome = PassOutcome::SourceHeaderMissing;
}

bool PassContext::gathering() const { return ws.batch.batchRunActive && ws.summary1toN.checked; }

// Unlike gathering(), this also holds outside a batch run while earlier summary rows remain.
bool PassContext::keepsEarlierRows() const {
    return ws.summary1toN.checked && (ws.batch.batchRunActive || ws.batch.anySummaryRows());
}

int PassContext::keptRows(int k) const { return ws.summary1toN.checked ? ws.batch.summaryRowCounts[k] : 0; }

void PassContext::sizeResultColumns(Table& result) {
    // A summary keeps every earlier document's cells, so the result only
    // ever widens.
    const int columns = maxSourceColumns();
    // While earlier rows are kept, the result never narrows. A width is only ever raised to the
    // widest source.
    if (keepsEarlierRows() && result.columnCount() >= columns) return;
    result.setColumnCount(columns);
}

// Only every 4096th call yields and checks for a stop. The calls between only report the current
// stop state.
bool PassContext::tick(long long done, long long total) {
    if (++ticks_ < 4096) return !stopped;
    ticks_ = 0;
    return pause(Progress{"正在提取", done, total});
}

bool PassContext::pause(const Progress& progress) {
    port.yield(progress);
    return checkStop();
}

bool PassContext::checkStop() {
    // Setting aborted too lets the walk's aborted check end on a stop. Once stopped, the port is
    // not asked again.
    if (!stopped && port.stopRequested()) stopped = aborted = true;
    return !stopped;
}

// The first call sizes the result's columns. Reaching the first unusable position aborts the pass.
// The header is copied from each examined table in turn until the result's header row holds
// something.
bool SourceExaminer::examineOne(int pos) {
    if (!sized_) {
        ctx_.sizeResultColumns(result_);
        sized_ = true;
    }
    if (pos == ctx_.firstUnusable()) {
        ctx_.abortForSourceHeader(ctx_.sources()[pos].number);
        return false;
    }
    if (!headerSettled_) {
        const SourceTable& s = ctx_.sources()[pos];
        copyHeaderIfEmpty(result_, *s.table, s.headerRow);
        headerSettled_ = !headerRowIsEmpty(result_);
    }
    return true;
}

// Example: with firstUnusable 2, examine(1) passes while examine(2) aborts naming
// sources[2].number. Until sized and settled, every call walks again from position 0.
bool SourceExaminer::examine(int upto) {
    const int count = int(ctx_.sources().size());
    if (sized_ && headerSettled_) {
        // Nothing but the abort point can change any more.
        if (ctx_.firstUnusable() <= upto && ctx_.firstUnusable() < count) {
            ctx_.abortForSourceHeader(ctx_.sources()[ctx_.firstUnusable()].number);
            return false;
        }
        return true;
    }
    for (int pos = 0; pos <= upto && pos < count; ++pos)
        if (!examineOne(pos)) return false;
    return true;
}

void walkQueryTables(PassContext& ctx, WalkSteps& steps) {
    Workspace& ws = ctx.ws;
    const bool fuzzy = ws.fuzzyHeader.checked;
    // Each query table gets a pause and a begin/end pair, even when it is unchecked or empty. Only
    // checked tables take the query's tab name.
    for (int k = 1; k <= ws.queryTableCount; ++k) {
        Table& query = ws.query.table(k);
        Table& result = ws.result.table(k);
        if (!ctx.pause(Progress{"正在提取", k, ws.queryTableCount})) return;
        beginResultTable(ws, k);
        ws.scratch.text.clear();
        ws.scratch2.text.clear();
        if (!ws.query.box(k).checked) {
            endResultTable(ws, k);
            continue;
        }
        ws.result.tabName(k) = ws.query.tabName(k);
        if (!isNonEmpty(query, TableRole::Query)) {
            endResultTable(ws, k);
            continue;
        }
        steps.prepare(ctx, result, query);

        QueryTableJob job;
        job.k = k;
        job.query = &query;
        job.result = &result;
        job.key1 = findKeyColumn(query, ctx.request.header1, fuzzy);
        if (ctx.twoConditions()) job.key2 = findKeyColumn(query, ctx.request.header2, fuzzy);
        // Any query table lacking a used header aborts the whole walk, leaving later tables
        // untouched.
        if (!job.key1.found() || (ctx.twoConditions() && !job.key2.found())) {
            ctx.abortForQueryHeader(k);
            return;
        }
        // Rows below the header row: 10 rows with the header at row 2 give 7 data rows.
        job.dataRows = query.rowCount() - (job.key1.row + 1);
        setStatus(ws, status::kWorking);
        steps.body(ctx, job);
        // An aborted table is left without endResultTable.
        if (ctx.aborted) return;  // also when stopped
        endResultTable(ws, k);
    }
}

}  // namespace corrivo
