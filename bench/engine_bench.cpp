// SPDX-License-Identifier: GPL-3.0-or-later
// Extraction speed on large generated tables, and the nested-scan reference
// on sizes it finishes in reasonable time.
//
//   FirstMatch      100,000 query rows × 1,000,000 source rows of 10 columns
//   包含             10,000 query keys × 1,000,000 source rows
//   不含             10,000 keys × 1,000,000 source rows
//   所有等同         100,000 query rows × 1,000,000 source rows, keys repeating
//   normalised keys  20,000 × 200,000 FirstMatch and 包含, folds off and on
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

// ---- key normalisation ---------------------------------------------------------
//
// 20,000 query rows × 200,000 source rows keyed by name, as when a list kept
// in traditional characters meets one in simplified characters: the query
// writes half its names in traditional characters, and both sides hold a few
// keys with zero-width or no-break spaces, full-width digits or letters in
// another case. Timed with all four folds on, against every fold off on the
// same lists written clean (each key as the folds leave it), so that both
// runs find the same rows and the difference is the folding alone.

// {simplified, traditional}
const char* kSurnamePairs[][2] = {{"张", "張"}, {"陈", "陳"}, {"刘", "劉"}, {"杨", "楊"}, {"黄", "黃"},
                                  {"赵", "趙"}, {"吴", "吳"}, {"周", "周"}, {"王", "王"}, {"李", "李"}};
const char* kGivenPairs[][2] = {{"伟", "偉"}, {"国", "國"}, {"华", "華"}, {"丽", "麗"}, {"军", "軍"},
                                {"强", "強"}, {"红", "紅"}, {"明", "明"}, {"芳", "芳"}, {"敏", "敏"},
                                {"龙", "龍"}, {"凤", "鳳"}, {"东", "東"}, {"兰", "蘭"}, {"云", "雲"},
                                {"海", "海"}, {"涛", "濤"}, {"杰", "傑"}, {"丰", "豐"}, {"宁", "寧"}};

// A name, written dirty (traditional when asked, now and then with an
// invisible character, a full-width digit or a capital) or clean.
std::string name(std::mt19937& rng, bool traditional, bool dirty) {
    const int form = traditional && dirty ? 1 : 0;
    const unsigned a = rng() % 10, b = rng() % 20, c = rng() % 20, noise = rng() % 40, digit = rng() % 10;
    std::string text = kSurnamePairs[a][form];
    text += kGivenPairs[b][form];
    text += kGivenPairs[c][form];
    switch (noise) {
        case 0: return dirty ? text.insert(3, "\u200B") : text;  // zero-width space
        case 1: return dirty ? text + "\u00A0" : text;           // no-break space
        case 2: return dirty ? "\uFEFF" + text : text;           // BOM
        case 3: return text + (dirty ? "０" : "0") + std::to_string(digit);  // full-width digit
        case 4: return text + (dirty ? "A" : "a");               // letter case
        default: return text;
    }
}

std::unique_ptr<Workspace> makeNameWorkspace(int queryRows, int sourceRows, bool dirty) {
    auto ws = std::make_unique<Workspace>();
    std::mt19937 rng(5);
    Table& q = ws->query.table(1);
    q.reset(queryRows + 1, 2);
    q.setCell(0, 0, "姓名");
    q.setCell(0, 1, "说明");
    for (int r = 1; r <= queryRows; ++r) q.setCell(r, 0, name(rng, r % 2 == 0, dirty));
    Table& s = ws->source.table(1);
    fillSource(s, sourceRows, sourceRows, 6);
    for (int r = 1; r <= sourceRows; ++r) s.setCell(r, 1, name(rng, false, dirty));
    ws->query.box(1).checked = ws->source.box(1).checked = true;
    setHeader1Text(*ws, "姓名");
    return ws;
}

void registerNormalised(const char* op, bool folds) {
    const std::string name = std::string("BM_Normalised_") + (std::string(op) == "包含" ? "Contains" : "FirstMatch") +
                             "_20k_x_200k_" + (folds ? "AllFolds_DirtyKeys" : "NoFolds_CleanKeys");
    auto ws = std::make_shared<std::unique_ptr<Workspace>>();
    auto body = [op, folds, ws](benchmark::State& state) {
        if (!*ws) *ws = makeNameWorkspace(20'000, 200'000, folds);
        setOperator(**ws, op, false);
        (*ws)->keyNormalisation = folds ? KeyNormalisation::all() : KeyNormalisation{};
        measure(state, **ws, false);
    };
    benchmark::RegisterBenchmark(name.c_str(), body)->Unit(benchmark::kMillisecond)->Iterations(5);
}

[[maybe_unused]] const bool kNormalisedRegistered = [] {
    for (const char* op : {"等同", "包含"})
        for (const bool folds : {false, true}) registerNormalised(op, folds);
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
