// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/KeyNormalisation.h"

#include <opencc/Config.hpp>
#include <opencc/Conversion.hpp>
#include <opencc/ConversionChain.hpp>
#include <opencc/Converter.hpp>
#include <opencc/Dict.hpp>
#include <opencc/DictEntry.hpp>
#include <opencc/DictGroup.hpp>
#include <opencc/Exception.hpp>
#include <opencc/Lexicon.hpp>
#include <opencc/MaxMatchSegmentation.hpp>

#include <iconv.h>

#include <algorithm>
#include <bitset>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/PatternMatcher.h"
#include "engine/TextRules.h"
#include "engine/Utf8.h"

namespace corrivo {

namespace {

using utf8::kInvalid;

// The UTF-8 character at text[i]; `length` gets its byte count. An invalid
// byte gives kInvalid and length 1, so it is kept byte by byte as it stands.
char32_t decode(std::string_view text, size_t i, size_t& length) {
    const utf8::Char c = utf8::decode(text, i);
    length = size_t(c.length);
    return c.codePoint;
}

void encode(std::string& out, char32_t cp) { utf8::append(out, cp); }

// Format (Cf) and control (Cc) characters and the line and paragraph
// separators: removed by the invisible fold.
bool isInvisible(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    if (c < 0xAD) return false;
    return c == 0xAD || (c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD || c == 0x70F ||
           (c >= 0x890 && c <= 0x891) || c == 0x8E2 || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) ||
           c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || c == 0x110BD || c == 0x110CD ||
           (c >= 0x13430 && c <= 0x1343F) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
           c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F);
}

// Space separators other than U+0020 and U+3000 (which are always removed):
// no-break, figure, thin, hair and other spaces.
bool isOtherSpace(char32_t c) {
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F;
}

// The characters GB 2312 holds: every two-byte code (rows 0xA1-0xF7,
// cells 0xA1-0xFE) decoded once through iconv.
class Gb2312Set {
public:
    Gb2312Set() {
        iconv_t cd = iconv_open("UTF-32LE", "GB2312");
        if (cd == iconv_t(-1)) return;
        for (unsigned row = 0xA1; row <= 0xF7; ++row)
            for (unsigned cell = 0xA1; cell <= 0xFE; ++cell) {
                char in[2] = {char(row), char(cell)};
                unsigned char out[8];
                char* inp = in;
                char* outp = reinterpret_cast<char*>(out);
                size_t inLeft = 2, outLeft = sizeof out;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1) || outLeft != 4) continue;
                const char32_t c = char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 |
                                   char32_t(out[3]) << 24;
                if (c < 0x10000) bits_[c] = true;
            }
        iconv_close(cd);
        loaded_ = true;
    }
    bool loaded() const { return loaded_; }
    bool contains(char32_t c) const { return c < 0x10000 && bits_[c]; }

private:
    std::bitset<0x10000> bits_;
    bool loaded_ = false;
};

