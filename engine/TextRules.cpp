// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TextRules.h"

#include <algorithm>
#include <cstring>

namespace corrivo {

namespace {
// U+3000 in UTF-8.
constexpr unsigned char kIdeo0 = 0xE3, kIdeo1 = 0x80, kIdeo2 = 0x80;

// Length of the UTF-8 sequence starting with lead byte `b` (1 for stray bytes,
// so malformed text is still walked one byte at a time).
inline size_t sequenceLength(unsigned char b) {
    // The length comes from the lead byte alone and the following bytes are not checked; ASCII and
    // continuation bytes (below 0xC0) both give 1, so a search that steps by this length never
    // lands inside a well-formed multibyte character. For example, 0xE4 (lead of most CJK) gives
    // 3.
    if (b < 0xC0) return 1;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    return 4;
}

// Only 'A'–'Z' shift by 32; bytes of 0x80 and above stay as they are, so UTF-8 sequences are never
// altered by folding.
inline char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
}  // namespace

void appendStripped(std::string& out, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == ' ') {
            ++i;
            continue;
        }
        // The triple is skipped only when all three bytes are present; an E3 at the very end, or
        // an E3 that begins another character, is copied like any other byte.
        if (b == kIdeo0 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == kIdeo1 &&
            static_cast<unsigned char>(text[i + 2]) == kIdeo2) {
            i += 3;
            continue;
        }
        // Copy up to the next candidate byte in one go.
        size_t j = i + 1;
        while (j < text.size() && text[j] != ' ' && static_cast<unsigned char>(text[j]) != kIdeo0) ++j;
        out.append(text.data() + i, j - i);
        i = j;
    }
}

// Uses the same two tests as appendStripped, but returns at the first byte that would be kept;
// empty text counts as blank.
bool isBlank(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == ' ') {
            ++i;
        } else if (b == kIdeo0 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == kIdeo1 &&
                   static_cast<unsigned char>(text[i + 2]) == kIdeo2) {
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = foldAscii(c);
    return out;
}

std::string stripSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendStripped(out, text);
    return out;
}

// Candidate starts advance by whole UTF-8 sequences. `last` keeps text[i + k] inside the text for
// every k below part.size(). If a step jumps past `last`, the loop simply ends.
bool containsText(std::string_view text, std::string_view part, bool ignoreCase) {
    if (part.empty()) return !text.empty();
    if (part.size() > text.size()) return false;
    const size_t last = text.size() - part.size();
    // For example, text "中a" (E4 B8 AD 61) and part "a": last = 3, so i goes 0 then 3, and the
    // bytes match at 3.
    for (size_t i = 0; i <= last; i += sequenceLength(static_cast<unsigned char>(text[i]))) {
        if (ignoreCase) {
            size_t k = 0;
            while (k < part.size() && foldAscii(text[i + k]) == foldAscii(part[k])) ++k;
            if (k == part.size()) return true;
        } else if (std::memcmp(text.data() + i, part.data(), part.size()) == 0) {
            return true;
        }
    }
    return false;
}

// Reuses one buffer for every cell. The first match in row-then-column order wins, and the default
// KeyColumn (row −1) means not found.
KeyColumn findKeyColumn(const Table& table, std::string_view header, bool fuzzy) {
    const int rows = std::min(table.rowCount(), 10);
    std::string s;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            s.clear();
            appendStripped(s, table.cell(r, c));
            if (fuzzy ? containsText(s, header, false) : s == header) return KeyColumn{r, c};
        }
    }
    return KeyColumn{};
}

bool isNonEmpty(const Table& table, TableRole role) {
    // With one row or none, lastRow is 0 or below, the loop never runs, and the table counts as
    // empty.
    const int lastRow = std::min(table.rowCount() - 1, 10);
    const bool serialColumn = role == TableRole::Source && table.isColumnReadOnly(0);
    const int firstColumn = serialColumn ? 1 : 0;
    for (int r = 1; r <= lastRow; ++r)
        for (int c = firstColumn; c < table.columnCount(); ++c) {
            if (!isBlank(table.cell(r, c))) return true;
        }
    return false;
}

// Each non-ASCII character counts 2 whatever its byte length. The min keeps a sequence cut short
// at the end from stepping past the text. For example, "a中" gives 1 + 2 = 3.
int displayLength(std::string_view text) {
    int length = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            length += 1;
            ++i;
        } else {
            length += 2;
            i += std::min(sequenceLength(b), text.size() - i);
        }
    }
    return length;
}

}  // namespace corrivo
