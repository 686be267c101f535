// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Reconciliation.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "engine/ConditionPanel.h"
#include "engine/ResultTables.h"
#include "engine/StopAwarePort.h"

namespace corrivo {

// Caption used in the result tables' class column and in notes. The trailing empty string is
// reached only for values outside the enumeration.
const char* rowClassCaption(RowClass c) {
    switch (c) {
        case RowClass::Same: return "相同";
        case RowClass::Changed: return "有变化";
        case RowClass::OnlyQuery: return "仅在需提取";
        case RowClass::OnlySource: return "仅在被提取";
        case RowClass::LikelyTypo: return "疑似同一";
        case RowClass::DuplicateKey: return "重复键";
        case RowClass::EmptyKey: return "空键";
    }
    return "";
}

// Adds one table's counts into the run totals, field by field.
ReconcileCounts& ReconcileCounts::operator+=(const ReconcileCounts& o) {
    same += o.same;
    changed += o.changed;
    onlyQuery += o.onlyQuery;
    onlySource += o.onlySource;
    likelyTypo += o.likelyTypo;
    duplicateKey += o.duplicateKey;
    duplicateRows += o.duplicateRows;
    emptyKey += o.emptyKey;
    changedCells += o.changedCells;
    return *this;
}

// Builds the status line. It reports the same, changed (with changed cell count), query-only,
// source-only, likely-typo and duplicate-key counts.
std::string reconcileStatus(const ReconcileCounts& t) {
    return "核对完成：相同 " + std::to_string(t.same) + "，有变化 " + std::to_string(t.changed) + "（" +
           std::to_string(t.changedCells) + " 个单元格），仅在需提取 " + std::to_string(t.onlyQuery) +
           "，仅在被提取 " + std::to_string(t.onlySource) + "，疑似同一 " + std::to_string(t.likelyTypo) +
           "，重复键 " + std::to_string(t.duplicateKey);
}

// The key conditions come from the workspace via readRequest. The ignored column names are kept as
// given; Pass strips their spaces.
ReconcileRequest readReconcileRequest(const Workspace& ws, std::vector<std::string> ignoreColumns, double tolerance) {
    ReconcileRequest r;
    r.keys = readRequest(ws);
    r.ignoreColumns = std::move(ignoreColumns);
    r.tolerance = tolerance;
    return r;
}

namespace {

// Dense ids for key texts: an open-addressed table over one arena, a few
// bytes a key beside the text itself.
class KeyIds {
public:
    // Picks a power of two at least twice the expected key count, with a minimum of 16. For 20
    // keys, n goes 16, 32, 64. A power of two lets a mask replace the modulo. Slot 0 means empty,
    // so slots hold entry index plus one.
    void reserve(size_t keys) {
        size_t n = 16;
        while (n < keys * 2) n <<= 1;
        slots_.assign(n, 0);
        entries_.reserve(keys);
    }
    int intern(std::string_view key) {
        // Keeps the table at most half full. With 32 slots, the 17th entry triggers a grow before
        // it is placed.
        if (slots_.empty() || (entries_.size() + 1) * 2 > slots_.size()) grow();
        // The low bits pick the start slot. The high 32 bits are stored in the entry to reject
        // most different keys before the byte comparison.
        const uint64_t h = std::hash<std::string_view>{}(key);
        const size_t mask = slots_.size() - 1;
        // Linear probing. It always ends because at least half the slots are empty.
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            const uint32_t s = slots_[i];
            if (s == 0) {
                // Key bytes go into one shared arena. The entry records only offset, length and
                // hash half.
                entries_.push_back({arena_.size(), uint32_t(key.size()), uint32_t(h >> 32)});
                arena_.append(key);
                slots_[i] = uint32_t(entries_.size());
                // Ids are dense, from 0 upward, in order of first intern.
                return int(entries_.size()) - 1;
            }
            const Entry& e = entries_[s - 1];
            if (e.hash == uint32_t(h >> 32) && e.length == key.size() &&
                std::memcmp(arena_.data() + e.offset, key.data(), key.size()) == 0)
                return int(s) - 1;
        }
    }
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        uint64_t offset;
        uint32_t length;
        uint32_t hash;
    };
    // Only the high hash half is stored, so each key's full hash is recomputed from its arena
    // text. Entries and their order stay unchanged, so ids already handed out remain valid.
    void grow() {
        std::vector<uint32_t> old;
        old.swap(slots_);
        slots_.assign(std::max<size_t>(16, old.size() * 2), 0);
        const size_t mask = slots_.size() - 1;
        for (uint32_t s : old) {
            if (s == 0) continue;
            const Entry& e = entries_[s - 1];
            const uint64_t h = std::hash<std::string_view>{}({arena_.data() + e.offset, e.length});
            size_t i = size_t(h) & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    std::string arena_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_;
};

// Union–find over the rows, for keys joined by "or".
class Links {
public:
    // Each row starts in a set of its own.
    explicit Links(size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
    int find(int x) {
        while (parent_[size_t(x)] != x) {
            // Path halving: each visited node is pointed at its grandparent, shortening later
            // searches.
            parent_[size_t(x)] = parent_[size_t(parent_[size_t(x)])];
            x = parent_[size_t(x)];
        }
        return x;
    }
    void join(int a, int b) {
        a = find(a);
        b = find(b);
        // The smaller index always becomes the root, so a set's representative is its lowest row
        // index. Group ids are therefore row indices below the row count.
        if (a != b) parent_[size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<int> parent_;
};

// A row counts as blank only when every column is blank. collectRows skips such rows entirely.
bool rowIsBlank(const Table& t, int row) {
    for (int c = 0; c < t.columnCount(); ++c)
        if (!isBlank(t.cell(row, c))) return false;
    return true;
}

// The header names of a table's header row, each with its occurrence
// ("电话" twice: 电话 #0 and 电话 #1), as one lookup text.
std::vector<std::string> headerIds(const Table& t, int headerRow) {
    // Spaces are stripped before counting. Columns named X, X get "X\x1f0" and "X\x1f1", so the
    // n-th same-named column on one side lines up with the n-th on the other.
    std::vector<std::string> ids(size_t(t.columnCount()));
    std::unordered_map<std::string, int> seen;
    for (int c = 0; c < t.columnCount(); ++c) {
        std::string name = stripSpaces(t.cell(headerRow, c));
        const int n = seen[name]++;
        ids[size_t(c)] = name + '\x1f' + std::to_string(n);
    }
    return ids;
}

// Drops the occurrence suffix after the last separator, giving back the stripped header name.
std::string nameOf(const std::string& headerId) { return headerId.substr(0, headerId.rfind('\x1f')); }

// One side's table as the pass reads it.
struct SideTable {
    const Table* table = nullptr;
    int number = 0;  // 1..10
    KeyColumn key1, key2;
    std::vector<std::string> headers;  // per column, name + occurrence
};

// Columns of source table j compared with the query's: (query column,
// source column).
struct ColumnPairs {
    std::vector<std::pair<int, int>> pairs;
};

class Pass {
public:
    // The "or" grouping applies only with two conditions. A single condition always groups by
    // text.
    Pass(Workspace& ws, UserPort& port, const ReconcileRequest& request)
        : ws_(ws), port_(port), request_(request), two_(request.keys.twoConditions()),
          orJoin_(two_ && request.keys.join == ConditionJoin::Or) {
        cells_.rules = request.keys.normalisation;
        cells_.tolerance = request.tolerance;
        // Ignored names are stripped of spaces so they compare with nameOf of stripped header ids.
        for (const std::string& c : request.ignoreColumns) ignored_.insert(stripSpaces(c));
    }

    // Each checked, non-empty query table up to queryTableCount is reconciled in turn. Its keys
    // are found first, and sources are located once, then reused. A missing header ends the whole
    // run, leaving the tables already reconciled in out.
    ReconcileOutcome run(Reconciliation& out) {
        const bool fuzzy = ws_.fuzzyHeader.checked;
        for (int k = 1; k <= ws_.queryTableCount; ++k) {
            // Yields once per query table; a stop request ends the run as Stopped.
            if (!pause(k, ws_.queryTableCount)) return ReconcileOutcome::Stopped;
            if (!ws_.query.box(k).checked) continue;
            const Table& Q = ws_.query.table(k);
            if (!isNonEmpty(Q, TableRole::Query)) continue;
            SideTable q;
            q.table = &Q;
            q.number = k;
            q.key1 = findKeyColumn(Q, request_.keys.header1, fuzzy);
            if (two_) q.key2 = findKeyColumn(Q, request_.keys.header2, fuzzy);
            // Every key part must be present, as with source tables.
            if (!q.key1.found() || (two_ && !q.key2.found())) {
                ws_.missingHeader = HeaderStop{SetRole::Query, k};
                // The header stop is recorded in both cases; only the message is left out in batch
                // runs.
                if (!ws_.batch.batchRunActive) port_.message(message::kHeaderTitle, message::kQueryHeaderMissing);
                return ReconcileOutcome::QueryHeaderMissing;
            }
            q.headers = headerIds(Q, q.key1.row);
            // Sources are located on the first query table that gets this far. When no query table
            // qualifies, source headers are never checked.
            if (!sourcesLocated_) {
                if (const ReconcileOutcome o = locateSources(); o != ReconcileOutcome::Ran) return o;
            }
            // The result tab takes the query table's tab name.
            ws_.result.tabName(k) = ws_.query.tabName(k);
            setStatus(ws_, status::kReconciling);
            TableReconciliation t;
            if (!reconcile(q, t)) return ReconcileOutcome::Stopped;
            out.totals += t.counts;
            out.tables.push_back(std::move(t));
        }
        return ReconcileOutcome::Ran;
    }

private:
    // Yields with progress and reports whether the run may go on.
    bool pause(long long done, long long total) {
        port_.yield(Progress{"正在核对", done, total});
        return !port_.stopRequested();
    }
    bool tick(long long done, long long total) {
        // The counter is a member shared by every loop of the pass. It carries across phases and
        // yields once per 4096 calls overall.
        if (++ticks_ < 4096) return true;
        ticks_ = 0;
        return pause(done, total);
    }

    ReconcileOutcome locateSources() {
        sourcesLocated_ = true;
        const bool fuzzy = ws_.fuzzyHeader.checked;
        // Only checked, non-empty source tables up to sourceTableCount enter sources_. A position
        // in sources_ therefore differs from the table number j.
        for (int j = 1; j <= ws_.sourceTableCount; ++j) {
            const Table& S = ws_.source.table(j);
            if (!ws_.source.box(j).checked || !isNonEmpty(S, TableRole::Source)) continue;
            SideTable s;
            s.table = &S;
            s.number = j;
            s.key1 = findKeyColumn(S, request_.keys.header1, fuzzy);
            if (two_) s.key2 = findKeyColumn(S, request_.keys.header2, fuzzy);
            // Every key part is needed to pair a row: a table lacking one is
            // refused like a table lacking the header.
            if (!s.key1.found() || (two_ && !s.key2.found())) {
                ws_.missingHeader = HeaderStop{SetRole::Source, j};
                if (!ws_.batch.batchRunActive) port_.message(message::kHeaderTitle, message::kSourceHeaderMissing);
                return ReconcileOutcome::SourceHeaderMissing;
            }
            // Header ids come from key 1's row, which is also the row after which data rows start.
            s.headers = headerIds(S, s.key1.row);
            sources_.push_back(std::move(s));
        }
        return ReconcileOutcome::Ran;
    }

    // With one condition, key 2's column is not consulted.
    bool isKeyColumn(const SideTable& t, int c) const {
        return c == t.key1.column || (two_ && c == t.key2.column);
    }
    bool isIgnored(const std::string& headerId) const { return ignored_.count(nameOf(headerId)) != 0; }

    // The shown key of a row: key cells without spaces, two parts joined by "/".
    std::string shownKey(const SideTable& t, int row) const {
        // Built from the raw cells, only spaces removed, not normalised, so the shown key reads
        // like the cells.
        std::string key = stripSpaces(t.table->cell(row, t.key1.column));
        if (two_) key += "/" + stripSpaces(t.table->cell(row, t.key2.column));
        return key;
    }
    // The compared key of a row for the near-key pairing (parts joined by
    // U+001F, which no edit may touch).
    std::string nearKey(const SideTable& t, int row) const {
        // Uses the same normalisation rules as groupKey, so the typo pairing sees the key texts
        // the grouping saw.
        std::string key = keyOf(t.table->cell(row, t.key1.column), request_.keys.normalisation);
        if (two_) {
            key.push_back('\x1f');
            appendKey(key, t.table->cell(row, t.key2.column), request_.keys.normalisation);
        }
        return key;
    }

    // Compares only the column pairs laid out for this source table. cells_ was set up with the
    // key normalisation rules and the tolerance. Each unequal pair adds one CellChange and
    // increments its column's count in perColumn.
    void compareRow(const SideTable& q, int qrow, size_t sourcePos, int srow,
                    std::vector<CellChange>& changes, std::map<std::string, long long>& perColumn) {
        const SideTable& s = sources_[sourcePos];
        for (const auto& [qc, sc] : pairs_[sourcePos].pairs) {
            const std::string_view a = q.table->cell(qrow, qc), b = s.table->cell(srow, sc);
            if (cells_.equal(a, b)) continue;
            CellChange change;
            change.column = nameOf(q.headers[size_t(qc)]);
            change.queryColumn = qc;
            change.sourceColumn = sc;
            change.query = std::string(a);
            change.source = std::string(b);
            ++perColumn[change.column];
            changes.push_back(std::move(change));
        }
    }

    // Pairs non-key columns by header id. Query headers A, B, B against source headers B, C:
    // source B pairs with query column 1; query column 2 (B #1) pairs with nothing; C goes to the
    // source-only names. Ignored names are dropped from every list.
    void layColumns(const SideTable& q, TableReconciliation& t) {
        pairs_.assign(sources_.size(), {});
        std::unordered_map<std::string, int> queryColumn;
        for (int c = 0; c < q.table->columnCount(); ++c)
            if (!isKeyColumn(q, c)) queryColumn.emplace(q.headers[size_t(c)], c);
        std::vector<char> comparedAnywhere(size_t(q.table->columnCount()), 0);
        std::unordered_set<std::string> sourceOnlySeen;
        for (size_t pos = 0; pos < sources_.size(); ++pos) {
            const SideTable& s = sources_[pos];
            for (int c = 0; c < s.table->columnCount(); ++c) {
                if (isKeyColumn(s, c)) continue;
                const std::string& id = s.headers[size_t(c)];
                const auto it = queryColumn.find(id);
                if (it == queryColumn.end()) {
                    // sourceOnlySeen makes a header id appear once in onlySourceColumns even if
                    // several source tables lack it in the query.
                    if (!isIgnored(id) && sourceOnlySeen.insert(id).second) t.onlySourceColumns.push_back(nameOf(id));
                    continue;
                }
                if (isIgnored(id)) continue;
                pairs_[pos].pairs.emplace_back(it->second, c);
                comparedAnywhere[size_t(it->second)] = 1;
            }
            // Sorting by query column makes a row's changes come out in query column order.
            std::sort(pairs_[pos].pairs.begin(), pairs_[pos].pairs.end());
        }
        for (int c = 0; c < q.table->columnCount(); ++c) {
            if (isKeyColumn(q, c) || isIgnored(q.headers[size_t(c)])) continue;
            (comparedAnywhere[size_t(c)] ? t.comparedColumns : t.onlyQueryColumns)
                .push_back(nameOf(q.headers[size_t(c)]));
        }
    }

    // Appends the row's key to `key` for grouping; false when it is empty.
    // Two parts joined by "and" are one key (length-prefixed, so no two
    // pairs clash).
    bool groupKey(const SideTable& t, int row, std::string& key, std::string& part2) {
        // part2 stays empty with one condition.
        key.clear();
        part2.clear();
        const KeyNormalisation& rules = request_.keys.normalisation;
        appendKey(key, t.table->cell(row, t.key1.column), rules);
        // With one condition, an empty normalised key means the row has no group.
        if (!two_) return !key.empty();
        appendKey(part2, t.table->cell(row, t.key2.column), rules);
        // With two parts, a row is keyed when either part is non-empty.
        return !key.empty() || !part2.empty();
    }

    // An ID number with a wrong check digit in key cell `cell` (spaces
    // removed) is listed.
    void checkId(Side side, int table, int row, std::string_view cell, TableReconciliation& t) {
        // Cells shorter than 18 bytes are skipped before spaces are stripped. The listed text is
        // the stripped cell, which markInvalidIds later compares against.
        if (cell.size() < 18) return;
        const std::string text = stripSpaces(cell);
        if (!idCheckDigitWrong(text)) return;
        t.invalidIds.push_back(InvalidId{side, SourceRow{table, row}, text});
    }

    // The rows of one reconciliation: the query's data rows, then each source
    // table's, numbered 0 … n−1, with the key group of each (-1 for an empty key).
    struct Row {
        // pos is -1 for the query side; otherwise it is a position in sources_, not a table
        // number.
        int pos;  // -1 query, else index into sources_
        int row;
    };
    struct Rows {
        std::vector<Row> rows;
        size_t queryRows = 0;  // rows[0 … queryRows) are the query's
        std::vector<int> group;
    };

    const SideTable& sideOf(const SideTable& q, const Row& r) const {
        return r.pos < 0 ? q : sources_[size_t(r.pos)];
    }

    // Data rows start after key 1's row, and blank rows are left out. Query rows come first, so an
    // index below queryRows always means the query side.
    void collectRows(const SideTable& q, Rows& all) const {
        auto addRows = [&](const SideTable& side, int pos) {
            for (int r = side.key1.row + 1; r < side.table->rowCount(); ++r)
                if (!rowIsBlank(*side.table, r)) all.rows.push_back({pos, r});
        };
        addRows(q, -1);
        all.queryRows = all.rows.size();
        for (size_t pos = 0; pos < sources_.size(); ++pos) addRows(sources_[pos], int(pos));
        // -1 marks a row not yet grouped; it stays so for an empty key.
        all.group.assign(all.rows.size(), -1);
    }

    // Keys joined by "and" (or a single key): rows with equal key texts share
    // a group.
    bool groupByText(const SideTable& q, Rows& all) {
        std::string key, part2, joined;
        const long long total = (long long)all.rows.size();
        KeyIds ids;
        ids.reserve(all.rows.size());
        for (size_t g = 0; g < all.rows.size(); ++g) {
            if (!tick((long long)g, total)) return false;
            if (!groupKey(sideOf(q, all.rows[g]), all.rows[g].row, key, part2)) continue;
            if (two_) {
                joined.clear();
                // The four-byte length of part 1 goes first. Without it, parts "ab"+"c" and
                // "a"+"bc" would both give "abc"; with it they differ.
                const uint32_t n = uint32_t(key.size());
                joined.append(reinterpret_cast<const char*>(&n), sizeof n);
                joined += key;
                joined += part2;
                // Dense ids stay below the row count, so they can index the per-group arrays of
                // classifyRows.
                all.group[g] = ids.intern(joined);
            } else {
                all.group[g] = ids.intern(key);
            }
        }
        return true;
    }

    // Keys joined by "or": rows sharing a non-empty part 1 or a non-empty
    // part 2 are linked; each linked set is one group.
    bool groupByLinks(const SideTable& q, Rows& all) {
        std::string key, part2;
        const long long total = (long long)all.rows.size();
        // Separate id tables for each part, so equal text in part 1 and part 2 never links rows.
        KeyIds ids1, ids2;
        std::vector<int> first1, first2;
        Links links(all.rows.size());
        std::vector<char> keyed(all.rows.size(), 0);
        for (size_t g = 0; g < all.rows.size(); ++g) {
            if (!tick((long long)g, total)) return false;
            if (!groupKey(sideOf(q, all.rows[g]), all.rows[g].row, key, part2)) continue;
            keyed[g] = 1;
            auto link = [&](KeyIds& ids, std::vector<int>& first, const std::string& k) {
                if (k.empty()) return;
                const int id = ids.intern(k);
                // An id equal to first.size() was just interned for the first time, so this row
                // becomes the text's first row. Later rows with that text join it. Rows (A,x),
                // (B,x), (B,y) form one group: the second joins the first through x, the third
                // joins the second through B.
                if (size_t(id) == first.size()) first.push_back(int(g));
                else links.join(int(g), first[size_t(id)]);
            };
            link(ids1, first1, key);
            link(ids2, first2, part2);
        }
        for (size_t g = 0; g < all.rows.size(); ++g)
            if (keyed[g]) all.group[g] = links.find(int(g));
        return true;
    }

    // Puts every row with a key met once on each side, more than once, or
    // not at all into its class; the rows whose key is on one side only are
    // left in oneSideQuery / oneSideSource for the typo pairing.
    bool classifyRows(const SideTable& q, const Rows& all, TableReconciliation& t, std::vector<size_t>& oneSideQuery,
                      std::vector<size_t>& oneSideSource) {
        // Group ids from either grouping are below n, so arrays of size n cover every group.
        const size_t n = all.rows.size();
        // Rows per group and side; the (last) source row of each group.
        std::vector<int> onQuery(n, 0), onSource(n, 0), sourceRow(n, -1);
        for (size_t g = 0; g < n; ++g) {
            const int id = all.group[g];
            if (id < 0) continue;
            if (g < all.queryRows) {
                ++onQuery[size_t(id)];
            } else {
                ++onSource[size_t(id)];
                sourceRow[size_t(id)] = int(g);
            }
        }
        std::vector<int> duplicateOf(n, -1);  // group → index into t.duplicates
        for (size_t g = 0; g < n; ++g) {
            if (!tick((long long)g, (long long)n)) return false;
            const Row& r = all.rows[g];
            const SideTable& side = sideOf(q, r);
            const bool isQuery = g < all.queryRows;
            const SourceRow ref{side.number, r.row};
            // ID numbers with a wrong check digit, in any key part.
            const Side sideKind = isQuery ? Side::Query : Side::Source;
            checkId(sideKind, side.number, r.row, side.table->cell(r.row, side.key1.column), t);
            if (two_) checkId(sideKind, side.number, r.row, side.table->cell(r.row, side.key2.column), t);
            const int id = all.group[g];
            // Rows without a key are listed under empty key and not compared. Their ID check above
            // still runs.
            if (id < 0) {
                if (isQuery) t.emptyQueryRows.push_back(r.row);
                else t.emptySourceRows.push_back(ref);
                continue;
            }
            const int nq = onQuery[size_t(id)], ns = onSource[size_t(id)];
            // A group is a duplicate when it has more than one row but is not exactly one query
            // row and one source row. Examples are 2 query and 0 source rows, or 1 and 2. All its
            // rows share one DuplicateKey, whose key is taken from the first row met (a query row
            // when there is one).
            if (nq + ns > 1 && !(nq == 1 && ns == 1)) {
                int& d = duplicateOf[size_t(id)];
                if (d < 0) {
                    d = int(t.duplicates.size());
                    t.duplicates.push_back(DuplicateKey{shownKey(side, r.row), {}, {}});
                }
                if (isQuery) t.duplicates[size_t(d)].queryRows.push_back(r.row);
                else t.duplicates[size_t(d)].sourceRows.push_back(ref);
                continue;
            }
            if (nq == 1 && ns == 1) {
                // The pair is recorded from the query row only. The source row skips here, so each
                // pair is compared once.
                if (isQuery) pairRows(q, r.row, all.rows[size_t(sourceRow[size_t(id)])], t);
                continue;  // a source row is met from its query row
            }
            (isQuery ? oneSideQuery : oneSideSource).push_back(g);
        }
        return true;
    }

    // A query row and the source row of the same key: 相同 or 有变化.
    void pairRows(const SideTable& q, int queryRow, const Row& partner, TableReconciliation& t) {
        std::vector<CellChange> changes;
        compareRow(q, queryRow, size_t(partner.pos), partner.row, changes, t.changedCellsPerColumn);
        const SourceRow sref{sources_[size_t(partner.pos)].number, partner.row};
        if (changes.empty()) t.same.push_back(SameRow{queryRow, sref});
        else t.changed.push_back(ChangedRow{shownKey(q, queryRow), queryRow, sref, std::move(changes)});
    }

    // Likely typos among the keys found on one side only ("or" keys are
    // linked sets, not texts: no pairing for them); the rest are 仅在需提取
    // and 仅在被提取.
    bool pairTypos(const SideTable& q, const Rows& all, const std::vector<size_t>& oneSideQuery,
                   const std::vector<size_t>& oneSideSource, TableReconciliation& t) {
        std::vector<char> paired(all.rows.size(), 0);
        // No typo pairing for "or" keys, or when either side has no one-sided rows.
        if (!orJoin_ && !oneSideQuery.empty() && !oneSideSource.empty()) {
            std::vector<std::string> a, b;
            a.reserve(oneSideQuery.size());
            b.reserve(oneSideSource.size());
            for (size_t g : oneSideQuery) a.push_back(nearKey(q, all.rows[g].row));
            for (size_t g : oneSideSource) b.push_back(nearKey(sideOf(q, all.rows[g]), all.rows[g].row));
            bool stopped = false;
            // The separator character is passed only with two conditions.
            const auto pairs = pairNearKeys(a, b, two_ ? U'\x1f' : 0, &port_, &stopped);
            // A stop during near-key pairing ends the reconciliation as stopped.
            if (stopped) return false;
            for (const NearPair& p : pairs) {
                const size_t gq = oneSideQuery[size_t(p.first)], gs = oneSideSource[size_t(p.second)];
                // Marked rows are left out of the query-only and source-only lists below.
                paired[gq] = paired[gs] = 1;
                const Row& sr = all.rows[gs];
                LikelyTypo typo;
                typo.queryKey = shownKey(q, all.rows[gq].row);
                typo.sourceKey = shownKey(sideOf(q, sr), sr.row);
                typo.queryRow = all.rows[gq].row;
                typo.source = SourceRow{sideOf(q, sr).number, sr.row};
                typo.edit = p.edit;
                // Typo pairs are compared cell by cell too. Their changes add to the per-column
                // counts and to changedCells.
                compareRow(q, all.rows[gq].row, size_t(sr.pos), sr.row, typo.cells, t.changedCellsPerColumn);
                t.likelyTypos.push_back(std::move(typo));
            }
        }
        for (size_t g : oneSideQuery)
            if (!paired[g]) t.onlyQuery.push_back(QueryOnlyRow{shownKey(q, all.rows[g].row), all.rows[g].row});
        for (size_t g : oneSideSource)
            if (!paired[g]) {
                const SideTable& side = sideOf(q, all.rows[g]);
                t.onlySource.push_back(SourceOnlyRow{shownKey(side, all.rows[g].row), SourceRow{side.number, all.rows[g].row}});
            }
        return true;
    }

    // Counts are taken from the finished lists. duplicateKey counts groups; duplicateRows counts
    // the rows in them.
    static void countClasses(TableReconciliation& t) {
        ReconcileCounts& c = t.counts;
        c.same = (long long)t.same.size();
        c.changed = (long long)t.changed.size();
        c.onlyQuery = (long long)t.onlyQuery.size();
        c.onlySource = (long long)t.onlySource.size();
        c.likelyTypo = (long long)t.likelyTypos.size();
        c.duplicateKey = (long long)t.duplicates.size();
        for (const DuplicateKey& d : t.duplicates) c.duplicateRows += (long long)(d.queryRows.size() + d.sourceRows.size());
        c.emptyKey = (long long)(t.emptyQueryRows.size() + t.emptySourceRows.size());
        for (const ChangedRow& r : t.changed) c.changedCells += (long long)r.cells.size();
        for (const LikelyTypo& r : t.likelyTypos) c.changedCells += (long long)r.cells.size();
    }

    // Columns are laid out first because pairRows and pairTypos compare through pairs_. Grouping
    // must finish before classification reads the group ids.
    bool reconcile(const SideTable& q, TableReconciliation& t) {
        t.k = q.number;
        t.queryName = ws_.query.tabName(q.number);
        t.queryHeaderRow = q.key1.row;
        t.queryKey1 = q.key1;
        t.queryKey2 = q.key2;
        for (const SideTable& s : sources_)
            t.sources.push_back({s.number, s.key1.row, s.key1.column, two_ ? s.key2.column : -1});
        layColumns(q, t);

        Rows all;
        collectRows(q, all);
        if (!(orJoin_ ? groupByLinks(q, all) : groupByText(q, all))) return false;
        std::vector<size_t> oneSideQuery, oneSideSource;  // row numbers g
        if (!classifyRows(q, all, t, oneSideQuery, oneSideSource)) return false;
        if (!pairTypos(q, all, oneSideQuery, oneSideSource, t)) return false;
        countClasses(t);
        return true;
    }

    Workspace& ws_;
    UserPort& port_;
    const ReconcileRequest& request_;
    const bool two_;
    const bool orJoin_;
    CellComparison cells_;
    std::unordered_set<std::string> ignored_;
    bool sourcesLocated_ = false;
    std::vector<SideTable> sources_;
    std::vector<ColumnPairs> pairs_;
    int ticks_ = 0;
};

}  // namespace

ReconcileOutcome reconcileTables(Workspace& ws, UserPort& userPort, const ReconcileRequest& request,
                                 Reconciliation& out) {
    // The wrapped port and workspace are passed together. out is cleared first, so no tables from
    // an earlier call remain.
    StopAwarePort port(userPort, ws);
    out = Reconciliation{};
    Pass pass(ws, port, request);
    return pass.run(out);
}

namespace {

std::string editNote(const LikelyTypo& typo) {
    // The edit position is zero-based and shown one-based. A transposition at position 2 names
    // characters 3 and 4.
    const int n = typo.edit.position + 1;
    std::string where;
    switch (typo.edit.kind) {
        case EditKind::Substitution: where = "第 " + std::to_string(n) + " 个字不同"; break;
        case EditKind::Insertion: where = "被提取中多第 " + std::to_string(n) + " 个字"; break;
        case EditKind::Deletion: where = "被提取中少第 " + std::to_string(n) + " 个字"; break;
        case EditKind::Transposition:
            where = "第 " + std::to_string(n) + "、" + std::to_string(n + 1) + " 个字对调";
            break;
    }
    return std::string(rowClassCaption(RowClass::LikelyTypo)) + "：被提取中为“" + typo.sourceKey + "”，" + where;
}

std::string otherText(const char* prefix, const std::string& text) {
    // A text that is blank after trimming is shown as kEmptyTextNote instead of an empty note.
    return std::string(prefix) + (trimCell(text).empty() ? std::string(reconcile::kEmptyTextNote) : text);
}

// Appends to an existing note after a separator rather than replacing it. An invalid-ID mark
// thereby keeps a typo or change note on the same cell.
void addNote(Table& t, int row, int column, std::string_view text) {
    std::string note(t.note(row, column));
    if (!note.empty()) note += "；";
    note += text;
    t.setNote(row, column, note);
}

}  // namespace

namespace {

// Writes one reconciliation result table: the query's rows in their classes,
// then the source rows shown below them, then the marks of wrong ID numbers.
class ResultTableFill {
public:
    ResultTableFill(Table& result, const Workspace& ws, const TableReconciliation& t)
        : R(result), ws_(ws), t_(t), Q(ws.query.table(t.k)), qColumns_(Q.columnCount()) {}

    // The order matters. Column placement and the appended rows set the table size used by
    // writeHeader. Query rows are written before appended rows because next_ runs on from one to
    // the other. Invalid IDs go last, since they need both row maps.
    void run() {
        placeSourceColumns();
        classifyQueryRows();
        collectAppended();
        writeHeader();
        writeQueryRows();
        writeAppendedRows();
        markInvalidIds();
    }

private:
    // Where each source table's columns go: the query's column of the same
    // header (key columns to the query's key columns; they take the source's
    // key cells only), else a column added after the query's for each header
    // the query lacks.
    void placeSourceColumns() {
        // Key columns are left out of the lookup, so a non-key source column never lands in a
        // query key column.
        const std::vector<std::string> qHeaders = headerIds(Q, t_.queryHeaderRow);
        std::unordered_map<std::string, int> queryColumn;
        for (int c = 0; c < qColumns_; ++c)
            if (c != t_.queryKey1.column && c != t_.queryKey2.column) queryColumn.emplace(qHeaders[size_t(c)], c);
        std::unordered_map<std::string, int> extraColumn;
        for (const auto& layout : t_.sources) {
            const Table& S = ws_.source.table(layout.table);
            const std::vector<std::string> ids = headerIds(S, layout.headerRow);
            std::vector<int>& to = sourceColumns_[layout.table];
            to.assign(size_t(S.columnCount()), -1);
            for (int c = 0; c < S.columnCount(); ++c) {
                if (c == layout.key1Column) {
                    // Result columns are offset by 1 for the class column. Source key cells go to
                    // the query's key columns even when their headers differ.
                    to[size_t(c)] = 1 + t_.queryKey1.column;
                } else if (c == layout.key2Column) {
                    to[size_t(c)] = 1 + t_.queryKey2.column;
                } else if (const auto it = queryColumn.find(ids[size_t(c)]); it != queryColumn.end()) {
                    to[size_t(c)] = 1 + it->second;
                } else {
                    // A header missing from the query gets the next column after the query's. With
                    // 5 query columns, the first such header goes to result column 6. A header
                    // shared by several source tables maps to one column.
                    auto [e, added] = extraColumn.emplace(ids[size_t(c)], 1 + qColumns_ + int(extraHeaders_.size()));
                    if (added) extraHeaders_.push_back(nameOf(ids[size_t(c)]));
                    to[size_t(c)] = e->second;
                }
            }
        }
    }

    // The class of each query row, and what its row shows.
    void classifyQueryRows() {
        const size_t n = size_t(Q.rowCount());
        // -1 means the query row is not shown: rows above the header, blank rows, and rows in no
        // class list.
        cls_.assign(n, -1);
        changes_.assign(n, nullptr);
        typos_.assign(n, nullptr);
        duplicateOf_.assign(n, nullptr);
        auto setClass = [&](int row, RowClass c) {
            // Rows outside the query table are ignored rather than indexed.
            if (row >= 0 && row < Q.rowCount()) cls_[size_t(row)] = static_cast<signed char>(c);
        };
        for (const SameRow& r : t_.same) setClass(r.queryRow, RowClass::Same);
        for (const ChangedRow& r : t_.changed) {
            setClass(r.queryRow, RowClass::Changed);
            changes_[size_t(r.queryRow)] = &r.cells;
        }
        for (const QueryOnlyRow& r : t_.onlyQuery) setClass(r.row, RowClass::OnlyQuery);
        for (const LikelyTypo& r : t_.likelyTypos) {
            setClass(r.queryRow, RowClass::LikelyTypo);
            changes_[size_t(r.queryRow)] = &r.cells;
            typos_[size_t(r.queryRow)] = &r;
        }
        for (const DuplicateKey& d : t_.duplicates)
            for (int row : d.queryRows) {
                setClass(row, RowClass::DuplicateKey);
                duplicateOf_[size_t(row)] = &d;
            }
        for (int row : t_.emptyQueryRows) setClass(row, RowClass::EmptyKey);
    }

    // Source rows shown below the query's, with their class.
    void collectAppended() {
        // Appended rows come in a fixed order: source-only rows, then duplicate-key source rows,
        // then empty-key source rows.
        for (const SourceOnlyRow& r : t_.onlySource) appended_.push_back({r.row, RowClass::OnlySource});
        for (const DuplicateKey& d : t_.duplicates)
            for (const SourceRow& r : d.sourceRows) appended_.push_back({r, RowClass::DuplicateKey, &d});
        for (const SourceRow& r : t_.emptySourceRows) appended_.push_back({r, RowClass::EmptyKey});
    }

    void writeHeader() {
        int queryShown = 0;
        // The result has one header row, the shown query rows and the appended rows.
        for (int row = t_.queryHeaderRow + 1; row < Q.rowCount(); ++row) queryShown += cls_[size_t(row)] >= 0;
        const int columns = 1 + qColumns_ + int(extraHeaders_.size());
        // For 3 shown rows, 2 appended rows, 4 query columns and 1 extra header, this gives 6 rows
        // by 6 columns.
        R.reset(1 + queryShown + int(appended_.size()), columns);
        R.setCell(0, 0, reconcile::kClassHeader);
        R.copyRowTexts(0, 1, Q, t_.queryHeaderRow, 0, qColumns_);
        for (size_t i = 0; i < extraHeaders_.size(); ++i) R.setCell(0, 1 + qColumns_ + int(i), extraHeaders_[i]);
        // The class column cannot be edited.
        R.setColumnReadOnly(0, true);
    }

    static std::string duplicateNote(const DuplicateKey& d) {
        return std::string(rowClassCaption(RowClass::DuplicateKey)) + "“" + d.key + "”：需提取中 " +
               std::to_string(d.queryRows.size()) + " 行，被提取中 " + std::to_string(d.sourceRows.size()) + " 行";
    }

    // Same, changed and likely-typo rows get no row colour; their changes are marked per cell by
    // writeQueryRows.
    void styleRow(int p, RowClass c, const DuplicateKey* d) {
        switch (c) {
            case RowClass::OnlyQuery: R.setRowBackgroundColour(p, reconcile::kOnlyQueryRow); break;
            case RowClass::OnlySource: R.setRowBackgroundColour(p, reconcile::kOnlySourceRow); break;
            case RowClass::DuplicateKey:
                R.setRowBackgroundColour(p, reconcile::kDuplicateRow);
                if (d) R.setNote(p, 0, duplicateNote(*d));
                break;
            case RowClass::EmptyKey: R.setRowTextColour(p, reconcile::kEmptyKeyText); break;
            default: break;
        }
    }

    void writeQueryRows() {
        // Maps each query row to its result row for markInvalidIds, with -1 for rows not shown.
        resultRowOfQuery_.assign(size_t(Q.rowCount()), -1);
        for (int row = t_.queryHeaderRow + 1; row < Q.rowCount(); ++row) {
            if (cls_[size_t(row)] < 0) continue;
            const RowClass c = static_cast<RowClass>(cls_[size_t(row)]);
            resultRowOfQuery_[size_t(row)] = next_;
            R.setCell(next_, 0, rowClassCaption(c));
            R.copyRowTexts(next_, 1, Q, row, 0, qColumns_);
            styleRow(next_, c, duplicateOf_[size_t(row)]);
            if (const auto* cells = changes_[size_t(row)])
                for (const CellChange& change : *cells) {
                    // The query's text stays in the cell; the source's text goes into the note.
                    R.setBackgroundColour(next_, 1 + change.queryColumn, reconcile::kChangedCell);
                    R.setNote(next_, 1 + change.queryColumn, otherText(reconcile::kSourceTextNote, change.source));
                }
            if (const LikelyTypo* typo = typos_[size_t(row)]) {
                // Both key cells are marked, since the near-key edit may lie in either part.
                for (int column : {t_.queryKey1.column, t_.queryKey2.column}) {
                    if (column < 0) continue;
                    R.setBackgroundColour(next_, 1 + column, reconcile::kTypoKeyCell);
                    R.setNote(next_, 1 + column, editNote(*typo));
                }
            }
            ++next_;
        }
    }

    void writeAppendedRows() {
        for (const Appended& a : appended_) {
            const Table& S = ws_.source.table(a.row.table);
            const std::vector<int>& to = sourceColumns_[a.row.table];
            R.setCell(next_, 0, rowClassCaption(a.cls));
            for (int c = 0; c < S.columnCount(); ++c)
                if (to[size_t(c)] >= 0) R.setCell(next_, to[size_t(c)], S.cell(a.row.row, c));
            styleRow(next_, a.cls, a.duplicate);
            // Lets markInvalidIds find where a source row was written.
            resultRowOfSource_.emplace(a.row, next_);
            ++next_;
        }
    }

    // ID numbers with a wrong check digit: red text and a note on the key
    // cell wherever the row is shown.
    void markInvalidIds() {
        for (const InvalidId& id : t_.invalidIds) {
            int p = -1;
            std::vector<int> keyColumns;
            if (id.side == Side::Query) {
                // Only key cells whose stripped text equals the listed ID are marked, because each
                // key part is checked on its own.
                if (id.row.row < 0 || id.row.row >= Q.rowCount()) continue;
                p = resultRowOfQuery_[size_t(id.row.row)];
                for (int column : {t_.queryKey1.column, t_.queryKey2.column})
                    if (column >= 0 && stripSpaces(Q.cell(id.row.row, column)) == id.key)
                        keyColumns.push_back(1 + column);
            } else {
                const auto it = resultRowOfSource_.find(id.row);
                if (it == resultRowOfSource_.end()) continue;
                p = it->second;
                for (int column : {t_.queryKey1.column, t_.queryKey2.column})
                    if (column >= 0 && stripSpaces(R.cell(p, 1 + column)) == id.key) keyColumns.push_back(1 + column);
            }
            // A query row with an invalid ID that is not shown has no result row to mark.
            if (p < 0) continue;
            for (int column : keyColumns) {
                R.setTextColour(p, column, reconcile::kInvalidIdText);
                addNote(R, p, column, reconcile::kInvalidIdNote);
            }
        }
    }

    struct Appended {
        SourceRow row;
        RowClass cls;
        const DuplicateKey* duplicate = nullptr;
    };

    Table& R;
    const Workspace& ws_;
    const TableReconciliation& t_;
    const Table& Q;
    const int qColumns_;
    std::vector<std::string> extraHeaders_;
    std::map<int, std::vector<int>> sourceColumns_;  // table → result column per source column
    std::vector<signed char> cls_;
    std::vector<const std::vector<CellChange>*> changes_;
    std::vector<const LikelyTypo*> typos_;
    std::vector<const DuplicateKey*> duplicateOf_;
    std::vector<Appended> appended_;
    std::vector<int> resultRowOfQuery_;
    std::map<SourceRow, int> resultRowOfSource_;
    // Row 0 is the header row.
    int next_ = 1;  // the result row written next
};

}  // namespace

void fillReconciliationTable(Table& R, const Workspace& ws, const TableReconciliation& t) {
    ResultTableFill(R, ws, t).run();
}

ReconcileOutcome requestReconciliation(Workspace& ws, UserPort& port, const ReconcileRequest& request,
                                       Reconciliation* out) {
    // When the panel cannot be locked, nothing starts and the run is refused.
    if (!lockPanelForRun(ws)) return ReconcileOutcome::Refused;
    return beginReconciliation(ws, port, request, out);
}

namespace {
// Values outside the enumeration fall back to Refused.
ReconcileOutcome fromPass(PassOutcome o) {
    switch (o) {
        case PassOutcome::Ran: return ReconcileOutcome::Ran;
        case PassOutcome::Refused: return ReconcileOutcome::Refused;
        case PassOutcome::NoTables: return ReconcileOutcome::NoTables;
        case PassOutcome::NoCondition: return ReconcileOutcome::NoCondition;
        case PassOutcome::QueryHeaderMissing: return ReconcileOutcome::QueryHeaderMissing;
        case PassOutcome::SourceHeaderMissing: return ReconcileOutcome::SourceHeaderMissing;
        case PassOutcome::Stopped: return ReconcileOutcome::Stopped;
    }
    return ReconcileOutcome::Refused;
}
}  // namespace

ReconcileOutcome beginReconciliation(Workspace& ws, UserPort& port, const ReconcileRequest& request,
                                     Reconciliation* out) {
    // The previous reconciliation is dropped first, so it is gone whatever the outcome.
    ws.reconciliation.reset();
    // Rows are paired by equal keys only: any other operator is refused
    // before anything changes.
    const bool two = request.keys.twoConditions();
    // With one condition, the second operator is not checked.
    if (request.keys.op1 != MatchOperator::Equal || (two && request.keys.op2 != MatchOperator::Equal)) {
        port.message(message::kHintTitle, message::kReconcileOperator);
        endRun(ws);
        return ReconcileOutcome::WrongOperator;
    }
    const PassOutcome prepared = preparePass(ws, port, request.keys);
    // Any outcome of the preparation other than Ran ends here, mapped to its reconciliation
    // outcome.
    if (prepared != PassOutcome::Ran) return fromPass(prepared);
    // The result tables show this reconciliation only (a 1-to-N summary does
    // not gather reconciliations).
    if (ws.summary1toN.checked) resetResultTables(ws);
    ws.conditionSummary = "核对差异";

    auto result = std::make_shared<Reconciliation>();
    ReconcileOutcome outcome = reconcileTables(ws, port, request, *result);
    // On a stop, the result tables are reset and no reconciliation is kept.
    if (outcome == ReconcileOutcome::Stopped) {
        resetResultTables(ws);
        endRun(ws);
        return outcome;
    }
    // After a missing header, the tables reconciled before it are still written.
    for (const TableReconciliation& t : result->tables) {
        beginResultTable(ws, t.k);
        Table& R = ws.result.table(t.k);
        fillReconciliationTable(R, ws, t);
        fitColumnWidths(R, port);
        endResultTable(ws, t.k);
    }
    // The status line is set only when every table was reconciled.
    if (outcome == ReconcileOutcome::Ran) {
        setStatus(ws, reconcileStatus(result->totals));
        if (request.keys.normalisation.any()) ws.status.text += status::kNormalisedSuffix;
        // Reports NoTables when either table count is zero after the run.
        if (ws.queryTableCount == 0 || ws.sourceTableCount == 0) outcome = ReconcileOutcome::NoTables;
    }
    // The caller gets a copy, while the workspace keeps the shared result.
    if (out) *out = *result;
    ws.reconciliation = std::move(result);
    endRun(ws);
    return outcome;
}

}  // namespace corrivo
