// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/NearKeys.h"

#include <algorithm>

#include "engine/UserPort.h"
#include "engine/Utf8.h"

namespace corrivo {

namespace {

// Code points of a UTF-8 text; a byte that starts no well-formed character
// stands for itself (mapped above the Unicode range so it never equals one).
void decodeInto(std::string_view s, std::vector<char32_t>& out) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        const utf8::Char c = utf8::decode(s, i);
        out.push_back(c.valid() ? c.codePoint : 0x110000 + static_cast<unsigned char>(s[i]));
        i += size_t(c.length);
    }
}

std::optional<OneEdit> oneEditApart(const std::vector<char32_t>& a, const std::vector<char32_t>& b, char32_t fixed) {
    const bool guard = fixed != 0;
    if (a.size() == b.size()) {
        size_t i = 0;
        while (i < a.size() && a[i] == b[i]) ++i;
        if (i == a.size()) return std::nullopt;
        size_t j = a.size() - 1;
        while (a[j] == b[j]) --j;
        if (i == j) {
            if (guard && (a[i] == fixed || b[i] == fixed)) return std::nullopt;
            return OneEdit{EditKind::Substitution, int(i)};
        }
        if (j == i + 1 && a[i] == b[j] && a[j] == b[i]) {
            if (guard && (a[i] == fixed || a[j] == fixed)) return std::nullopt;
            return OneEdit{EditKind::Transposition, int(i)};
        }
        return std::nullopt;
    }
    const bool insertion = b.size() == a.size() + 1;
    if (!insertion && a.size() != b.size() + 1) return std::nullopt;
    const std::vector<char32_t>& shorter = insertion ? a : b;
    const std::vector<char32_t>& longer = insertion ? b : a;
    size_t i = 0;
    while (i < shorter.size() && shorter[i] == longer[i]) ++i;
    if (!std::equal(shorter.begin() + long(i), shorter.end(), longer.begin() + long(i) + 1)) return std::nullopt;
    if (guard && longer[i] == fixed) return std::nullopt;
    return OneEdit{insertion ? EditKind::Insertion : EditKind::Deletion, int(i)};
}

constexpr uint64_t kBase = 0x9E3779B97F4A7C15ull | 1;

