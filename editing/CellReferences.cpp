// SPDX-License-Identifier: GPL-3.0-or-later
#include "editing/CellReferences.h"

#include <algorithm>
#include <cstdlib>

namespace corrivo::editing {

namespace {

// Upper bounds used by columnNumber, parsePart and translateFormula.
constexpr int kMaxColumn = 16384;
constexpr int kMaxRow = 1048576;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Characters of names, function names, numbers and unquoted sheet names.
bool isWordChar(char c) {
    // Bytes at or above 0x80 count as word characters, so a UTF-8 sheet name such as 户籍 is read as
    // one word.
    return isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '$' || c == '\\' || c == '?' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// One side of a reference: "$B$7", "B7", "B", "$7".
struct RefPart {
    bool hasColumn = false, hasRow = false;
    bool columnAbsolute = false, rowAbsolute = false;
    int column = 0, row = 0;
};

// Accepts an optional $, 1 to 3 letters, an optional $, then digits, and nothing else. "$B$7"
// gives column 2 and row 7, both absolute. "$7" gives an absolute row only. "B" gives a column
// only. "B07", "B$", "$$7", "ABCD1" and "1.5" are rejected. The result is false unless a column or
// a row was found.
bool parsePart(std::string_view w, RefPart& p) {
    p = RefPart{};
    size_t i = 0;
    if (i < w.size() && w[i] == '$') {
        p.columnAbsolute = true;
        ++i;
    }
    const size_t lettersBegin = i;
    while (i < w.size() && isLetter(w[i])) ++i;
    const size_t letters = i - lettersBegin;
    if (letters > 0) {
        if (letters > 3) return false;
        p.column = columnNumber(w.substr(lettersBegin, letters));
        if (p.column == 0) return false;
        p.hasColumn = true;
    } else if (p.columnAbsolute) {
        // "$7": the $ belongs to the row.
        p.columnAbsolute = false;
        p.rowAbsolute = true;
    }
    if (i < w.size() && w[i] == '$') {
        if (p.rowAbsolute || !p.hasColumn) return false;
        p.rowAbsolute = true;
        ++i;
    }
    const size_t digitsBegin = i;
    while (i < w.size() && isDigit(w[i])) ++i;
    if (i != w.size()) return false;
    const size_t digits = i - digitsBegin;
    if (digits > 0) {
        // A leading zero rejects "B0" and "B07". The 7-digit cap keeps atoi within int range
        // before the kMaxRow check.
        if (digits > 7 || w[digitsBegin] == '0') return false;
        p.row = std::atoi(std::string(w.substr(digitsBegin, digits)).c_str());
        if (p.row > kMaxRow) return false;
        p.hasRow = true;
    } else if (p.rowAbsolute && p.hasColumn) {
        return false;  // "B$"
    }
    return p.hasColumn || p.hasRow;
}

// Inverse of parsePart, so "$B$7" and "B:D"-style parts round-trip.
std::string partText(const RefPart& p) {
    std::string s;
    if (p.hasColumn) {
        if (p.columnAbsolute) s += '$';
        s += columnName(p.column);
    }
    if (p.hasRow) {
        if (p.rowAbsolute) s += '$';
        s += std::to_string(p.row);
    }
    return s;
}

// A reference met in a formula: one part, or two joined by ':'.
struct Ref {
    RefPart first, last;
    bool area = false;
    std::string_view sheet;   // as written (unquoted text, '' not yet undone); "" when none
    bool quoted = false;
    bool threeD = false;      // Sheet1:Sheet3!
    bool external = false;    // [1]Sheet1!
};

// Returns the replacement of a reference, or nullopt-like false to keep it.
using RefVisitor = std::function<bool(const Ref& ref, std::string& replacement)>;

// Undoes doubled quotes: a''b becomes a'b.
std::string unquoteSheet(std::string_view quoted) {
    std::string s;
    for (size_t i = 0; i < quoted.size(); ++i) {
        s += quoted[i];
        if (quoted[i] == '\'' && i + 1 < quoted.size() && quoted[i + 1] == '\'') ++i;
    }
    return s;
}

size_t wordEnd(std::string_view f, size_t i) {
    while (i < f.size() && isWordChar(f[i])) ++i;
    return i;
}

// The position of the quote that closes the one at `i` (a doubled quote
// stands for itself), or the end of `f`.
size_t closingQuote(std::string_view f, size_t i) {
    const char quote = f[i];
    size_t j = i + 1;
    while (j < f.size()) {
        if (f[j] == quote) {
            if (j + 1 < f.size() && f[j + 1] == quote) {
                j += 2;
                continue;
            }
            break;
        }
        ++j;
    }
    return j;
}

// Just past the error literal starting at `i` ("#REF!", "#N/A", "#DIV/0!").
size_t errorLiteralEnd(std::string_view f, size_t i) {
    // Stops after one '!' or '?', so "#NAME?" and "#REF!" end where the literal ends.
    const size_t n = f.size();
    size_t j = i + 1;
    while (j < n && (isLetter(f[j]) || isDigit(f[j]) || f[j] == '/' || f[j] == '_')) ++j;
    if (j < n && (f[j] == '!' || f[j] == '?')) ++j;
    return j;
}

// Just past the bracketed part starting at `i` ("[1]", "[Book.xlsx]"), nested brackets included.
size_t bracketEnd(std::string_view f, size_t i) {
    // If the brackets are unbalanced, the result runs to the end of f.
    int depth = 0;
    size_t j = i;
    for (; j < f.size(); ++j) {
        if (f[j] == '[') ++depth;
        else if (f[j] == ']' && --depth == 0) break;
    }
    return std::min(f.size(), j + 1);
}

// Walks `f`, copying it to `out` and calling `visit` for every reference.
// Returns true when some reference was replaced. `wholeRef` tells whether
// the formula was one reference, replaced as a whole.
bool walkFormula(std::string_view f, std::string& out, const RefVisitor& visit, bool* wholeRef) {
    // Scans left to right. String literals, error literals and bracketed parts are copied
    // unchanged, so nothing inside them is taken for a reference. Every other token is copied or
    // replaced by the reference lambda, which returns where scanning resumes.
    out.clear();
    out.reserve(f.size() + 8);
    bool changed = false;
    if (wholeRef) *wholeRef = false;
    size_t i = 0;
    const size_t n = f.size();

    // Parses the reference starting at `p` (after any sheet prefix), whose
    // whole token, prefix included, starts at `tokenBegin`.
    auto reference = [&](size_t tokenBegin, size_t p, Ref ref) -> size_t {
        const size_t e1 = wordEnd(f, p);
        // A sheet prefix with no word after it is copied, and scanning resumes right after it.
        if (e1 == p) {
            out.append(f.substr(tokenBegin, p - tokenBegin));
            return p;
        }
        auto keep = [&](size_t end) {
            out.append(f.substr(tokenBegin, end - tokenBegin));
            return end;
        };
        // A word followed by '(' is a function name and is kept. "SUM" alone would otherwise parse
        // as a column. A word followed by '[' is kept too.
        if (e1 < n && (f[e1] == '(' || f[e1] == '[')) return keep(e1);
        if (!parsePart(f.substr(p, e1 - p), ref.first)) return keep(e1);
        size_t end = e1;
        // An area needs two parts of the same kind, as in "A1:B2", "B:D" or "3:5". In "A1:B", A1
        // is visited alone, and ":B" is handled as later tokens.
        if (e1 + 1 < n && f[e1] == ':') {
            const size_t e2 = wordEnd(f, e1 + 1);
            RefPart second;
            if (e2 > e1 + 1 && !(e2 < n && (f[e2] == '(' || f[e2] == '[' || f[e2] == '!')) &&
                parsePart(f.substr(e1 + 1, e2 - e1 - 1), second) &&
                second.hasColumn == ref.first.hasColumn && second.hasRow == ref.first.hasRow) {
                ref.last = second;
                ref.area = true;
                end = e2;
            }
        }
        // A lone column or row, such as "B" or "10", is treated as a name or a number and left
        // alone.
        if (!ref.area && !(ref.first.hasColumn && ref.first.hasRow)) return keep(e1);
        std::string replacement;
        if (visit(ref, replacement)) {
            // A reference that is gone is written as a bare #REF!, without
            // its sheet: "Sheet1!#REF!" reads as #REF! in Excel but as
            // #VALUE! in LibreOffice, while "#REF!" reads as #REF! in both.
            if (replacement != "#REF!") out.append(f.substr(tokenBegin, p - tokenBegin));
            out.append(replacement);
            changed = true;
            // wholeRef is true when the token spans the whole formula after trimming spaces, for
            // example " Sheet1!B2 ".
            if (wholeRef) {
                size_t a = 0, b = n;
                while (a < n && f[a] == ' ') ++a;
                while (b > a && f[b - 1] == ' ') --b;
                *wholeRef = tokenBegin == a && end == b;
            }
        } else {
            out.append(f.substr(tokenBegin, end - tokenBegin));
        }
        return end;
    };

    // Reset after every other token, so the flag marks only the token that directly follows a
    // bracket.
    bool afterBracket = false;  // the token follows "[…]": an external workbook
    while (i < n) {
        const char c = f[i];
        if (c == '"') {
            const size_t j = std::min(n, closingQuote(f, i) + 1);
            out.append(f.substr(i, j - i));
            i = j;
            afterBracket = false;
        } else if (c == '#') {
            const size_t j = errorLiteralEnd(f, i);
            out.append(f.substr(i, j - i));
            i = j;
            afterBracket = false;
        } else if (c == '[') {
            const size_t j = bracketEnd(f, i);
            out.append(f.substr(i, j - i));
            i = j;
            afterBracket = true;
            continue;
        } else if (c == '\'') {
            // A quoted sheet such as 'My Sheet'!A1. The reference is marked external if a bracket
            // part came just before it or if the sheet text starts with '['. A colon inside the
            // quotes marks it 3-D.
            size_t j = closingQuote(f, i);
            if (j + 1 < n && f[j + 1] == '!') {
                Ref ref;
                ref.sheet = f.substr(i + 1, j - i - 1);
                ref.quoted = true;
                ref.external = afterBracket || (!ref.sheet.empty() && ref.sheet.front() == '[');
                ref.threeD = ref.sheet.find(':') != std::string_view::npos;
                i = reference(i, j + 2, ref);
            } else {
                // Quoted text that is not followed by '!' is copied unchanged.
                j = std::min(n, j + 1);
                out.append(f.substr(i, j - i));
                i = j;
            }
            afterBracket = false;
        } else if (isWordChar(c)) {
            const size_t e = wordEnd(f, i);
            Ref ref;
            ref.external = afterBracket;
            if (e < n && f[e] == '!') {
                ref.sheet = f.substr(i, e - i);
                i = reference(i, e + 1, ref);
            } else if (e + 1 < n && f[e] == ':' && isWordChar(f[e + 1])) {
                const size_t e2 = wordEnd(f, e + 1);
                if (e2 < n && f[e2] == '!') {
                    ref.sheet = f.substr(i, e2 - i);
                    ref.threeD = true;
                    i = reference(i, e2 + 1, ref);
                } else {
                    i = reference(i, i, ref);
                }
            } else {
                i = reference(i, i, ref);
            }
            afterBracket = false;
        } else {
            out += c;
            ++i;
            afterBracket = false;
        }
    }
    return changed;
}

}  // namespace

// Sorting and removing duplicates is what binary_search and lower_bound rely on. A column listed
// twice counts once.
ColumnRemoval::ColumnRemoval(std::vector<int> deleted) : deleted_(std::move(deleted)) {
    std::sort(deleted_.begin(), deleted_.end());
    deleted_.erase(std::unique(deleted_.begin(), deleted_.end()), deleted_.end());
}

bool ColumnRemoval::isDeleted(int column) const {
    return std::binary_search(deleted_.begin(), deleted_.end(), column);
}

// Subtracts the number of deleted columns below column. With {3,5} deleted, 2 stays 2, 4 becomes 3
// and 6 becomes 4. For a deleted column, the result is the new position of the next surviving
// column.
int ColumnRemoval::moved(int column) const {
    return column - int(std::lower_bound(deleted_.begin(), deleted_.end(), column) - deleted_.begin());
}

// Orders the ends, trims deleted columns off both ends, then maps the surviving ends. With {3,5}
// deleted, 2..6 becomes 2..4, 3..5 becomes 3..3, and 3..3 returns false. Deleted columns inside
// the range only shorten it, through moved().
bool ColumnRemoval::shrink(int& first, int& last) const {
    if (first > last) std::swap(first, last);
    int a = first, b = last;
    while (a <= b && isDeleted(a)) ++a;
    while (b >= a && isDeleted(b)) --b;
    if (a > b) return false;
    first = moved(a);
    last = moved(b);
    return true;
}

// Bijective base 26: 26 becomes "Z" and 28 becomes "AB". Zero or a negative column gives "".
std::string columnName(int column) {
    char letters[8];
    int n = 0;
    while (column > 0 && n < 8) {
        letters[n++] = char('A' + (column - 1) % 26);
        column = (column - 1) / 26;
    }
    std::string s;
    while (n > 0) s.push_back(letters[--n]);
    return s;
}

// c & ~0x20 upper-cases ASCII letters, so "ab" gives 28. Returns 0, which marks an invalid column,
// for empty input, more than 3 characters, a non-letter, or a value above kMaxColumn.
int columnNumber(std::string_view letters) {
    if (letters.empty() || letters.size() > 3) return 0;
    int n = 0;
    for (char c : letters) {
        if (!isLetter(c)) return 0;
        n = n * 26 + ((c & ~0x20) - 'A' + 1);
    }
    return n <= kMaxColumn ? n : 0;
}

// External references and whole-row references never change. For a 3-D reference, only its two end
// sheets are checked: a removal on either one makes the whole result Unsupported, and otherwise
// the reference is kept. An unqualified reference belongs to hostSheet, and it is kept when
// hostSheet is empty.
FormulaShift shiftFormula(std::string_view formula, const FormulaPlace& place, std::string& out,
                          bool* wholeRefError) {
    bool unsupported = false;
    const RefVisitor visit = [&](const Ref& ref, std::string& replacement) {
        if (ref.external) return false;
        if (!ref.first.hasColumn) return false;  // whole rows never move sideways
        const ColumnRemoval* removal = nullptr;
        if (ref.threeD) {
            std::string names = ref.quoted ? unquoteSheet(ref.sheet) : std::string(ref.sheet);
            const size_t colon = names.find(':');
            if (place.removalOf(std::string_view(names).substr(0, colon)) ||
                place.removalOf(std::string_view(names).substr(colon + 1)))
                unsupported = true;
            return false;
        }
        if (ref.sheet.empty()) {
            if (place.hostSheet.empty()) return false;
            removal = place.removalOf(place.hostSheet);
        } else {
            removal = ref.quoted ? place.removalOf(unquoteSheet(ref.sheet)) : place.removalOf(ref.sheet);
        }
        if (!removal || removal->empty()) return false;
        // A deleted column becomes #REF!, and any other column moves left. Absolute markers are
        // kept and do not stop the move: with column 2 deleted, "$D$4" becomes "$C$4".
        if (!ref.area) {
            if (removal->isDeleted(ref.first.column)) {
                replacement = "#REF!";
                return true;
            }
            const int to = removal->moved(ref.first.column);
            if (to == ref.first.column) return false;
            RefPart p = ref.first;
            p.column = to;
            replacement = partText(p);
            return true;
        }
        // Whole parts, rows included, are swapped so that a holds the lower column. With column 2
        // deleted, "A1:C3" becomes "A1:B3" and "B1:B9" becomes #REF!.
        RefPart a = ref.first, b = ref.last;
        if (a.column > b.column) std::swap(a, b);
        int first = a.column, last = b.column;
        if (!removal->shrink(first, last)) {
            replacement = "#REF!";
            return true;
        }
        if (first == a.column && last == b.column) return false;
        a.column = first;
        b.column = last;
        replacement = partText(a) + ":" + partText(b);
        return true;
    };
    bool whole = false;
    const bool changed = walkFormula(formula, out, visit, &whole);
    // In this case *wholeRefError is left unwritten.
    if (unsupported) return FormulaShift::Unsupported;
    // This is true only when the formula was a single reference that became #REF!, for example
    // "B2" with column 2 deleted.
    if (wholeRefError) *wholeRefError = changed && whole && out.size() >= 5 &&
                                        out.compare(out.size() - 5, 5, "#REF!") == 0;
    return changed ? FormulaShift::Changed : FormulaShift::Unchanged;
}

// Moves relative parts by rows and columns and keeps absolute parts. Every non-external reference
// is rebuilt from its parsed parts, and a reference whose moved part leaves the grid becomes
// #REF!. With rows 1 and columns 1, "A1+$B$2" becomes "B2+$B$2". With columns -1, "A1" moves to
// column 0 and becomes #REF!.
std::string translateFormula(std::string_view formula, int rows, int columns) {
    const RefVisitor visit = [&](const Ref& ref, std::string& replacement) {
        if (ref.external) return false;
        auto move = [&](RefPart p, bool& bad) {
            if (p.hasColumn && !p.columnAbsolute) p.column += columns;
            if (p.hasRow && !p.rowAbsolute) p.row += rows;
            if ((p.hasColumn && (p.column < 1 || p.column > kMaxColumn)) ||
                (p.hasRow && (p.row < 1 || p.row > kMaxRow)))
                bad = true;
            return p;
        };
        bool bad = false;
        const RefPart a = move(ref.first, bad);
        const RefPart b = ref.area ? move(ref.last, bad) : a;
        if (bad) {
            replacement = "#REF!";
            return true;
        }
        replacement = ref.area ? partText(a) + ":" + partText(b) : partText(a);
        return true;
    };
    std::string out;
    walkFormula(formula, out, visit, nullptr);
    return out;
}

// Both ends must be full cells. $ markers are accepted and dropped. The ends are normalized, so
// "C5:A1" gives rows 1..5 and columns 1..3.
bool parseRange(std::string_view text, CellRange& range) {
    const size_t colon = text.find(':');
    RefPart a, b;
    if (!parsePart(text.substr(0, colon), a) || !a.hasColumn || !a.hasRow) return false;
    if (colon == std::string_view::npos) {
        b = a;
    } else if (!parsePart(text.substr(colon + 1), b) || !b.hasColumn || !b.hasRow) {
        return false;
    }
    range.firstRow = std::min(a.row, b.row);
    range.lastRow = std::max(a.row, b.row);
    range.firstColumn = std::min(a.column, b.column);
    range.lastColumn = std::max(a.column, b.column);
    return true;
}

// Writes no $ markers, and writes a single cell when both ends are equal, for example "B2".
std::string rangeText(const CellRange& r) {
    std::string s = columnName(r.firstColumn);
    s.append(std::to_string(r.firstRow));
    if (r.firstRow != r.lastRow || r.firstColumn != r.lastColumn) {
        s.push_back(':');
        s.append(columnName(r.lastColumn));
        s.append(std::to_string(r.lastRow));
    }
    return s;
}

// Items are separated by spaces. With column 2 deleted, "A1:C3 E5 B2" becomes "A1:B3 D5": B2 is
// dropped because it is fully deleted. Items that don't parse are kept verbatim, and runs of
// spaces collapse to one.
std::string shiftRangeList(std::string_view list, const ColumnRemoval& removal) {
    std::string out;
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] == ' ') ++i;
        size_t j = i;
        while (j < list.size() && list[j] != ' ') ++j;
        if (j > i) {
            const std::string_view item = list.substr(i, j - i);
            CellRange r;
            std::string piece;
            if (parseRange(item, r)) {
                if (removal.shrink(r.firstColumn, r.lastColumn)) piece = rangeText(r);
            } else {
                piece = std::string(item);
            }
            if (!piece.empty()) {
                if (!out.empty()) out += ' ';
                out += piece;
            }
        }
        i = j;
    }
    return out;
}

}  // namespace corrivo::editing
