// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/AccessDatabase.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "import/AccessReader.h"

namespace corrivo {

namespace {

// Process-wide limits, starting at the AccessLimits defaults; accessLimits() returns them, so they
// are the default limits and the default ceiling of every listing and load until setAccessLimits
// replaces them.
AccessLimits gLimits;

// Copies the three limits into the form runInChild takes, in the order memory, processor time,
// wall clock.
ChildLimits childLimits(const AccessLimits& l) { return ChildLimits{l.memoryBytes, l.cpuSeconds, l.wallSeconds}; }

// RC4, as Jet uses it to scramble the database header.
void rc4(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length) {
    // Key schedule: permutes 0..255 under the key, which must not be empty because of i %
    // keyLength; the loop below then XORs the keystream into data in place, so a second pass with
    // the same key restores the input.
    std::array<uint8_t, 256> s;
    for (int i = 0; i < 256; ++i) s[size_t(i)] = uint8_t(i);
    for (size_t i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (size_t n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

}  // namespace

// Maps how the child ended to a user message; only a clean exit with code 0 gives "", which
// callers test before reading anything the child sent.
std::string accessChildFailure(const ChildOutcome& o, const AccessLimits& limits) {
    const std::string damaged = accessText::kDamaged;
    switch (o.end) {
        case ChildEnd::Exited:
            if (o.exitCode == 0) return {};
            // Memory is reported in MiB: with limits of 336 MiB the text reads "读取用了 336 MB
            // 内存仍未完成".
            if (o.exitCode == kChildOutOfMemory)
                return damaged + "（" + accessText::kMemoryLimit + "：读取用了 " +
                       std::to_string(limits.memoryBytes >> 20) + " MB 内存仍未完成）";
            return damaged + "（读取进程出错退出）";
        case ChildEnd::Crashed:
            // Both signals are reported as the processor-time limit, naming cpuSeconds.
            if (o.signal == SIGXCPU || o.signal == SIGKILL)
                return damaged + "（" + accessText::kTimeLimit + "：读取用了 " + std::to_string(limits.cpuSeconds) +
                       " 秒处理器时间仍未完成）";
            return damaged + "（读取进程异常终止）";
        case ChildEnd::TimedOut:
            return damaged + "（" + accessText::kTimeLimit + "：读取 " + std::to_string(limits.wallSeconds) +
                   " 秒仍未完成）";
        case ChildEnd::Refused: return damaged + "（读取结果不完整）";
        case ChildEnd::NotStarted: return "无法启动读取进程";
    }
    // Reached only for a value outside the listed ChildEnd cases.
    return damaged;
}

AccessLimits accessLimits() { return gLimits; }
void setAccessLimits(const AccessLimits& limits) { gLimits = limits; }

AccessLimits accessLimitsFor(uint64_t fileSize, const AccessLimits& ceiling) {
    constexpr uint64_t kMiB = uint64_t(1) << 20;
    AccessLimits l;
    // Worked example, 10 MiB file with the default ceiling: cpu = 2 + 10/2 = 7 s, memory = 256 +
    // 80 = 336 MiB, wall = min(5 + 21, 300) = 26 s; a 1 GiB file is held at 120 s, 2 GiB and 300
    // s.
    const uint64_t cpu = 2 + fileSize / (2 * kMiB);
    // The max with 1 keeps a zero or negative ceiling from allowing no processor time.
    l.cpuSeconds = int(std::min<uint64_t>(cpu, uint64_t(std::max(ceiling.cpuSeconds, 1))));
    // The size is capped at 2^40 before multiplying by 8 so the product cannot overflow 64 bits.
    l.memoryBytes = std::min<uint64_t>(256 * kMiB + std::min<uint64_t>(fileSize, uint64_t(1) << 40) * 8,
                                       ceiling.memoryBytes);
    l.wallSeconds = std::min(5 + 3 * l.cpuSeconds, std::max(ceiling.wallSeconds, 1));
    return l;
}

AccessLimits accessLimitsFor(const std::string& path) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // When the size cannot be read the floor applies: 2 s, 256 MiB and 11 s under the default
    // ceiling.
    return accessLimitsFor(ec ? 0 : uint64_t(size));
}

AccessStatus checkAccessHeader(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return AccessStatus::failure("文件不存在");
    std::ifstream in(path, std::ios::binary);
    if (!in) return AccessStatus::failure(accessText::kCannotOpen);
    // An empty file gets its own message instead of the short-header one below.
    if (std::filesystem::file_size(path, ec) == 0 && !ec) return AccessStatus::failure(accessText::kEmptyFile);
    std::array<uint8_t, 0x98> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    // Files shorter than the 0x98 bytes examined here cannot be a database.
    if (size_t(in.gcount()) < head.size()) return AccessStatus::failure(accessText::kNotDatabase);
    static const uint8_t kMagic[4] = {0x00, 0x01, 0x00, 0x00};
    if (std::memcmp(head.data(), kMagic, 4) != 0 ||
        (std::memcmp(head.data() + 4, "Standard Jet DB", 16) != 0 &&
         std::memcmp(head.data() + 4, "Standard ACE DB", 16) != 0))
        return AccessStatus::failure(accessText::kNotDatabase);
    const uint8_t version = head[0x14];
    // Version bytes above 6 are refused; 0 marks Jet 3, whose header layout differs below.
    if (version > 6) return AccessStatus::failure(accessText::kUnknownVersion);
    const bool jet3 = version == 0;

    // The header from 0x18 is RC4-scrambled with a fixed key; the password
    // sits at 0x42 in the clear text.
    static const uint8_t kKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
    // Jet 3 descrambles 126 bytes, later versions 128; 0x18 + 128 = 0x98, so both stay inside
    // head.
    rc4(kKey, 4, head.data() + 0x18, jet3 ? 126 : 128);
    const uint8_t* pw = head.data() + 0x42;
    bool password = false;
    if (jet3) {
        // Jet 3 stores the password bytes directly, so any nonzero byte among the 20 means a
        // password.
        for (int i = 0; i < 20; ++i) password |= pw[i] != 0;
    } else {
        // 20 characters in groups of two: the first of each pair masked with
        // a word taken from the creation date, the second stored as is.
        // Without a password every group holds the bare mask and a zero.
        for (int g = 0; g < 10; ++g) {
            const uint8_t* q = pw + 4 * g;
            // Ten 4-byte groups from 0x42 (ending at 0x6A, inside head): each must repeat the
            // first group's two mask bytes and hold zeros in its last two, otherwise a password is
            // set.
            if (q[2] != 0 || q[3] != 0 || q[0] != pw[0] || q[1] != pw[1]) password = true;
        }
    }
    if (password) return AccessStatus::failure(accessText::kPassword);
    return {};
}

AccessStatus listAccessTables(const std::string& path, std::vector<std::string>& names,
                              const AccessLimits& limits, const std::function<void()>& idle) {
    // Cleared first so that every failure leaves names empty.
    names.clear();
    if (AccessStatus header = checkAccessHeader(path); !header) return header;
    std::vector<std::string> found;
    std::string error;
    bool ended = false;
    FrameReader reader(size_t(1) << 20);
    const ChildOutcome outcome = runInChild(
        [&](int fd) { return access::writeTableList(path, fd); }, childLimits(limits),
        [&](const char* data, size_t size) {
            return reader.feed(data, size, [&](char tag, std::string_view payload) {
                // Any frame after the 'Z' end marker is rejected, as is any unknown tag.
                if (ended) return false;
                switch (tag) {
                    case 'T': found.emplace_back(payload); return true;
                    case 'X': error.assign(payload); return true;
                    case 'Z': ended = true; return true;
                    default: return false;
                }
            });
        },
        idle);
    // The child's own end is judged first, then an error it reported, then whether the stream was
    // complete.
    if (std::string why = accessChildFailure(outcome, limits); !why.empty()) return AccessStatus::failure(why);
    if (!error.empty()) return AccessStatus::failure(error);
    // A clean exit without the end marker, or with a partial frame left over, still counts as
    // damage.
    if (!ended || !reader.atBoundary()) return AccessStatus::failure(accessText::kDamaged);
    names = std::move(found);
    return {};
}

AccessStatus loadAccessTable(const std::string& path, const std::string& name, Table& out,
                             const AccessLimits& limits, const std::function<void()>& idle,
                             std::vector<std::string>* hiddenFields) {
    if (AccessStatus header = checkAccessHeader(path); !header) return header;
    Table table;
    std::vector<std::string> hidden;
    int fields = -1;
    std::string error;
    bool partlyRead = false;
    bool ended = false;
    FrameReader reader;
    const ChildOutcome outcome = runInChild(
        [&](int fd) { return access::writeTable(path, name, fd); }, childLimits(limits),
        [&](const char* data, size_t size) {
            return reader.feed(data, size, [&](char tag, std::string_view payload) {
                if (ended) return false;
                switch (tag) {
                    case 'H': {
                        // A second header frame is rejected.
                        if (fields >= 0) return false;
                        std::vector<std::string_view> names;
                        if (!splitFields(payload, [&](std::string_view f) { names.push_back(f); })) return false;
                        fields = int(names.size());
                        // The table starts as the header row alone; records are appended below it.
                        table.reset(1, fields);
                        for (int c = 0; c < fields; ++c) table.setCell(0, c, names[size_t(c)]);
                        return true;
                    }
                    case 'R': {
                        // A record before the header is rejected, as is one more row past
                        // INT32_MAX.
                        if (fields < 0 || table.rowCount() == INT32_MAX) return false;
                        const int row = table.rowCount();
                        table.appendRow();
                        int c = 0;
                        const bool ok = splitFields(payload, [&](std::string_view f) {
                            // Empty fields are left unset, and fields beyond the header's count
                            // are counted but not stored.
                            if (c < fields && !f.empty()) table.setCell(row, c, f);
                            ++c;
                        });
                        // Each record must have exactly as many fields as the header: with 3 field
                        // names, a record of 2 or 4 fields fails the load.
                        return ok && c == fields;
                    }
                    case 'N': hidden.emplace_back(payload); return true;
                    case 'X': error.assign(payload); return true;
                    // 'P' is an error that marks the table as read in part; it reaches the caller
                    // only through the failure at 323.
                    case 'P':
                        error.assign(payload);
                        partlyRead = true;
                        return true;
                    case 'Z': ended = true; return true;
                    default: return false;
                }
            });
        },
        idle);
    if (std::string why = accessChildFailure(outcome, limits); !why.empty()) return AccessStatus::failure(why);
    if (!error.empty()) {
        AccessStatus status = AccessStatus::failure(error);
        status.partlyRead = partlyRead;
        return status;
    }
    // A negative fields count means no header frame ever arrived.
    if (!ended || fields < 0 || !reader.atBoundary()) return AccessStatus::failure(accessText::kDamaged);
    // out and hiddenFields are written only here, after every check passed.
    out = std::move(table);
    if (hiddenFields) *hiddenFields = std::move(hidden);
    return {};
}

}  // namespace corrivo
