// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/NestedScanReference.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/KeyNormalisation.h"

namespace corrivo::reference {

namespace {

using std::string;

// ---- text rules -----------------------------------------------------------

string strip(const string& s) {
    string out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == ' ') { ++i; continue; }
        // i + 2 < size guarantees that all three bytes exist before they are read. A truncated
        // sequence at the end is copied as it is.
        if (i + 2 < s.size() && (unsigned char)s[i] == 0xE3 && (unsigned char)s[i + 1] == 0x80 &&
            (unsigned char)s[i + 2] == 0x80) { i += 3; continue; }
        out += s[i++];
    }
    return out;
}

// A negative column stands for a header that was not found and reads as empty text.
string cellOf(const Table& t, int r, int c) { return c < 0 ? string() : string(t.cell(r, c)); }

// Keys are compared under the folds of the run (none: strip's text).
KeyNormalisation keyRules;
// Applies the run's normalisation through keyOf. beginPass copies keyRules from the workspace
// before any comparison, so it must be set before keyText is called.
string keyText(const string& s) { return keyOf(s, keyRules); }

// Folds ASCII letters only. UTF-8 bytes are all at least 0x80, so multi-byte characters pass
// through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Gives the UTF-8 sequence length from its lead byte. A stray continuation byte (0x80 to 0xBF)
// counts as 1, so a scan still moves forward.
int charLen(unsigned char b) { return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

// An empty part matches any non-empty text. Match attempts start only at character boundaries,
// stepping by charLen, so a part cannot match inside a multi-byte character. Bytes are compared
// with ASCII-only case folding.
bool contains(const string& text, const string& part, bool ignoreCase) {
    if (part.empty()) return !text.empty();
    for (size_t i = 0; i + part.size() <= text.size(); i += charLen((unsigned char)text[i])) {
        bool all = true;
        for (size_t k = 0; k < part.size() && all; ++k)
            all = ignoreCase ? lower(text[i + k]) == lower(part[k]) : text[i + k] == part[k];
        if (all) return true;
    }
    return false;
}

struct Key { int row = -1, col = -1; };

// Scans at most the first ten rows, row by row and left to right, and returns the first hit. In
// fuzzy mode the stripped cell must contain the header, case-sensitively. Otherwise it must equal
// the header. Returns {-1, -1} when nothing matches.
Key findKey(const Table& t, const string& header, bool fuzzy) {
    for (int r = 0; r < std::min(t.rowCount(), 10); ++r)
        for (int c = 0; c < t.columnCount(); ++c) {
            const string s = strip(cellOf(t, r, c));
            if (fuzzy ? contains(s, header, false) : s == header) return Key{r, c};
        }
    return Key{};
}

// Rows 1 … min(rowCount − 1, 10), every column; column 0 of a source table
// only when it is not the read-only serial-number column of deep extraction.
bool nonEmpty(const Table& t, bool source) {
    // With fewer than two rows m is at most 0, so the table counts as empty.
    const int m = std::min(t.rowCount() - 1, 10);
    const bool skipSerials = source && t.isColumnReadOnly(0);
    for (int r = 1; r <= m; ++r)
        for (int c = skipSerials ? 1 : 0; c < t.columnCount(); ++c)
            if (!strip(cellOf(t, r, c)).empty()) return true;
    return false;
}

// ---- result tables ---------------------------------------------------------

const Rgb palette[7] = {{0}, {0x00FFFF}, {0xC0C0C0}, {0xFFA8FF}, {0x00FF00}, {0xFFFF00}, {0x00E080}};

// Resets all ten result tables to 7×5 with the default tab names and clears the status and scratch
// texts. It also zeroes every summary row count and found-flag list, so any gathered 1-to-N
// summary starts over.
void resetResults(Workspace& ws) {
    const char* names[10] = {"表一", "表二", "表三", "表四", "表五", "表六", "表七", "表八", "表九", "表十"};
    for (int k = 1; k <= 10; ++k) {
        Table& t = ws.result.table(k);
        t.reset(7, 5);
        ws.result.tabName(k) = names[k - 1];
        ws.status.text = "文档比对提取结果";
        ws.scratch.text = "";
        ws.scratch2.text = "";
        t.setTextColour(0, 0, kBlack);
        t.setBackgroundColour(0, 0, kWhite);
    }
    for (int k = 1; k <= 10; ++k) {
        ws.batch.summaryRowCounts[k] = 0;
        ws.batch.summaryFound[k].clear();
    }
}

// Only row 0 from column 1 onward is checked. A header with text in column 0 alone still counts as
// empty.
bool headerEmpty(const Table& R) {
    for (int c = 1; c < R.columnCount(); ++c)
        if (!cellOf(R, 0, c).empty()) return false;
    return true;
}

void copyHeaderIfEmpty(Table& R, const Table& S, int h) {
    // Only the first source table examined while the header is blank supplies it. Later tables
    // never overwrite it.
    if (!headerEmpty(R)) return;
    for (int c = 0; c < S.columnCount(); ++c) R.setCell(0, c, cellOf(S, h, c));
}

void copyRow(Table& R, int p, const Table& S, int r) {
    for (int c = 0; c < S.columnCount(); ++c) R.setCell(p, c, cellOf(S, r, c));
}

// The text colour is always set. The background is touched only when setBg is true, so passing
// setBg=false keeps the existing background.
void colourRow(Table& R, int row, std::optional<Rgb> text, std::optional<Rgb> bg, bool setBg) {
    for (int c = 0; c < R.columnCount(); ++c) {
        R.setTextColour(row, c, text);
        if (setBg) R.setBackgroundColour(row, c, bg);
    }
}

// When new row p has the same normalised key(s) as row p-1, the two rows form a group with a
// shared background. If the previous row already has blue text it belongs to a group, and p takes
// its background. Otherwise the palette index moves on, cycling 1..6 (6 wraps to 1, and entry 0 is
// never chosen), and both rows are coloured.
void markGroup(Table& R, int p, int kc1, const string& k1, bool two, int kc2, const string& k2, int& palette_) {
    const int prev = p - 1;
    bool same = keyText(cellOf(R, prev, kc1)) == k1;
    if (two) same = same && keyText(cellOf(R, prev, kc2)) == k2;
    if (!same) return;
    // Group membership is read from column 1 only. A one-column table is never seen as blue, so
    // each matching pair starts a new colour.
    const bool blue = R.columnCount() > 1 && R.textColour(prev, 1).value_or(R.defaultTextColour()) == kBlue;
    if (!blue) {
        palette_ = palette_ == 6 ? 1 : palette_ + 1;
        colourRow(R, prev, kBlue, palette[palette_], true);
        colourRow(R, p, kBlue, palette[palette_], true);
    } else {
        colourRow(R, p, kBlue, R.backgroundColour(prev, 1), true);
    }
}

// Compares column 0 of every pair of data rows, which takes quadratic time. A later row equal to
// an earlier one gets red text and keeps its background, and the first occurrence stays
// uncoloured.
void markDuplicates(Table& R) {
    for (int r = 1; r <= R.rowCount() - 2; ++r)
        for (int r2 = r + 1; r2 <= R.rowCount() - 1; ++r2)
            if (cellOf(R, r2, 0) == cellOf(R, r, 0)) colourRow(R, r2, kRed, std::nullopt, false);
}

// First drops trailing rows that are empty, ignoring column 0 when skip0 is set, and calls removed
// once per dropped row so callers can correct their counts. Then it drops trailing columns that
// are empty below the header. Both loops are bounded by the original size.
void finish(Table& R, bool skip0, const std::function<void()>& removed) {
    const int rows = R.rowCount();
    for (int i = 0; i < rows; ++i) {
        if (R.rowCount() == 0) break;
        const int last = R.rowCount() - 1;
        bool any = false;
        for (int c = skip0 ? 1 : 0; c < R.columnCount(); ++c) any = any || !cellOf(R, last, c).empty();
        if (any) break;
        R.setRowCount(last);
        if (removed) removed();
    }
    const int cols = R.columnCount();
    for (int i = 0; i < cols; ++i) {
        if (R.columnCount() == 0) break;
        const int last = R.columnCount() - 1;
        bool any = false;
        // Row 0 is not consulted, so a column that holds only a header text is still removed.
        for (int r = 1; r < R.rowCount(); ++r) any = any || !cellOf(R, r, last).empty();
        if (any) break;
        R.setColumnCount(last);
    }
}

// The widest line of the first ten rows' cells, measured by the port.
// Every line of the first 10 rows is measured; below them, up to row 999,
// the first line longer (ASCII 1, other characters 2) than every line
// before it, and the longest such.
void fitWidths(Table& T, UserPort& port) {
    // ASCII bytes count 1, each non-ASCII lead byte counts 2 and continuation bytes count 0, so
    // "张三a" measures 5.
    const auto length = [](const string& line) {
        int n = 0;
        for (unsigned char ch : line) n += ch < 0x80 ? 1 : (ch & 0xC0) != 0x80 ? 2 : 0;
        return n;
    };
    for (int c = 0; c < T.columnCount(); ++c) {
        // Every column gets a width of at least 10, whatever its contents.
        int width = 10, longest = 0;
        string far;
        for (int r = 0; r < std::min(T.rowCount(), 1000); ++r) {
            std::istringstream lines(cellOf(T, r, c));
            for (string line; std::getline(lines, line);) {
                // Removes the CR of CRLF line endings so that it is not measured.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.empty()) continue;
                if (r < 10) {
                    width = std::max(width, port.cellWidth(line));
                    longest = std::max(longest, length(line));
                } else if (length(line) > longest) {
                    longest = length(line);
                    far = line;
                }
            }
        }
        // Rows from 10 onward cost at most one measurement by the port per column, made on the
        // single longest line.
        if (!far.empty()) width = std::max(width, port.cellWidth(far));
        T.setColumnWidth(c, width);
    }
}

// Re-enables the controls after a pass. The deep and run buttons come back only when multiDocument
// is unchecked, and the all switch only when neither operator is 包含. The join is coloured red for
// "or" and green otherwise.
void endRun(Workspace& ws) {
    if (!ws.multiDocument.checked) {
        ws.deepButton.enabled = true;
        ws.runButton.enabled = true;
    }
    if (ws.operator1.text != "包含" && ws.operator2.text != "包含") ws.allSwitch.enabled = true;
    ws.runInProgress = false;
    ws.header1.readOnly = false;
    ws.header2.readOnly = false;
    ws.join.enabled = ws.operator1.enabled = ws.operator2.enabled = true;
    ws.operator1.colour = ws.operator2.colour = kBlack;
    ws.join.colour = ws.join.text == "or" ? kRed : kGreen;
    ws.result.currentTab = 1;
    ws.statusCopy.text = ws.status.text;
    ws.maximiseLabel.enabled = true;
    for (int k = 1; k <= 10; ++k) ws.resultHidden[k] = false;
}

const char* kQueryMissing = "需提取的文档中存在：\r\n\r\n没有你输入的表列头的工作表\r\n请重新输入！\r\n程序已中止提取！";
const char* kSourceMissing = "被提取的文档中存在：\r\n\r\n没有你输入的表列头的工作表\r\n请重新输入！\r\n程序已中止提取！";

// ---- the pass ----------------------------------------------------------------

struct Run {
    Workspace& ws;
    UserPort& port;
    // h1 and h2 are the stripped header texts, and a non-empty h2 selects two-key mode.
    string h1 = {}, h2 = {}, op1 = {}, op2 = {}, join = {};
    bool all = false;
    bool aborted = false;
    // found counts first-match hits, missing counts non-empty queries that found nothing, and
    // runningTotal adds the match counts of all-matches mode across the query tables of one pass.
    long long found = 0, missing = 0, runningTotal = 0;
    // Persists across rows and tables, so group colours keep cycling instead of restarting for
    // each table.
    int paletteIndex = 0;

    bool two() const { return !h2.empty(); }
    bool batch() const { return ws.batch.batchRunActive; }
    // A batch run gathering a 1-to-N summary keeps every document's rows:
    // result tables never narrow, first-match keeps earlier finds, the
    // exclusion modes append below the earlier rows.
    bool gathering() const { return batch() && ws.summary1toN.checked; }
    bool anySummaryRows() const {
        for (int k = 1; k <= 10; ++k)
            if (ws.batch.summaryRowCounts[k] != 0) return true;
        return false;
    }
    // With the 1-to-N summary, rows of earlier runs stay (in a batch from its
    // first document on, interactively once a summary run kept some) and new
    // rows go below the summaryRowCounts[k] rows already there.
    bool keepsEarlier() const { return ws.summary1toN.checked && (batch() || anySummaryRows()); }
    // Row offset below which earlier summary rows sit. It is 0 whenever the summary is off.
    int kept(int k) const { return ws.summary1toN.checked ? ws.batch.summaryRowCounts[k] : 0; }
    void sizeColumns(Table& R) {
        // When earlier rows are kept and R is already at least as wide as the widest source table,
        // it is left alone so that columns of earlier documents are not cut.
        if (keepsEarlier() && R.columnCount() >= maxColumns()) return;
        R.setColumnCount(maxColumns());
    }
    bool fuzzy() const { return ws.fuzzyHeader.checked; }
    void say(const char* text) {
        // Messages are suppressed during batch runs. The abort is still recorded in missingHeader.
        if (!batch()) port.message("温馨提示", text);
    }
    int maxColumns() {
        int m = 0;
        // Takes all ten source tables into account, whether checked or not.
        for (int j = 1; j <= 10; ++j) m = std::max(m, ws.source.table(j).columnCount());
        return m;
    }

    // Examination of source table j for result R. Returns false on abort.
    bool examine(Table& R, int j, Key& k1, Key& k2) {
        const Table& S = ws.source.table(j);
        sizeColumns(R);
        k1 = findKey(S, h1, fuzzy());
        k2 = Key{};
        // In two-key mode either header alone is enough. The missing one stays {-1, -1}, and
        // cellOf then reads "" for its column.
        bool usable = k1.row >= 0;
        if (two()) {
            k2 = findKey(S, h2, fuzzy());
            usable = k1.row >= 0 || k2.row >= 0;
        }
        if (!usable) {
            say(kSourceMissing);
            ws.missingHeader = HeaderStop{SetRole::Source, j};
            aborted = true;
            return false;
        }
        // The header row comes from the first key when it was found, and from the second
        // otherwise.
        copyHeaderIfEmpty(R, S, k1.row >= 0 ? k1.row : k2.row);
        return true;
    }
    bool eligible(int j) {
        // Passing true lets nonEmpty skip the read-only serial column left by deep extraction.
        return ws.source.box(j).checked && nonEmpty(ws.source.table(j), true);
    }

    bool compare(const string& op, const string& key, const string& q) {
        // 包含 is a case-sensitive substring test. Every other operator is a test for equality.
        return op == "包含" ? contains(key, q, false) : key == q;
    }

    void walk(bool firstMatch) {
        for (int k = 1; k <= ws.queryTableCount; ++k) {
            Table& Q = ws.query.table(k);
            Table& R = ws.result.table(k);
            // R stays hidden while it is filled, and the current tab moves off tab k (to 2 when k
            // is 1). An abort returns with R still hidden.
            ws.resultHidden[k] = true;
            ws.result.currentTab = k == 1 ? 2 : 1;
            ws.scratch.text = "";
            ws.scratch2.text = "";
            if (!ws.query.box(k).checked) { ws.resultHidden[k] = false; continue; }
            ws.result.tabName(k) = ws.query.tabName(k);
            if (!nonEmpty(Q, false)) { ws.resultHidden[k] = false; continue; }
            // Preparation.
            // Rows gathered so far stay: in a batch, and for all-matches under
            // the 1-to-N summary in interactive runs too.
            const bool keep = anySummaryRows() && (batch() || (!firstMatch && ws.summary1toN.checked));
            // Single-key first match always sizes R to Q, because result row i stands for query
            // data row i.
            if (firstMatch && !two()) R.setRowCount(Q.rowCount());
            else if (!keep) R.setRowCount(Q.rowCount());
            else if (firstMatch && R.rowCount() < Q.rowCount()) R.setRowCount(Q.rowCount());
            const Key kq1 = findKey(Q, h1, fuzzy());
            const Key kq2 = two() ? findKey(Q, h2, fuzzy()) : Key{};
            // Both query headers must be present, whereas examine accepts a source table with
            // either header.
            if (kq1.row < 0 || (two() && kq2.row < 0)) {
                say(kQueryMissing);
                ws.missingHeader = HeaderStop{SetRole::Query, k};
                aborted = true;
                return;
            }
            ws.status.text = "§文档比对提取结果§  正在提取中，请稍候…………";
            if (firstMatch) firstMatchBody(k, Q, R, kq1, kq2);
            else allMatchesBody(k, Q, R, kq1, kq2);
            if (aborted) return;
            ws.resultHidden[k] = false;
        }
    }

    // For each query data row i, result row i receives the first matching source row, searching
    // eligible tables in order and rows from 0 down. A query with no match is written back in red,
    // in the column where its key sits in the last table examined.
    void firstMatchBody(int k, Table& Q, Table& R, Key kq1, Key kq2) {
        const int n = Q.rowCount() - (kq1.row + 1);
        std::vector<char>* earlier = nullptr;
        bool laterDocument = false;
        // summaryFound[k] flags the 1-based query rows found by an earlier document, so it is
        // sized n+1. laterDocument is true when such flags existed before this document.
        if (gathering()) {
            earlier = &ws.batch.summaryFound[k];
            laterDocument = !earlier->empty();
            earlier->resize(size_t(n) + 1, 0);
        }
        for (int i = 1; i <= n; ++i) {
            const int row = kq1.row + i;
            const string q1 = keyText(cellOf(Q, row, kq1.col));
            const string q2 = two() ? keyText(cellOf(Q, row, kq2.col)) : string();
            // A row found by an earlier document is kept and counted as found. The tables are
            // still examined so that missing headers abort exactly as they otherwise would.
            if (earlier && (*earlier)[size_t(i)]) {
                // Found for an earlier document: kept; the tables are still examined.
                for (int j = 1; j <= ws.sourceTableCount; ++j) {
                    if (!eligible(j)) continue;
                    Key k1, k2;
                    if (!examine(R, j, k1, k2)) break;
                }
                if (aborted) break;
                ++this->found;
                continue;
            }
            bool found = false;
            const Table* matchTable = nullptr;
            int matchRow = -1;
            // -2 means no table was examined. -1 means a table was examined but its key column was
            // missing.
            int lastCol1 = -2, lastCol2 = -2;
            for (int j = 1; j <= ws.sourceTableCount && !found; ++j) {
                if (!eligible(j)) continue;
                Key k1, k2;
                if (!examine(R, j, k1, k2)) break;
                lastCol1 = k1.col;
                lastCol2 = k2.col;
                const Table& S = ws.source.table(j);
                // Empty query keys skip the scan: one empty key with a single key, both empty with
                // two keys. Under "and", a single empty key matches only an empty source key.
                const bool scan = two() ? (!q1.empty() || !q2.empty()) : !q1.empty();
                if (!scan) continue;
                for (int r = 0; r < S.rowCount(); ++r) {
                    const string s1 = keyText(cellOf(S, r, k1.col));
                    bool match;
                    if (!two()) match = s1 == q1;
                    else {
                        const string s2 = keyText(cellOf(S, r, k2.col));
                        // Under "or" an empty query value matches nothing.
                        match = join == "or" ? ((!q1.empty() && s1 == q1) || (!q2.empty() && s2 == q2))
                                             : (s1 == q1 && s2 == q2);
                    }
                    if (match) {
                        found = true;
                        matchTable = &S;
                        matchRow = r;
                        break;
                    }
                }
            }
            if (aborted) break;
            if (laterDocument) {
                // On later documents the row may still hold the previous document's red not-found
                // entry, so it is cleared first.
                for (int c = 0; c < R.columnCount(); ++c) R.setCell(i, c, "");
                R.setRowTextColour(i, std::nullopt);
                R.setRowBackgroundColour(i, std::nullopt);
            }
            if (found) {
                ++this->found;
                copyRow(R, i, *matchTable, matchRow);
                if (earlier) (*earlier)[size_t(i)] = 1;
            } else {
                const bool counted = two() ? (!q1.empty() || !q2.empty()) : !q1.empty();
                if (counted) ++missing;
                // When no table was examined, the query's own key columns are used as the target
                // columns.
                if (lastCol1 == -2) { lastCol1 = kq1.col; lastCol2 = kq2.col; }  // nothing examined
                const int widest = std::max(lastCol1, two() ? lastCol2 : -1);
                if (widest >= R.columnCount()) R.setColumnCount(widest + 1);
                // In single-key mode the raw query cell is written, while in two-key mode each
                // part is stripped first.
                if (!two()) R.setCell(i, lastCol1, cellOf(Q, row, kq1.col));
                else {
                    if (lastCol1 >= 0) R.setCell(i, lastCol1, strip(cellOf(Q, row, kq1.col)));
                    if (lastCol2 >= 0) R.setCell(i, lastCol2, strip(cellOf(Q, row, kq2.col)));
                }
                colourRow(R, i, kRed, std::nullopt, false);
            }
        }
        // Here found is the member counter: the local bool declared in the loop is out of scope.
        // Trimming and width fitting happen only when something has been found so far in the pass.
        if (found > 0) {
            finish(R, false, {});
            fitWidths(R, port);
        }
        if (found < 1) ws.status.text = "§文档比对提取结果§  未找到符合条件的项";
        else
            ws.status.text = "§文档比对提取结果§  共找到项: " + std::to_string(found) + "   未找到项: " +
                             std::to_string(missing) + (two() ? "  空查找内容不在统计内" : "  空查找内容不在统计内 ");
    }

    // Appends every matching row of every eligible source table. Row p = matchCount + kept(k), so
    // earlier summary rows stay above the new ones. Consecutive rows with equal keys are grouped
    // by colour through markGroup.
    void allMatchesBody(int k, Table& Q, Table& R, Key kq1, Key kq2) {
        // In single-key 包含 mode, finish ignores column 0 and duplicates in column 0 are marked
        // red.
        const bool containsOne = !two() && op1 == "包含";
        const bool summary = ws.summary1toN.checked;
        long long matchCount = 0;
        const int n = Q.rowCount() - (kq1.row + 1);
        for (int i = 1; i <= n && !aborted; ++i) {
            const int row = kq1.row + i;
            const string q1 = keyText(cellOf(Q, row, kq1.col));
            const string q2 = two() ? keyText(cellOf(Q, row, kq2.col)) : string();
            // Query rows whose keys are all empty are skipped entirely.
            if (two() ? (q1.empty() && q2.empty()) : q1.empty()) continue;
            for (int j = 1; j <= ws.sourceTableCount; ++j) {
                if (!eligible(j)) continue;
                Key k1, k2;
                if (!examine(R, j, k1, k2)) break;
                const Table& S = ws.source.table(j);
                for (int r = 0; r < S.rowCount(); ++r) {
                    const string s1 = keyText(cellOf(S, r, k1.col));
                    const string s2 = two() ? keyText(cellOf(S, r, k2.col)) : string();
                    bool test;
                    if (!two()) test = compare(op1, s1, q1);
                    else {
                        const bool t1 = compare(op1, s1, q1), t2 = compare(op2, s2, q2);
                        // Under "or" an empty query side cannot count. Otherwise an empty part
                        // under 包含 would match any non-empty key, and an empty part under equality
                        // would match every empty key.
                        test = join == "and" ? (t1 && t2) : ((!q1.empty() && t1) || (!q2.empty() && t2));
                    }
                    if (!test) continue;
                    ++matchCount;
                    R.setRowCount(R.rowCount() + 1);
                    // Suppose kept(k) is 3: the first match lands in row 4, and R is grown if it
                    // is too short to hold row p.
                    const int p = int(matchCount) + kept(k);
                    if (p >= R.rowCount()) R.setRowCount(p + 1);
                    copyRow(R, p, S, r);
                    markGroup(R, p, k1.col, s1, two(), k2.col, s2, paletteIndex);
                }
            }
        }
        if (matchCount > 0 || containsOne) {
            finish(R, containsOne, [&] {
                // Each trimmed trailing row lowers the summary count, never below zero. This runs
                // before the new matchCount is added.
                if (ws.summary1toN.checked && ws.batch.summaryRowCounts[k] >= 1) ws.batch.summaryRowCounts[k] -= 1;
            });
            runningTotal += matchCount;  // over every query table of the run
            if (ws.summary1toN.checked) ws.batch.summaryRowCounts[k] += int(matchCount);
            if (containsOne) {
                // Duplicates are not marked in a summary batch. In a batch without the summary
                // they are marked only for 1999 rows or fewer.
                if (batch() && summary) {
                } else if (batch()) {
                    if (R.rowCount() <= 1999) markDuplicates(R);
                } else {
                    markDuplicates(R);
                }
            }
            fitWidths(R, port);
        }
        long long total = runningTotal;
        // The last document of a summary batch reports the summary counts of all ten tables added
        // together, not just this pass.
        if (ws.batch.isLastDocument && ws.summary1toN.checked) {
            total = 0;
            for (int t = 1; t <= 10; ++t) total += ws.batch.summaryRowCounts[t];
        }
        // Outside 包含 mode, a batch leaves the status unchanged until its last document.
        if (containsOne) ws.status.text = "§文档比对提取结果§  共找到项: " + std::to_string(total);
        else if (!batch() || ws.batch.isLastDocument)
            ws.status.text = runningTotal < 1 ? "§文档比对提取结果§  未找到符合条件的项"
                                              : "§文档比对提取结果§  共找到项: " + std::to_string(total);
    }

    // ---- exclusion ----
    long long total = 0;
    // Rows appended to the current result table, reset to 0 by finishExclusion.
    int extracted = 0;
    int base = 0;  // rows of earlier documents while gathering

    // Appends the raw key cells below the header, leaving normalisation to excluded. Because it
    // appends, the pooled mode collects the keys of all checked query tables into one list.
    bool keyList(int k, std::vector<string>& keys) {
        const Table& Q = ws.query.table(k);
        const Key kk = findKey(Q, h1, fuzzy());
        if (kk.row < 0) {
            say(kQueryMissing);
            ws.missingHeader = HeaderStop{SetRole::Query, k};
            aborted = true;
            return false;
        }
        for (int r = kk.row + 1; r < Q.rowCount(); ++r) keys.push_back(cellOf(Q, r, kk.col));
        return true;
    }

    // 不等 excludes on equality. Other operators exclude when the key occurs in s with ASCII case
    // folding, so key "ab" excludes "XABY". Empty keys never exclude anything. Keys are normalised
    // afresh on each call.
    bool excluded(const string& s, const std::vector<string>& keys) {
        for (const string& key : keys) {
            const string k = keyText(key);
            if (k.empty()) continue;
            if (op1 == "不等" ? s == k : contains(s, k, true)) return true;
        }
        return false;
    }

    // Copies each source row not excluded by the keys to row base+extracted+1. An ineligible table
    // adds nothing, and a missing source header aborts the pass.
    void extract(int j, Table& R, const std::vector<string>& keys) {
        const Table& S = ws.source.table(j);
        if (!eligible(j)) return;
        sizeColumns(R);
        const Key ks = findKey(S, h1, fuzzy());
        if (ks.row < 0) {
            say(kSourceMissing);
            ws.missingHeader = HeaderStop{SetRole::Source, j};
            aborted = true;
            return;
        }
        for (int r = ks.row + 1; r < S.rowCount(); ++r) {
            if (excluded(keyText(cellOf(S, r, ks.col)), keys)) continue;
            // The header row is written only once, while R's header is blank, and one extra row is
            // added for it.
            if (headerEmpty(R)) {
                R.setRowCount(R.rowCount() + 1);
                for (int c = 0; c < S.columnCount(); ++c) R.setCell(0, c, cellOf(S, ks.row, c));
            }
            R.setRowCount(R.rowCount() + 1);
            // R grows by one row per copy and is then made at least tall enough for the target
            // row.
            if (base + extracted + 1 >= R.rowCount()) R.setRowCount(base + extracted + 2);
            copyRow(R, base + extracted + 1, S, r);
            ++extracted;
        }
    }

    // The removal callback sees rowCount() after the shrink, which is the removed row's index.
    // Only rows added by this extraction, (base, base+filled], lower total. With base 2 and filled
    // 3, trimming row 6 leaves total alone but trimming row 5 lowers it.
    void finishExclusion(Table& R, bool perQuery) {
        total += extracted;
        const int filled = extracted;
        extracted = 0;
        finish(R, false, [&] {
            const int removedIndex = R.rowCount();
            if (removedIndex > base && removedIndex <= base + filled) --total;
        });
        // Per-query mode follows the duplicate rules of all-matches mode. Pooled mode marks
        // duplicates only below 2000 rows.
        if (perQuery) {
            if (batch() && ws.summary1toN.checked) {
            } else if (batch()) {
                if (R.rowCount() <= 1999) markDuplicates(R);
            } else {
                markDuplicates(R);
            }
        } else if (R.rowCount() < 2000) {
            markDuplicates(R);
        }
        fitWidths(R, port);
    }

    // In per-query mode each checked query table's keys filter every source table into result
    // table k. Otherwise the keys of all checked query tables are pooled, and source table j is
    // filtered into result table j.
    void exclusion(bool perQuery) {
        if (perQuery) {
            for (int k = 1; k <= ws.queryTableCount; ++k) {
                Table& R = ws.result.table(k);
                ws.resultHidden[k] = true;
                ws.result.currentTab = k == 1 ? 2 : 1;
                if (ws.query.box(k).checked) {
                    std::vector<string> keys;
                    if (!keyList(k, keys)) break;
                    ws.status.text = "§文档比对提取结果§  正在提取中，请稍候…………";
                    base = kept(k);
                    for (int j = 1; j <= ws.sourceTableCount && !aborted; ++j) extract(j, R, keys);
                    if (aborted) break;
                    finishExclusion(R, true);
                    // The summary count records the data rows only, leaving out the header.
                    if (ws.summary1toN.checked) ws.batch.summaryRowCounts[k] = std::max(0, R.rowCount() - 1);
                }
                ws.resultHidden[k] = false;
            }
        } else {
            std::vector<string> keys;
            bool ok = true;
            for (int k = 1; k <= ws.queryTableCount && ok; ++k)
                if (ws.query.box(k).checked) ok = keyList(k, keys);
            if (ok) {
                ws.status.text = "§文档比对提取结果§  正在提取中，请稍候…………";
                for (int j = 1; j <= ws.sourceTableCount; ++j) {
                    Table& R = ws.result.table(j);
                    ws.resultHidden[j] = true;
                    ws.result.currentTab = j == 1 ? 2 : 1;
                    base = kept(j);
                    extract(j, R, keys);
                    if (aborted) break;
                    finishExclusion(R, false);
                    if (ws.summary1toN.checked) ws.batch.summaryRowCounts[j] = std::max(0, R.rowCount() - 1);
                    ws.resultHidden[j] = false;
                }
            }
        }
        long long n = total;
        if (ws.batch.isLastDocument && ws.summary1toN.checked) {
            n = 0;
            for (int t = 1; t <= 10; ++t) n += ws.batch.summaryRowCounts[t];
        }
        ws.status.text = "§文档比对提取结果§  共找到项: " + std::to_string(n);
    }

    void run() {
        // The all switch selects per-query exclusion. With a single key, 等同 runs first-match
        // unless the all switch is on, 包含 always runs all-matches, and any other operator does
        // nothing. Two keys run first-match only when both operators are 等同 and the all switch is
        // off.
        if (op1 == "不等" || op1 == "不含") return exclusion(all);
        if (!two()) {
            if (op1 == "等同") return walk(!all);
            if (op1 == "包含") return walk(false);
            return;
        }
        walk(op1 == "等同" && op2 == "等同" && !all);
    }
};

}  // namespace

