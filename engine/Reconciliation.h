// SPDX-License-Identifier: GPL-3.0-or-later
// Reconciliation (核对差异): what changed between two lists. The rows of query
// table k and of every participating source table are paired by their key
// (the one or two condition headers, "等同", joined by and/or, normalised by
// the folds in force) and each row lands in exactly one class:
//
//   相同        the key is once on each side and every compared cell is equal
//   有变化      the key is once on each side and some compared cell differs
//   仅在需提取  the key is on the query side only
//   仅在被提取  the key is on the source side only
//   疑似同一    a 仅在需提取 key and a 仅在被提取 key one typing slip apart,
//               each the other's only such partner (NearKeys)
//   重复键      the key occurs more than once on either side: every row of it
//               is listed here, none is paired
//   空键        the key is empty: listed, never paired
//
// Rows in which every cell is blank are no data and take no part. With "or"
// two rows share a key when condition 1's keys or condition 2's keys are
// equal and not empty; the rows so linked, directly or through others, form
// one key.
//
// Compared columns are the headers (spaces removed) found on both sides, key
// columns and the ignored headers left out; a header that occurs twice on a
// side pairs its n-th occurrence with the other side's n-th. Cells are
// compared by CellComparison (text, numbers and dates by value).
//
// The pass works with hash maps over the rows (linear in the rows, no scan
// of pairs) and yields through the port like the extraction pass; a stop
// request ends it at its next pause.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/CellValue.h"
#include "engine/Extraction.h"
#include "engine/NearKeys.h"
#include "engine/TextRules.h"
#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo {

enum class RowClass { Same, Changed, OnlyQuery, OnlySource, LikelyTypo, DuplicateKey, EmptyKey };
// "相同", "有变化", "仅在需提取", "仅在被提取", "疑似同一", "重复键", "空键".
const char* rowClassCaption(RowClass c);

// A row of a source table: its number (1..10) and the row in that table.
struct SourceRow {
    int table = 0;
    int row = 0;
    bool operator==(const SourceRow&) const = default;
    bool operator<(const SourceRow& o) const { return table != o.table ? table < o.table : row < o.row; }
};

// A compared cell that differs: the column's header and both texts as they
// stand in their tables.
struct CellChange {
    std::string column;
    int queryColumn = 0;
    int sourceColumn = 0;
    std::string query;
    std::string source;
};

// Rows are row numbers of their tables (the header row of the sheet is 0 as
// imported). Keys are the key cells' texts without spaces (two parts joined
// by "/"), as the query side shows them unless the row is a source row.
struct SameRow {
    int queryRow = 0;
    SourceRow source;
};
struct ChangedRow {
    std::string key;
    int queryRow = 0;
    SourceRow source;
    std::vector<CellChange> cells;
};
struct QueryOnlyRow {
    std::string key;
    int row = 0;
};
struct SourceOnlyRow {
    std::string key;
    SourceRow row;
};
struct LikelyTypo {
    std::string queryKey;
    std::string sourceKey;
    int queryRow = 0;
    SourceRow source;
    OneEdit edit;  // from the query key to the source key, on the compared keys
    std::vector<CellChange> cells;
};
struct DuplicateKey {
    std::string key;
    std::vector<int> queryRows;
    std::vector<SourceRow> sourceRows;
};
enum class Side { Query, Source };
struct InvalidId {
    Side side = Side::Query;
    SourceRow row;  // for the query side, table is the query table's number
    std::string key;
};

struct ReconcileCounts {
    long long same = 0, changed = 0, onlyQuery = 0, onlySource = 0, likelyTypo = 0;
    long long duplicateKey = 0;      // keys
    long long duplicateRows = 0;     // rows of those keys, both sides
    long long emptyKey = 0;          // rows, both sides
    long long changedCells = 0;      // in 有变化 and 疑似同一 rows
    ReconcileCounts& operator+=(const ReconcileCounts& o);
};

// The reconciliation of query table k against the participating source tables.
struct TableReconciliation {
    int k = 0;
    std::string queryName;      // tab name of query table k
    // The source tables taken part, in order, with their header rows and key
    // columns.
    struct SourceLayout {
        int table = 0;
        int headerRow = 0;
        int key1Column = -1;
        int key2Column = -1;  // -1 with one condition
    };
    std::vector<SourceLayout> sources;
    int queryHeaderRow = 0;
    KeyColumn queryKey1, queryKey2;

    std::vector<std::string> comparedColumns;   // query order
    std::vector<std::string> onlyQueryColumns;  // query order
    std::vector<std::string> onlySourceColumns; // first source table's order first
    std::map<std::string, long long> changedCellsPerColumn;

