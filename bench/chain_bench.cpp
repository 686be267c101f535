// SPDX-License-Identifier: GPL-3.0-or-later
// The whole chain of one manual extraction on generated workbooks:
// import a 20,000-row query and a 200,000-row source .xlsx, FirstMatch on
// the key column "编号", export the result workbook.
//
// The two workbooks are generated once with libxlsxwriter (shared strings,
// numbers, amounts in #,##0.00, dates in yyyy-mm-dd) and cached in
// $CORRIVO_BENCH_DIR (default: the working directory) as chain_query.xlsx and
// chain_source.xlsx, so bench/peers/chain_peers.sh can time corrivo-cli and
// pandas on the same files. BM_Chain runs the chain in process and reports
// each stage's share as counters (seconds).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/ConditionPanel.h"
#include "engine/Extraction.h"
#include "engine/TextRules.h"
#include "export/ResultExport.h"
#include "import/WorkbookImport.h"

namespace {

// The query workbook holds this many data rows below its header row, so its rows run from 1 to
// 20000.
constexpr int kQueryRows = 20000;
constexpr int kSourceRows = 200000;
// Source row i gets key number (i - 1) % 190000 + 1. Rows 1 to 190000 therefore carry each key
// once, and rows 190001 to 200000 repeat keys 1 to 10000; for example, row 190001 gets key 1
// again.
constexpr int kDistinctKeys = 190000;  // source rows past this repeat earlier keys

// An unset variable and an empty one both fall back to the working directory.
std::string benchDir() {
    const char* dir = std::getenv("CORRIVO_BENCH_DIR");
    return dir && *dir ? dir : ".";
}

// A file counts only if stat succeeds and its size is above zero, so an empty file left at the
// path is written again.
bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Builds "K" followed by seven zero-padded digits; for example, key(42) gives "K0000042".
std::string key(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "K%07d", n);
    return buf;
}

bool writeSource(const std::string& path) {
    static const char* surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
    static const char* given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "秀英", "建华"};
    static const char* cities[] = {"北京市海淀区", "上海市浦东新区", "广州市天河区", "深圳市南山区",
                                   "杭州市西湖区", "南京市鼓楼区"};
    static const char* headers[] = {"编号", "姓名", "身份证号", "电话", "住址", "金额", "登记日期", "备注"};
    // Writes under a ".tmp" name and renames only after a successful close, so a failed run never
    // leaves a partial workbook under the name that exists() would accept.
    const std::string temp = path + ".tmp";
    lxw_workbook* wb = workbook_new(temp.c_str());
    if (!wb) return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, "登记");
    lxw_format* amount = workbook_add_format(wb);
    format_set_num_format(amount, "#,##0.00");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    for (int c = 0; c < 8; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), headers[c], nullptr);
    char buf[64];
    for (int i = 1; i <= kSourceRows; ++i) {
        const lxw_row_t r = lxw_row_t(i);
        const int k = (i - 1) % kDistinctKeys + 1;
        worksheet_write_string(ws, r, 0, key(k).c_str(), nullptr);
        // Surname index i % 10 and given-name index (i / 10) % 11; for example, i = 23 picks
        // surnames[3] and given[2].
        const std::string name = std::string(surnames[i % 10]) + given[(i / 10) % 11];
        worksheet_write_string(ws, r, 1, name.c_str(), nullptr);
        // Written as a string, so the 18-digit text is not stored as a number.
        std::snprintf(buf, sizeof buf, "1101011990%08d", i);
        worksheet_write_string(ws, r, 2, buf, nullptr);
        worksheet_write_number(ws, r, 3, 13800000000.0 + i, nullptr);
        std::snprintf(buf, sizeof buf, "%s%d号", cities[i % 6], i % 997 + 1);
        worksheet_write_string(ws, r, 4, buf, nullptr);
        // For example, i = 7 gives 1.75, which the #,##0.00 format displays with two decimals.
        worksheet_write_number(ws, r, 5, (i % 100000) / 4.0, amount);
        // The cell holds a plain serial number, and only the attached yyyy-mm-dd format makes it
        // read as a date.
        worksheet_write_number(ws, r, 6, 41000 + i % 3000, date);
        if (i % 7 == 0) worksheet_write_string(ws, r, 7, "已核对", nullptr);
    }
    // On a close error the function returns false and leaves the ".tmp" file in place, without
    // renaming it.
    if (workbook_close(wb) != LXW_NO_ERROR) return false;
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

