// SPDX-License-Identifier: GPL-3.0-or-later
// Working state of one extraction run, shared by the modes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Extraction.h"
#include "engine/KeyIndex.h"
#include "engine/TextRules.h"
#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo {

// A source table as the pass sees it: eligible (box checked, non-empty,
// number up to sourceTableCount) and where its condition headers are.
struct SourceTable {
    int number = 0;  // 1..10
    const Table* table = nullptr;
    KeyColumn key1;
    KeyColumn key2;
    bool usable = false;  // header(s) found
    int headerRow = -1;   // row copied as the result header: that of key 1, else key 2
};

struct PassContext {
    PassContext(Workspace& ws, UserPort& port, const ExtractionRequest& request)
        : ws(ws), port(port), request(request) {}

    Workspace& ws;
    UserPort& port;
    const ExtractionRequest& request;

    // The run ends early: a missing header (with its message) or a stop
    // request (`stopped`, no message; the result tables are then reset).
    bool aborted = false;
    bool stopped = false;
    PassOutcome outcome = PassOutcome::Ran;
    long long foundCount = 0;
    long long missingCount = 0;
    int paletteIndex = 0;
    long long runningTotal = 0;

    bool batch() const { return ws.batch.batchRunActive; }
    bool twoConditions() const { return request.twoConditions(); }
    // A batch run with the 1-to-N summary: results of earlier source
    // documents stay in the result tables and later ones are added to them.
    bool gathering() const;
    // The 1-to-N summary keeps the rows of earlier runs (batch or not): the
    // result tables keep their size and new rows go below the
    // summaryRowCounts[k] rows already there.
    bool keepsEarlierRows() const;
    // Rows of result table k that a summary kept from earlier runs; 0
    // without the 1-to-N summary.
    int keptRows(int k) const;
    // Gives `result` the widest source table's column count (never fewer
    // columns than it has while earlier rows are kept).
    void sizeResultColumns(Table& result);

    // Eligible source tables in order, the position of the first one whose
    // header is missing (== size when every one is usable), and the widest
    // column count among all ten source tables.
    const std::vector<SourceTable>& sources();
    int firstUnusable();
    int maxSourceColumns();

    // The missing-header messages (suppressed in batch runs); both set
    // aborted and record the table (1..10) in ws.missingHeader.
    void abortForQueryHeader(int table);
    void abortForSourceHeader(int table);

    // Yields every 4096 calls; after a yield that brought a stop request the
    // run is stopped. Returns false once the run is stopped.
    bool tick(long long done, long long total);
    // Yields now; false when the run is stopped.
    bool pause(const Progress& progress);
    // Marks the run stopped when the port asks for it (after a yield).
    bool checkStop();

private:
    void locateSources();
    bool located_ = false;
    std::vector<SourceTable> sources_;
    int firstUnusable_ = 0;
    int maxColumns_ = 0;
    int ticks_ = 0;
};

// Replays, for one query row, the examination of eligible source tables
// 0 … upto in order: the result's column count, the header search with its
// abort, and the header copy while the result's header row is empty.
// Examining a table twice has no further effect once the result is sized and
// its header row holds text, so after that only the abort point matters.
class SourceExaminer {
public:
    SourceExaminer(PassContext& ctx, Table& result) : ctx_(ctx), result_(result) {}

    // False when a table without the header was reached (the run aborts).
    bool examine(int upto);
    // Examines eligible table `pos` alone (a scan that goes on table by table).
    bool examineOne(int pos);
    // Examines every eligible table.
    bool examineAll() { return examine(int(ctx_.sources().size()) - 1); }

private:
    PassContext& ctx_;
    Table& result_;
    bool sized_ = false;
    bool headerSettled_ = false;
};

// Query table k as the walk hands it to a mode.
struct QueryTableJob {
    int k = 0;
    Table* query = nullptr;
    Table* result = nullptr;
    KeyColumn key1;
    KeyColumn key2;
    int dataRows = 0;  // rows key1.row+1 … rowCount-1

    int rowOf(int i) const { return key1.row + i; }  // i = 1 … dataRows
};

// The walk over query tables shared by FirstMatch and AllMatches.
struct WalkSteps {
    virtual ~WalkSteps() = default;
    virtual void prepare(PassContext& ctx, Table& result, const Table& query) = 0;
    virtual void body(PassContext& ctx, QueryTableJob& job) = 0;
};
void walkQueryTables(PassContext& ctx, WalkSteps& steps);

// The modes.
void runFirstMatch(PassContext& ctx);
void runAllMatches(PassContext& ctx);
void runExclusionPerQueryTable(PassContext& ctx);
void runExclusionMerged(PassContext& ctx);

}  // namespace corrivo
