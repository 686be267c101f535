// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a 200,000-row × 10-column .xlsx with the .xlsx reader.
//
// The workbook is generated once with libxlsxwriter (shared strings, numbers,
// amounts in #,##0.00 and dates in yyyy-mm-dd: the content of a typical
// register of names, IDs and phone numbers) and cached in $CORRIVO_BENCH_DIR
// (default: the working directory) as xlsx_read_200k.xlsx, so
// bench/peers/xlsx_read_peers.sh can time other readers on the same file.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "office/XlsxReader.h"

namespace {

constexpr int kRows = 200000;
constexpr int kColumns = 10;

// The file name is fixed so that the peer script finds the same workbook.
std::string benchFile() {
    const char* dir = std::getenv("CORRIVO_BENCH_DIR");
    return std::string(dir && *dir ? dir : ".") + "/xlsx_read_200k.xlsx";
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Deterministic pseudo-random numbers.
struct Lcg {
    uint64_t state = 20130514;
    uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(state >> 33);
    }
};

// Writes the header row, then rows 1..kRows. The rng draws follow the same order and ranges as
// makeRow in xlsb_read_bench.cpp. The workbook is written to path.tmp and renamed only after
// workbook_close succeeds.
bool generate(const std::string& path) {
    static const char* surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴", "徐", "孙", "马", "朱", "胡", "郭"};
    static const char* given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明", "超", "秀英", "桂英", "建华"};
    static const char* cities[] = {"北京市海淀区", "上海市浦东新区", "广州市天河区", "深圳市南山区", "杭州市西湖区", "南京市鼓楼区", "成都市武侯区", "武汉市洪山区"};
    static const char* departments[] = {"财务部", "人事部", "市场部", "研发部", "行政部", "销售部", "客服部", "法务部"};
    static const char* notes[] = {"", "已核对", "待补充材料", "新增", "重复登记，请核实", "迁出"};
    static const char* headers[kColumns] = {"序号", "姓名", "身份证号", "电话", "住址", "金额", "登记日期", "部门", "编号", "备注"};

    const std::string temp = path + ".tmp";
    lxw_workbook* wb = workbook_new(temp.c_str());
    if (!wb) return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, "户籍");
    lxw_format* amount = workbook_add_format(wb);
    format_set_num_format(amount, "#,##0.00");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    for (int c = 0; c < kColumns; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), headers[c], nullptr);
    Lcg rng;
    char buf[128];
    for (int r = 1; r <= kRows; ++r) {
        const lxw_row_t row = lxw_row_t(r);
        worksheet_write_number(ws, row, 0, r, nullptr);
        std::snprintf(buf, sizeof buf, "%s%s", surnames[rng.next() % 16], given[rng.next() % 20]);
        worksheet_write_string(ws, row, 1, buf, nullptr);
        std::snprintf(buf, sizeof buf, "%06u%04u%02u%02u%04u", 110101 + rng.next() % 400000,
                      1950 + rng.next() % 60, 1 + rng.next() % 12, 1 + rng.next() % 28, rng.next() % 10000);
        worksheet_write_string(ws, row, 2, buf, nullptr);
        // Phone numbers are written as numbers with no format, not as text.
        worksheet_write_number(ws, row, 3, 13000000000.0 + rng.next() % 999999999, nullptr);
        std::snprintf(buf, sizeof buf, "%s%u号", cities[rng.next() % 8], 1 + rng.next() % 999);
        worksheet_write_string(ws, row, 4, buf, nullptr);
        worksheet_write_number(ws, row, 5, (rng.next() % 10000000) / 100.0, amount);
        worksheet_write_number(ws, row, 6, 36526 + rng.next() % 9000, date);
        worksheet_write_string(ws, row, 7, departments[rng.next() % 8], nullptr);
        std::snprintf(buf, sizeof buf, "A%07d", r);
        worksheet_write_string(ws, row, 8, buf, nullptr);
        const char* note = notes[rng.next() % 6];
        // An empty note leaves the cell blank instead of writing an empty string.
        if (*note) worksheet_write_string(ws, row, 9, note, nullptr);
    }
    if (workbook_close(wb) != LXW_NO_ERROR) return false;
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

void BM_XlsxRead(benchmark::State& state) {
    const std::string path = benchFile();
    if (!exists(path) && !generate(path)) {
        state.SkipWithError("could not generate the workbook");
        return;
    }
    // Both counters keep the values from the last iteration. tableBytes is the memoryUsage of the
    // last loaded sheet and is reported as table_MiB.
    long long cells = 0;
    size_t tableBytes = 0;
    // Each timed pass opens the workbook with a new reader and loads every sheet.
    for (auto _ : state) {
        corrivo::office::XlsxReader reader;
        corrivo::office::OfficeStatus status = reader.open(path, nullptr);
        if (!status) {
            state.SkipWithError(status.reason.c_str());
            return;
        }
        cells = 0;
        for (int i = 0; i < reader.sheetCount(); ++i) {
            corrivo::office::Worksheet sheet;
            status = reader.loadSheet(i, sheet, nullptr);
            if (!status) {
                state.SkipWithError(status.reason.c_str());
                return;
            }
            // This is the grid area, empty cells included, not the count of written cells.
            cells += (long long)sheet.cells.rowCount() * sheet.cells.columnCount();
            tableBytes = sheet.cells.memoryUsage();
            benchmark::DoNotOptimize(sheet);
        }
    }
    state.counters["cells"] = double(cells);
    state.counters["cells/s"] = benchmark::Counter(double(cells), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["table_MiB"] = double(tableBytes) / (1 << 20);
}
BENCHMARK(BM_XlsxRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