bool writeQuery(const std::string& path) {
    const std::string temp = path + ".tmp";
    lxw_workbook* wb = workbook_new(temp.c_str());
    if (!wb) return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, "名单");
    worksheet_write_string(ws, 0, 0, "序号", nullptr);
    worksheet_write_string(ws, 0, 1, "编号", nullptr);
    worksheet_write_string(ws, 0, 2, "备注", nullptr);
    for (int j = 1; j <= kQueryRows; ++j) {
        const lxw_row_t r = lxw_row_t(j);
        worksheet_write_number(ws, r, 0, j, nullptr);
        // Every tenth key is nowhere in the source; the others are spread
        // over it, some of them among the repeated keys.
        const std::string k = j % 10 == 0 ? "X" + key(j).substr(1) : key((j * 9973) % kDistinctKeys + 1);
        worksheet_write_string(ws, r, 1, k.c_str(), nullptr);
        if (j % 3 == 0) worksheet_write_string(ws, r, 2, "待查", nullptr);
    }
    if (workbook_close(wb) != LXW_NO_ERROR) return false;
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Fills in both paths, then writes each file only if it is missing or empty. The && stops before
// the source if the query cannot be written.
bool ensureFiles(std::string& query, std::string& source) {
    query = benchDir() + "/chain_query.xlsx";
    source = benchDir() + "/chain_source.xlsx";
    return (exists(query) || writeQuery(query)) && (exists(source) || writeSource(source));
}

// Answers the engine's prompts with no person present: messages go to stderr and get Ok, save
// dialogs return target, and open and folder dialogs return nothing.
class SilentPort : public corrivo::UserPort {
public:
    corrivo::Answer showMessage(const corrivo::Message& m) override {
        std::fprintf(stderr, "%s %s\n", m.title.c_str(), m.text.c_str());
        return corrivo::Answer::Ok;
    }
    std::optional<std::string> askOpenFile(const corrivo::FileDialogRequest&) override { return {}; }
    std::optional<std::string> askSaveFile(const corrivo::FileDialogRequest&) override { return target; }
    std::optional<std::string> askFolder(const corrivo::FileDialogRequest&) override { return {}; }
    void yield(const corrivo::Progress&) override {}
    int textWidth(std::string_view text) override { return 7 * corrivo::displayLength(text); }
    corrivo::DateTime now() override { return {}; }
    bool openWithDesktop(const std::string&) override { return false; }
    // The path that every save dialog returns; BM_Chain sets it before exporting.
    std::string target;
};

// With one iteration, a first run that has to generate the workbooks shows that cost here. Once
// the files are cached, it times only the two stat checks.
void BM_ChainFiles(benchmark::State& state) {
    std::string query, source;
    for (auto _ : state)
        if (!ensureFiles(query, source)) state.SkipWithError("cannot write the workbooks");
}
BENCHMARK(BM_ChainFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Chain(benchmark::State& state) {
    std::string query, source;
    // Generating the workbooks before the loop keeps that work out of BM_Chain's timing.
    if (!ensureFiles(query, source)) {
        state.SkipWithError("cannot write the workbooks");
        return;
    }
    using Clock = std::chrono::steady_clock;
    // Per-stage sums in seconds, divided by the iteration count after the loop.
    double importQuery = 0, importSource = 0, run = 0, exportTime = 0;
    for (auto _ : state) {
        // A fresh Workspace and port on each iteration, so every import starts from empty state.
        corrivo::Workspace ws;
        SilentPort port;
        port.target = benchDir() + "/chain_result_bench.xlsx";
        corrivo::setHeader1Text(ws, "编号");
        const auto t0 = Clock::now();
        // Each import reads ws.documentPath, so the path must be set before each of the two calls.
        ws.documentPath = query;
        corrivo::importQueryDocument(ws, port);
        const auto t1 = Clock::now();
        ws.documentPath = source;
        corrivo::importSourceDocument(ws, port);
        const auto t2 = Clock::now();
        corrivo::requestRun(ws, port);
        const auto t3 = Clock::now();
        // Export gets its file name from port.target through askSaveFile. Any other outcome marks
        // the run as an error, but the stage times are still added.
        if (corrivo::exportResults(ws, port) != corrivo::ExportOutcome::Written) state.SkipWithError("export failed");
        const auto t4 = Clock::now();
        importQuery += std::chrono::duration<double>(t1 - t0).count();
        importSource += std::chrono::duration<double>(t2 - t1).count();
        run += std::chrono::duration<double>(t3 - t2).count();
        exportTime += std::chrono::duration<double>(t4 - t3).count();
        // Overwritten on each iteration; it reports the row count of result table 1 after the last
        // run.
        state.counters["resultRows"] = ws.result.table(1).rowCount();
    }
    const double n = double(state.iterations());
    state.counters["importQuery_s"] = importQuery / n;
    state.counters["importSource_s"] = importSource / n;
    state.counters["run_s"] = run / n;
    state.counters["export_s"] = exportTime / n;
}
BENCHMARK(BM_Chain)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
