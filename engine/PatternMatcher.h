// SPDX-License-Identifier: GPL-3.0-or-later
// PatternMatcher: finds which of many patterns occur in a text, scanning the
// text once (Aho–Corasick automaton over bytes).
//
// Patterns and texts are UTF-8; a match of a well-formed pattern can only
// start on a character boundary, so byte matching finds exactly what a
// character-by-character search finds. With ignoreCase, ASCII letters are
// folded on both sides and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corrivo {

class PatternMatcher {
public:
    // Empty patterns are ignored (they never "occur"). Pattern ids are the
    // positions in `patterns`; equal patterns share the first one's id.
    void build(const std::vector<std::string>& patterns, bool ignoreCase);

    int patternCount() const { return int(canonical_.size()); }
    // Id of the first pattern equal to pattern `id` (duplicates map to it).
    int canonicalId(int id) const { return canonical_[id]; }

    // Calls onMatch(id) once for every distinct pattern (canonical id) that
    // occurs in `text`, in no particular order.
    template <class F>
    void forEachMatch(std::string_view text, F&& onMatch) const;

    // Whether any pattern occurs in `text`.
    bool containsAny(std::string_view text) const;

private:
    struct State {
        uint32_t firstEdge = 0;
        uint32_t edgeCount = 0;
        int32_t fail = 0;
        int32_t output = -1;    // canonical pattern id ending here, or -1
        int32_t outputLink = 0; // nearest state on the fail chain with an output (0: none)
    };
    struct Edge {
        uint8_t byte;
        int32_t target;
    };

    int32_t step(int32_t state, uint8_t byte) const;
    uint8_t fold(uint8_t b) const { return ignoreCase_ && b >= 'A' && b <= 'Z' ? uint8_t(b + 32) : b; }

    bool ignoreCase_ = false;
    std::vector<State> states_;
    std::vector<Edge> edges_;
    int32_t rootNext_[256] = {};
    std::vector<int> canonical_;
    mutable std::vector<uint32_t> seen_;  // per canonical id: stamp of the last text
    mutable uint32_t stamp_ = 0;
};

inline int32_t PatternMatcher::step(int32_t s, uint8_t b) const {
    while (s != 0) {
        const State& st = states_[s];
        const Edge* e = edges_.data() + st.firstEdge;
        for (uint32_t i = 0; i < st.edgeCount; ++i)
            if (e[i].byte == b) return e[i].target;
        s = st.fail;
    }
    return rootNext_[b];
}

template <class F>
void PatternMatcher::forEachMatch(std::string_view text, F&& onMatch) const {
    if (states_.size() <= 1) return;
    if (++stamp_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        stamp_ = 1;
    }
    int32_t s = 0;
    for (const char c : text) {
        s = step(s, fold(uint8_t(c)));
        for (int32_t t = states_[s].output >= 0 ? s : states_[s].outputLink; t != 0;
             t = states_[t].outputLink) {
            const int id = states_[t].output;
            if (seen_[id] != stamp_) {
                seen_[id] = stamp_;
                onMatch(id);
            }
        }
    }
}

}  // namespace corrivo