// OpenCC's traditional-to-simplified conversion, with two short cuts that
// give exactly its result:
//  * the characters that can make it change a text: for each dictionary
//    entry whose conversion differs from its key, the key's characters where
//    the two differ (all of them when the lengths differ). A text holding
//    none of them converts to itself.
//  * OpenCC segments a text by the longest phrase at each place and converts
//    each segment by the longest entry. A text that holds no phrase (a key
//    of more than one character) therefore converts character by character
//    through the single-character entries, the first dictionary's first.
//
// One change to OpenCC's result: a character whose conversion alone could
// join two different names is held, that is kept as it is unless a word of
// OpenCC's dictionaries that holds it says what it becomes there. It is held
// when
//  * it is itself a standard simplified character (in GB 2312): 乾 stays, as
//    王乾 and 王干 are different people; so do 於 (於 ≠ 于) and 後;
//  * OpenCC's dictionary gives it more than one simplified form in GB 2312,
//    so which one is meant depends on the word: 瀋 (沈 in 瀋陽, 渖 elsewhere;
//    沈 is a surname of its own), 餘 (余 / 馀), 鍾 (钟 / 锺).
// A character whose other forms lie outside GB 2312 still folds (開 → 开
// beside the rare 𫔭), as do 張 → 张, 麗 → 丽, 髮 → 发 and the like.
// The words that decide for a held character: the phrases of the conversion
// (乾隆 stays) and the traditional spellings of the simplified-to-traditional
// phrases (乾燥 is the spelling of 干燥, so 乾燥 → 干燥; 瀋陽 → 沈阳); where
// several such words cover the character, the longest decides. Each held
// character looks its words up by their shapes, a few hash look-ups.
class VariantData {
public:
    VariantData() {
        try {
            const Gb2312Set gb2312;
            if (!gb2312.loaded()) throw std::runtime_error("无法读取 GB 2312 字符集（iconv）");
            opencc::Config config;
            converter_ = config.NewFromFile("t2s.json");
            std::vector<std::string> phrases;
            auto addLexicon = [&](const opencc::DictPtr& dict) {
                const opencc::LexiconPtr lexicon = dict->GetLexicon();  // held for the loop
                for (const auto& entry : *lexicon) {
                    const std::string key = entry->Key(), value = entry->GetDefault();
                    addChanging(key, value);
                    const auto k = codePoints(key);
                    if (k.size() > 1)
                        phrases.push_back(key);
                    else if (k.size() == 1 && key != value && !held(k[0]) &&
                             !holds(gb2312, k[0], entry->Values()))
                        characters_.emplace(k[0], value);  // the first dictionary's entry stays
                }
            };
            for (const auto& conversion : converter_->GetConversionChain()->GetConversions()) {
                const opencc::DictPtr dict = conversion->GetDict();
                if (const auto group = std::dynamic_pointer_cast<opencc::DictGroup>(dict)) {
                    for (const auto& member : group->GetDicts()) addLexicon(member);
                } else {
                    addLexicon(dict);
                }
            }
            // The segmentation's phrases (the same dictionary in OpenCC's
            // configuration, but it decides where segments end).
            if (const auto segmentation =
                    std::dynamic_pointer_cast<opencc::MaxMatchSegmentation>(converter_->GetSegmentation())) {
                const opencc::LexiconPtr lexicon = segmentation->GetDict()->GetLexicon();
                for (const auto& entry : *lexicon)
                    if (codePoints(entry->Key()).size() > 1) phrases.push_back(entry->Key());
                segmentation_ = segmentation->GetDict();
            }
            if (!segmentation_) throw std::runtime_error("OpenCC 的繁简转换没有词组切分");
            addSpellings(config);
            phrases_.build(phrases, false);
        } catch (const std::exception& e) {
            converter_.reset();
            reason_ = e.what();
        }
    }

    bool available() const { return converter_ != nullptr; }
    const std::string& reason() const { return reason_; }

    bool mayChange(char32_t c) const {
        if (c < 0x80) return false;
        if (c < 0x10000) return bmp_[c];
        return std::binary_search(astral_.begin(), astral_.end(), c);
    }

    // The conversion of `text`: OpenCC's phrases by OpenCC's longest-phrase
    // segmentation, every other character through the single-character map.
    // Bytes that are not UTF-8 stay as they are.
    std::string convert(const std::string& text) const {
        std::string out;
        out.reserve(text.size());
        const bool phrases = phrases_.containsAny(text);
        size_t length;
        for (size_t i = 0; i < text.size(); i += length) {
            if (phrases) {
                const auto matched = segmentation_->MatchPrefix(text.data() + i, text.size() - i);
                if (!matched.IsNull() && matched.Get()->KeyLength() > 0) {
                    const std::string key = matched.Get()->Key();
                    length = key.size();
                    out += convertPhrase(key);
                    continue;
                }
            }
            const char32_t c = decode(text, i, length);
            if (c < 0x80 || c == kInvalid) {
                out.append(text, i, length);
            } else if (const auto it = characters_.find(c); it != characters_.end()) {
                out += it->second;
            } else if (const auto word = spellings_.find(c); word != spellings_.end()) {
                out += inWord(text, i, word->second).value_or(std::string(text, i, length));
            } else {
                out.append(text, i, length);
            }
        }
        return out;
    }

