// SPDX-License-Identifier: GPL-3.0-or-later
// Key normalisation: the key function fold by fold, then every extraction
// mode on the same dirty keys, with the fold off and on.
#include <gtest/gtest.h>
#include <opencc/Config.hpp>
#include <opencc/Conversion.hpp>
#include <opencc/ConversionChain.hpp>
#include <opencc/Converter.hpp>
#include <opencc/Dict.hpp>
#include <opencc/DictEntry.hpp>
#include <opencc/Lexicon.hpp>

#include <map>
#include <random>

#include "engine/EngineFixture.h"
#include "engine/KeyNormalisation.h"
#include "engine/ResultTables.h"
#include "engine/TextRules.h"

namespace corrivo {
namespace {

using testing::EngineFixture;
using testing::Rows;

KeyNormalisation only(int fold) {
    KeyNormalisation rules;
    normalisationFlag(rules, fold) = true;
    return rules;
}
constexpr int kWidth = 0, kCase = 1, kInvisible = 2, kVariant = 3;

TEST(KeyNormalisation, EachFoldAlone) {
    const struct {
        int fold;
        const char* text;
        const char* key;
    } cases[] = {
        {kWidth, "１１０１０１", "110101"},
        {kWidth, "ＡＢｃ", "ABc"},  // width keeps the case
        {kWidth, "＋８６　１３８", "+86138"},
        {kWidth, "～！（）", "~!()"},
        {kWidth, "￥５", "￥5"},  // outside U+FF01–U+FF5E
        {kCase, "11010119900307123X", "11010119900307123x"},
        {kCase, "ＡＢｃ", "ａｂｃ"},  // full-width letters fold, stay full-width
        {kCase, "ΣΑ", "ΣΑ"},      // other scripts are left alone
        {kInvisible, "张\u200B三", "张三"},
        {kInvisible, "\uFEFF张三", "张三"},
        {kInvisible, "张\u00A0三", "张三"},
        {kInvisible, "张\u202F三\u2009", "张三"},
        {kInvisible, "张\u200C\u200D三\u00AD", "张三"},
        {kInvisible, "a\tb\r\nc\x7F", "abc"},
        {kInvisible, "\u2060\u200E\u202Ea", "a"},
        {kVariant, "張三", "张三"},
        {kVariant, "頭髮", "头发"},
        {kVariant, "乾燥", "干燥"},
        {kVariant, "乾隆", "乾隆"},  // the phrase keeps 乾
        {kVariant, "张三", "张三"},
        {kVariant, "ＡＢ", "ＡＢ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(normalisationLabel(c.fold)) + " " + c.text);
        EXPECT_EQ(keyOf(c.text, only(c.fold)), c.key);
        // The other three folds do not do this one's work.
        KeyNormalisation others = KeyNormalisation::all();
        normalisationFlag(others, c.fold) = false;
        if (std::string(c.text) != c.key && keyOf(c.text, others) == keyOf(c.key, others))
            ADD_FAILURE() << "folded without its option";
    }
}

TEST(KeyNormalisation, AllFoldsTogetherAndNone) {
    EXPECT_EQ(keyOf("\uFEFF１１０１０１ １９９００３０７１２３ｘ", KeyNormalisation::all()), "11010119900307123x");
    EXPECT_EQ(keyOf(" 張\u200B三 ", KeyNormalisation::all()), "张三");
    EXPECT_EQ(keyOf("ＡＢ乾燥\u00A0", KeyNormalisation::all()), "ab干燥");
    // With every fold off a key is the space-stripped text, malformed bytes
    // and all.
    for (const char* text : {"  张 三\u3000", "a\tb", "\xFF\xE5\x80", "１\u200B", "張", "\xE3\x80"})
        EXPECT_EQ(keyOf(text, {}), stripSpaces(text)) << text;
    // Malformed bytes survive every fold unchanged.
    EXPECT_EQ(keyOf("\xFF" "A\xE5\x80", KeyNormalisation::all()), "\xFF" "a\xE5\x80");
}

// The variant fold gives what OpenCC's own traditional-to-simplified
// conversion gives, on texts built from its dictionary's keys: whole
// phrases, pieces of them and single characters side by side. Left out are
// the characters the fold holds (those OpenCC converts alone and the fold
// keeps alone); the tests below pin them down.
TEST(KeyNormalisation, VariantFoldIsOpenCCsConversion) {
    opencc::Config config;
    const opencc::ConverterPtr converter = config.NewFromFile("t2s.json");
    const KeyNormalisation variant = only(kVariant);
    const auto holdsHeldCharacter = [&](const std::string& piece) {
        for (size_t i = 0; i < piece.size();) {
            const unsigned char lead = static_cast<unsigned char>(piece[i]);
            const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            const std::string one = piece.substr(i, n);
            if (converter->Convert(one) != one && keyOf(one, variant) == one) return true;
            i += n;
        }
        return false;
    };
    std::vector<std::string> pieces = {"1", "a", "张", "三", "干", "后", "里", "表"};
    size_t heldPieces = 0;
    for (const auto& conversion : converter->GetConversionChain()->GetConversions()) {
        const opencc::LexiconPtr lexicon = conversion->GetDict()->GetLexicon();
        for (const auto& entry : *lexicon) {
            const std::string key = entry->Key();
            // Its first and its last character.
            const unsigned char lead = static_cast<unsigned char>(key[0]);
            size_t last = key.size() - 1;
            while (last > 0 && (static_cast<unsigned char>(key[last]) & 0xC0) == 0x80) --last;
            for (const std::string& piece :
                 {key, key.substr(0, lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1), key.substr(last)}) {
                if (holdsHeldCharacter(piece)) ++heldPieces;
                else pieces.push_back(piece);
            }
        }
    }
    EXPECT_GT(heldPieces, 0u);
    std::mt19937 rng(18);
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        for (int k = 1 + int(rng() % 5); k > 0; --k) text += pieces[rng() % pieces.size()];
        ASSERT_EQ(keyOf(text, variant), converter->Convert(text)) << text;
    }
}

// Converted alone, some characters would join different people: 王乾 is not
// 王干, 於麗 not 于丽, 瀋偉 not 沈伟. Such a character is kept unless a word
// of OpenCC's dictionaries says what it becomes there.
TEST(KeyNormalisation, VariantFoldNeverJoinsDifferentNames) {
    const KeyNormalisation variant = only(kVariant);
    const std::pair<const char*, const char*> keys[] = {
        // itself a standard simplified character (GB 2312)
        {"王乾", "王乾"},
        {"於麗", "於丽"},
        {"王後", "王後"},
        // more than one standard simplified form: 沈 / 渖, 余 / 馀, 钟 / 锺
        {"瀋偉", "瀋伟"},
        {"餘華", "餘华"},
        {"鍾國強", "鍾国强"},
        // the simplified names stay as they are
        {"王干", "王干"},
        {"于丽", "于丽"},
        {"沈伟", "沈伟"},
        // a word says what the character becomes
        {"乾燥", "干燥"},
        {"乾乾淨淨", "干干净净"},
        {"乾隆", "乾隆"},
        {"扭轉乾坤", "扭转乾坤"},
        {"於是", "于是"},
        {"瀋陽", "沈阳"},
        {"瀋陽王乾", "沈阳王乾"},
        {"以後", "以后"},
        // characters with one standard simplified form still fold
        {"張麗", "张丽"},
        {"頭髮", "头发"},
        {"發展", "发展"},
        {"開心", "开心"},
        {"葉傑", "叶杰"},
        {"萬雲", "万云"},
    };
    for (const auto& [text, key] : keys) EXPECT_EQ(keyOf(text, variant), key) << text;
}

TEST(KeyNormalisation, LabelsAndWords) {
    EXPECT_EQ(normalisationLabels({}), "");
    EXPECT_EQ(normalisationLabels(KeyNormalisation::all()), "忽略全角半角、忽略大小写、忽略不可见字符、繁简视为相同");
    EXPECT_EQ(normalisationLabels(only(kInvisible)), "忽略不可见字符");
    EXPECT_STREQ(normalisationWord(kCase), "case");
    EXPECT_TRUE(variantDataAvailable());
}

// ---- every mode on the same keys ------------------------------------------

enum class Mode { Equal, Contains, TwoAnd, TwoOr, AllEqual, NotEqualMerged, NotEqualPerTable, NotContainsMerged };

const struct ModeCase {
    Mode mode;
    const char* name;
} kModes[] = {
    {Mode::Equal, "等同"},
    {Mode::Contains, "包含"},
    {Mode::TwoAnd, "等同且等同"},
    {Mode::TwoOr, "等同或等同"},
    {Mode::AllEqual, "所有等同"},
    {Mode::NotEqualMerged, "不等"},
    {Mode::NotEqualPerTable, "不等 分表提取"},
    {Mode::NotContainsMerged, "不含"},
};

bool containsMode(Mode m) { return m == Mode::Contains || m == Mode::NotContainsMerged; }
bool exclusionMode(Mode m) {
    return m == Mode::NotEqualMerged || m == Mode::NotEqualPerTable || m == Mode::NotContainsMerged;
}

// Runs one query key against one source key in `mode`; whether the source
// row was matched (for exclusion: left out). Every row the result holds
// must be a source row with its original text.
bool matches(Mode mode, const std::string& queryKey, const std::string& sourceKey, const KeyNormalisation& rules) {
    EngineFixture f;
    f.ws.keyNormalisation = rules;
    const std::string cell = containsMode(mode) ? "户" + sourceKey + "家" : sourceKey;
    // Under "or" only the first condition can hold.
    const std::string number = mode == Mode::TwoOr ? "2" : "1";
    const Rows source{{"姓名", "编号", "备注"}, {cell, number, "原文"}, {"无关", "9", "其他"}};
    f.query(1, {{"姓名", "编号"}, {queryKey, "1"}});
    f.source(1, source);
    const bool two = mode == Mode::TwoAnd || mode == Mode::TwoOr;
    f.conditions("姓名", two ? "编号" : "");
    if (mode == Mode::TwoOr) f.join("or");
    if (mode == Mode::Contains) f.operator1("包含");
    if (mode == Mode::NotEqualMerged || mode == Mode::NotEqualPerTable) f.operator1("不等");
    if (mode == Mode::NotContainsMerged) f.operator1("不含");
    f.all(mode == Mode::AllEqual || mode == Mode::NotEqualPerTable);
    f.run();
    const Rows result = f.result(1);
    bool holdsRow = false;
    for (size_t r = 1; r < result.size(); ++r) {
        if (result[r] == source[1]) holdsRow = true;
        else if (result[r] != source[2] && !(result[r][0] == queryKey || result[r][0].empty()))
            ADD_FAILURE() << "unexpected row " << result[r][0];
    }
    if (rules.any()) EXPECT_TRUE(f.ws.status.text.ends_with("（已规范化比对）")) << f.ws.status.text;
    else EXPECT_FALSE(f.ws.status.text.ends_with("（已规范化比对）"));
    return exclusionMode(mode) ? !holdsRow : holdsRow;
}

TEST(KeyNormalisation, EveryModeMatchesDirtyKeysOnlyWithItsFold) {
    const struct {
        int fold;
        const char* query;
        const char* source;
        bool matchesWithFold;
        bool notContainsMatchesAnyway = false;  // "不含" ignores the case of ASCII letters by itself
    } cases[] = {
        {kWidth, "１１０１０１", "110101", true},
        {kWidth, "Ｘ１", "X1", true},
        {kCase, "11010119900307123x", "11010119900307123X", true, true},
        {kCase, "ＡＢＣ", "ａｂｃ", true},  // full-width: not even "不含" folds it by itself
        {kInvisible, "张\u200B三", "张三", true},
        {kInvisible, "\uFEFF李四", "李四", true},
        {kInvisible, "王五", "王\u00A0五", true},
        {kVariant, "張三", "张三", true},
        {kVariant, "乾燥", "干燥", true},
        {kVariant, "乾隆", "干隆", false},  // 乾 of 乾隆 is not 干
        {kVariant, "王乾", "王干", false},  // different people
        {kVariant, "於麗", "于丽", false},
        {kVariant, "瀋偉", "沈伟", false},
        {kVariant, "王麗", "王丽", true},
    };
    for (const auto& m : kModes)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(m.name) + " " + normalisationLabel(c.fold) + " " + c.query + " / " + c.source);
            EXPECT_EQ(matches(m.mode, c.query, c.source, {}),
                      m.mode == Mode::NotContainsMerged && c.notContainsMatchesAnyway);
            EXPECT_EQ(matches(m.mode, c.query, c.source, only(c.fold)), c.matchesWithFold);
        }
}

