// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TableSort.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "engine/ResultTables.h"
#include "engine/StopAwarePort.h"

namespace corrivo {

namespace {

struct Number {
    bool negative = false;
    std::string_view whole;     // without leading zeros
    std::string_view fraction;  // without trailing zeros
    // A code of digits with a final check letter X (as in an ID number):
    // `whole` holds its digits, and the letter sorts as a digit above 9
    // would, in the last place, just after the code ending in 9 - as the
    // number whole·10 + 9.5 does.
    bool checkLetter = false;
};

bool blank(char c) { return c == ' ' || c == '\t'; }

// Digits with a final X or x (blanks around allowed): a code such as an ID
// number whose check character is X.
bool parseCheckLetterCode(std::string_view text, Number& n) {
    size_t i = 0, end = text.size();
    while (i < end && blank(text[i])) ++i;
    while (end > i && blank(text[end - 1])) --end;
    if (end - i < 2 || (text[end - 1] != 'X' && text[end - 1] != 'x')) return false;
    --end;
    for (size_t d = i; d < end; ++d)
        if (text[d] < '0' || text[d] > '9') return false;
    while (i < end && text[i] == '0') ++i;
    n.negative = false;
    n.whole = text.substr(i, end - i);
    n.fraction = {};
    n.checkLetter = true;
    return true;
}

bool parseNumber(std::string_view text, Number& n) {
    size_t i = 0, end = text.size();
    while (i < end && blank(text[i])) ++i;
    while (end > i && blank(text[end - 1])) --end;
    if (i < end && (text[i] == '+' || text[i] == '-')) n.negative = text[i++] == '-';
    const size_t wholeStart = i;
    while (i < end && text[i] >= '0' && text[i] <= '9') ++i;
    const size_t wholeEnd = i;
    size_t fractionStart = i, fractionEnd = i;
    if (i < end && text[i] == '.') {
        fractionStart = ++i;
        while (i < end && text[i] >= '0' && text[i] <= '9') ++i;
        fractionEnd = i;
    }
    if (i != end || (wholeEnd == wholeStart && fractionEnd == fractionStart)) return false;
    size_t w = wholeStart;
    while (w < wholeEnd && text[w] == '0') ++w;
    size_t f = fractionEnd;
    while (f > fractionStart && text[f - 1] == '0') --f;
    n.whole = text.substr(w, wholeEnd - w);
    n.fraction = text.substr(fractionStart, f - fractionStart);
    if (n.whole.empty() && n.fraction.empty()) n.negative = false;  // -0 is 0
    return true;
}

// The digits of a number's whole part; a code with a check letter has one
// more, a 9, after its own (see Number::checkLetter).
size_t wholeDigits(const Number& n) {
    if (!n.checkLetter) return n.whole.size();
    return n.whole.empty() ? 1 : n.whole.size() + 1;
}
char wholeDigit(const Number& n, size_t i) { return i < n.whole.size() ? n.whole[i] : '9'; }

int compareMagnitude(const Number& a, const Number& b) {
    const size_t digits = wholeDigits(a);
    if (digits != wholeDigits(b)) return digits < wholeDigits(b) ? -1 : 1;
    if (!a.checkLetter && !b.checkLetter) {
        if (const int c = a.whole.compare(b.whole)) return c < 0 ? -1 : 1;
    } else {
        for (size_t i = 0; i < digits; ++i)
            if (wholeDigit(a, i) != wholeDigit(b, i)) return wholeDigit(a, i) < wholeDigit(b, i) ? -1 : 1;
    }
    // A check letter stands for the half after the last digit: ".5".
    const std::string_view fa = a.checkLetter ? std::string_view("5") : a.fraction;
    const std::string_view fb = b.checkLetter ? std::string_view("5") : b.fraction;
    if (const int c = fa.compare(fb)) return c < 0 ? -1 : 1;
    // The same value: a number before a code with a check letter.
    if (a.checkLetter != b.checkLetter) return a.checkLetter ? 1 : -1;
    return 0;
}

int compareNumbers(const Number& a, const Number& b) {
    if (a.negative != b.negative) return a.negative ? -1 : 1;
    const int c = compareMagnitude(a, b);
    return a.negative ? -c : c;
}

// What one data row sorts by.
struct Key {
    enum Kind : uint8_t { IsNumber, IsText, IsEmpty } kind;
    Number number;
    int rank = 0;  // collation rank of a text
};

}  // namespace

bool isNumberText(std::string_view text) {
    Number n;
    return parseNumber(text, n);
}

int compareNumberTexts(std::string_view a, std::string_view b) {
    Number x, y;
    parseNumber(a, x);
    parseNumber(b, y);
    return compareNumbers(x, y);
}

namespace {

constexpr size_t kRun = 1024;          // rows sorted at once before merging
constexpr size_t kCheckEvery = 65536;  // rows between looks at the cancel flag

bool cancelled(SortProgress* p) { return p && p->cancel.load(std::memory_order_relaxed); }
void advance(SortProgress* p, long long n) {
    if (p) p->done.fetch_add(n, std::memory_order_relaxed);
}

// A stable merge sort of `v` that looks at the cancel flag every few
// thousand rows: runs of kRun sorted in place, then merged pairwise.
template <class Less>
bool stableSortInSteps(std::vector<int>& v, Less before, SortProgress* p) {
    const size_t n = v.size();
    for (size_t lo = 0; lo < n; lo += kRun) {
        const size_t hi = std::min(n, lo + kRun);
        std::stable_sort(v.begin() + std::ptrdiff_t(lo), v.begin() + std::ptrdiff_t(hi), before);
        advance(p, (long long)(hi - lo));
        if ((lo / kRun) % 64 == 63 && cancelled(p)) return false;
    }
    std::vector<int> out(n);
    for (size_t width = kRun; width < n; width *= 2) {
        size_t sinceCheck = 0;
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // The left run's row first unless the right one sorts strictly before it.
                out[k++] = before(v[j], v[i]) ? v[j++] : v[i++];
                if (++sinceCheck == kCheckEvery) {
                    sinceCheck = 0;
                    if (cancelled(p)) return false;
                }
            }
            while (i < mid) out[k++] = v[i++];
            while (j < hi) out[k++] = v[j++];
        }
        v.swap(out);
        advance(p, (long long)n);
    }
    return true;
}

