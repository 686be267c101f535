// SPDX-License-Identifier: GPL-3.0-or-later
// Reconciliation speed and memory on generated lists of 20 columns: this
// month's list against last month's, 5 % of the rows with a changed cell,
// 1 % on one side only (half of them one typing slip from a key of the
// other side). Tables are built in memory; reading files is measured by the
// command line's benchmark. Run one size at a time to read the peak:
//
//   build/bench/reconcile_bench --benchmark_filter='Reconcile/100000'
//
// The counters give the rows, the classes found and the resident memory
// after the run (tables included).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "engine/ConditionPanel.h"
#include "engine/Reconciliation.h"

namespace corrivo {
namespace {

class QuietPort : public UserPort {
public:
    Answer showMessage(const Message&) override { return Answer::Ok; }
    std::optional<std::string> askOpenFile(const FileDialogRequest&) override { return {}; }
    std::optional<std::string> askSaveFile(const FileDialogRequest&) override { return {}; }
    std::optional<std::string> askFolder(const FileDialogRequest&) override { return {}; }
    void yield(const Progress&) override {}
    int textWidth(std::string_view text) override { return 7 * int(text.size()); }
    DateTime now() override { return {}; }
    bool openWithDesktop(const std::string&) override { return false; }
};

long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

const char* kSurnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
const char* kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳"};
const char* kCities[] = {"北京市海淀区", "上海市浦东新区", "广州市天河区", "深圳市南山区", "杭州市西湖区"};

// Row r of the list: an 18-digit ID number as key, then 19 columns.
void fillRow(Table& t, int row, long id, std::mt19937& rng) {
    // A distinct ID number per id: birth date and sequence number from it.
    char first17[18];
    std::snprintf(first17, sizeof first17, "110101%04ld%02ld%02ld%03ld", 1900 + id / 336000 % 200,
                  id / 28000 % 12 + 1, id / 1000 % 28 + 1, id % 1000);
    std::string key(first17, 17);
    key.push_back(idCheckDigit(key));
    t.setCell(row, 0, key);
    std::string s = kSurnames[rng() % 10];
    s += kGiven[rng() % 12];
    t.setCell(row, 1, s);
    t.setCell(row, 2, "138" + std::to_string(10000000 + rng() % 89999999));
    t.setCell(row, 3, kCities[rng() % 5] + std::to_string(rng() % 999) + "号");
    t.setCell(row, 4, std::to_string(rng() % 100000) + ".50");
    t.setCell(row, 5, "2013-05-" + std::to_string(1 + rng() % 28));
    for (int c = 6; c < 20; ++c) t.setCell(row, c, "值" + std::to_string(rng() % 1000));
}

void makeLists(Table& query, Table& source, int rows) {
    std::mt19937 rng(26);
    query.reset(rows + 1, 20);
    source.reset(rows + 1, 20);
    for (int c = 0; c < 20; ++c) {
        const std::string h = c == 0 ? "身份证号" : "列" + std::to_string(c);
        query.setCell(0, c, h);
        source.setCell(0, c, h);
    }
    for (int r = 1; r <= rows; ++r) {
        fillRow(query, r, r, rng);
        source.copyRowTexts(r, 0, query, r, 0, 20);
        const unsigned roll = rng() % 1000;
        if (roll < 50) {
            source.setCell(r, 2 + int(rng() % 18), "changed");
        } else if (roll < 55) {
            fillRow(source, r, 30'000'000 + r, rng);  // a key of the source only
        } else if (roll < 60) {
            std::string key(source.cell(r, 0));
            key[8] = key[8] == '9' ? '8' : '9';  // one slip
            source.setCell(r, 0, key);
        }
    }
}

void Reconcile(benchmark::State& state) {
    const int rows = int(state.range(0));
    Workspace ws;
    QuietPort port;
    makeLists(ws.query.table(1), ws.source.table(1), rows);
    ws.query.box(1).checked = ws.source.box(1).checked = true;
    setHeader1Text(ws, "身份证号");
    Reconciliation out;
    for (auto _ : state) {
        beginReconciliation(ws, port, readReconcileRequest(ws), &out);
        benchmark::DoNotOptimize(out.totals.same);
    }
    state.counters["rows"] = rows;
    state.counters["same"] = double(out.totals.same);
    state.counters["changed"] = double(out.totals.changed);
    state.counters["onlyQuery"] = double(out.totals.onlyQuery);
    state.counters["likelyTypo"] = double(out.totals.likelyTypo);
    state.counters["duplicateKey"] = double(out.totals.duplicateKey);
    state.counters["emptyKey"] = double(out.totals.emptyKey);
    state.counters["peakMiB"] = double(peakKiB()) / 1024;
}
BENCHMARK(Reconcile)->Arg(1000)->Arg(100'000)->Arg(200'000)->Arg(500'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace corrivo