TEST(KeyNormalisation, FoundKeyThatDiffersCarriesANote) {
    EngineFixture f;
    f.ws.keyNormalisation = KeyNormalisation::all();
    f.query(1, {{"姓名", "编号"}, {"張三", "1"}, {"李四", "２"}, {"王五", "3"}});
    f.source(1, {{"编号", "姓名"}, {"1", "张三"}, {"2", " 李四"}, {"3", "赵六"}});
    f.conditions("姓名", "编号");
    f.join("or");
    f.run();
    const Table& R = f.resultTable(1);
    EXPECT_EQ(f.result(1), (Rows{{"编号", "姓名"}, {"1", "张三"}, {"2", " 李四"}, {"3", "赵六"}}));
    EXPECT_EQ(R.note(1, 1), "规范化后相同：張三");
    EXPECT_EQ(R.note(1, 0), "");  // equal as typed
    EXPECT_EQ(R.note(2, 1), "");  // differs only by a space
    EXPECT_EQ(R.note(2, 0), "规范化后相同：２");
    EXPECT_EQ(R.note(3, 1), "");  // found by the other condition: 王五 ≠ 赵六
    EXPECT_EQ(R.note(3, 0), "");
    EXPECT_EQ(f.ws.status.text, "§文档比对提取结果§  共找到项: 3   未找到项: 0  空查找内容不在统计内（已规范化比对）");
}

