// SPDX-License-Identifier: GPL-3.0-or-later
// The batch run through corrivo-cli batch: 10 query documents of 20,000 rows
// against 10 source documents of 200,000 rows (100 pairs), first-match
// equality on one column, one save path (every later export "NAME (n).xlsx").
//
// The documents are generated once with libxlsxwriter and cached in
// $CORRIVO_BENCH_DIR (default: the working directory) as batch_q*.xlsx and
// batch_s*.xlsx. Counters: pairs, documents read from their files and
// imports served from a document read earlier in the run.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/Cli.h"
#include "support/JsonValue.h"

namespace {

constexpr int kDocuments = 10;
constexpr int kQueryRows = 20000;
constexpr int kSourceRows = 200000;

std::string benchDir() {
    const char* dir = std::getenv("CORRIVO_BENCH_DIR");
    return std::string(dir && *dir ? dir : ".");
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

struct Lcg {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(state >> 33);
    }
};

// Source document d: 200,000 rows keyed "K" + a number below 400,000, with a
// name, an amount, a department and a note. Query document d: 20,000 keys of
// the same range, so about half are found in each source document.
bool generate(const std::string& path, int d, bool source) {
    static const char* names[] = {"张伟", "王芳", "李娜", "赵敏", "刘静", "陈丽", "杨强", "黄磊"};
    static const char* departments[] = {"财务部", "人事部", "市场部", "研发部", "行政部", "销售部"};
    const std::string temp = path + ".tmp";
    lxw_workbook* wb = workbook_new(temp.c_str());
    if (!wb) return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, source ? "登记" : "名单");
    Lcg rng{uint64_t(20130514 + d * 2 + (source ? 1 : 0))};
    char buf[64];
    if (source) {
        const char* headers[] = {"编号", "姓名", "金额", "部门", "备注"};
        for (int c = 0; c < 5; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), headers[c], nullptr);
        for (int r = 1; r <= kSourceRows; ++r) {
            snprintf(buf, sizeof buf, "K%u", rng.next() % 400000);
            worksheet_write_string(ws, lxw_row_t(r), 0, buf, nullptr);
            worksheet_write_string(ws, lxw_row_t(r), 1, names[rng.next() % 8], nullptr);
            snprintf(buf, sizeof buf, "%u.%02u", rng.next() % 100000, rng.next() % 100);
            worksheet_write_string(ws, lxw_row_t(r), 2, buf, nullptr);
            worksheet_write_string(ws, lxw_row_t(r), 3, departments[rng.next() % 6], nullptr);
            snprintf(buf, sizeof buf, "第%d批", r % 50);
            worksheet_write_string(ws, lxw_row_t(r), 4, buf, nullptr);
        }
    } else {
        worksheet_write_string(ws, 0, 0, "编号", nullptr);
        worksheet_write_string(ws, 0, 1, "说明", nullptr);
        for (int r = 1; r <= kQueryRows; ++r) {
            snprintf(buf, sizeof buf, "K%u", rng.next() % 400000);
            worksheet_write_string(ws, lxw_row_t(r), 0, buf, nullptr);
            worksheet_write_string(ws, lxw_row_t(r), 1, "待查", nullptr);
        }
    }
    if (workbook_close(wb) != LXW_NO_ERROR) return false;
    std::filesystem::rename(temp, path);
    return true;
}

void BM_BatchRun(benchmark::State& state) {
    const std::string dir = benchDir();
    std::vector<std::string> queries, sources;
    for (int d = 1; d <= kDocuments; ++d) {
        const std::string q = dir + "/batch_q" + std::to_string(d) + ".xlsx";
        const std::string s = dir + "/batch_s" + std::to_string(d) + ".xlsx";
        if (!exists(q) && !generate(q, d, false)) return state.SkipWithError(("cannot write " + q).c_str());
        if (!exists(s) && !generate(s, d, true)) return state.SkipWithError(("cannot write " + s).c_str());
        queries.push_back(q);
        sources.push_back(s);
    }
    const std::string outDir = dir + "/batch_out";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(outDir);
        std::filesystem::create_directories(outDir);
        std::vector<std::string> args = {"batch", "--queries"};
        args.insert(args.end(), queries.begin(), queries.end());
        args.push_back("--sources");
        args.insert(args.end(), sources.begin(), sources.end());
        for (const char* a : {"-1", "编号", "--json", "-o"}) args.push_back(a);
        args.push_back(outDir + "/结果.xlsx");
        std::ostringstream out, err;
        state.ResumeTiming();
        const int code = corrivo::cli::runCli(args, out, err, false);
        state.PauseTiming();
        if (code != 0) return state.SkipWithError(("exit " + std::to_string(code) + ": " + err.str()).c_str());
        const corrivo::testing::JsonValue report = corrivo::testing::parseJson(out.str());
        state.counters["pairs"] = report["pairsDone"].number();
        state.counters["reads"] = report["documentReads"].number();
        state.counters["reuses"] = report["documentReuses"].number();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(outDir);
}
BENCHMARK(BM_BatchRun)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