    // Whether the single character `c` is kept as it is outside phrases.
    bool held(char32_t c) const { return heldCharacters_.count(c) > 0; }

private:
    // The traditional words that hold one held character: their shapes
    // (the character's byte offset in the word, the word's byte length),
    // longest word first, and for each word and offset what the character
    // becomes there.
    struct HeldWords {
        std::vector<std::pair<size_t, size_t>> shapes;
        std::unordered_map<std::string_view, std::vector<std::pair<size_t, std::string>>> words;
    };

    // The simplified-to-traditional phrases, read backwards: every
    // traditional spelling that holds a held character, filed under it.
    void addSpellings(opencc::Config& config) {
        const opencc::ConverterPtr s2t = config.NewFromFile("s2t.json");
        const auto segmentation = std::dynamic_pointer_cast<opencc::MaxMatchSegmentation>(s2t->GetSegmentation());
        if (!segmentation) throw std::runtime_error("OpenCC 的简繁转换没有词组切分");
        const opencc::LexiconPtr lexicon = segmentation->GetDict()->GetLexicon();
        for (const auto& entry : *lexicon) {
            const auto simplified = codePoints(entry->Key());
            for (const std::string& spelling : entry->Values()) {
                const auto traditional = codePoints(spelling);
                if (traditional.size() != simplified.size() || traditional.size() < 2) continue;
                size_t offset = 0;
                for (size_t k = 0; k < traditional.size(); ++k) {
                    std::string one;
                    encode(one, traditional[k]);
                    if (held(traditional[k])) {
                        std::string to;
                        encode(to, simplified[k]);
                        HeldWords& words = spellings_[traditional[k]];
                        const std::string_view word = *wordStore_.insert(spelling).first;
                        auto& at = words.words[word];
                        if (std::none_of(at.begin(), at.end(), [&](const auto& p) { return p.first == offset; }))
                            at.emplace_back(offset, std::move(to));
                        words.shapes.emplace_back(offset, word.size());
                    }
                    offset += one.size();
                }
            }
        }
        for (auto& entry : spellings_) {
            auto& shapes = entry.second.shapes;
            std::sort(shapes.begin(), shapes.end(), [](const auto& a, const auto& b) {
                return a.second != b.second ? a.second > b.second : a.first < b.first;
            });
            shapes.erase(std::unique(shapes.begin(), shapes.end()), shapes.end());
        }
    }

    // What the held character at text[i] becomes in the longest word of
    // `words` that covers it there; nothing when none does.
    static std::optional<std::string> inWord(const std::string& text, size_t i, const HeldWords& words) {
        for (const auto& [offset, size] : words.shapes) {
            if (offset > i || i - offset + size > text.size()) continue;
            const auto it = words.words.find(std::string_view(text).substr(i - offset, size));
            if (it == words.words.end()) continue;
            for (const auto& [at, simplified] : it->second)
                if (at == offset) return simplified;
        }
        return std::nullopt;
    }

    // A phrase as OpenCC's conversion chain converts it.
    std::string convertPhrase(const std::string& phrase) const {
        std::string out = phrase;
        for (const auto& conversion : converter_->GetConversionChain()->GetConversions())
            out = conversion->Convert(out);
        return out;
    }

    // Whether the single-character entry `c` → `values` is held (see above);
    // a held character is remembered.
    bool holds(const Gb2312Set& gb2312, char32_t c, const std::vector<std::string>& values) {
        int standard = 0;
        for (const std::string& v : values) {
            const auto cps = codePoints(v);
            if (cps.size() == 1 && cps[0] != c && gb2312.contains(cps[0])) ++standard;
        }
        const bool keep = gb2312.contains(c) || standard > 1;
        if (keep) heldCharacters_.insert(c);
        return keep;
    }

