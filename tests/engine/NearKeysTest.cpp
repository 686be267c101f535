// SPDX-License-Identifier: GPL-3.0-or-later
// Near keys: each kind of slip, the uniqueness rule of the pairing, the
// guarded separator of two-part keys, ID check digits; and the indexed
// pairing against a scan over every pair on random keys.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/NearKeys.h"

namespace corrivo {
namespace {

// position counts code points, not bytes. In 张三丰 → 张丰 the deletion is reported at position 1,
// where a byte offset would give 3. Identical keys, two edits (12345/12543) and two insertions
// (ab/abcd) are not near. The empty key and "a" are one insertion apart, at position 0.
TEST(NearKeys, OneEditApart) {
    const struct {
        const char* a;
        const char* b;
        bool near;
        EditKind kind;
        int position;
    } cases[] = {
        {"张三", "张山", true, EditKind::Substitution, 1},
        {"110101", "110111", true, EditKind::Substitution, 4},
        {"张三", "张三丰", true, EditKind::Insertion, 2},
        {"张三丰", "张丰", true, EditKind::Deletion, 1},
        {"12345", "12435", true, EditKind::Transposition, 2},
        {"李四", "四李", true, EditKind::Transposition, 0},
        {"张三", "张三", false, EditKind::Substitution, 0},
        {"12345", "12543", false, EditKind::Substitution, 0},
        {"abc", "xyz", false, EditKind::Substitution, 0},
        {"ab", "abcd", false, EditKind::Substitution, 0},
        {"", "a", true, EditKind::Insertion, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " → " + c.b);
        const auto e = oneEditApart(c.a, c.b);
        ASSERT_EQ(e.has_value(), c.near);
        if (!e) continue;
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(e->position, c.position);
    }
}

// When a separator is given, it must stay in the same place in both keys. A change inside one part
// still counts as one edit. Swapping, removing or replacing the separator is refused, even though
// each is a single plain edit.
TEST(NearKeys, SeparatorOfTwoPartKeysIsNoCharacter) {
    const char32_t sep = U'\x1f';
    EXPECT_TRUE(oneEditApart("a\x1f" "bc", "a\x1f" "bd", sep));
    EXPECT_FALSE(oneEditApart("ab\x1f" "c", "a\x1f" "bc", sep));  // separator swapped with b
    EXPECT_FALSE(oneEditApart("a\x1f" "b", "ab", sep));           // separator removed
    EXPECT_FALSE(oneEditApart("a\x1f" "b", "a-b", sep));          // separator replaced
}

TEST(NearKeys, PairsOnlyUniquePartners) {
    // 张三 has two candidates (张山, 张三丰): none is paired with it. 李四's
    // only candidate 李思 has no other: paired. 王五 ↔ 王吾 would pair, but
    // 汪吾 also reaches 王吾: the source key has two, so no pairing.
    const std::vector<std::string> q = {"张三", "李四", "王五", "汪吾", "赵六"};
    const std::vector<std::string> s = {"张山", "张三丰", "李思", "王吾", "钱七"};
    // Each result pair holds a query index and a source index: 李四 is q[1], 李思 is s[2], and the
    // substitution is at the second character, position 1.
    const auto pairs = pairNearKeys(q, s);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, 1);
    EXPECT_EQ(pairs[0].second, 2);
    EXPECT_EQ(pairs[0].edit.kind, EditKind::Substitution);
    EXPECT_EQ(pairs[0].edit.position, 1);
}

TEST(NearKeys, IdCheckDigit) {
    // A key is judged only when it is 18 characters long with an X, if any, in the last place.
    // Keys that fail this shape, or that the existing case comment marks as an account number, are
    // never reported wrong. A lowercase x is accepted like X.
    const struct {
        const char* key;
        bool wrong;
    } cases[] = {
        {"11010519491231002X", false},
        {"11010519491231002x", false},
        {"110105194912310021", true},
        {"440524188001010014", false},
        {"440524188001010015", true},
        {"622202123456789012", false},  // not a birth date: an account number, not judged
        {"11010519491231002", false},   // 17 characters
        {"1101051949123100X2", false},  // X inside
        {"张三", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(idCheckDigitWrong(c.key), c.wrong);
    }
    // idCheckDigit takes the 17-character body and returns the check character. Here it returns
    // 'X', the digit the first two cases carry.
    EXPECT_EQ(idCheckDigit("11010519491231002"), 'X');
}

// Independent of oneEditApart: the optimal-string-alignment distance.
int osaDistance(const std::u32string& a, const std::u32string& b) {
    // d[i][j] holds the distance between the first i characters of a and the first j of b. Row 0
    // and column 0 count pure insertions or deletions, so d[0][j] = j.
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = int(i);
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // An adjacent swap costs one, so "12345" against "12435" gives 1. Only distance 1
            // matters to this test, so the restricted form of the distance is enough.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// Code points below 0x80 become one byte and all others become three. The test alphabet holds only
// digits and CJK characters, which take exactly one and three UTF-8 bytes.
std::string utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) out.push_back(char(c));
        else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Checks the indexed pairing against a brute-force reference. A pair (i, j) is expected only when
// q[i] has exactly one source key at distance 1, and that key has exactly one query key at
// distance 1.
TEST(NearKeys, IndexedPairingAgreesWithScanOfEveryPair) {
    std::mt19937 rng(26);
    const std::u32string alphabet = U"01张李王三";
    for (int round = 0; round < 60; ++round) {
        // Sets keep the keys within each side distinct, so a repeated key can never supply two
        // candidates.
        std::set<std::u32string> qs, ss;
        auto randomKey = [&] {
            std::u32string k;
            // Keys of 1 to 5 characters over a six-symbol alphabet are short enough that one-edit
            // neighbours come up often.
            const int n = 1 + int(rng() % 5);
            for (int i = 0; i < n; ++i) k.push_back(alphabet[rng() % alphabet.size()]);
            return k;
        };
        const int nq = 1 + int(rng() % 25), ns = 1 + int(rng() % 25);
        while (int(qs.size()) < nq) qs.insert(randomKey());
        while (int(ss.size()) < ns) ss.insert(randomKey());
        const std::vector<std::u32string> q(qs.begin(), qs.end()), s(ss.begin(), ss.end());
        std::vector<std::string> q8, s8;
        for (const auto& k : q) q8.push_back(utf8(k));
        for (const auto& k : s) s8.push_back(utf8(k));

        std::vector<int> candidatesQ(q.size(), 0), candidatesS(s.size(), 0), partner(q.size(), -1);
        for (size_t i = 0; i < q.size(); ++i)
            for (size_t j = 0; j < s.size(); ++j)
                if (osaDistance(q[i], s[j]) == 1) {
                    ++candidatesQ[i];
                    ++candidatesS[j];
                    // partner keeps only the last candidate found. It is read only when the count
                    // is 1, and then it is the sole candidate.
                    partner[i] = int(j);
                }
        std::vector<std::pair<int, int>> expected;
        for (size_t i = 0; i < q.size(); ++i)
            if (candidatesQ[i] == 1 && candidatesS[size_t(partner[i])] == 1) expected.emplace_back(int(i), partner[i]);

        std::vector<std::pair<int, int>> got;
        for (const NearPair& p : pairNearKeys(q8, s8)) {
            got.emplace_back(p.first, p.second);
            // Each reported pair is also checked against oneEditApart directly, in addition to the
            // reference distance.
            EXPECT_TRUE(oneEditApart(q8[size_t(p.first)], s8[size_t(p.second)]));
        }
        EXPECT_EQ(got, expected) << "round " << round;
    }
}

}  // namespace
}  // namespace corrivo