// Every mode that copies found rows marks a key cell that satisfied its
// condition only after folding, with the query's text; a key that matched as
// typed (spaces aside) has no note. Source rows: 张三 (found only after
// folding), 張三 (as typed), 李 四 (as typed but for a space).
TEST(KeyNormalisation, EveryModeNotesKeysFoundOnlyAfterFolding) {
    const std::string note = std::string(kNormalisedNote) + "張三";
    const struct {
        const char* name;
        const char* op1;
        const char* op2;  // "" for one condition
        bool all;
        bool contains;             // source keys wrapped as "户…家"
        std::vector<std::string> notes;  // on each result row's key cell, in order
    } cases[] = {
        {"等同", "等同", "", false, false, {note, ""}},
        {"所有等同", "等同", "", true, false, {note, "", ""}},
        {"包含", "包含", "", false, true, {note, "", ""}},
        {"包含 所有", "包含", "", true, true, {note, "", ""}},
        {"等同且等同", "等同", "等同", false, false, {note, ""}},
        {"所有 等同且等同", "等同", "等同", true, false, {note, "", ""}},
        {"包含且等同", "包含", "等同", false, true, {note, "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture f;
        f.ws.keyNormalisation.variant = true;
        const auto key = [&](const std::string& k) { return c.contains ? "户" + k + "家" : k; };
        const bool two = *c.op2 != 0;
        f.query(1, {{"姓名", "号"}, {"張三", "1"}, {"李四", "2"}});
        f.source(1, {{"号", "姓名"}, {"1", key("张三")}, {"1", key("張三")}, {"2", key("李 四")}});
        f.operator1(c.op1);
        if (two) f.operator2(c.op2);
        f.conditions("姓名", two ? "号" : "");
        f.all(c.all);
        f.run();
        const Table& R = f.resultTable(1);
        std::vector<std::string> got;
        for (int r = 1; r < R.rowCount(); ++r)
            if (!R.isEmptyCell(r, 1)) got.push_back(std::string(R.note(r, 1)));
        EXPECT_EQ(got, c.notes);
        for (int r = 1; r < R.rowCount(); ++r) EXPECT_EQ(R.note(r, 0), "") << r;  // 号 matched as typed
    }
}

// The second condition is marked like the first; under "or" only the key
// that found the row, and only when it needed folding.
TEST(KeyNormalisation, BothConditionsAreMarkedInEveryMode) {
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all);
        EngineFixture f;
        f.ws.keyNormalisation.width = true;
        f.query(1, {{"姓名", "号"}, {"王五", "１２"}, {"赵六", "7"}});
        f.source(1, {{"号", "姓名"}, {"12", "王五"}, {"8", "赵六"}});
        f.conditions("姓名", "号");
        f.join("or");
        f.all(all);
        f.run();
        const Table& R = f.resultTable(1);
        EXPECT_EQ(f.result(1), (Rows{{"号", "姓名"}, {"12", "王五"}, {"8", "赵六"}}));
        EXPECT_EQ(R.note(1, 0), std::string(kNormalisedNote) + "１２");
        EXPECT_EQ(R.note(1, 1), "");
        EXPECT_EQ(R.note(2, 0), "");
        EXPECT_EQ(R.note(2, 1), "");
    }
}