    static std::vector<char32_t> codePoints(const std::string& s) {
        std::vector<char32_t> out;
        size_t length;
        for (size_t i = 0; i < s.size(); i += length) out.push_back(decode(s, i, length));
        return out;
    }

    void mark(char32_t c) {
        if (c == kInvalid || c < 0x80) return;
        if (c < 0x10000) {
            bmp_[c] = true;
        } else {
            astral_.insert(std::upper_bound(astral_.begin(), astral_.end(), c), c);
        }
    }

    void addChanging(const std::string& key, const std::string& value) {
        if (key == value) return;
        const auto k = codePoints(key), v = codePoints(value);
        for (size_t i = 0; i < k.size(); ++i)
            if (k.size() != v.size() || k[i] != v[i]) mark(k[i]);
    }

    opencc::ConverterPtr converter_;
    std::string reason_;
    opencc::DictPtr segmentation_;
    PatternMatcher phrases_;
    std::unordered_map<char32_t, std::string> characters_;
    std::unordered_set<char32_t> heldCharacters_;
    std::unordered_set<std::string> wordStore_;  // the words HeldWords views
    std::unordered_map<char32_t, HeldWords> spellings_;
    std::bitset<0x10000> bmp_;
    std::vector<char32_t> astral_;
};

const VariantData& variantData() {
    static const VariantData data;
    return data;
}

}  // namespace

void appendKey(std::string& out, std::string_view text, const KeyNormalisation& rules) {
    if (!rules.any()) {
        appendStripped(out, text);
        return;
    }
    const size_t start = out.size();
    bool mayChange = false;
    const VariantData* variants = rules.variant ? &variantData() : nullptr;
    size_t length;
    for (size_t i = 0; i < text.size(); i += length) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            length = 1;
            if (b == ' ' || (rules.invisible && (b < 0x20 || b == 0x7F))) continue;
            out.push_back(rules.letterCase && b >= 'A' && b <= 'Z' ? char(b + 32) : char(b));
            continue;
        }
        char32_t c = decode(text, i, length);
        if (c == kInvalid) {
            out.push_back(char(b));
            continue;
        }
        if (c == 0x3000) continue;
        if (rules.invisible && (isInvisible(c) || isOtherSpace(c))) continue;
        if (rules.width && c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
        if (rules.letterCase) {
            if (c >= 'A' && c <= 'Z') c += 32;
            else if (c >= 0xFF21 && c <= 0xFF3A) c += 32;
        }
        if (variants && variants->mayChange(c)) mayChange = true;
        encode(out, c);
    }
    if (mayChange && variants->available()) {
        const std::string converted = variants->convert(out.substr(start));
        out.replace(start, std::string::npos, converted);
    }
}

std::string keyOf(std::string_view text, const KeyNormalisation& rules) {
    std::string out;
    out.reserve(text.size());
    appendKey(out, text, rules);
    return out;
}

namespace {
constexpr const char* kLabels[kNormalisationCount] = {"忽略全角半角", "忽略大小写", "忽略不可见字符", "繁简视为相同"};
constexpr const char* kWords[kNormalisationCount] = {"width", "case", "invisible", "variant"};
}  // namespace

const char* normalisationLabel(int index) { return kLabels[index]; }
const char* normalisationWord(int index) { return kWords[index]; }

bool& normalisationFlag(KeyNormalisation& rules, int index) {
    bool* flags[kNormalisationCount] = {&rules.width, &rules.letterCase, &rules.invisible, &rules.variant};
    return *flags[index];
}

bool normalisationFlag(const KeyNormalisation& rules, int index) {
    return normalisationFlag(const_cast<KeyNormalisation&>(rules), index);
}

std::string normalisationLabels(const KeyNormalisation& rules) {
    std::string out;
    for (int i = 0; i < kNormalisationCount; ++i) {
        if (!normalisationFlag(rules, i)) continue;
        if (!out.empty()) out += "、";
        out += kLabels[i];
    }
    return out;
}

bool variantDataAvailable(std::string* reason) {
    const VariantData& data = variantData();
    if (reason) *reason = data.reason();
    return data.available();
}

}  // namespace corrivo
