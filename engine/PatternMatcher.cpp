// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PatternMatcher.h"

#include <algorithm>
#include <numeric>

namespace corrivo {

// Clears every table from any earlier build, so the matcher can be rebuilt. Patterns are folded
// with the same rule the scans use, so trie bytes and text bytes compare alike.
void PatternMatcher::build(const std::vector<std::string>& patterns, bool ignoreCase) {
    ignoreCase_ = ignoreCase;
    states_.assign(1, State{});
    edges_.clear();
    // A root transition of 0 means the scan stays at the root.
    std::fill(std::begin(rootNext_), std::end(rootNext_), 0);
    canonical_.assign(patterns.size(), -1);

    std::vector<std::string> folded(patterns.size());
    for (size_t i = 0; i < patterns.size(); ++i) {
        folded[i] = patterns[i];
        for (char& c : folded[i]) c = char(fold(uint8_t(c)));
    }
    // Sorted order builds the trie with every node's children in byte order.
    std::vector<int> order(patterns.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting puts patterns that share a prefix next to each other. The stable order keeps equal
    // patterns in position order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return folded[a] < folded[b]; });

    struct RawEdge {
        int32_t parent;
        uint8_t byte;
        int32_t target;
    };
    std::vector<RawEdge> raw;
    std::vector<int32_t> path{0};  // states along the previous pattern
    const std::string* previous = nullptr;
    std::vector<int32_t> endState(patterns.size(), -1);
    for (int id : order) {
        const std::string& p = folded[id];
        // Empty patterns add no state and keep endState -1, so their canonical id stays -1.
        if (p.empty()) continue;
        size_t common = 0;
        if (previous) {
            while (common < p.size() && common < previous->size() && p[common] == (*previous)[common]) ++common;
        }
        // Reuses the states of the prefix shared with the previous sorted pattern. For "ab" then
        // "abc", common is 2, path keeps root, a and ab, and only one state is added. An exact
        // duplicate adds nothing and ends in the same state.
        path.resize(common + 1);
        for (size_t d = common; d < p.size(); ++d) {
            const int32_t child = int32_t(states_.size());
            states_.push_back(State{});
            raw.push_back(RawEdge{path.back(), uint8_t(p[d]), child});
            path.push_back(child);
        }
        endState[id] = path.back();
        previous = &p;
    }
    // Canonical ids: the first pattern (by position) ending in a state.
    for (size_t id = 0; id < patterns.size(); ++id) {
        if (endState[id] < 0) continue;
        State& st = states_[endState[id]];
        // Ids are visited in ascending position, so the lowest position claims the state's output.
        if (st.output < 0) st.output = int32_t(id);
        canonical_[id] = st.output;
    }
    // Edges grouped per parent, children in byte order.
    std::stable_sort(raw.begin(), raw.end(), [](const RawEdge& a, const RawEdge& b) { return a.parent < b.parent; });
    edges_.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
        const int32_t parent = raw[i].parent;
        // Because patterns were sorted, each parent's children were created in byte order. The
        // stable sort by parent keeps that order inside each contiguous edge block.
        states_[parent].firstEdge = uint32_t(edges_.size());
        while (i < raw.size() && raw[i].parent == parent) {
            edges_.push_back(Edge{raw[i].byte, raw[i].target});
            ++i;
        }
        states_[parent].edgeCount = uint32_t(edges_.size() - states_[parent].firstEdge);
    }
    // Root transitions, then failure and output links in breadth-first order.
    const State& root = states_[0];
    for (uint32_t i = 0; i < root.edgeCount; ++i) rootNext_[edges_[root.firstEdge + i].byte] = edges_[root.firstEdge + i].target;
    std::vector<int32_t> queue;
    queue.reserve(states_.size());
    for (uint32_t i = 0; i < root.edgeCount; ++i) queue.push_back(edges_[root.firstEdge + i].target);
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t s = queue[head];
        const State st = states_[s];
        for (uint32_t i = 0; i < st.edgeCount; ++i) {
            const Edge e = edges_[st.firstEdge + i];
            // Queue order is breadth-first, so the failure target (a shallower state) already has
            // its own fail link. Children of depth-1 states resolve through rootNext_, because
            // those states keep fail 0.
            const int32_t f = step(st.fail, e.byte);
            State& child = states_[e.target];
            child.fail = f;
            // Points at the nearest proper suffix state that ends a pattern, skipping ones without
            // output.
            child.outputLink = states_[f].output >= 0 ? f : states_[f].outputLink;
            queue.push_back(e.target);
        }
    }
    // seen_ holds one stamp per pattern id, so forEachMatch can report each canonical id once per
    // text without clearing between texts.
    seen_.assign(patterns.size(), 0);
    stamp_ = 0;
}

bool PatternMatcher::containsAny(std::string_view text) const {
    // A matcher with only the root (no non-empty pattern) never matches.
    if (states_.size() <= 1) return false;
    int32_t s = 0;
    for (const char c : text) {
        s = step(s, fold(uint8_t(c)));
        // Returns at the first byte where any pattern ends, either at this state or further along
        // its output chain.
        if (states_[s].output >= 0 || states_[s].outputLink != 0) return true;
    }
    return false;
}

}  // namespace corrivo
