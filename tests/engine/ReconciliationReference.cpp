// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ReconciliationReference.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace corrivo::testing {

namespace {

// t points into the workspace's tables and is only valid while that workspace lives. k1 and k2 are
// the key columns found in that row's own table.
struct RefRow {
    int table;  // 0: the query table, else the source table's number
    int row;
    const Table* t;
    KeyColumn k1, k2;
};

// Reads the lead byte to choose one to four bytes, assuming well-formed UTF-8. For example, 0xC3
// 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
std::u32string decode(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
        } else if (b < 0xE0) {
            out.push_back(char32_t(((b & 0x1F) << 6) | (s[i + 1] & 0x3F)));
            i += 2;
        } else if (b < 0xF0) {
            out.push_back(char32_t(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
            i += 3;
        } else {
            out.push_back(char32_t(((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) |
                                   (s[i + 3] & 0x3F)));
            i += 4;
        }
    }
    return out;
}

// Edit distance where insertion, deletion, substitution and swapping two adjacent characters each
// cost 1. "12" to "123" is 1, and "ab" to "ba" is 1 through the swap.
int osa(const std::u32string& a, const std::u32string& b) {
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = int(i);
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// A table with no columns reports every row blank.
bool blankRow(const Table& t, int r) {
    for (int c = 0; c < t.columnCount(); ++c)
        if (!isBlank(t.cell(r, c))) return false;
    return true;
}

// Name of column c and how many columns before it bear the same name.
std::pair<std::string, int> headerOf(const Table& t, int headerRow, int c) {
    // Names are compared with spaces stripped, so "A B" and "AB" count as the same name. A third
    // column named X after one earlier X gives {X, 1}.
    const std::string name = stripSpaces(t.cell(headerRow, c));
    int n = 0;
    for (int i = 0; i < c; ++i)
        if (stripSpaces(t.cell(headerRow, i)) == name) ++n;
    return {name, n};
}

// Uses the same q<row> and s<table>:<row> forms as engineLines, so the two line lists can be
// compared as strings.
std::string where(const RefRow& r) {
    return r.table == 0 ? "q" + std::to_string(r.row) : "s" + std::to_string(r.table) + ":" + std::to_string(r.row);
}

}  // namespace

std::vector<std::string> referenceLines(const Workspace& ws, const ReconcileRequest& request, int k) {
    const ExtractionRequest& keys = request.keys;
    // An OR join only counts when there are two conditions.
    const bool two = keys.twoConditions(), orJoin = two && keys.join == ConditionJoin::Or;
    const bool fuzzy = ws.fuzzyHeader.checked;
    const KeyNormalisation& rules = keys.normalisation;
    std::vector<RefRow> rows;
    auto add = [&](int table, const Table& t) {
        const KeyColumn k1 = findKeyColumn(t, keys.header1, fuzzy);
        const KeyColumn k2 = two ? findKeyColumn(t, keys.header2, fuzzy) : KeyColumn{};
        // Data rows start below the first key's header row; wholly blank rows never take part.
        for (int r = k1.row + 1; r < t.rowCount(); ++r)
            if (!blankRow(t, r)) rows.push_back({table, r, &t, k1, k2});
    };
    // Query rows go in first, so every query row has a lower index than every source row.
    const Table& Q = ws.query.table(k);
    add(0, Q);
    for (int j = 1; j <= TableSet::kTables; ++j)
        if (ws.source.box(j).checked && isNonEmpty(ws.source.table(j), TableRole::Source)) add(j, ws.source.table(j));

    const size_t n = rows.size();
    auto part = [&](const RefRow& r, int which) {
        // Keys are compared in normalised form under the request's folds.
        return keyOf(r.t->cell(r.row, which == 1 ? r.k1.column : r.k2.column), rules);
    };
    auto empty = [&](const RefRow& r) { return part(r, 1).empty() && (!two || part(r, 2).empty()); };
    auto sameKey = [&](const RefRow& a, const RefRow& b) {
        if (!two) return part(a, 1) == part(b, 1);
        if (!orJoin) return part(a, 1) == part(b, 1) && part(a, 2) == part(b, 2);
        // Under OR, rows link when either part matches, but an empty part never links anything.
        return (!part(a, 1).empty() && part(a, 1) == part(b, 1)) || (!part(a, 2).empty() && part(a, 2) == part(b, 2));
    };
    // The key as shown is the raw cell with spaces stripped, not the normalised form; two parts
    // are joined with "/".
    auto shown = [&](const RefRow& r) {
        std::string key = stripSpaces(r.t->cell(r.row, r.k1.column));
        if (two) key += "/" + stripSpaces(r.t->cell(r.row, r.k2.column));
        return key;
    };

    // Linked sets of rows by a scan over every pair.
    std::vector<int> comp(n);
    // Union-find over row indices. Each root is the smallest index in its set because the larger
    // root is always attached to the smaller. find compresses paths as it goes.
    std::iota(comp.begin(), comp.end(), 0);
    std::function<int(int)> find = [&](int x) { return comp[size_t(x)] == x ? x : comp[size_t(x)] = find(comp[size_t(x)]); };
    // Under OR, matches chain: if a links to b and b to c, all three end up in one set even when a
    // and c share no key.
    for (size_t a = 0; a < n; ++a) {
        if (empty(rows[a])) continue;
        for (size_t b = a + 1; b < n; ++b)
            if (!empty(rows[b]) && sameKey(rows[a], rows[b])) {
                const int x = find(int(a)), y = find(int(b));
                if (x != y) comp[size_t(std::max(x, y))] = std::min(x, y);
            }
    }

    CellComparison cells;
    cells.rules = rules;
    cells.tolerance = request.tolerance;
    std::vector<std::string> ignored;
    for (const auto& c : request.ignoreColumns) ignored.push_back(stripSpaces(c));
    // Key columns are never compared as values.
    auto isKey = [&](const RefRow& r, int c) { return c == r.k1.column || (two && c == r.k2.column); };
    // Each non-key, non-ignored query column is compared only with the first non-key source column
    // of the same name and occurrence number. Columns with no counterpart are skipped, and each
    // difference is appended as " name=query|source".
    auto compare = [&](const RefRow& q, const RefRow& s) {
        std::string out;
        for (int c = 0; c < q.t->columnCount(); ++c) {
            if (isKey(q, c)) continue;
            const auto h = headerOf(*q.t, q.k1.row, c);
            if (std::find(ignored.begin(), ignored.end(), h.first) != ignored.end()) continue;
            for (int d = 0; d < s.t->columnCount(); ++d) {
                if (isKey(s, d) || headerOf(*s.t, s.k1.row, d) != h) continue;
                if (!cells.equal(q.t->cell(q.row, c), s.t->cell(s.row, d)))
                    out += " " + h.first + "=" + std::string(q.t->cell(q.row, c)) + "|" + std::string(s.t->cell(s.row, d));
                break;
            }
        }
        return out;
    };

    std::vector<std::string> lines;
    std::vector<size_t> oneQ, oneS;
    std::vector<char> done(n, 0);
    for (size_t a = 0; a < n; ++a) {
        const RefRow& r = rows[a];
        // Check digits are tested on the stripped raw key for every row, including empty rows and
        // rows already reported in a group.
        for (int which = 1; which <= (two ? 2 : 1); ++which) {
            const std::string key = stripSpaces(r.t->cell(r.row, which == 1 ? r.k1.column : r.k2.column));
            if (idCheckDigitWrong(key)) lines.push_back("id " + where(r) + " " + key);
        }
        // Empty rows are reported by side and never join a group.
        if (empty(r)) {
            lines.push_back(std::string(r.table == 0 ? "emptyQ " : "emptyS ") + where(r));
            continue;
        }
        // A row already placed by an earlier group member is skipped, so each group is reported
        // once, at its lowest index.
        if (done[a]) continue;
        std::vector<size_t> members;
        // Members are collected in index order. With query rows first, members[0] is the query row
        // whenever a group has exactly one row of each side.
        for (size_t b = 0; b < n; ++b)
            if (!empty(rows[b]) && find(int(b)) == find(int(a))) members.push_back(b);
        size_t nq = 0, ns = 0;
        for (size_t m : members) {
            done[m] = 1;
            (rows[m].table == 0 ? nq : ns) += 1;
        }
        if (nq == 1 && ns == 1) {
            const RefRow& q = rows[members[0]];
            const RefRow& s = rows[members[1]];
            const std::string diff = compare(q, s);
            lines.push_back((diff.empty() ? "same " : "changed ") + where(q) + " " + where(s) + diff);
        } else if (members.size() == 1) {
            (nq ? oneQ : oneS).push_back(a);
        } else {
            std::string line = "dup " + shown(r) + " q:";
            for (size_t m : members)
                if (rows[m].table == 0) line += std::to_string(rows[m].row) + ",";
            line += " s:";
            for (size_t m : members)
                if (rows[m].table != 0) line += where(rows[m]) + ",";
            lines.push_back(line);
        }
    }

    // Slips: every one-side query key against every one-side source key.
    std::vector<char> typoQ(oneQ.size(), 0), typoS(oneS.size(), 0);
    // Slips are never looked for under an OR join.
    if (!orJoin) {
        // With one key, the keys must be exactly one edit apart; with two keys, one part must be
        // equal and the other exactly one edit off.
        auto near = [&](const RefRow& a, const RefRow& b) {
            const std::u32string a1 = decode(part(a, 1)), b1 = decode(part(b, 1));
            if (!two) return osa(a1, b1) == 1;
            const std::u32string a2 = decode(part(a, 2)), b2 = decode(part(b, 2));
            return (a1 == b1 && osa(a2, b2) == 1) || (a2 == b2 && osa(a1, b1) == 1);
        };
        std::vector<int> countQ(oneQ.size(), 0), countS(oneS.size(), 0), partner(oneQ.size(), -1);
        for (size_t i = 0; i < oneQ.size(); ++i)
            for (size_t j = 0; j < oneS.size(); ++j)
                if (near(rows[oneQ[i]], rows[oneS[j]])) {
                    ++countQ[i];
                    ++countS[j];
                    partner[i] = int(j);
                }
        // A pair counts only when each side has exactly one near partner. partner holds the last
        // match, which is then the only one.
        for (size_t i = 0; i < oneQ.size(); ++i) {
            if (countQ[i] != 1 || countS[size_t(partner[i])] != 1) continue;
            typoQ[i] = typoS[size_t(partner[i])] = 1;
            const RefRow& q = rows[oneQ[i]];
            const RefRow& s = rows[oneS[size_t(partner[i])]];
            lines.push_back("typo " + where(q) + " " + where(s) + compare(q, s));
        }
    }
    // One-sided rows not claimed as slips are reported as present on one side only.
    for (size_t i = 0; i < oneQ.size(); ++i)
        if (!typoQ[i]) lines.push_back("onlyQ " + where(rows[oneQ[i]]) + " " + shown(rows[oneQ[i]]));
    for (size_t j = 0; j < oneS.size(); ++j)
        if (!typoS[j]) lines.push_back("onlyS " + where(rows[oneS[j]]) + " " + shown(rows[oneS[j]]));
    // Sorting makes the comparison independent of the order rows and groups were visited;
    // engineLines sorts the same way.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Renders the engine's reconciliation in the same line grammar as referenceLines, so equal results
// give equal sorted lists.
std::vector<std::string> engineLines(const TableReconciliation& t) {
    auto q = [](int row) { return "q" + std::to_string(row); };
    auto s = [](const SourceRow& r) { return "s" + std::to_string(r.table) + ":" + std::to_string(r.row); };
    auto cells = [](const std::vector<CellChange>& changes) {
        std::string out;
        for (const CellChange& c : changes) out += " " + c.column + "=" + c.query + "|" + c.source;
        return out;
    };
    std::vector<std::string> lines;
    for (const SameRow& r : t.same) lines.push_back("same " + q(r.queryRow) + " " + s(r.source));
    for (const ChangedRow& r : t.changed) lines.push_back("changed " + q(r.queryRow) + " " + s(r.source) + cells(r.cells));
    for (const QueryOnlyRow& r : t.onlyQuery) lines.push_back("onlyQ " + q(r.row) + " " + r.key);
    for (const SourceOnlyRow& r : t.onlySource) lines.push_back("onlyS " + s(r.row) + " " + r.key);
    for (const LikelyTypo& r : t.likelyTypos) lines.push_back("typo " + q(r.queryRow) + " " + s(r.source) + cells(r.cells));
    for (const DuplicateKey& d : t.duplicates) {
        std::string line = "dup " + d.key + " q:";
        for (int row : d.queryRows) line += std::to_string(row) + ",";
        line += " s:";
        for (const SourceRow& r : d.sourceRows) line += s(r) + ",";
        lines.push_back(line);
    }
    for (int row : t.emptyQueryRows) lines.push_back("emptyQ " + q(row));
    for (const SourceRow& r : t.emptySourceRows) lines.push_back("emptyS " + s(r));
    // The side decides whether the row is written in the query or the source form.
    for (const InvalidId& id : t.invalidIds)
        lines.push_back("id " + (id.side == Side::Query ? q(id.row.row) : s(id.row)) + " " + id.key);
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace corrivo::testing
