// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/SheetNames.h"

#include <cstdint>

#include "engine/Utf8.h"

namespace corrivo::office {

namespace {

using utf8::kInvalid;

// Decodes one UTF-8 character at `pos`; advances `pos` past it. Returns
// kInvalid (advancing one byte) for a byte that starts no well-formed
// character.
char32_t decode(std::string_view s, size_t& pos) {
    const utf8::Char c = utf8::decode(s, pos);
    // Consumes `c.length` bytes: one for a byte that starts no well-formed character, as the
    // comment above says.
    pos += size_t(c.length);
    return c.codePoint;
}

// Lower-cases capitals of ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic and full-width Latin;
// every other code point comes back unchanged.
char32_t foldCase(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c < 0xC0) return c;
    // Covers U+00C0–U+00DE: Ä (U+00C4) becomes U+00E4, × (U+00D7) is kept, and U+00DF lies outside
    // the range and stays as it is.
    if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;  // Latin-1, except ×
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A: upper/lower pairs, upper case even in these runs …
        if ((c <= 0x137 && c != 0x130 && c != 0x131) || (c >= 0x14A && c <= 0x177))
            return (c % 2 == 0) ? c + 1 : c;
        // … and odd in these.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c % 2 == 1) ? c + 1 : c;
        if (c == 0x178) return 0xFF;  // Ÿ
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;  // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;                // Cyrillic
    // Shifts U+0400–U+040F to U+0450–U+045F, so U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;  // full-width Latin
    return c;
}

}  // namespace

// ASCII bytes count one unit each without decoding. Code points from U+10000 up count two, as a
// surrogate pair, and an invalid byte counts one. "a😀" gives 1 + 2 = 3.
size_t utf16Length(std::string_view utf8) {
    size_t units = 0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        const auto b = static_cast<uint8_t>(utf8[pos]);
        if (b < 0x80) {
            ++pos;
            ++units;
            continue;
        }
        const char32_t cp = decode(utf8, pos);
        units += (cp != kInvalid && cp >= 0x10000) ? 2 : 1;
    }
    return units;
}

// The order of checks decides which problem is reported: empty, unwritable, forbidden character,
// too long, apostrophe, reserved. "'a:b" therefore reports ForbiddenCharacter, not Apostrophe.
SheetNameProblem checkSheetName(std::string_view name) {
    if (name.empty()) return SheetNameProblem::Empty;
    size_t pos = 0;
    while (pos < name.size()) {
        const char32_t cp = decode(name, pos);
        if (cp == kInvalid || cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF)
            return SheetNameProblem::Unwritable;
    }
    // All forbidden characters are ASCII, and UTF-8 lead and continuation bytes are all ≥ 0x80, so
    // scanning raw bytes is enough.
    for (char c : name) {
        switch (c) {
            case '[': case ']': case ':': case '*': case '?': case '/': case '\\':
                return SheetNameProblem::ForbiddenCharacter;
            default:
                break;
        }
    }
    if (utf16Length(name) > kMaxSheetNameLength) return SheetNameProblem::TooLong;
    if (name.front() == '\'' || name.back() == '\'') return SheetNameProblem::Apostrophe;
    // Compared after folding, so "HISTORY" and "History" are both refused.
    if (foldSheetName(name) == "history") return SheetNameProblem::Reserved;
    return SheetNameProblem::None;
}

// Invalid bytes are copied unchanged rather than dropped, so names that differ only there still
// fold differently.
std::string foldSheetName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    size_t pos = 0;
    while (pos < name.size()) {
        const size_t start = pos;
        const char32_t cp = decode(name, pos);
        if (cp == kInvalid)
            out.append(name.substr(start, pos - start));
        else
            utf8::append(out, foldCase(cp));
    }
    return out;
}

bool sameSheetName(std::string_view a, std::string_view b) {
    return foldSheetName(a) == foldSheetName(b);
}

// Checks the name's own rules first, then compares its folded form with every other current name.
// Index `index` itself is skipped, so renaming a sheet to a case variant of its own name passes.
SheetNameProblem checkRename(const std::vector<std::string>& current, size_t index,
                             std::string_view name) {
    const SheetNameProblem own = checkSheetName(name);
    if (own != SheetNameProblem::None) return own;
    const std::string folded = foldSheetName(name);
    for (size_t i = 0; i < current.size(); ++i) {
        if (i != index && foldSheetName(current[i]) == folded) return SheetNameProblem::Duplicate;
    }
    return SheetNameProblem::None;
}

std::string describeSheetNameProblem(SheetNameProblem problem) {
    switch (problem) {
        case SheetNameProblem::None: return "";
        case SheetNameProblem::Empty: return "名称为空";
        case SheetNameProblem::TooLong: return "名称超过 31 个字符";
        case SheetNameProblem::ForbiddenCharacter: return "名称含有 [ ] : * ? / \\ 之一";
        case SheetNameProblem::Apostrophe: return "名称以单引号开头或结尾";
        case SheetNameProblem::Reserved: return "“History”是保留名称";
        case SheetNameProblem::Duplicate: return "与另一个工作表重名（不区分大小写）";
        case SheetNameProblem::Unwritable: return "名称含有控制字符或无效字符";
    }
    return "";
}

std::string temporarySheetName(int number) {
    return "空表" + std::to_string(number);
}

// Every sheet first gets a temporary name, then wanted names replace them in order when
// `checkRename` accepts them. For wanted {"A", "a"}, "A" is taken and "a" duplicates it, leaving
// "空表2". For wanted {"空表2", "x"}, the first clashes with the second sheet's temporary name and
// stays "空表1".
std::vector<std::string> assignSheetNames(const std::vector<std::string>& wanted) {
    std::vector<std::string> names;
    names.reserve(wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) names.push_back(temporarySheetName(int(i) + 1));
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (checkRename(names, i, wanted[i]) == SheetNameProblem::None) names[i] = wanted[i];
    }
    return names;
}

}  // namespace corrivo::office
