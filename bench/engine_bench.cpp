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

// Times the engine, or the nested-scan reference, on `ws`.
void measure(benchmark::State& state, Workspace& ws, bool nestedScan) {
    QuietPort port;
    for (auto _ : state) {
        if (nestedScan)
            reference::requestRun(ws, port);
        else
            requestRun(ws, port);
    }
    state.counters["result_rows"] = ws.result.table(1).rowCount();
    state.SetLabel(ws.status.text);
}

// One extraction mode on generated tables of the given sizes (key spaces:
// keys are "ID" + a number below them).
struct Case {
    const char* name;
    const char* op;
    bool all;
    int queryRows, queryKeySpace, sourceRows, sourceKeySpace;
    int iterations;   // of the engine
    bool nestedScan;  // also time the reference once, as <name>_NestedScan
};

const Case kCases[] = {
    // ---- FirstMatch
    {"BM_FirstMatch_100k_x_1M", "等同", false, 100'000, 2'000'000, 1'000'000, 1'000'000, 3, false},
    {"BM_FirstMatch_10k_x_100k", "等同", false, 10'000, 200'000, 100'000, 100'000, 5, true},
    // ---- 包含 / 不含 / 所有等同
    {"BM_Contains_10k_x_1M", "包含", false, 10'000, 10'000'000, 1'000'000, 1'000'000, 3, false},
    {"BM_NotContains_10k_x_1M", "不含", false, 10'000, 10'000'000, 1'000'000, 1'000'000, 3, false},
    // 200,000 distinct source keys, five rows each; a fifth of the query keys
    // are among them.
    {"BM_AllEqual_100k_x_1M_Repeating", "等同", true, 100'000, 1'000'000, 1'000'000, 200'000, 3, false},
    // The same three modes on sizes the nested scan finishes within a minute.
    {"BM_Contains_1k_x_100k", "包含", false, 1'000, 10'000'000, 100'000, 1'000'000, 3, true},
    {"BM_NotContains_5k_x_100k", "不含", false, 5'000, 10'000'000, 100'000, 1'000'000, 3, true},
    {"BM_AllEqual_5k_x_100k", "等同", true, 5'000, 100'000, 100'000, 20'000, 3, true},
};

// Registers one timing of `c`. Each has a workspace of its own, built on its
// first run (outside the timed loop) and kept to the end.
void registerRun(const Case& c, bool nestedScan) {
    const std::string name = std::string(c.name) + (nestedScan ? "_NestedScan" : "");
    auto ws = std::make_shared<std::unique_ptr<Workspace>>();
    auto body = [c, nestedScan, ws](benchmark::State& state) {
        if (!*ws) *ws = makeWorkspace(c.queryRows, c.queryKeySpace, c.sourceRows, c.sourceKeySpace);
        setOperator(**ws, c.op, c.all);
        measure(state, **ws, nestedScan);
    };
    benchmark::RegisterBenchmark(name.c_str(), body)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(nestedScan ? 1 : c.iterations);
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const Case& c : kCases) {
        registerRun(c, false);
        if (c.nestedScan) registerRun(c, true);
    }
    return true;
}();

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
