// SPDX-License-Identifier: GPL-3.0-or-later
// KeyIndex: the rows of one source table grouped by their stripped key, for
// lookups in place of a scan over every row.
//
// Keys are taken from every row, from row 0 on (header row and any rows above
// it included), so that a lookup gives exactly the rows a top-down scan
// would meet, in the same order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/KeyNormalisation.h"
#include "engine/Table.h"
#include "engine/UserPort.h"

namespace corrivo {

class KeyIndex {
public:
    // Indexes the stripped texts of `column` (-1: a missing column, every key
    // ""). With `column2` >= 0 the key is the pair (column, column2), looked
    // up with findPair(). `port` (may be null) gets a yield every 4096 rows;
    // when it asks to stop, the index is left empty at that pause.
    // Keys are normalised by `rules` (look them up normalised the same way).
    void build(const Table& table, int column, UserPort* port = nullptr, const KeyNormalisation& rules = {});
    void buildPair(const Table& table, int column1, int column2, UserPort* port = nullptr,
                   const KeyNormalisation& rules = {});

    // Id of a key, or -1.
    int find(std::string_view key) const;
    int findPair(std::string_view key1, std::string_view key2) const;

    // Rows holding key `id`, ascending.
    std::span<const int> rows(int id) const {
        return {postings_.data() + offsets_[id], size_t(offsets_[id + 1] - offsets_[id])};
    }
    int firstRow(int id) const { return postings_[offsets_[id]]; }

private:
    // Yields; false (and the index emptied) when the port asks to stop.
    bool pause(UserPort& port, int done, int rows);
    std::string_view key(int id) const { return {arena_.data() + entries_[id].offset, entries_[id].length}; }

    struct Entry {
        uint64_t offset;
        uint32_t length;
        uint32_t hash;
    };
    int intern(std::string_view key, uint64_t hash);
    int lookup(std::string_view key, uint64_t hash) const;
    void grow();
    void reserve(int rows);
    void finish();

    std::string arena_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_;  // 0 = free, else id + 1
    std::vector<int> rowKeys_;
    std::vector<int> offsets_;     // per id, into postings_; size keyCount + 1
    std::vector<int> postings_;
};

}  // namespace corrivo