// Hashes of a key and of each text made by deleting one of its characters,
// by polynomial hashing with prefix sums (linear in the key's length).
void neighbourhood(const std::vector<char32_t>& s, std::vector<uint64_t>& prefix, std::vector<uint64_t>& power,
                   std::vector<uint64_t>& out) {
    const size_t n = s.size();
    prefix.assign(n + 1, 0);
    power.assign(n + 1, 1);
    for (size_t i = 0; i < n; ++i) {
        prefix[i + 1] = prefix[i] * kBase + (uint64_t(s[i]) + 1);
        power[i + 1] = power[i] * kBase;
    }
    out.clear();
    const uint64_t full = prefix[n];
    // Texts of n characters and of n − 1 must not share hashes by accident
    // of length; the length goes in as a final term.
    out.push_back(full * kBase + n);
    for (size_t i = 0; i < n; ++i) {
        const uint64_t tail = full - prefix[i + 1] * power[n - i - 1];  // s[i+1 … n)
        const uint64_t without = prefix[i] * power[n - i - 1] + tail;
        out.push_back(without * kBase + (n - 1));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// The neighbourhoods of one list of keys, sorted for lookups.
class Neighbourhoods {
public:
    void build(const std::vector<std::vector<char32_t>>& keys) {
        std::vector<uint64_t> prefix, power, hashes;
        for (size_t id = 0; id < keys.size(); ++id) {
            if (keys[id].empty() || int(keys[id].size()) > kNearKeyMaxLength) continue;
            neighbourhood(keys[id], prefix, power, hashes);
            for (uint64_t h : hashes) entries_.push_back({h, int(id)});
        }
        std::sort(entries_.begin(), entries_.end());
    }

    // Candidates that share a hash with `hashes`, each once.
    void candidates(const std::vector<uint64_t>& hashes, std::vector<int>& out) const {
        out.clear();
        for (uint64_t h : hashes) {
            auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{h, -1});
            for (; it != entries_.end() && it->hash == h; ++it) out.push_back(it->id);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    struct Entry {
        uint64_t hash;
        int id;
        bool operator<(const Entry& o) const { return hash != o.hash ? hash < o.hash : id < o.id; }
    };
    std::vector<Entry> entries_;
};

// For each key of `from`: its only partner in `to`, -1 for none, -2 for more
// than one.
bool soleCandidates(const std::vector<std::vector<char32_t>>& from, const std::vector<std::vector<char32_t>>& to,
                    const Neighbourhoods& index, char32_t fixed, UserPort* port, std::vector<int>& sole) {
    sole.assign(from.size(), -1);
    std::vector<uint64_t> prefix, power, hashes;
    std::vector<int> found;
    YieldTicker* ticker = nullptr;
    std::optional<YieldTicker> own;
    if (port) ticker = &own.emplace(*port, "正在查找疑似同一", long(from.size()));
    for (size_t id = 0; id < from.size(); ++id) {
        if (ticker && !ticker->tick(long(id))) return false;
        if (from[id].empty() || int(from[id].size()) > kNearKeyMaxLength) continue;
        neighbourhood(from[id], prefix, power, hashes);
        index.candidates(hashes, found);
        for (int c : found) {
            if (!oneEditApart(from[id], to[size_t(c)], fixed)) continue;
            if (sole[id] == -1) {
                sole[id] = c;
            } else {
                sole[id] = -2;
                break;
            }
        }
    }
    return true;
}

}  // namespace

std::optional<OneEdit> oneEditApart(std::string_view a, std::string_view b, char32_t fixed) {
    std::vector<char32_t> x, y;
    decodeInto(a, x);
    decodeInto(b, y);
    return oneEditApart(x, y, fixed);
}

std::vector<NearPair> pairNearKeys(const std::vector<std::string>& first, const std::vector<std::string>& second,
                                   char32_t fixed, UserPort* port, bool* stopped) {
    if (stopped) *stopped = false;
    std::vector<NearPair> pairs;
    if (first.empty() || second.empty()) return pairs;
    auto decodeAll = [](const std::vector<std::string>& keys) {
        std::vector<std::vector<char32_t>> out(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) decodeInto(keys[i], out[i]);
        return out;
    };
    const auto a = decodeAll(first), b = decodeAll(second);
    // Each side looks for its partners in the other's neighbourhoods, so a
    // key with two candidates is known on both sides.
    Neighbourhoods ia, ib;
    ia.build(a);
    ib.build(b);
    std::vector<int> soleA, soleB;
    if (!soleCandidates(a, b, ib, fixed, port, soleA) || !soleCandidates(b, a, ia, fixed, port, soleB)) {
        if (stopped) *stopped = true;
        return pairs;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const int j = soleA[i];
        if (j < 0 || soleB[size_t(j)] != int(i)) continue;
        pairs.push_back(NearPair{int(i), j, *oneEditApart(a[i], b[size_t(j)], fixed)});
    }
    return pairs;
}

char idCheckDigit(std::string_view first17) {
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char digits[11] = {'1', '0', 'X', '9', '8', '7', '6', '5', '4', '3', '2'};
    int sum = 0;
    for (size_t i = 0; i < 17 && i < first17.size(); ++i) sum += (first17[i] - '0') * weights[i];
    return digits[sum % 11];
}

bool idCheckDigitWrong(std::string_view key) {
    if (key.size() != 18) return false;
    for (size_t i = 0; i < 17; ++i)
        if (key[i] < '0' || key[i] > '9') return false;
    char last = key[17];
    if (last == 'x') last = 'X';
    if (!(last == 'X' || (last >= '0' && last <= '9'))) return false;
    // Only a text shaped like an ID number (a plausible birth date) is one;
    // an 18-digit account number is left alone.
    auto number = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) v = v * 10 + (key[i] - '0');
        return v;
    };
    const int year = number(6, 4), month = number(10, 2), day = number(12, 2);
    if (year < 1800 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    return idCheckDigit(key.substr(0, 17)) != last;
}

}  // namespace corrivo
