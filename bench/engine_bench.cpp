// Extraction speed on large generated tables, and the nested-scan reference
// on sizes it finishes in reasonable time.
//
//   FirstMatch      100,000 query rows × 1,000,000 source rows of 10 columns
//   包含             10,000 query keys × 1,000,000 source rows
//   不含             10,000 keys × 1,000,000 source rows
//   所有等同         100,000 query rows × 1,000,000 source rows, keys repeating
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "engine/ConditionPanel.h"
#include "engine/Extraction.h"
#include "engine/NestedScanReference.h"

namespace corrivo {
namespace {

class QuietPort : public UserPort {
public:
    Answer showMessage(const Message&) override { return Answer::Ok; }
    std::optional<std::string> askOpenFile(const FileDialogRequest&) override { return {}; }
    std::optional<std::string> askSaveFile(const FileDialogRequest&) override { return {}; }
    std::optional<std::string> askFolder(const FileDialogRequest&) override { return {}; }
    void yield(const Progress&) override { ++yields; }
    int textWidth(std::string_view text) override { return 7 * int(text.size()); }
    DateTime now() override { return {}; }
    bool openWithDesktop(const std::string&) override { return false; }
    long long yields = 0;
};

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

const char* kSurnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
const char* kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳"};
const char* kCities[] = {"北京市海淀区", "上海市浦东新区", "广州市天河区", "深圳市南山区", "杭州市西湖区"};

// Source rows: key "ID" + number in column 0 (number < keySpace), then nine
// columns of the kind of text real lists hold.
void fillSource(Table& t, int rows, int keySpace, unsigned seed) {
    std::mt19937 rng(seed);
    t.reset(rows + 1, 10);
    const char* headers[] = {"编号", "姓名", "身份证号", "电话", "地址", "金额", "日期", "部门", "备注", "状态"};
    for (int c = 0; c < 10; ++c) t.setCell(0, c, headers[c]);
    std::string s;
    for (int r = 1; r <= rows; ++r) {
        t.setCell(r, 0, "ID" + std::to_string(rng() % keySpace));
        s = kSurnames[rng() % 10];
        s += kGiven[rng() % 12];
        t.setCell(r, 1, s);
        t.setCell(r, 2, "1101011990" + std::to_string(10000000 + rng() % 89999999));
        t.setCell(r, 3, "138" + std::to_string(10000000 + rng() % 89999999));
        t.setCell(r, 4, kCities[rng() % 5] + std::to_string(rng() % 999) + "号");
        t.setCell(r, 5, std::to_string(rng() % 100000) + ".50");
        t.setCell(r, 6, "2013-05-" + std::to_string(1 + rng() % 28));
        t.setCell(r, 7, rng() % 2 ? "财务部" : "人事部");
        t.setCell(r, 8, rng() % 3 ? "" : "备注文字");
        t.setCell(r, 9, rng() % 2 ? "在职" : "离职");
    }
}

void fillQuery(Table& t, int rows, int keySpace, unsigned seed) {
    std::mt19937 rng(seed);
    t.reset(rows + 1, 2);
    t.setCell(0, 0, "编号");
    t.setCell(0, 1, "说明");
    for (int r = 1; r <= rows; ++r) t.setCell(r, 0, "ID" + std::to_string(rng() % keySpace));
}

std::unique_ptr<Workspace> makeWorkspace(int queryRows, int queryKeySpace, int sourceRows, int sourceKeySpace) {
    auto ws = std::make_unique<Workspace>();
    fillQuery(ws->query.table(1), queryRows, queryKeySpace, 1);
    fillSource(ws->source.table(1), sourceRows, sourceKeySpace, 2);
    ws->query.box(1).checked = ws->source.box(1).checked = true;
    setHeader1Text(*ws, "编号");
    return ws;
}

void setOperator(Workspace& ws, const char* op, bool all) {
    while (ws.operator1.text != op) cycleOperator1(ws);
    if (ws.allSwitch.checked != all) clickAllSwitch(ws);
}

void runEngine(benchmark::State& state, Workspace& ws) {
    QuietPort port;
    for (auto _ : state) requestRun(ws, port);
    state.counters["result_rows"] = ws.result.table(1).rowCount();
    state.SetLabel(ws.status.text);
}

void runReference(benchmark::State& state, Workspace& ws) {
    QuietPort port;
    for (auto _ : state) reference::requestRun(ws, port);
    state.counters["result_rows"] = ws.result.table(1).rowCount();
    state.SetLabel(ws.status.text);
}

// ---- FirstMatch ---------------------------------------------------------------

void BM_FirstMatch_100k_x_1M(benchmark::State& state) {
    static auto ws = makeWorkspace(100'000, 2'000'000, 1'000'000, 1'000'000);
    setOperator(*ws, "等同", false);
    runEngine(state, *ws);
}
BENCHMARK(BM_FirstMatch_100k_x_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstMatch_10k_x_100k(benchmark::State& state) {
    static auto ws = makeWorkspace(10'000, 200'000, 100'000, 100'000);
    setOperator(*ws, "等同", false);
    runEngine(state, *ws);
}
BENCHMARK(BM_FirstMatch_10k_x_100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstMatch_10k_x_100k_NestedScan(benchmark::State& state) {
    static auto ws = makeWorkspace(10'000, 200'000, 100'000, 100'000);
    setOperator(*ws, "等同", false);
    runReference(state, *ws);
}
BENCHMARK(BM_FirstMatch_10k_x_100k_NestedScan)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- 包含 / 不含 / 所有等同 -------------------------------------------------------

void BM_Contains_10k_x_1M(benchmark::State& state) {
    static auto ws = makeWorkspace(10'000, 10'000'000, 1'000'000, 1'000'000);
    setOperator(*ws, "包含", false);
    runEngine(state, *ws);
}
BENCHMARK(BM_Contains_10k_x_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NotContains_10k_x_1M(benchmark::State& state) {
    static auto ws = makeWorkspace(10'000, 10'000'000, 1'000'000, 1'000'000);
    setOperator(*ws, "不含", false);
    runEngine(state, *ws);
}
BENCHMARK(BM_NotContains_10k_x_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AllEqual_100k_x_1M_Repeating(benchmark::State& state) {
    // 200,000 distinct source keys, five rows each; a fifth of the query
    // keys are among them.
    static auto ws = makeWorkspace(100'000, 1'000'000, 1'000'000, 200'000);
    setOperator(*ws, "等同", true);
    runEngine(state, *ws);
}
BENCHMARK(BM_AllEqual_100k_x_1M_Repeating)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same three modes on sizes the nested scan finishes within a minute.
void BM_Contains_1k_x_100k(benchmark::State& state) {
    static auto ws = makeWorkspace(1'000, 10'000'000, 100'000, 1'000'000);
    setOperator(*ws, "包含", false);
    runEngine(state, *ws);
}
BENCHMARK(BM_Contains_1k_x_100k)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_Contains_1k_x_100k_NestedScan(benchmark::State& state) {
    static auto ws = makeWorkspace(1'000, 10'000'000, 100'000, 1'000'000);
    setOperator(*ws, "包含", false);
    runReference(state, *ws);
}
BENCHMARK(BM_Contains_1k_x_100k_NestedScan)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NotContains_5k_x_100k(benchmark::State& state) {
    static auto ws = makeWorkspace(5'000, 10'000'000, 100'000, 1'000'000);
    setOperator(*ws, "不含", false);
    runEngine(state, *ws);
}
BENCHMARK(BM_NotContains_5k_x_100k)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_NotContains_5k_x_100k_NestedScan(benchmark::State& state) {
    static auto ws = makeWorkspace(5'000, 10'000'000, 100'000, 1'000'000);
    setOperator(*ws, "不含", false);
    runReference(state, *ws);
}
BENCHMARK(BM_NotContains_5k_x_100k_NestedScan)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AllEqual_5k_x_100k(benchmark::State& state) {
    static auto ws = makeWorkspace(5'000, 100'000, 100'000, 20'000);
    setOperator(*ws, "等同", true);
    runEngine(state, *ws);
}
BENCHMARK(BM_AllEqual_5k_x_100k)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_AllEqual_5k_x_100k_NestedScan(benchmark::State& state) {
    static auto ws = makeWorkspace(5'000, 100'000, 100'000, 20'000);
    setOperator(*ws, "等同", true);
    runReference(state, *ws);
}
BENCHMARK(BM_AllEqual_5k_x_100k_NestedScan)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- memory of a 1,000,000 × 10 table ------------------------------------------

void BM_TableMemory_1M_x_10(benchmark::State& state) {
    for (auto _ : state) {
        const long before = residentKiB();
        Table t;
        fillSource(t, 1'000'000, 1'000'000, 3);
        const long after = residentKiB();
        state.counters["table_MiB"] = double(t.memoryUsage()) / (1 << 20);
        state.counters["rss_growth_MiB"] = double(after - before) / 1024;
    }
}
BENCHMARK(BM_TableMemory_1M_x_10)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace corrivo