// A batch run marks rows the same way, the 1-to-N summary too: each
// document's rows keep their own notes.
TEST(KeyNormalisation, BatchRunsNoteKeysFoundOnlyAfterFolding) {
    for (const char* op : {"等同", "包含"})
        for (const bool all : {false, true}) {
            SCOPED_TRACE(std::string(op) + (all ? " 所有" : ""));
            EngineFixture f;
            f.ws.keyNormalisation.variant = true;
            f.query(1, {{"姓名"}, {"張三"}, {"趙六"}});
            f.operator1(op);
            f.conditions("姓名");
            f.all(all);
            f.ws.summary1toN.checked = true;
            resetResultTables(f.ws);
            f.source(1, {{"姓名", "n"}, {"张三", "a"}});
            f.batchRun(false);
            f.source(1, {{"姓名", "n"}, {"張三", "b"}, {"赵六", "c"}});
            f.batchRun(true);
            const Table& R = f.resultTable(1);
            std::map<std::string, std::string> notes;  // n → note on the key
            for (int r = 1; r < R.rowCount(); ++r)
                if (!R.isEmptyCell(r, 1)) notes[R.cellString(r, 1)] = R.note(r, 0);
            if (!all && std::string(op) == "等同") {
                // FirstMatch: the first document's match stands for 張三
                EXPECT_EQ(notes, (std::map<std::string, std::string>{
                                     {"a", std::string(kNormalisedNote) + "張三"},
                                     {"c", std::string(kNormalisedNote) + "趙六"}}));
            } else {
                EXPECT_EQ(notes, (std::map<std::string, std::string>{{"a", std::string(kNormalisedNote) + "張三"},
                                                                     {"b", ""},
                                                                     {"c", std::string(kNormalisedNote) + "趙六"}}));
            }
        }
}

