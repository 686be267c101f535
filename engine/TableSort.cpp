// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TableSort.h"

#include <algorithm>
#include <string>
#include <unordered_map>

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

void sortDataRows(Table& t, int column, SortDirection direction, const TextCollation& collation) {
    if (column < 0 || column >= t.columnCount()) return;
    const int first = std::max(1, t.fixedRows());
    if (first >= t.rowCount()) return;
    const int n = t.rowCount() - first;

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
    }
    // Texts are ranked once each, so the collation sees every distinct text
    // a single time however many rows repeat it.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    if (collation) collation(texts);
    std::unordered_map<std::string_view, int> rank;
    rank.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) rank.emplace(texts[i], int(i));
    for (int i = 0; i < n; ++i)
        if (keys[size_t(i)].kind == Key::IsText) keys[size_t(i)].rank = rank[t.cell(first + i, column)];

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
    std::stable_sort(order.begin(), order.end(), before);
    for (int& row : order) row += first;
    t.reorderRows(first, order);
    t.clearSelection();
    t.clearCurrentCell();
}

}  // namespace corrivo