// The work a sort of n rows counts: reading the keys, ranking the texts,
// sorting the runs, and one pass per merge level.
long long sortWork(size_t n) {
    long long levels = 0;
    for (size_t width = kRun; width < n; width *= 2) ++levels;
    return (long long)n * (3 + levels);
}

}  // namespace

std::optional<std::vector<int>> sortedRowOrder(const Table& t, int column, SortDirection direction,
                                               const TextCollation& collation, SortProgress* progress) {
    if (column < 0 || column >= t.columnCount()) return std::vector<int>{};
    const int first = std::max(1, t.fixedRows());
    if (first >= t.rowCount()) return std::vector<int>{};
    const int n = t.rowCount() - first;
    if (progress) progress->total = sortWork(size_t(n));

    std::vector<Key> keys(static_cast<size_t>(n));
    std::vector<std::string_view> texts;
    for (int i = 0; i < n; ++i) {
        const std::string_view text = t.cell(first + i, column);
        Key& k = keys[size_t(i)];
        if (text.empty())
            k.kind = Key::IsEmpty;
        else if (parseNumber(text, k.number) || parseCheckLetterCode(text, k.number))
            k.kind = Key::IsNumber;
        else {
            k.kind = Key::IsText;
            texts.push_back(text);
        }
        if ((i & 0xFFFF) == 0xFFFF) {
            advance(progress, 0x10000);
            if (cancelled(progress)) return std::nullopt;
        }
    }
    advance(progress, n & 0xFFFF);
    // Texts are ranked once each, so the collation sees every distinct text
    // a single time however many rows repeat it.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    if (cancelled(progress)) return std::nullopt;
    if (collation) collation(texts);
    if (cancelled(progress)) return std::nullopt;
    std::unordered_map<std::string_view, int> rank;
    rank.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) rank.emplace(texts[i], int(i));
    for (int i = 0; i < n; ++i)
        if (keys[size_t(i)].kind == Key::IsText) keys[size_t(i)].rank = rank[t.cell(first + i, column)];
    advance(progress, n);

    const bool descending = direction == SortDirection::Descending;
    const auto before = [&](int x, int y) {
        const Key& a = keys[size_t(x)];
        const Key& b = keys[size_t(y)];
        if (a.kind != b.kind) {
            if (a.kind == Key::IsEmpty || b.kind == Key::IsEmpty) return b.kind == Key::IsEmpty;
            return descending ? a.kind > b.kind : a.kind < b.kind;
        }
        int c = 0;
        if (a.kind == Key::IsNumber)
            c = compareNumbers(a.number, b.number);
        else if (a.kind == Key::IsText)
            c = a.rank < b.rank ? -1 : a.rank > b.rank ? 1 : 0;
        return descending ? c > 0 : c < 0;
    };
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[size_t(i)] = i;
    if (!stableSortInSteps(order, before, progress)) return std::nullopt;
    for (int& row : order) row += first;
    return order;
}

