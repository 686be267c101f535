// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a 200,000 × 10 result table as .xlsx: Chinese texts repeated as in
// real lists, long digit strings kept as text (ID, phone, amounts) and dates
// as text.
//
// With CORRIVO_BENCH_DIR set, the table is also saved there as
// xlsx_write_200000x10.tsv (once), so bench/peers/xlsx_write_peers.sh can
// time other writers on the same cells, and the workbook is written there.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "office/WorkbookWriter.h"

namespace {

using corrivo::Table;

// kRows includes the header row, so the table has kRows - 1 data rows, unlike the read benchmarks.
constexpr int kRows = 200000;
constexpr int kColumns = 10;

const char* const kSurnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴",
                                 "徐", "孙", "胡", "朱", "高", "林", "何", "郭", "马", "罗"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                              "勇", "艳", "杰", "娟", "涛", "明", "超", "秀英", "华", "建国"};
const char* const kCities[] = {"北京市海淀区", "上海市浦东新区", "广州市天河区", "深圳市南山区",
                               "杭州市西湖区", "成都市武侯区", "武汉市洪山区", "南京市鼓楼区"};
const char* const kStreets[] = {"中关村大街", "世纪大道", "天河路", "科技园路", "文三路", "人民南路"};
const char* const kDepartments[] = {"财务部", "人事部", "销售一部", "销售二部", "研发中心", "客服部",
                                    "行政部", "采购部"};
const char* const kStates[] = {"在职", "离职", "试用", "退休"};

// Picks an element by value modulo N. For example, a value of 45 on the 20 surnames gives index 5.
template <size_t N>
const char* pick(const char* const (&list)[N], unsigned value) {
    return list[value % N];
}

// Every cell is text. next() is a 32-bit LCG that wraps modulo 2^32 and drops its low 8 bits. The
// fixed seed and the fixed order of next() calls make the table identical on every run.
Table makeTable() {
    Table t(kRows, kColumns);
    const char* header[kColumns] = {"编号", "姓名", "身份证号", "电话", "住址",
                                    "部门", "金额", "登记日期", "状态", "备注"};
    for (int c = 0; c < kColumns; ++c) t.setCell(0, c, header[c]);
    unsigned seed = 20130514;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    char buffer[64];
    for (int r = 1; r < kRows; ++r) {
        std::snprintf(buffer, sizeof buffer, "%06d", r);
        t.setCell(r, 0, buffer);
        t.setCell(r, 1, std::string(pick(kSurnames, next())) + pick(kGiven, next()));
        std::snprintf(buffer, sizeof buffer, "%06u%04u%02u%02u%04u", 110101 + next() % 400000,
                      1950 + next() % 55, 1 + next() % 12, 1 + next() % 28, next() % 10000);
        t.setCell(r, 2, buffer);
        std::snprintf(buffer, sizeof buffer, "1%02u%08u", 30 + next() % 60, next() % 100000000);
        t.setCell(r, 3, buffer);
        t.setCell(r, 4, std::string(pick(kCities, next())) + pick(kStreets, next()) +
                            std::to_string(1 + next() % 300) + "号");
        t.setCell(r, 5, pick(kDepartments, next()));
        const unsigned cents = next() % 10000000;
        // Amounts of 1000.00 and above get a thousands separator. For example, cents 1234567
        // becomes "12,345.67". The largest value, 9999999, becomes "99,999.99", so one comma is
        // always enough.
        if (cents >= 100000)
            std::snprintf(buffer, sizeof buffer, "%u,%03u.%02u", cents / 100000, cents / 100 % 1000,
                          cents % 100);
        else
            std::snprintf(buffer, sizeof buffer, "%u.%02u", cents / 100, cents % 100);
        t.setCell(r, 6, buffer);
        std::snprintf(buffer, sizeof buffer, "%u-%02u-%02u", 2000 + next() % 24, 1 + next() % 12,
                      1 + next() % 28);
        t.setCell(r, 7, buffer);
        t.setCell(r, 8, pick(kStates, next()));
        if (next() % 4 == 0) t.setCell(r, 9, "已核对，无异议");  // most remarks are empty
    }
    return t;
}

// The table is built once, on the first call, outside the timed loop, and is shared by every
// iteration.
const Table& table() {
    static const Table t = makeTable();
    return t;
}

// An empty result means no TSV is saved and the workbook goes to /tmp.
std::string benchDir() {
    const char* dir = std::getenv("CORRIVO_BENCH_DIR");
    return dir && *dir ? dir : "";
}

// Returns at once if anything already exists at path. Otherwise it writes to a .part file inside
// an inner scope, so the stream is closed before the rename. Cells are written raw, tab-separated,
// one row per line.
void saveTsv(const Table& t, const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return;
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary);
        for (int r = 0; r < t.rowCount(); ++r) {
            for (int c = 0; c < t.columnCount(); ++c) {
                if (c) out << '\t';
                out << t.cell(r, c);
            }
            out << '\n';
        }
    }
    std::rename(temp.c_str(), path.c_str());
}

// ru_maxrss is the process's peak resident size, reported in KiB on Linux, so dividing by 1024
// gives MiB.
double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_WriteXlsx(benchmark::State& state) {
    const Table& t = table();
    const std::string dir = benchDir();
    if (!dir.empty()) saveTsv(t, dir + "/xlsx_write_200000x10.tsv");
    const std::string path = (dir.empty() ? std::string("/tmp") : dir) + "/xlsx_write_bench.xlsx";
    // This is measured after the table has been built and the TSV saved. The growth figure
    // therefore covers only what the writer adds.
    const double rssBefore = peakRssMiB();

    for (auto _ : state) {
        const corrivo::office::OfficeStatus status =
            corrivo::office::writeXlsx(path, {{"结果", &t}}, nullptr);
        if (!status) state.SkipWithError(status.reason.c_str());
    }

    // The stat result is not checked. If stat fails, st stays zeroed and file_MiB reads 0.
    struct stat st {};
    stat(path.c_str(), &st);
    state.counters["cells"] = double(kRows) * kColumns;
    state.counters["cells_per_s"] =
        benchmark::Counter(double(kRows) * kColumns, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MiB"] = double(st.st_size) / (1024.0 * 1024.0);
    state.counters["table_MiB"] = double(t.memoryUsage()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peakRssMiB();
    // Because the peak only ever rises, this difference is how far the writing raised the
    // high-water mark above its level before the loop.
    state.counters["rss_growth_MiB"] = peakRssMiB() - rssBefore;
}
BENCHMARK(BM_WriteXlsx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
