// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting 3 of 10 columns ("身份证号", "电话", "住址") from a 200,000-row
// .xlsx, saved safely in place.
//
// The workbook is generated once with libxlsxwriter (shared strings, numbers,
// amounts and dates with formats, a formula column, column widths, a merged
// title-free header band and an auto-filter) and cached in $CORRIVO_BENCH_DIR
// as columns_200k.xlsx, so bench/peers/column_deletion_peers.sh can time
// openpyxl on the same file. Each iteration deletes from a fresh copy.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editing/KeywordColumnDeletion.h"

namespace {

// Data rows sit below the bold header in row 0, so the last one is row 200000.
constexpr int kRows = 200000;
constexpr int kColumns = 10;

std::string benchDir() {
    const char* dir = std::getenv("CORRIVO_BENCH_DIR");
    return dir && *dir ? dir : ".";
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Fixed-seed 64-bit linear congruential generator, so the same build writes the same data each
// time. next() returns the top 31 bits of the state.
struct Lcg {
    uint64_t state = 20130514;
    uint32_t next() {
        // Unsigned 64-bit arithmetic wraps modulo 2^64, which the recurrence relies on.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(state >> 33);
    }
};

bool generate(const std::string& path) {
    static const char* surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄"};
    static const char* given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "秀英", "建华"};
    static const char* cities[] = {"北京市海淀区", "上海市浦东新区", "广州市天河区", "深圳市南山区"};
    static const char* departments[] = {"财务部", "人事部", "市场部", "研发部"};
    static const char* headers[kColumns] = {"序号", "姓名", "身份证号", "电话", "住址", "金额", "登记日期", "部门", "编号", "合计"};
    // Uses the same temp-then-rename step as the other generators, so a partial file never appears
    // under the cached name.
    const std::string temp = path + ".tmp";
    lxw_workbook* wb = workbook_new(temp.c_str());
    if (!wb) return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, "户籍");
    lxw_format* amount = workbook_add_format(wb);
    format_set_num_format(amount, "#,##0.00");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    for (int c = 0; c < kColumns; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), headers[c], bold);
    // Widths for the name, ID and address columns (1, 2 and 4), which gives the file column
    // metadata for the deletion to handle.
    worksheet_set_column(ws, 1, 1, 12, nullptr);
    worksheet_set_column(ws, 2, 2, 22, nullptr);
    worksheet_set_column(ws, 4, 4, 30, nullptr);
    Lcg rng;
    char buf[128];
    for (int r = 1; r <= kRows; ++r) {
        const lxw_row_t row = lxw_row_t(r);
        worksheet_write_number(ws, row, 0, r, nullptr);
        std::snprintf(buf, sizeof buf, "%s%s", surnames[rng.next() % 8], given[rng.next() % 10]);
        worksheet_write_string(ws, row, 1, buf, nullptr);
        // Six-digit region from 110101 upward, a year from 1950 to 2009, month 1 to 12, day 1 to
        // 28, then four digits.
        std::snprintf(buf, sizeof buf, "%06u%04u%02u%02u%04u", 110101 + rng.next() % 400000,
                      1950 + rng.next() % 60, 1 + rng.next() % 12, 1 + rng.next() % 28, rng.next() % 10000);
        worksheet_write_string(ws, row, 2, buf, nullptr);
        worksheet_write_number(ws, row, 3, 13000000000.0 + rng.next() % 999999999, nullptr);
        std::snprintf(buf, sizeof buf, "%s%u号", cities[rng.next() % 4], 1 + rng.next() % 999);
        worksheet_write_string(ws, row, 4, buf, nullptr);
        // A draw below 10^7 divided by 100 gives an amount with cents; for example, a draw of
        // 1234567 gives 12345.67.
        worksheet_write_number(ws, row, 5, (rng.next() % 10000000) / 100.0, amount);
        worksheet_write_number(ws, row, 6, 36526 + rng.next() % 9000, date);
        worksheet_write_string(ws, row, 7, departments[rng.next() % 4], nullptr);
        std::snprintf(buf, sizeof buf, "A%07d", r);
        worksheet_write_string(ws, row, 8, buf, nullptr);
        // Sheet rows are 1-based, so data row r is row r + 1; for example, r = 1 writes "=F2*2",
        // which doubles column 5's amount on the same row.
        std::snprintf(buf, sizeof buf, "=F%d*2", r + 1);
        worksheet_write_formula(ws, row, 9, buf, amount);
    }
    // The auto-filter covers the header and every data row across columns 0 to 9.
    worksheet_autofilter(ws, 0, 0, kRows, kColumns - 1);
    if (workbook_close(wb) != LXW_NO_ERROR) return false;
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// A function-local static, so the path is computed and the file generated at most once per
// process, on the first call.
const std::string& benchFile() {
    static const std::string path = [] {
        const std::string p = benchDir() + "/columns_200k.xlsx";
        if (!exists(p)) generate(p);
        return p;
    }();
    return path;
}

// Answers Ok to every message and cancels every dialog.
class NoPort : public corrivo::UserPort {
public:
    corrivo::Answer showMessage(const corrivo::Message&) override { return corrivo::Answer::Ok; }
    std::optional<std::string> askOpenFile(const corrivo::FileDialogRequest&) override { return {}; }
    std::optional<std::string> askSaveFile(const corrivo::FileDialogRequest&) override { return {}; }
    std::optional<std::string> askFolder(const corrivo::FileDialogRequest&) override { return {}; }
    void yield(const corrivo::Progress&) override {}
    int textWidth(std::string_view) override { return 0; }
    corrivo::DateTime now() override { return {}; }
    bool openWithDesktop(const std::string&) override { return false; }
};

void BM_DeleteThreeOfTenColumns200k(benchmark::State& state) {
    const std::string& source = benchFile();
    // The working copy sits beside the cached file, which is never edited itself.
    const std::string work = benchDir() + "/columns_200k_work.xlsx";
    NoPort port;
    for (auto _ : state) {
        // The copy is taken outside the timing, so each iteration times only the deletion, always
        // on an unedited copy.
        state.PauseTiming();
        std::filesystem::copy_file(source, work, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        const auto report = corrivo::editing::deleteKeywordColumnsInFile(work, {"身份证", "电话", "住址"}, &port);
        // Anything other than Changed with exactly three columns deleted ends the loop and reports
        // the reason.
        if (report.outcome != corrivo::editing::FileReport::Outcome::Changed || report.columnsDeleted() != 3) {
            state.SkipWithError(("deletion failed: " + report.reason).c_str());
            break;
        }
    }
    state.counters["rows"] = kRows;
    // Removes the working copy after the last iteration.
    std::filesystem::remove(work);
}
BENCHMARK(BM_DeleteThreeOfTenColumns200k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
