// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/ZipArchive.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace corrivo::office {

namespace {

// Turns backslashes into slashes, lowercases ASCII A–Z only and strips every leading slash, so
// "\Xl\Workbook.xml" and "/xl/workbook.xml" both become "xl/workbook.xml". The index built in
// finishOpen and every lookup in find go through it, so the two always agree.
std::string normalisedName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        out.push_back(c);
    }
    // When the name is empty or all slashes, lead is npos and the whole string is erased, giving
    // an empty key.
    const size_t lead = out.find_first_not_of('/');
    out.erase(0, lead == std::string::npos ? out.size() : lead);
    return out;
}

// Truncates to whole MiB: 1,572,864 bytes prints "1 MiB" and anything under 1 MiB prints "0 MiB".
std::string mib(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Maps a libzip error to a status naming the part. A null error counts as an internal error and
// falls to the default text. Running out of memory is reported as TooLarge; every other code is
// Damaged.
OfficeStatus readFailure(std::string_view part, zip_error_t* error) {
    const int code = error ? zip_error_code_zip(error) : ZIP_ER_INTERNAL;
    std::string what;
    switch (code) {
        case ZIP_ER_CRC: what = "CRC 校验失败"; break;
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA: what = "压缩数据无效"; break;
        case ZIP_ER_EOF:
        case ZIP_ER_INCONS: what = "数据不完整"; break;
        case ZIP_ER_READ:
        case ZIP_ER_SEEK: what = "读取出错"; break;
        case ZIP_ER_MEMORY:
            return OfficeStatus::failure(OfficeError::TooLarge,
                                         "内存不足，无法解压 " + std::string(part));
        default: what = error ? zip_error_strerror(error) : "未知错误"; break;
    }
    return OfficeStatus::failure(OfficeError::Damaged,
                                 "文件已损坏：" + std::string(part) + " 解压失败（" + what + "）");
}

// One part, inflated as it is read.
class ZipPartSource : public ByteSource {
public:
    // Owns the open libzip file handle and closes it on destruction. `declared` is the
    // uncompressed size from the directory entry, which openPart has already checked against the
    // limits.
    ZipPartSource(zip_file_t* file, std::string part, uint64_t declared)
        : file_(file), part_(std::move(part)), declared_(declared) {}
    ~ZipPartSource() override { zip_fclose(file_); }

    long long read(char* dst, size_t capacity) override {
        // A failure is sticky: every later call returns -1 without touching the file again.
        if (!failure_.ok()) return -1;
        // Never ask for more than one byte past the declared size: that byte
        // is enough to see the part is longer than it says.
        const uint64_t room = declared_ - std::min(done_, declared_) + 1;
        // Example: declared 100, 60 bytes read, capacity 64 gives room 41. If all 41 arrive, done_
        // is 101 and the part is refused as longer than declared. Capping done_ at declared_ keeps
        // the subtraction from wrapping.
        const zip_int64_t n = zip_fread(file_, dst, std::min<uint64_t>(capacity, room));
        if (n < 0) {
            failure_ = readFailure(part_, zip_file_get_error(file_));
            return -1;
        }
        done_ += uint64_t(n);
        if (done_ > declared_) {
            failure_ = OfficeStatus::failure(
                OfficeError::Damaged,
                "文件已损坏：" + part_ + " 解压后的数据超过其声明的大小（" +
                    std::to_string(declared_) + " 字节）");
            return -1;
        }
        // An early end means the data is shorter than declared. Only a zero read at exactly the
        // declared size is a normal end of part.
        if (n == 0 && done_ != declared_) {
            failure_ = OfficeStatus::failure(
                OfficeError::Damaged, "文件已损坏：" + part_ + " 解压后的数据少于其声明的大小");
            return -1;
        }
        return n;
    }
    OfficeStatus failure() const override { return failure_; }

private:
    zip_file_t* file_;
    std::string part_;
    uint64_t declared_;
    // Bytes inflated so far. Because read keeps this at or below declared_, the declared sizes
    // that openPart charges against the budget bound the real output.
    uint64_t done_ = 0;
    OfficeStatus failure_;
};

}  // namespace

ZipArchive::ZipArchive() = default;

ZipArchive::~ZipArchive() {
    if (zip_) zip_discard(zip_);
}