// Locks the controls, then needs at least one checked query table and one checked source table,
// and a non-empty first header. It copies the normalisation and conditions into a Run, counts the
// tables, resets results unless a summary is being gathered, runs, and restores the controls
// through endRun on every path.
void beginPass(Workspace& ws, UserPort& port) {
    ws.maximiseLabel.enabled = false;
    ws.join.enabled = ws.operator1.enabled = ws.operator2.enabled = false;
    ws.allSwitch.enabled = false;
    ws.status.text = "文档比对提取结果";
    ws.statusCopy.text = ws.status.text;
    ws.missingHeader = HeaderStop{};
    bool q = false, s = false;
    for (int k = 1; k <= 10; ++k) {
        q = q || ws.query.box(k).checked;
        s = s || ws.source.box(k).checked;
    }
    if (!q || !s) {
        if (!ws.batch.batchRunActive) {
            if (!q && s) port.message("温馨提示！", "请选择需提取的文档表格");
            else if (q && !s) port.message("温馨提示！", "请选择被提取的文档表格");
            else port.message("温馨提示！", "请选择 \"需提取的和被提取\" 文档表格");
        }
        endRun(ws);
        return;
    }
    // Must come before any keyText call, because keyText reads keyRules.
    keyRules = ws.keyNormalisation;
    Run run{ws, port};
    run.h1 = strip(ws.header1.text);
    run.h2 = strip(ws.header2.text);
    run.op1 = ws.operator1.text;
    run.op2 = ws.operator2.text;
    run.join = ws.join.text;
    run.all = ws.allSwitch.checked;
    if (run.h1.empty()) {
        port.message("温馨提示！", "请填入比对条件！然后继续！");
        endRun(ws);
        return;
    }
    ws.queryTableCount = 0;
    // Scans from table 10 down and stops at the first non-empty one. Only the tables above it are
    // unchecked and disabled, and the count becomes its index. Empty tables below it stay checked
    // but are skipped later by nonEmpty.
    for (int k = 10; k >= 1; --k) {
        if (nonEmpty(ws.query.table(k), false)) { ws.queryTableCount = k; break; }
        ws.query.box(k).checked = false;
        ws.query.box(k).enabled = false;
    }
    ws.sourceTableCount = 0;
    for (int k = 10; k >= 1; --k) {
        if (nonEmpty(ws.source.table(k), true)) { ws.sourceTableCount = k; break; }
        ws.source.box(k).checked = false;
        ws.source.box(k).enabled = false;
    }
    // The first interactive summary run (nothing gathered) starts blank.
    bool gathered = false;
    for (int k = 1; k <= 10; ++k) gathered = gathered || ws.batch.summaryRowCounts[k] != 0;
    // Results are kept only when the summary is on and either a batch is running or rows were
    // already gathered.
    if (!ws.summary1toN.checked || (!ws.batch.batchRunActive && !gathered)) resetResults(ws);
    run.run();
    endRun(ws);
    // The suffix marks a pass that finished with normalisation active.
    if (!run.aborted && ws.queryTableCount > 0 && ws.sourceTableCount > 0 && keyRules.any()) {
        ws.status.text += "（已规范化比对）";
        ws.statusCopy.text = ws.status.text;
    }
}