void sortDataRows(Table& t, int column, SortDirection direction, const TextCollation& collation) {
    const std::optional<std::vector<int>> order = sortedRowOrder(t, column, direction, collation);
    if (!order || order->empty()) return;
    t.reorderRows(std::max(1, t.fixedRows()), *order);
    t.clearSelection();
    t.clearCurrentCell();
}

SortEnd sortResultTable(Workspace& ws, int k, int column, SortDirection direction, const TextCollation& collation,
                        UserPort& port) {
    if (ws.isBusy() || k < 1 || k > TableSet::kTables) return SortEnd::Nothing;
    Table& t = ws.result.table(k);
    if (column < 0 || column >= t.columnCount() || std::max(1, t.fixedRows()) >= t.rowCount())
        return SortEnd::Nothing;
    if (t.rowCount() - std::max(1, t.fixedRows()) < kSortInBackgroundRows) {
        sortDataRows(t, column, direction, collation);
        return SortEnd::Sorted;
    }

    // The order is computed beside the window; the table stays as it is
    // (the busy state refuses every edit) until it is known.
    ws.sortRunning = true;
    const Label status = ws.status, statusCopy = ws.statusCopy;
    const std::string statusResults = ws.statusResults;
    SortProgress progress;
    // The worker also copies the cells into their new order, so that the
    // window's thread only swaps them in.
    std::optional<Table::PreparedRowOrder> prepared;
    std::mutex m;
    std::condition_variable finished;
    bool done = false;
    const int first = std::max(1, t.fixedRows());
    std::thread worker([&] {
        std::optional<std::vector<int>> order = sortedRowOrder(t, column, direction, collation, &progress);
        std::optional<Table::PreparedRowOrder> result;
        if (order && !order->empty() && !cancelled(&progress)) result = t.prepareRowOrder(first, std::move(*order));
        std::lock_guard<std::mutex> lock(m);
        prepared = std::move(result);
        done = true;
        finished.notify_one();
    });
    StopAwarePort stoppable(port, ws);
    int shownPercent = -1;
    // The first pause comes at once, so the status line and the busy state
    // show before any waiting.
    for (;;) {
        const long long total = std::max<long long>(progress.total.load(), 1);
        const int percent = int(std::min<long long>(99, progress.done.load() * 100 / total));
        if (percent != shownPercent) {
            shownPercent = percent;
            setStatus(ws, kSortingStatus + std::to_string(percent) + "%");
        }
        stoppable.yield(Progress{"正在排序", progress.done.load(), total});
        if (stoppable.stopRequested()) progress.cancel = true;
        std::unique_lock<std::mutex> lock(m);
        if (finished.wait_for(lock, std::chrono::milliseconds(30), [&] { return done; })) break;
    }
    worker.join();
    ws.status = status;
    ws.statusCopy = statusCopy;
    ws.statusResults = statusResults;
    ws.sortRunning = false;
    if (progress.cancel) return SortEnd::Stopped;
    if (!prepared) return SortEnd::Nothing;
    t.applyRowOrder(std::move(*prepared));
    t.clearSelection();
    t.clearCurrentCell();
    return SortEnd::Sorted;
}

}  // namespace corrivo
