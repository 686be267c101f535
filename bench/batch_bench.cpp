// SPDX-License-Identifier: GPL-3.0-or-later
// The batch run through corrivo-cli batch: 10 query documents of 20,000 rows
// against 10 source documents of 200,000 rows (100 pairs), first-match
// equality on one column, one save path (every later export "NAME (n).xlsx").
// BM_BatchJobs/N runs the same batch on the core with N workers
// (Workspace::batchJobs); bench/batch_jobs.sh times 1 against 2 as whole
// processes with their peak memory.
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
#include "batch/BatchRun.h"
#include "batch/DocumentLists.h"
#include "engine/ConditionPanel.h"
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

// The documents, generated when missing; false when one cannot be written.
bool documents(benchmark::State& state, std::vector<std::string>& queries, std::vector<std::string>& sources) {
    const std::string dir = benchDir();
    for (int d = 1; d <= kDocuments; ++d) {
        const std::string q = dir + "/batch_q" + std::to_string(d) + ".xlsx";
        const std::string s = dir + "/batch_s" + std::to_string(d) + ".xlsx";
        if (!exists(q) && !generate(q, d, false)) {
            state.SkipWithError(("cannot write " + q).c_str());
            return false;
        }
        if (!exists(s) && !generate(s, d, true)) {
            state.SkipWithError(("cannot write " + s).c_str());
            return false;
        }
        queries.push_back(q);
        sources.push_back(s);
    }
    return true;
}

void BM_BatchRun(benchmark::State& state) {
    const std::string dir = benchDir();
    std::vector<std::string> queries, sources;
    if (!documents(state, queries, sources)) return;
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

// A port that answers the save dialog with one path and shows nothing.
class QuietPort : public corrivo::UserPort {
public:
    explicit QuietPort(std::string target) : target_(std::move(target)) {}
    corrivo::Answer showMessage(const corrivo::Message& m) override {
        messages.push_back(m.text);
        return corrivo::Answer::Ok;
    }
    std::optional<std::string> askOpenFile(const corrivo::FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> askSaveFile(const corrivo::FileDialogRequest&) override { return target_; }
    std::optional<std::string> askFolder(const corrivo::FileDialogRequest&) override { return std::nullopt; }
    void yield(const corrivo::Progress&) override {}
    int textWidth(std::string_view text) override { return 7 * int(text.size()); }
    corrivo::DateTime now() override { return {}; }
    bool openWithDesktop(const std::string&) override { return false; }
    std::vector<std::string> messages;

private:
    std::string target_;
};

// The same 100 pairs on the core with state.range(0) workers.
void BM_BatchJobs(benchmark::State& state) {
    const std::string dir = benchDir();
    std::vector<std::string> queries, sources;
    if (!documents(state, queries, sources)) return;
    const std::string outDir = dir + "/batch_jobs_out";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(outDir);
        std::filesystem::create_directories(outDir);
        corrivo::Workspace ws;
        corrivo::setMultiDocumentMode(ws, true);
        corrivo::setHeader1Text(ws, "编号");
        for (const std::string& q : queries) ws.queryDocuments.append(q);
        for (const std::string& s : sources) ws.sourceDocuments.append(s);
        ws.batchJobs = int(state.range(0));
        QuietPort port(outDir + "/结果.xlsx");
        state.ResumeTiming();
        const corrivo::BatchReport report = corrivo::runBatch(ws, port);
        state.PauseTiming();
        if (report.pairsDone != report.pairs)
            return state.SkipWithError(("pairs not done: " + corrivo::batchReportText(report)).c_str());
        state.counters["pairs"] = report.pairsDone;
        state.counters["reads"] = report.documentReads;
        state.counters["reuses"] = report.documentReuses;
        state.ResumeTiming();
    }
    std::filesystem::remove_all(outDir);
}
BENCHMARK(BM_BatchJobs)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
