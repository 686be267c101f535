// SPDX-License-Identifier: GPL-3.0-or-later
// The multi-pattern matcher and the key index against plain searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "engine/KeyIndex.h"
#include "engine/PatternMatcher.h"
#include "engine/TextRules.h"

namespace corrivo {
namespace {

// Builds a string of 0 to maxLength pieces drawn at random from a fixed set that mixes ASCII
// letters of both cases, digits, a tab, a comma and multi-byte CJK characters. Patterns built this
// way overlap, share prefixes and differ only by case. The 13 is the number of entries in pieces.
std::string randomText(std::mt19937& rng, int maxLength) {
    static const char* pieces[] = {"a", "b", "A", "B", "ab", "张", "三", "张三", "1", "2", "12", "\t", ","};
    std::string s;
    const int n = int(rng() % (maxLength + 1));
    for (int i = 0; i < n; ++i) s += pieces[rng() % 13];
    return s;
}

// containsText serves as the reference. Duplicate patterns report under one id, so the expected
// set holds canonicalId(i) rather than i. Empty patterns are left out of the expected set, so the
// matcher must never report them.
TEST(PatternMatcher, FindsExactlyWhatContainsTextFinds) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        // Even rounds are case-sensitive and odd rounds ignore case, so both modes meet the same
        // random data.
        const bool ignoreCase = round % 2;
        std::vector<std::string> patterns;
        const int n = 1 + int(rng() % 12);
        for (int i = 0; i < n; ++i) patterns.push_back(randomText(rng, 3));
        PatternMatcher m;
        m.build(patterns, ignoreCase);
        for (int t = 0; t < 50; ++t) {
            const std::string text = randomText(rng, 8);
            std::set<int> expected;
            for (int i = 0; i < n; ++i)
                if (!patterns[i].empty() && containsText(text, patterns[i], ignoreCase))
                    expected.insert(m.canonicalId(i));
            std::set<int> got;
            // insert returns false in .second when the id is already in the set, so any id
            // reported twice for one text fails.
            m.forEachMatch(text, [&](int id) { EXPECT_TRUE(got.insert(id).second) << "reported twice"; });
            ASSERT_EQ(got, expected) << "text '" << text << "'";
            // containsAny must be true exactly when at least one non-empty pattern occurs in the
            // text.
            ASSERT_EQ(m.containsAny(text), !expected.empty());
        }
    }
}

TEST(PatternMatcher, DuplicatePatternsShareTheFirstId) {
    PatternMatcher m;
    // With ignoreCase set, "AB" and the second "ab" fold onto the "ab" at index 0 and take its id.
    // "x" keeps its own index, 1.
    m.build({"ab", "x", "AB", "ab"}, true);
    EXPECT_EQ(m.canonicalId(2), 0);
    EXPECT_EQ(m.canonicalId(3), 0);
    EXPECT_EQ(m.canonicalId(1), 1);
}

TEST(KeyIndex, GroupsRowsByStrippedKeyInOrder) {
    Table t(6, 2);
    const char* keys[] = {"A", " A", "B", "a", "A　", ""};
    for (int r = 0; r < 6; ++r) t.setCell(r, 1, keys[r]);
    KeyIndex index;
    index.build(t, 1);
    const int a = index.find("A");
    ASSERT_GE(a, 0);
    EXPECT_EQ(std::vector<int>(index.rows(a).begin(), index.rows(a).end()), (std::vector<int>{0, 1, 4}));
    EXPECT_EQ(index.firstRow(index.find("")), 5);
    EXPECT_LT(index.find("C"), 0);

    KeyIndex missing;
    missing.build(t, -1);  // a missing column: every key ""
    EXPECT_EQ(missing.rows(missing.find("")).size(), 6u);

    KeyIndex pair;
    Table p(3, 2);
    p.setCell(0, 0, "ab"), p.setCell(0, 1, "c");
    p.setCell(1, 0, "a"), p.setCell(1, 1, "bc");  // same concatenation, another pair
    // buildPair keys each part separately, so "ab"+"c" and "a"+"bc" stay distinct even though
    // their concatenations are equal.
    pair.buildPair(p, 0, 1);
    EXPECT_EQ(pair.firstRow(pair.findPair("a", "bc")), 1);
    EXPECT_EQ(pair.firstRow(pair.findPair("ab", "c")), 0);
}

}  // namespace
}  // namespace corrivo