// On success fdopen takes over `fd`, so it is closed here only when fdopen fails. The FILE is
// closed here only when no source was made. Start 0 and length -1 ask for the whole file.
OfficeStatus ZipArchive::openDescriptor(int fd, uint64_t fileSize, const ZipLimits& limits) {
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return OfficeStatus::failure(OfficeError::NoPermission, "无法读取文件");
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    zip_error_fini(&error);
    if (!source) {
        std::fclose(file);
        return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：无法读取 zip 结构");
    }
    return finishOpen(source, fileSize, limits);
}

// The buffer source refers to `bytes` without freeing it, so those bytes must stay alive as long
// as the archive is open.
OfficeStatus ZipArchive::openMemory(std::string_view bytes, const ZipLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_error_fini(&error);
    if (!source) return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：无法读取 zip 结构");
    return finishOpen(source, bytes.size(), limits);
}

// The total budget grows with the archive, with a floor. For example, a 2 MiB archive with a
// factor of 100 gets 200 MiB unless minTotalBytes is larger. When opening fails the source is
// freed here.
OfficeStatus ZipArchive::finishOpen(zip_source_t* source, uint64_t archiveBytes,
                                    const ZipLimits& limits) {
    limits_ = limits;
    totalBudget_ = std::max(limits.minTotalBytes, archiveBytes * limits.totalPerArchiveByte);
    zip_error_t error;
    zip_error_init(&error);
    zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!zip_) {
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        switch (code) {
            case ZIP_ER_NOZIP:
                return OfficeStatus::failure(OfficeError::Damaged,
                                             "文件已损坏：找不到 zip 目录，文件可能不完整");
            case ZIP_ER_MULTIDISK:
                return OfficeStatus::failure(OfficeError::Unsupported, "不支持分卷的 zip 文件");
            case ZIP_ER_MEMORY:
                return OfficeStatus::failure(OfficeError::TooLarge, "内存不足，无法读取 zip 目录");
            case ZIP_ER_READ:
            case ZIP_ER_SEEK:
                return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：读取 zip 目录时出错");
            default:
                return OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：zip 目录不一致");
        }
    }
    zip_error_fini(&error);
    // Each entry is indexed under its normalised raw name. Entries without a name are skipped.
    // When two names normalise to the same key, emplace keeps the earlier entry.
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip_, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (name) index_.emplace(normalisedName(name), zip_uint64_t(i));  // first one wins
    }
    return {};
}

const uint64_t* ZipArchive::find(std::string_view partName) const {
    const auto it = index_.find(normalisedName(partName));
    return it == index_.end() ? nullptr : &it->second;
}

bool ZipArchive::contains(std::string_view partName) const { return find(partName) != nullptr; }

