// SPDX-License-Identifier: GPL-3.0-or-later
// Key normalisation: optional folds applied to the key texts of both sides
// of a comparison, so that keys differing only in form still match. They
// change only what is compared, never what is shown or exported.
//
// With every fold off, a key is exactly the space-stripped text of the
// TextRules; each fold on adds to that:
//  * width      full-width ASCII (U+FF01–U+FF5E) to half-width, the
//               ideographic space to a space (which is then removed);
//  * letterCase letters to lower case, ASCII and full-width Latin;
//  * invisible  format and control characters removed (zero-width spaces and
//               joiners, BOM, soft hyphen, direction marks, tabs, line
//               breaks …), every other space separator (no-break spaces
//               among them) treated as a space and so removed;
//  * variant    traditional characters to simplified ones by OpenCC's
//               traditional-to-simplified conversion with its phrase
//               dictionaries (乾燥 → 干燥, while 乾隆 stays), except that a
//               character whose conversion alone could join different names
//               (乾 of 王乾, 於, 瀋) is kept unless such a word says what it
//               becomes.
#pragma once

#include <string>
#include <string_view>

namespace corrivo {

struct KeyNormalisation {
    bool width = false;       // 忽略全角半角
    bool letterCase = false;  // 忽略大小写
    bool invisible = false;   // 忽略不可见字符
    bool variant = false;     // 繁简视为相同

    bool any() const { return width || letterCase || invisible || variant; }
    bool operator==(const KeyNormalisation&) const = default;

    static KeyNormalisation all() { return KeyNormalisation{true, true, true, true}; }
};

// Begins the note on a found key cell that matched only after normalisation;
// the query's text follows.
inline constexpr const char* kNormalisedNote = "规范化后相同：";

// Appends the key of `text` under `rules` to `out`.
void appendKey(std::string& out, std::string_view text, const KeyNormalisation& rules);
std::string keyOf(std::string_view text, const KeyNormalisation& rules);

// The folds' names, in the order above: the window's labels ("忽略全角半角"
// …) and the command line's words ("width", "case", "invisible", "variant").
inline constexpr int kNormalisationCount = 4;
const char* normalisationLabel(int index);
const char* normalisationWord(int index);
bool& normalisationFlag(KeyNormalisation& rules, int index);
bool normalisationFlag(const KeyNormalisation& rules, int index);
// The labels of the folds that are on, joined by "、" ("" when none is).
std::string normalisationLabels(const KeyNormalisation& rules);

// Whether OpenCC's traditional-to-simplified data could be loaded (it is
// loaded once, on first use). When it could not, `reason` gets OpenCC's
// message and the variant fold leaves texts as they are.
bool variantDataAvailable(std::string* reason = nullptr);

}  // namespace corrivo
