// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged copies of the fixture databases: seeded truncations and byte
// flips. Each copy is read or refused with a reason; nothing crashes this
// process, hangs or grows without bound (the reading child has tight limits
// here, so a copy that made libmdb loop or hoard ends as "damaged").
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <random>

#include "import/AccessDatabase.h"
#include "import/ImportTestSupport.h"

namespace corrivo {
namespace {

using testing::kFixtures;
using testing::TempDir;

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The damaged variants of one file, the same on every run.
std::vector<std::pair<std::string, std::string>> damagedCopies(const std::string& bytes, uint32_t seed) {
    std::vector<std::pair<std::string, std::string>> out;
    std::mt19937 rng(seed);
    // Truncations: inside the header page, after it, and at random points.
    for (size_t cut : {size_t(100), size_t(2048), size_t(4096 + 17), bytes.size() / 2, bytes.size() - 1})
        if (cut < bytes.size()) out.emplace_back("truncated at " + std::to_string(cut), bytes.substr(0, cut));
    // Flips: a few bytes anywhere, a burst in the catalogue's region, and
    // a whole page of noise.
    for (int round = 0; round < 6; ++round) {
        std::string copy = bytes;
        const int flips = round < 3 ? 8 : 64;
        const size_t from = round % 2 ? 4096 : 0x98;  // keep or not keep the header sound
        for (int i = 0; i < flips; ++i) {
            const size_t at = from + rng() % (copy.size() - from);
            copy[at] = char(copy[at] ^ char(1 + rng() % 255));
        }
        out.emplace_back("flips round " + std::to_string(round), std::move(copy));
    }
    {
        std::string copy = bytes;
        const size_t page = 4096 * (1 + rng() % (copy.size() / 4096 - 1));
        for (size_t i = page; i < page + 4096 && i < copy.size(); ++i) copy[i] = char(rng());
        out.emplace_back("noise page at " + std::to_string(page), std::move(copy));
    }
    return out;
}

TEST(AccessDamage, DamagedCopiesAreReadOrRefusedWithAReason) {
    AccessLimits limits;
    limits.memoryBytes = uint64_t(512) << 20;
    limits.cpuSeconds = 1;
    limits.wallSeconds = 3;
    TempDir dir;
    int read = 0, refused = 0;
    uint32_t seed = 1;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures / "access")) {
        const std::string original = readAll(entry.path());
        for (const auto& [what, bytes] : damagedCopies(original, seed++)) {
            SCOPED_TRACE(entry.path().filename().string() + ", " + what);
            const std::string copy = dir / ("copy" + entry.path().extension().string());
            testing::writeFile(copy, bytes);
            std::vector<std::string> names;
            const AccessStatus listed = listAccessTables(copy, names, limits);
            if (!listed) {
                EXPECT_FALSE(listed.reason.empty());
                ++refused;
                continue;
            }
            for (const std::string& name : names) {
                Table t = testing::makeTable({{"before"}});
                const AccessStatus loaded = loadAccessTable(copy, name, t, limits);
                if (loaded) {
                    EXPECT_GE(t.rowCount(), 1);
                    ++read;
                } else {
                    EXPECT_FALSE(loaded.reason.empty());
                    EXPECT_EQ(t.cell(0, 0), "before");  // nothing of a failed load arrives
                    ++refused;
                }
            }
        }
    }
    // Both outcomes occur: the corpus really damages files, and some
    // damage leaves tables readable.
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

// Seeded byte damage on the data pages (type 1) of a database, the same on
// every run: a page's record table, its rows, its owner.
std::string damagedDataPages(const std::string& bytes, uint32_t seed, int changes) {
    const size_t page = bytes.size() > 0x14 && bytes[0x14] == 0 ? 2048 : 4096;
    std::vector<size_t> dataPages;
    for (size_t p = 1; (p + 1) * page <= bytes.size(); ++p)
        if (bytes[p * page] == '\x01') dataPages.push_back(p);
    std::string copy = bytes;
    std::mt19937 rng(seed);
    for (int i = 0; i < changes && !dataPages.empty(); ++i) {
        const size_t p = dataPages[rng() % dataPages.size()];
        const size_t offset = 4 + rng() % (i % 2 ? 60 : page - 4);
        copy[p * page + offset] = char(rng());
    }
    return copy;
}

// The numbers in a reason ("（3 个数据页，2 条记录无法读取）").
std::vector<unsigned long> numbersIn(const std::string& reason) {
    std::vector<unsigned long> out;
    for (size_t i = 0; i < reason.size();) {
        if (reason[i] < '0' || reason[i] > '9') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < reason.size() && reason[end] >= '0' && reason[end] <= '9') ++end;
        out.push_back(std::stoul(reason.substr(i, end - i)));
        i = end;
    }
    return out;
}

