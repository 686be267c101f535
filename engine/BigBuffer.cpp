// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/BigBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace corrivo {

namespace {
constexpr size_t kMapThreshold = size_t{1} << 20;
constexpr size_t kHugePage = size_t{2} << 20;

bool isMapped(size_t bytes) { return bytes >= kMapThreshold; }
size_t roundUp(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

void* mapBlock(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}
}  // namespace

size_t bigCapacity(size_t bytes) { return isMapped(bytes) ? roundUp(bytes) : bytes; }

void* bigAllocate(size_t bytes, bool zeroed) {
    if (bytes == 0) return nullptr;
    if (isMapped(bytes)) return mapBlock(roundUp(bytes));  // fresh mappings read as zero
    void* p = zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

void bigFree(void* block, size_t bytes) {
    if (!block) return;
    if (isMapped(bytes))
        munmap(block, roundUp(bytes));
    else
        std::free(block);
}

void* bigReallocate(void* block, size_t oldBytes, size_t newBytes) {
    if (!block) return bigAllocate(newBytes, false);
    if (isMapped(oldBytes) && isMapped(newBytes)) {
        void* p = mremap(block, roundUp(oldBytes), roundUp(newBytes), MREMAP_MAYMOVE);
        if (p == MAP_FAILED) throw std::bad_alloc();
        madvise(p, roundUp(newBytes), MADV_HUGEPAGE);
        return p;
    }
    if (!isMapped(oldBytes) && !isMapped(newBytes)) {
        void* p = std::realloc(block, newBytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    void* p = bigAllocate(newBytes, false);
    std::memcpy(p, block, std::min(oldBytes, newBytes));
    bigFree(block, oldBytes);
    return p;
}

void WordBuffer::reserve(size_t words) {
    if (words <= capacity_) return;
    const size_t wanted = std::max(words, capacity_ + capacity_ / 2 + 8);
    const size_t bytes = bigCapacity(wanted * sizeof(uint64_t));
    data_ = static_cast<uint64_t*>(bigReallocate(data_, capacity_ * sizeof(uint64_t), bytes));
    capacity_ = bytes / sizeof(uint64_t);
}

void WordBuffer::insertZeros(size_t pos, size_t count) {
    if (count == 0) return;
    reserve(size_ + count);
    if (pos < size_) std::memmove(data_ + pos + count, data_ + pos, (size_ - pos) * sizeof(uint64_t));
    std::memset(data_ + pos, 0, count * sizeof(uint64_t));
    size_ += count;
}

void WordBuffer::erase(size_t begin, size_t end) {
    if (end <= begin) return;
    std::memmove(data_ + begin, data_ + end, (size_ - end) * sizeof(uint64_t));
    size_ -= end - begin;
}

void WordBuffer::assignZeros(size_t words) {
    if (words > capacity_) {
        bigFree(data_, capacity_ * sizeof(uint64_t));
        const size_t bytes = bigCapacity(words * sizeof(uint64_t));
        data_ = static_cast<uint64_t*>(bigAllocate(bytes, true));
        capacity_ = bytes / sizeof(uint64_t);
    } else if (words > 0) {  // a table emptied to 0 × 0 may have no storage at all
        std::memset(data_, 0, words * sizeof(uint64_t));
    }
    size_ = words;
}

}  // namespace corrivo