// Returns 0 for a missing part, an unreadable entry or an unknown size, so callers cannot tell
// these apart from an empty part.
uint64_t ZipArchive::partSize(std::string_view partName) const {
    const uint64_t* index = find(partName);
    zip_stat_t st;
    if (!index || zip_stat_index(zip_, *index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return 0;
    return st.size;
}

// Checks run in this order: present, stat with size, not encrypted, under the per-part cap,
// compression ratio, then the total budget. Only then is the part opened.
std::unique_ptr<ByteSource> ZipArchive::openPart(std::string_view partName, OfficeStatus& status) {
    const std::string part(partName);
    const uint64_t* index = find(partName);
    if (!index) {
        status = OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：缺少 " + part);
        return nullptr;
    }
    zip_stat_t st;
    if (zip_stat_index(zip_, *index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        status = OfficeStatus::failure(OfficeError::Damaged, "文件已损坏：" + part + " 的目录项无法读取");
        return nullptr;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        status = OfficeStatus::failure(OfficeError::Encrypted, "工作簿设有密码保护，无法读取");
        return nullptr;
    }
    if (st.size > limits_.maxPartBytes) {
        status = OfficeStatus::failure(OfficeError::TooLarge,
                                       part + " 解压后有 " + mib(st.size) + "，超过上限 " +
                                           mib(limits_.maxPartBytes));
        return nullptr;
    }
    const uint64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    // Small parts skip the ratio check. A compressed size of 0 or unknown counts as 1. For
    // example, 50 MiB inflated from 100 KiB is a ratio of 512.
    if (st.size > limits_.ratioExemptBytes &&
        st.size / std::max<uint64_t>(compressed, 1) > limits_.maxCompressionRatio) {
        status = OfficeStatus::failure(
            OfficeError::TooLarge,
            part + " 的压缩比超过 " + std::to_string(limits_.maxCompressionRatio) +
                ":1，疑似压缩炸弹，不予解压");
        return nullptr;
    }
    // The budget is charged with declared sizes and only on a successful open. Opening the same
    // part twice charges it twice.
    if (declaredTotal_ + st.size > totalBudget_) {
        status = OfficeStatus::failure(OfficeError::TooLarge,
                                       "解压的数据总量超过上限 " + mib(totalBudget_) +
                                           "（读取 " + part + " 时），疑似压缩炸弹");
        return nullptr;
    }
    zip_file_t* file = zip_fopen_index(zip_, *index, 0);
    if (!file) {
        zip_error_t* error = zip_get_error(zip_);
        const int code = zip_error_code_zip(error);
        if (code == ZIP_ER_COMPNOTSUPP) {
            status = OfficeStatus::failure(OfficeError::Unsupported,
                                           "不支持：" + part + " 使用了无法解压的压缩方式");
        } else if (code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD) {
            status = OfficeStatus::failure(OfficeError::Encrypted, "工作簿设有密码保护，无法读取");
        } else {
            status = readFailure(part, error);
        }
        // Clears the archive's error so a later failure is not reported with this stale code.
        zip_error_clear(zip_);
        return nullptr;
    }
    declaredTotal_ += st.size;
    status = {};
    return std::make_unique<ZipPartSource>(file, part, st.size);
}

// Chunk size is at least 1 and there are at least 2 chunks. The worker starts only after every
// chunk buffer is allocated, because it writes into them right away.
ReadAheadSource::ReadAheadSource(std::unique_ptr<ByteSource> inner, size_t chunkBytes, int chunks)
    : inner_(std::move(inner)), chunkBytes_(std::max<size_t>(chunkBytes, 1)) {
    chunks_.resize(size_t(std::max(chunks, 2)));
    for (Chunk& c : chunks_) c.data.reset(new char[chunkBytes_]);
    worker_ = std::thread([this] { work(); });
}

// Sets stop_ under the lock and wakes the worker. If the worker is inside inner_->read, join waits
// until that read returns.
ReadAheadSource::~ReadAheadSource() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

// filled_ and consumed_ only grow; slot = counter % chunk count. The worker waits for a free slot,
// then reads outside the lock so the reader can copy from other chunks meanwhile. It exits after
// storing a chunk of size 0 or -1, so that chunk is the last one the reader sees.
void ReadAheadSource::work() {
    while (true) {
        Chunk* chunk;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || filled_ - consumed_ < chunks_.size(); });
            if (stop_) return;
            chunk = &chunks_[filled_ % chunks_.size()];
        }
        const long long got = inner_->read(chunk->data.get(), chunkBytes_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            chunk->size = got;
            ++filled_;
        }
        changed_.notify_all();
        if (got <= 0) return;
    }
}

long long ReadAheadSource::read(char* dst, size_t capacity) {
    Chunk* chunk;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // After the end or failure chunk, consumed_ never moves past it, so every later call
        // returns the same 0 or -1 without waiting.
        if (finished_) return chunks_[consumed_ % chunks_.size()].size;
        changed_.wait(lock, [this] { return filled_ > consumed_; });
        chunk = &chunks_[consumed_ % chunks_.size()];
        if (chunk->size <= 0) {
            finished_ = true;
            return chunk->size;
        }
    }
    // A call copies only from the current chunk. For example, size 65536, offset 60000 and
    // capacity 10000 give 5536 bytes. The copy runs unlocked because the worker does not refill
    // this slot until consumed_ moves past it.
    const size_t n = std::min(capacity, size_t(chunk->size) - offset_);
    std::memcpy(dst, chunk->data.get() + offset_, n);
    offset_ += n;
    if (offset_ == size_t(chunk->size)) {
        offset_ = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++consumed_;
        }
        changed_.notify_all();
    }
    return static_cast<long long>(n);
}

// The lock orders this call after the worker's last write. A -1 from read comes only once the
// worker has stored its final chunk and stopped reading.
OfficeStatus ReadAheadSource::failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inner_->failure();
}

}  // namespace corrivo::office