    std::vector<SameRow> same;
    std::vector<ChangedRow> changed;
    std::vector<QueryOnlyRow> onlyQuery;
    std::vector<SourceOnlyRow> onlySource;
    std::vector<LikelyTypo> likelyTypos;
    std::vector<DuplicateKey> duplicates;
    std::vector<int> emptyQueryRows;
    std::vector<SourceRow> emptySourceRows;
    std::vector<InvalidId> invalidIds;
    ReconcileCounts counts;
};

struct Reconciliation {
    std::vector<TableReconciliation> tables;
    ReconcileCounts totals;
};

// What a reconciliation reads: the condition panel's keys and folds, and the
// options of the run.
struct ReconcileRequest {
    ExtractionRequest keys;                  // header1/2, operators, join, normalisation
    std::vector<std::string> ignoreColumns;  // headers left out (spaces removed when compared)
    double tolerance = 0;                    // numbers within it are equal
};
ReconcileRequest readReconcileRequest(const Workspace& ws, std::vector<std::string> ignoreColumns = {},
                                      double tolerance = 0);

enum class ReconcileOutcome {
    Ran,
    Refused,              // a run was already going, or the run button is locked
    NoTables,             // no participating or no non-empty query or source table
    NoCondition,          // header 1 empty
    WrongOperator,        // a condition's operator is not "等同"
    QueryHeaderMissing,   // a query table lacks a condition header
    SourceHeaderMissing,  // a source table lacks a condition header
    Stopped,              // ended at a pause because a stop was requested
};

namespace message {
inline constexpr const char* kReconcileOperator =
    "核对差异按键列配对，只能用“等同”：\r\n请把提取条件的运算符改为“等同”后再核对。";
}

namespace status {
inline constexpr const char* kReconciling = "§文档比对提取结果§  正在核对中，请稍候…………";
}

// Colours and notes of a reconciliation result table.
namespace reconcile {
inline constexpr const char* kClassHeader = "核对结果";
inline constexpr Rgb kChangedCell{0xFFD966};     // a compared cell that differs: amber
inline constexpr Rgb kTypoKeyCell{0xF4B084};     // the key cell of a 疑似同一 row: orange
inline constexpr Rgb kOnlyQueryRow{0xC6EFCE};    // 仅在需提取: light green (new on the query side)
inline constexpr Rgb kOnlySourceRow{0xFFC7CE};   // 仅在被提取: light red (gone from the query side)
inline constexpr Rgb kDuplicateRow{0xD9D2E9};    // 重复键: lavender
inline constexpr Rgb kEmptyKeyText{0x808080};    // 空键: grey text
inline constexpr Rgb kInvalidIdText{0xFF0000};   // an ID whose check digit is wrong: red text
// Hover notes: the other side's text of a changed cell. The result table
// shows the query's rows, so the note of a changed cell gives the source's
// text; a source row's note would give the query's.
inline constexpr const char* kSourceTextNote = "被提取中为：";
inline constexpr const char* kQueryTextNote = "需提取中为：";
inline constexpr const char* kEmptyTextNote = "（空）";
inline constexpr const char* kInvalidIdNote = "身份证号校验位不符";
}  // namespace reconcile

// The pass over the workspace's tables; queryTableCount and sourceTableCount
// must be set (the frame below does it). Fills `out` with one entry per
// participating, non-empty query table. Missing headers end it with the
// extraction pass's messages (not in batch runs).
ReconcileOutcome reconcileTables(Workspace& ws, UserPort& port, const ReconcileRequest& request,
                                 Reconciliation& out);

// Result table `result` for one query table: a read-only first column
// "核对结果" naming the class, then the query table's columns (and the
// columns found on the source side only); row 0 the query's header row, then
// the query's data rows in their order, then the 仅在被提取 source rows, then
// the source rows of 重复键 and 空键 (their cells under the columns of the
// same header). Colours and notes as in namespace reconcile.
void fillReconciliationTable(Table& result, const Workspace& ws, const TableReconciliation& r);

// "核对完成：相同 N，有变化 M（C 个单元格），仅在需提取 A，仅在被提取 B，疑似同一 T，重复键 D"
std::string reconcileStatus(const ReconcileCounts& totals);

// Handler of the window's 核对差异 control: locks the panel as a run does,
// then beginReconciliation.
ReconcileOutcome requestReconciliation(Workspace& ws, UserPort& port, const ReconcileRequest& request,
                                       Reconciliation* out = nullptr);
// The checks of a run (participation, condition, operators), the counts, the
// pass, the result tables and the status line; also the entry of a batch
// iteration. The result is kept in ws.reconciliation too (until the result
// tables are reset).
ReconcileOutcome beginReconciliation(Workspace& ws, UserPort& port, const ReconcileRequest& request,
                                     Reconciliation* out = nullptr);

}  // namespace corrivo
