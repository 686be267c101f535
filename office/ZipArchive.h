// SPDX-License-Identifier: GPL-3.0-or-later
// ZipArchive: read access to the parts of a zip package (an .xlsx file),
// bounded against damaged and hostile archives.
//
// Bounds (ZipLimits), checked before any part is inflated and while it is:
//   * a part may declare at most 4 GiB uncompressed;
//   * a part over 1 MiB may not declare more than 1000 times its compressed
//     size (deflate itself cannot go much past 1032:1, so only a zip bomb
//     gets there);
//   * all parts inflated through one archive together stay within
//     max(2 GiB, 1000 × the archive's size): many entries sharing one
//     compressed kernel (an overlapping-entry bomb) cannot add up without end;
//   * a part that inflates to more bytes than it declares is refused as
//     damaged the moment it passes the declared size.
// Parts are inflated in streaming chunks (ByteSource): nothing holds a whole
// part in memory.
#pragma once

#include <zip.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "office/OfficeStatus.h"
#include "office/XmlScanner.h"

namespace corrivo::office {

struct ZipLimits {
    uint64_t maxPartBytes = uint64_t{4} << 30;
    uint64_t maxCompressionRatio = 1000;
    uint64_t ratioExemptBytes = uint64_t{1} << 20;  // parts up to this size skip the ratio test
    uint64_t minTotalBytes = uint64_t{2} << 30;
    uint64_t totalPerArchiveByte = 1000;
};

class ZipArchive {
public:
    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens an archive from an open file descriptor (taken over) of `fileSize`
    // bytes, or from bytes in memory that outlive the archive.
    OfficeStatus openDescriptor(int fd, uint64_t fileSize, const ZipLimits& limits);
    OfficeStatus openMemory(std::string_view bytes, const ZipLimits& limits);

    // Part names are matched as ECMA-376 part names: without a leading "/",
    // ASCII case ignored, and "\" read as "/" (some writers use it).
    bool contains(std::string_view partName) const;

    // A streaming reader of one part; null with the reason in `status`.
    std::unique_ptr<ByteSource> openPart(std::string_view partName, OfficeStatus& status);
    // Declared uncompressed size of a part (0 when absent).
    uint64_t partSize(std::string_view partName) const;

private:
    OfficeStatus finishOpen(zip_source_t* source, uint64_t archiveBytes, const ZipLimits& limits);
    const uint64_t* find(std::string_view partName) const;

    zip_t* zip_ = nullptr;
    ZipLimits limits_;
    uint64_t totalBudget_ = 0;
    uint64_t declaredTotal_ = 0;  // declared sizes of the parts opened so far
    std::unordered_map<std::string, uint64_t> index_;  // normalised name → entry index
};

// Runs another ByteSource's reads on a worker thread, a few chunks ahead of
// the consumer, so inflating a part overlaps with scanning it. Only the
// wrapped source is touched by the worker; read() and failure() belong to
// the consuming thread. The worker is stopped and joined on destruction.
class ReadAheadSource : public ByteSource {
public:
    explicit ReadAheadSource(std::unique_ptr<ByteSource> inner, size_t chunkBytes = size_t{1} << 20,
                             int chunks = 4);
    ~ReadAheadSource() override;
    long long read(char* dst, size_t capacity) override;
    OfficeStatus failure() const override;

private:
    struct Chunk {
        std::unique_ptr<char[]> data;
        long long size = 0;  // bytes held; 0 = end, -1 = failure
    };
    void work();

    std::unique_ptr<ByteSource> inner_;
    size_t chunkBytes_;
    std::vector<Chunk> chunks_;
    // Ring of chunks: the worker fills [filled_, ...) while the consumer
    // drains from consumed_; counts only grow.
    size_t filled_ = 0;
    size_t consumed_ = 0;
    size_t offset_ = 0;  // read position inside the chunk being consumed
    bool stop_ = false;
    bool finished_ = false;  // the consumer saw the end or a failure
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::thread worker_;
};

}  // namespace corrivo::office
