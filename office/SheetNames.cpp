// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/SheetNames.h"

#include <cstdint>

#include "office/Codepage.h"

namespace corrivo::office {

namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at `pos`; advances `pos` past it. Returns
// kInvalid (advancing one byte) for a malformed, overlong or surrogate
// sequence.
char32_t decode(std::string_view s, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kInvalid;
    }
    if (pos + length > s.size()) {
        ++pos;
        return kInvalid;
    }
    for (int i = 1; i < length; ++i) {
        const uint8_t b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kInvalid;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kInvalid;
    }
    pos += length;
    return cp;
}

char32_t foldCase(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c < 0xC0) return c;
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
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;  // full-width Latin
    return c;
}

}  // namespace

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

SheetNameProblem checkSheetName(std::string_view name) {
    if (name.empty()) return SheetNameProblem::Empty;
    size_t pos = 0;
    while (pos < name.size()) {
        const char32_t cp = decode(name, pos);
        if (cp == kInvalid || cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF)
            return SheetNameProblem::Unwritable;
    }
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
    if (foldSheetName(name) == "history") return SheetNameProblem::Reserved;
    return SheetNameProblem::None;
}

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
            appendUtf8(out, foldCase(cp));
    }
    return out;
}

bool sameSheetName(std::string_view a, std::string_view b) {
    return foldSheetName(a) == foldSheetName(b);
}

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
