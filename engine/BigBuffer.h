// SPDX-License-Identifier: GPL-3.0-or-later
// Memory for large, growing arrays of plain words.
//
// Small buffers come from malloc. Large ones (1 MiB and more) are mapped
// directly with transparent huge pages advised and grow in place with
// mremap, so that a table growing to millions of rows neither copies its
// cells at every doubling nor pays a page fault for every 4 KiB it touches
// (page faults are by far the largest cost of filling fresh memory on
// virtual machines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace corrivo {

// Raw blocks: bigAllocate(n) gives at least n bytes (zeroed when
// `zeroed`); bigReallocate keeps the first min(old, new) bytes.
void* bigAllocate(size_t bytes, bool zeroed);
void* bigReallocate(void* block, size_t oldBytes, size_t newBytes);
void bigFree(void* block, size_t bytes);
// The capacity actually reserved for a request of `bytes`.
size_t bigCapacity(size_t bytes);

// A growable array of 64-bit words (zero-initialised when grown).
class WordBuffer {
public:
    WordBuffer() = default;
    WordBuffer(const WordBuffer&) = delete;
    WordBuffer& operator=(const WordBuffer&) = delete;
    WordBuffer(WordBuffer&& o) noexcept { swap(o); }
    WordBuffer& operator=(WordBuffer&& o) noexcept {
        WordBuffer tmp(std::move(o));
        swap(tmp);
        return *this;
    }
    ~WordBuffer() { bigFree(data_, capacity_ * sizeof(uint64_t)); }

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    uint64_t* data() { return data_; }
    const uint64_t* data() const { return data_; }
    uint64_t& operator[](size_t i) { return data_[i]; }
    const uint64_t& operator[](size_t i) const { return data_[i]; }
    uint64_t* begin() { return data_; }
    uint64_t* end() { return data_ + size_; }
    const uint64_t* begin() const { return data_; }
    const uint64_t* end() const { return data_ + size_; }

    void reserve(size_t words);
    // `count` zero words at `pos`.
    void insertZeros(size_t pos, size_t count);
    void erase(size_t begin, size_t end);
    // size words, all zero.
    void assignZeros(size_t words);
    void clear() { size_ = 0; }
    void swap(WordBuffer& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
    }

private:
    uint64_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;  // in words
};

}  // namespace corrivo
