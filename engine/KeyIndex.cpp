// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/KeyIndex.h"

#include <cstring>
#include <functional>

#include "engine/TextRules.h"

namespace corrivo {

namespace {
// Lookup probes with the low bits, and entries store the high 32 bits to reject most mismatches
// before memcmp.
inline uint64_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

// Encodes a pair of keys as one key (length-prefixed, so no two pairs clash).
void appendPairKey(std::string& out, std::string_view key1, std::string_view key2) {
    // The prefix is key 1's length in native byte order. Without it, ("ab","c") and ("a","bc")
    // would give the same bytes.
    const uint32_t n = uint32_t(key1.size());
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out.append(key1);
    out.append(key2);
}
}  // namespace

// Linear probing stops at the first free slot. intern keeps at most half the slots filled, so a
// free slot always exists.
int KeyIndex::lookup(std::string_view key, uint64_t hash) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const uint32_t s = slots_[i];
        if (s == 0) return -1;
        const Entry& e = entries_[s - 1];
        if (e.hash == uint32_t(hash >> 32) && e.length == key.size() &&
            std::memcmp(arena_.data() + e.offset, key.data(), key.size()) == 0)
            return int(s - 1);
    }
}

void KeyIndex::grow() {
    // Capacity stays a power of two, so the mask replaces a modulo.
    const size_t capacity = slots_.empty() ? 1024 : slots_.size() * 2;
    std::vector<uint32_t> fresh(capacity, 0);
    const size_t mask = capacity - 1;
    // Re-places every entry by its own hash in id order. No lookup is needed since keys are
    // distinct.
    for (size_t id = 0; id < entries_.size(); ++id) {
        const std::string_view k = key(int(id));
        size_t i = size_t(hashOf(k)) & mask;
        while (fresh[i] != 0) i = (i + 1) & mask;
        fresh[i] = uint32_t(id + 1);
    }
    slots_.swap(fresh);
}

int KeyIndex::intern(std::string_view key, uint64_t hash) {
    const int found = lookup(key, hash);
    if (found >= 0) return found;
    // Grows before adding once entries would exceed half the slots.
    if ((entries_.size() + 1) * 2 > slots_.size()) grow();
    entries_.push_back(Entry{arena_.size(), uint32_t(key.size()), uint32_t(hash >> 32)});
    arena_.append(key);
    const size_t mask = slots_.size() - 1;
    size_t i = size_t(hash) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = uint32_t(entries_.size());
    return int(entries_.size() - 1);
}

// Counting sort of rows by key id. For example, rowKeys_ {0,1,0} gives offsets {0,2,3} and
// postings {0,2,1}. Filling in row order keeps each key's rows ascending.
void KeyIndex::finish() {
    offsets_.assign(entries_.size() + 1, 0);
    for (int id : rowKeys_) ++offsets_[id + 1];
    for (size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
    postings_.resize(rowKeys_.size());
    std::vector<int> next(offsets_.begin(), offsets_.end() - 1);
    for (int r = 0; r < int(rowKeys_.size()); ++r) postings_[next[rowKeys_[r]]++] = r;
}

void KeyIndex::reserve(int rows) {
    // The smallest power of two of at least 1024 and twice the rows. For example, 3000 rows give
    // 8192 slots, so most builds never grow.
    size_t capacity = 1024;
    while (capacity < size_t(rows) * 2) capacity *= 2;
    slots_.assign(capacity, 0);
    entries_.reserve(size_t(rows) / 4 + 16);
}

bool KeyIndex::pause(UserPort& port, int done, int rows) {
    port.yield(Progress{"正在建立索引", done, rows});
    if (!port.stopRequested()) return true;
    *this = KeyIndex();  // the run is stopping: an empty index, never a half one
    return false;
}

void KeyIndex::build(const Table& table, int column, UserPort* port, const KeyNormalisation& rules) {
    *this = KeyIndex();
    const int rows = table.rowCount();
    reserve(rows);
    rowKeys_.resize(size_t(rows));
    std::string key;
    for (int r = 0; r < rows; ++r) {
        key.clear();
        // With column -1 every row interns "", so all rows share one id.
        if (column >= 0) appendKey(key, table.cell(r, column), rules);
        rowKeys_[r] = intern(key, hashOf(key));
        // Pauses at rows 4095, 8191 and so on. A stop returns before finish(), leaving the index
        // empty.
        if (port && (r & 0xFFF) == 0xFFF && !pause(*port, r, rows)) return;
    }
    finish();
}

void KeyIndex::buildPair(const Table& table, int column1, int column2, UserPort* port,
                          const KeyNormalisation& rules) {
    *this = KeyIndex();
    const int rows = table.rowCount();
    reserve(rows);
    rowKeys_.resize(size_t(rows));
    std::string k1, k2, key;
    for (int r = 0; r < rows; ++r) {
        k1.clear();
        k2.clear();
        key.clear();
        if (column1 >= 0) appendKey(k1, table.cell(r, column1), rules);
        if (column2 >= 0) appendKey(k2, table.cell(r, column2), rules);
        // Both parts are normalised before encoding, so findPair must be given normalised keys.
        appendPairKey(key, k1, k2);
        rowKeys_[r] = intern(key, hashOf(key));
        if (port && (r & 0xFFF) == 0xFFF && !pause(*port, r, rows)) return;
    }
    finish();
}

int KeyIndex::find(std::string_view key) const { return lookup(key, hashOf(key)); }

// Builds the same encoding as buildPair and looks it up as a single key.
int KeyIndex::findPair(std::string_view key1, std::string_view key2) const {
    std::string key;
    appendPairKey(key, key1, key2);
    return find(key);
}

}  // namespace corrivo
