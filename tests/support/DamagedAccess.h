// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged copies of the fixture databases, made by the tests themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace corrivo::testing {

inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// The first data page (type 1) of the table whose definition lies on page
// `tableDefinitionPage`, in a database of 4 KB pages; throws when there is none.
inline size_t firstDataPage(const std::string& bytes, uint32_t tableDefinitionPage) {
    constexpr size_t kPage = 4096;
    for (size_t at = kPage; at + kPage <= bytes.size(); at += kPage) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
        const uint32_t owner = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        if (p[0] == 0x01 && owner == tableDefinitionPage) return at / kPage;
    }
    throw std::runtime_error("no data page of that table");
}

// A copy of V2003-test.mdb (tables Table1 … Table4; Table1 holds two
// records, the others none) whose Table1 data page is no longer one: the
// reader passes over it, so Table1 can be read only in part.
inline void writeDatabaseWithDamagedTable(const std::filesystem::path& fixtures, const std::filesystem::path& copy) {
    std::string bytes = readBytes(fixtures / "access" / "V2003-test.mdb");
    const size_t page = firstDataPage(bytes, 24);  // Table1's definition page
    bytes[page * 4096] = '\0';
    writeBytes(copy, bytes);
}

// A copy of V2003-test.mdb whose Table2 definition page (page 30) is no
// longer one: Table2 cannot be read at all, Table1 keeps its two records.
inline void writeDatabaseWithDamagedDefinition(const std::filesystem::path& fixtures,
                                               const std::filesystem::path& copy) {
    std::string bytes = readBytes(fixtures / "access" / "V2003-test.mdb");
    if (bytes[30 * 4096] != '\x02') throw std::runtime_error("page 30 is no table definition");
    bytes[30 * 4096] = '\0';
    writeBytes(copy, bytes);
}

// A copy of TestUnicode.2022.accdb (one table, TestText) whose only data
// page is damaged: not one table can be read.
inline void writeDatabaseWithNoReadableTable(const std::filesystem::path& fixtures,
                                             const std::filesystem::path& copy) {
    std::string bytes = readBytes(fixtures / "access" / "TestUnicode.2022.accdb");
    const size_t page = firstDataPage(bytes, 64);  // TestText's definition page
    bytes[page * 4096] = '\0';
    writeBytes(copy, bytes);
}

}  // namespace corrivo::testing
