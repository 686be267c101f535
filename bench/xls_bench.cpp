// SPDX-License-Identifier: GPL-3.0-or-later
// Writing and reading a 60,000-row × 10-column .xls (BIFF8).
//
// The table holds what a register of people holds: serial numbers with
// leading zeros, names, 18-digit IDs, phone numbers, addresses, amounts and
// dates, all as text (that is how result workbooks are written). The file is
// kept in $CORRIVO_BENCH_DIR (default: the working directory) as
// xls_60000x10.xls so bench/peers/xls_peers.sh can time python3-xlrd on it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "office/WorkbookWriter.h"
#include "office/XlsReader.h"

namespace {

using namespace corrivo;
using namespace corrivo::office;

constexpr int kRows = 60000;
constexpr int kColumns = 10;

// Both benchmarks use this path. It is also the file left on disk after they run.
std::string benchFile() {
    const char* dir = std::getenv("CORRIVO_BENCH_DIR");
    return std::string(dir && *dir ? dir : ".") + "/xls_60000x10.xls";
}

// The table is built once, on the first call, as a function-local static, and both benchmarks
// share it. Row 0 is the header, so the table has kRows - 1 data rows (59,999).
const Table& benchTable() {
    static const Table table = [] {
        static const char* names[] = {"张三", "李四", "王五", "赵六", "孙七", "周八", "吴九", "郑十"};
        static const char* cities[] = {"北京市海淀区", "上海市浦东新区", "南京市鼓楼区", "深圳市南山区"};
        Table t(kRows, kColumns);
        const char* header[kColumns] = {"编号", "姓名", "身份证号", "电话", "住址",
                                        "金额", "登记日期", "部门", "备注", "状态"};
        for (int c = 0; c < kColumns; ++c) t.setCell(0, c, header[c]);
        uint64_t state = 20130514;
        auto next = [&] {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return uint32_t(state >> 33);
        };
        char buf[64];
        for (int r = 1; r < kRows; ++r) {
            // %06d keeps leading zeros, so row 7 becomes "000007", stored as text.
            std::snprintf(buf, sizeof buf, "%06d", r);
            t.setCell(r, 0, buf);
            t.setCell(r, 1, names[next() % 8]);
            // A ten-character prefix plus two four-digit parts gives an 18-character ID.
            std::snprintf(buf, sizeof buf, "1101011990%04u%04u", next() % 10000, next() % 10000);
            t.setCell(r, 2, buf);
            // "138" plus eight zero-padded digits gives an 11-digit phone number.
            std::snprintf(buf, sizeof buf, "138%08u", next() % 100000000);
            t.setCell(r, 3, buf);
            t.setCell(r, 4, std::string(cities[next() % 4]) + std::to_string(next() % 500) + "号");
            std::snprintf(buf, sizeof buf, "%u.%02u", next() % 100000, next() % 100);
            t.setCell(r, 5, buf);
            // The year comes from next() % 24, so dates run from 2000 to 2023, with day at most
            // 28.
            std::snprintf(buf, sizeof buf, "20%02u-%02u-%02u", next() % 24, 1 + next() % 12, 1 + next() % 28);
            t.setCell(r, 6, buf);
            t.setCell(r, 7, "部门" + std::to_string(next() % 40));
            // Only every third row gets a note. Column 8 is left unset in the other rows.
            if (r % 3 == 0) t.setCell(r, 8, "备注：第" + std::to_string(r) + "行");
            t.setCell(r, 9, (next() % 2) ? "有效" : "注销");
        }
        return t;
    }();
    return table;
}

void BM_WriteXls(benchmark::State& state) {
    const Table& t = benchTable();  // built before timing starts
    const std::string path = benchFile();
    for (auto _ : state) {
        // Each pass overwrites the same file. A failed write marks the benchmark as an error, but
        // the loop goes on.
        OfficeStatus s = writeXls(path, {{"登记表", &t}}, nullptr);
        if (!s) state.SkipWithError(s.reason.c_str());
    }
    // The rate counts kRows × kColumns = 600,000 cells per pass, header included.
    state.counters["cells/s"] = benchmark::Counter(double(kRows) * kColumns, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WriteXls)->Unit(benchmark::kMillisecond);

void BM_ReadXls(benchmark::State& state) {
    const std::string path = benchFile();
    // The file is written fresh before timing, so the read measures what the current writer
    // produces. The OfficeStatus result is tested as a bool.
    if (!writeXls(path, {{"登记表", &benchTable()}}, nullptr)) {
        state.SkipWithError("could not write the input file");
        return;
    }
    for (auto _ : state) {
        XlsReader reader;
        OfficeStatus s = reader.open(path, nullptr);
        Worksheet sheet;
        if (s) s = reader.loadSheet(0, sheet, nullptr);
        // A correct read gives kRows rows: the header plus every data row.
        if (!s || sheet.cells.rowCount() != kRows) state.SkipWithError("read failed");
        // Using the last cell keeps the load from being optimized away.
        benchmark::DoNotOptimize(sheet.cells.cell(kRows - 1, kColumns - 1));
    }
    state.counters["cells/s"] = benchmark::Counter(double(kRows) * kColumns, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadXls)->Unit(benchmark::kMillisecond);

}  // namespace
