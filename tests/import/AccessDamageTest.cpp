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
