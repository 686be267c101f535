// SPDX-License-Identifier: GPL-3.0-or-later
// A zip of stored (uncompressed) entries built in memory, so that the fuzz
// harnesses' mutations reach the parts' own readers instead of breaking
// deflate data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Bitwise CRC-32 as zip headers carry it: it starts from all ones, shifts right one bit at a time,
// and is complemented at the end.
uint32_t crc32Of(std::string_view data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= uint8_t(ch);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only then, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void le16(std::string& out, uint32_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}
// The low half goes first, so both helpers write little-endian bytes.
void le32(std::string& out, uint32_t v) {
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

std::string storedZip(const std::vector<std::pair<std::string, std::string_view>>& entries) {
    std::string zip, directory;
    for (const auto& [name, data] : entries) {
        const uint32_t crc = crc32Of(data);
        // Taken before the header is written, so the directory entry points at the start of this
        // entry's local header.
        const uint32_t offset = uint32_t(zip.size());
        le32(zip, 0x04034b50);
        le16(zip, 20), le16(zip, 0), le16(zip, 0), le16(zip, 0), le16(zip, 0);
        // The compressed and plain sizes are both the data's length, because the method field
        // above is zero (stored).
        le32(zip, crc), le32(zip, uint32_t(data.size())), le32(zip, uint32_t(data.size()));
        le16(zip, uint32_t(name.size())), le16(zip, 0);
        zip += name;
        zip.append(data);
        le32(directory, 0x02014b50);
        le16(directory, 20), le16(directory, 20), le16(directory, 0), le16(directory, 0);
        le16(directory, 0), le16(directory, 0);
        le32(directory, crc), le32(directory, uint32_t(data.size())), le32(directory, uint32_t(data.size()));
        le16(directory, uint32_t(name.size())), le16(directory, 0), le16(directory, 0);
        le16(directory, 0), le16(directory, 0), le32(directory, 0), le32(directory, offset);
        directory += name;
    }
    // The central directory begins here; the end record below gives this offset, the directory's
    // size and the entry count.
    const uint32_t at = uint32_t(zip.size());
    zip += directory;
    le32(zip, 0x06054b50);
    le16(zip, 0), le16(zip, 0), le16(zip, uint32_t(entries.size())), le16(zip, uint32_t(entries.size()));
    le32(zip, uint32_t(directory.size())), le32(zip, at), le16(zip, 0);
    return zip;
}

}  // namespace