// A table read in part says what was lost the same way on every run, and
// never more pages than the file has: a count is given only where it is
// known, otherwise "部分记录无法读取" without a number.
TEST(AccessDamage, CountsOfWhatWasLostAreTheSameOnEveryRunAndWithinTheFile) {
    // Tight limits, as above; a run ended by a limit says so and is left out
    // of the comparison (a limit is a matter of time, not of the file).
    AccessLimits limits;
    limits.memoryBytes = uint64_t(512) << 20;
    limits.cpuSeconds = 1;
    limits.wallSeconds = 3;
    auto byLimit = [](const AccessStatus& s) {
        return s.reason.find(accessText::kTimeLimit) != std::string::npos ||
               s.reason.find(accessText::kMemoryLimit) != std::string::npos;
    };
    TempDir dir;
    int partial = 0, uncounted = 0;
    uint32_t seed = 100;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures / "access")) {
        const std::string original = readAll(entry.path());
        const uint64_t pages = original.size() / (original[0x14] == 0 ? 2048 : 4096);
        std::vector<std::pair<std::string, std::string>> copies = damagedCopies(original, seed);
        for (int changes : {3, 12, 48})
            copies.emplace_back("data pages, " + std::to_string(changes) + " changes",
                                damagedDataPages(original, seed + uint32_t(changes), changes));
        ++seed;
        for (const auto& [what, bytes] : copies) {
            SCOPED_TRACE(entry.path().filename().string() + ", " + what);
            const std::string copy = dir / ("copy" + entry.path().extension().string());
            testing::writeFile(copy, bytes);
            std::vector<std::string> names;
            if (!listAccessTables(copy, names, limits)) continue;
            for (const std::string& name : names) {
                Table first, second;
                const AccessStatus a = loadAccessTable(copy, name, first, limits);
                const AccessStatus b = loadAccessTable(copy, name, second, limits);
                if (byLimit(a) || byLimit(b)) continue;
                EXPECT_EQ(a.ok, b.ok) << name;
                EXPECT_EQ(a.reason, b.reason) << name;
                if (a || a.reason.rfind("数据页损坏", 0) != 0) continue;
                ++partial;
                if (a.reason == accessText::kPartReadUncounted) {
                    ++uncounted;
                    continue;
                }
                EXPECT_EQ(a.reason.rfind(std::string(accessText::kPartRead) + "（", 0), 0u) << a.reason;
                const std::vector<unsigned long> numbers = numbersIn(a.reason);
                EXPECT_FALSE(numbers.empty()) << a.reason;
                const size_t pagesAt = a.reason.find(" 个数据页");
                if (pagesAt != std::string::npos) {
                    EXPECT_LE(numbers.front(), pages) << a.reason;
                }
                for (unsigned long n : numbers) EXPECT_GT(n, 0u) << a.reason;
            }
        }
    }
    // The corpus reaches both kinds of partial reading.
    EXPECT_GT(partial, uncounted);
    EXPECT_GT(uncounted, 0);
}

// A small file gets small limits, so that a damaged one that makes the
// reader loop or hoard is refused within seconds; a large one has room, up
// to the ceiling.
TEST(AccessLimits, GrowWithTheFileUpToTheCeiling) {
    constexpr uint64_t kMiB = uint64_t(1) << 20;
    struct Case {
        uint64_t size;
        int cpu;
        uint64_t memory;
        int wall;
    } cases[] = {
        {0, 2, 256 * kMiB, 11},
        {446 * 1024, 2, 256 * kMiB + 8 * 446 * 1024, 11},
        {10 * kMiB, 7, 336 * kMiB, 26},
        {200 * kMiB, 102, 1856 * kMiB, 300},
        {uint64_t(2) << 30, 120, uint64_t(2) << 30, 300},  // the ceiling
    };
    for (const Case& c : cases) {
        const AccessLimits l = accessLimitsFor(c.size, AccessLimits{});
        EXPECT_EQ(l.cpuSeconds, c.cpu) << c.size;
        EXPECT_EQ(l.memoryBytes, c.memory) << c.size;
        EXPECT_EQ(l.wallSeconds, c.wall) << c.size;
    }
    // A lower ceiling (a setting) holds for every size.
    const AccessLimits tight = accessLimitsFor(10 * kMiB, AccessLimits{64 * kMiB, 1, 3});
    EXPECT_EQ(tight.cpuSeconds, 1);
    EXPECT_EQ(tight.memoryBytes, 64 * kMiB);
    EXPECT_EQ(tight.wallSeconds, 3);
}

TEST(AccessLimits, TheLimitThatEndedTheReaderIsNamed) {
    const AccessLimits limits{300 * (uint64_t(1) << 20), 2, 11};
    const std::pair<ChildOutcome, const char*> cases[] = {
        {{ChildEnd::Crashed, 0, SIGXCPU}, "数据库已损坏，无法读取（读取超时：读取用了 2 秒处理器时间仍未完成）"},
        {{ChildEnd::Crashed, 0, SIGKILL}, "数据库已损坏，无法读取（读取超时：读取用了 2 秒处理器时间仍未完成）"},
        {{ChildEnd::TimedOut, 0, 0}, "数据库已损坏，无法读取（读取超时：读取 11 秒仍未完成）"},
        {{ChildEnd::Exited, kChildOutOfMemory, 0}, "数据库已损坏，无法读取（内存超限：读取用了 300 MB 内存仍未完成）"},
        {{ChildEnd::Crashed, 0, SIGSEGV}, "数据库已损坏，无法读取（读取进程异常终止）"},
        {{ChildEnd::Exited, 0, 0}, ""},
    };
    for (const auto& [outcome, expected] : cases) EXPECT_EQ(accessChildFailure(outcome, limits), expected);
}

}  // namespace
}  // namespace corrivo