// Interactive entry point: clears the batch flag and locks the run controls and headers.
// conditionSummary is left unchanged when the first header is blank. It includes the join and
// second operator only when the second header is enabled and filled.
void requestRun(Workspace& ws, UserPort& port) {
    ws.batch.batchRunActive = false;
    ws.deepButton.enabled = ws.runButton.enabled = false;
    ws.runInProgress = true;
    ws.header1.readOnly = ws.header2.readOnly = true;
    if (!strip(ws.header1.text).empty())
        ws.conditionSummary = ws.header2.enabled && !strip(ws.header2.text).empty()
                                  ? ws.operator1.text + ws.join.text + ws.operator2.text
                                  : ws.operator1.text;
    beginPass(ws, port);
}

// Turns the result tables back into source tables for another extraction. All ten source tables
// are cleared and disabled first, then tables 1..n are filled from their results with a new
// read-only magenta serial column 0.
void deepExtract(Workspace& ws, UserPort& port) {
    const char* names[10] = {"表一", "表二", "表三", "表四", "表五", "表六", "表七", "表八", "表九", "表十"};
    for (int t = 1; t <= 10; ++t) {
        ws.source.table(t).reset(7, 5);
        ws.source.box(t).checked = false;
        ws.source.box(t).enabled = false;
        ws.source.tabName(t) = names[t - 1];
        ws.scratch.text = ws.scratch2.text = "";
    }
    ws.sourceFileLabel.text = "";
    // n covers the larger of the two table counts, so every result table that may hold rows is
    // carried over.
    const int n = std::max(ws.queryTableCount, ws.sourceTableCount);
    for (int k = 1; k <= n; ++k) {
        ws.source.box(k).enabled = true;
        ws.source.box(k).checked = true;
        Table& R = ws.result.table(k);
        // Fixed rows are dropped while the table is read and set back to 1 at the end. A table
        // skipped with the message keeps 0 fixed rows and keeps its checked, enabled source box.
        R.setFixedRows(0);
        ws.source.tabName(k) = ws.result.tabName(k);
        bool text = false;
        for (int r = 0; r < R.rowCount(); ++r)
            for (int c = 0; c < R.columnCount(); ++c) text = text || !cellOf(R, r, c).empty();
        if (R.rowCount() <= 1 || !text) {
            port.message("温馨提示！", "没有可进一步提取的数据，程序已返回！");
            continue;
        }
        // The serial column goes in front of every result column. Earlier
        // deep extractions' serial columns ("临时序号" over numbers and
        // blanks) stay behind it, renamed 临时序号n after the highest n
        // already there, the rightmost first.
        Table& S = ws.source.table(k);
        S.reset(R.rowCount(), R.columnCount() + 1);
        for (int r = 0; r < R.rowCount(); ++r)
            for (int c = 0; c < R.columnCount(); ++c) S.setCell(r, c + 1, cellOf(R, r, c));
        // highest is the largest n among headers of the form 临时序号 followed by digits. With 临时序号1
        // and 临时序号3 it is 3, so the next old serial column becomes 临时序号4.
        long long highest = 0;
        for (int c = 0; c < R.columnCount(); ++c) {
            const string h = cellOf(R, 0, c);
            // The header must be longer than the prefix, so stoll always receives at least one
            // digit.
            if (h.size() > string("临时序号").size() && h.rfind("临时序号", 0) == 0 &&
                h.find_first_not_of("0123456789", string("临时序号").size()) == string::npos)
                highest = std::max(highest, std::stoll(h.substr(string("临时序号").size())));
        }
        for (int c = R.columnCount() - 1; c >= 0; --c) {
            bool serials = cellOf(R, 0, c) == "临时序号";
            for (int r = 1; r < R.rowCount() && serials; ++r)
                for (char ch : cellOf(R, r, c)) serials = serials && ch >= '0' && ch <= '9';
            if (serials) S.setCell(0, c + 1, "临时序号" + std::to_string(++highest));
        }
        S.setCell(0, 0, "临时序号");
        // Serial numbers run from 1 to rowCount−1, one per data row.
        for (int r = 1; r < R.rowCount(); ++r) S.setCell(r, 0, std::to_string(r));
        for (int r = 0; r < R.rowCount(); ++r) {
            S.setTextColour(r, 0, kMagenta);
            S.setAlignment(r, 0, Alignment::Centre);
        }
        // nonEmpty and eligible use this read-only flag to recognise the serial column and skip
        // it.
        S.setColumnReadOnly(0, true);
        fitWidths(S, port);
        R.setFixedRows(1);
    }
    ws.status.text = "复制文件过程完成，你可进行再次提取了！";
}

}  // namespace corrivo::reference