TEST(KeyNormalisation, ColourGroupsJoinNormalisedKeys) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        EngineFixture f;
        if (on) f.ws.keyNormalisation.variant = true;
        f.query(1, {{"姓名"}, {"張三"}, {"李四"}});
        f.source(1, {{"姓名", "号"}, {"张三", "1"}, {"張三", "2"}, {"李四", "3"}});
        f.conditions("姓名");
        f.all(true);
        f.run();
        const Table& R = f.resultTable(1);
        if (on) {
            EXPECT_EQ(f.result(1), (Rows{{"姓名", "号"}, {"张三", "1"}, {"張三", "2"}, {"李四", "3"}}));
            EXPECT_EQ(R.textColour(1, 1), kBlue);
            EXPECT_EQ(R.textColour(2, 1), kBlue);
            EXPECT_EQ(R.backgroundColour(1, 0), R.backgroundColour(2, 0));
            EXPECT_FALSE(R.textColour(3, 1));
        } else {
            EXPECT_EQ(f.result(1), (Rows{{"姓名", "号"}, {"張三", "2"}, {"李四", "3"}}));
            EXPECT_FALSE(R.textColour(1, 1));
        }
    }
}

TEST(TableNotes, MoveWithRowsAndColumnsAndGoWithThem) {
    Table t(4, 3);
    t.setNote(2, 1, "n");
    t.setNote(9, 9, "outside");  // ignored
    t.insertRows(0, 2);
    t.insertColumns(0);
    EXPECT_EQ(t.note(4, 2), "n");
    Table copy = t;
    EXPECT_TRUE(t.sameContent(copy));
    copy.setNote(4, 2, "m");
    EXPECT_FALSE(t.sameContent(copy));
    copy.setNote(4, 2, "n");
    t.removeRows(0, 1);
    EXPECT_EQ(t.note(3, 2), "n");
    t.removeColumns(2);
    EXPECT_FALSE(t.hasNotes());
    EXPECT_EQ(copy.note(4, 2), "n");
    copy.setNote(4, 2, "");
    EXPECT_FALSE(copy.hasNotes());
    copy.setNote(1, 1, "n");
    copy.setCell(1, 1, "edited");  // the note spoke of the text before
    EXPECT_EQ(copy.note(1, 1), "");
    // Sorting moves a note with its row.
    copy.setNote(2, 0, "two");
    copy.setNote(5, 1, "five");
    copy.reorderRows(2, {5, 4, 3, 2});
    EXPECT_EQ(copy.note(2, 1), "five");
    EXPECT_EQ(copy.note(5, 0), "two");
    EXPECT_EQ(copy.note(2, 0), "");

}

}  // namespace
}  // namespace corrivo
