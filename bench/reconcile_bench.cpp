// SPDX-License-Identifier: GPL-3.0-or-later
// Reconciliation speed and memory on generated lists of 20 columns: this
// month's list against last month's, 5 % of the rows with a changed cell,
// 1 % with a key on one side only (half of them a key of the source alone,
// half one typing slip from a key of the other side).
//
//  * ReconcileFiles/N reads the two lists from UTF-8 .csv files with the
//    text-list reader and reconciles them: the whole job a user waits for.
//    The files ($CORRIVO_BENCH_DIR/reconcile_N_query.csv and _source.csv)
//    are written by MakeReconcileFiles/N when missing, row by row, so that
//    bench/peers/reconcile_peers.sh can run pandas and daff on the same
//    files. Run one size per process to read its peak memory:
//
//      build/bench/reconcile_bench --benchmark_filter='ReconcileFiles/100000/'
//
//  * Reconcile/N is the pass alone on tables built in memory.
//
// Sizes: CORRIVO_BENCH_RECONCILE_ROWS (default "100000 200000 500000
// 1000000"). The counters give the rows, the classes found and the peak
// resident memory of the process (VmHWM).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ConditionPanel.h"
#include "engine/Reconciliation.h"
#include "office/TextListReader.h"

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

std::string benchDir() {
    const char* dir = std::getenv("CORRIVO_BENCH_DIR");
    return dir && *dir ? dir : ".";
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

std::vector<long> sizes() {
    const char* env = std::getenv("CORRIVO_BENCH_RECONCILE_ROWS");
    std::istringstream in(env && *env ? env : "100000 200000 500000 1000000");
    std::vector<long> out;
    for (long n; in >> n;)
        if (n > 0) out.push_back(n);
    return out;
}

const char* kSurnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
const char* kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳"};
const char* kCities[] = {"北京市海淀区", "上海市浦东新区", "广州市天河区", "深圳市南山区", "杭州市西湖区"};

// A distinct 18-digit ID number per id: birth date and sequence number from
// it, with its check digit.
std::string idNumber(long id) {
    char first17[18];
    std::snprintf(first17, sizeof first17, "110101%04ld%02ld%02ld%03ld", 1900 + id / 336000 % 200,
                  id / 28000 % 12 + 1, id / 1000 % 28 + 1, id % 1000);
    std::string key(first17, 17);
    key.push_back(idCheckDigit(key));
    return key;
}

// The 20 cells of a row whose key is `id`.
std::vector<std::string> makeRow(long id, std::mt19937& rng) {
    std::vector<std::string> row;
    row.reserve(20);
    row.push_back(idNumber(id));
    row.push_back(std::string(kSurnames[rng() % 10]) + kGiven[rng() % 12]);
    row.push_back("138" + std::to_string(10000000 + rng() % 89999999));
    row.push_back(kCities[rng() % 5] + std::to_string(rng() % 999) + "号");
    row.push_back(std::to_string(rng() % 100000) + ".50");
    row.push_back("2013-05-" + std::to_string(1 + rng() % 28));
    for (int c = 6; c < 20; ++c) row.push_back("值" + std::to_string(rng() % 1000));
    return row;
}

std::string header(int c) { return c == 0 ? "身份证号" : "列" + std::to_string(c); }

// The source row that goes with a query row: mostly the same, 5 % with one
// changed cell, 0.5 % a key of its own, 0.5 % a key one digit off.
std::vector<std::string> sourceRowFor(const std::vector<std::string>& query, long r, std::mt19937& rng) {
    std::vector<std::string> source = query;
    const unsigned roll = rng() % 1000;
    if (roll < 50) {
        source[2 + rng() % 18] = "changed";
    } else if (roll < 55) {
        source = makeRow(30'000'000 + r, rng);
    } else if (roll < 60) {
        std::string& key = source[0];
        key[8] = key[8] == '9' ? '8' : '9';
    }
    return source;
}

std::string queryPath(long rows) { return benchDir() + "/reconcile_" + std::to_string(rows) + "_query.csv"; }
std::string sourcePath(long rows) { return benchDir() + "/reconcile_" + std::to_string(rows) + "_source.csv"; }

void appendCsvRow(std::string& out, const std::vector<std::string>& row) {
    for (size_t c = 0; c < row.size(); ++c) {
        if (c) out += ',';
        out += row[c];  // no cell holds a comma, quote or line break
    }
    out += '\n';
}

bool writeLists(long rows) {
    const std::string q = queryPath(rows), s = sourcePath(rows);
    if (exists(q) && exists(s)) return true;
    std::FILE* qf = std::fopen(q.c_str(), "wb");
    std::FILE* sf = std::fopen(s.c_str(), "wb");
    if (!qf || !sf) {
        if (qf) std::fclose(qf);
        if (sf) std::fclose(sf);
        return false;
    }
    std::mt19937 rng(26);
    std::vector<std::string> head;
    for (int c = 0; c < 20; ++c) head.push_back(header(c));
    std::string qb, sb;
    appendCsvRow(qb, head);
    appendCsvRow(sb, head);
    for (long r = 1; r <= rows; ++r) {
        const std::vector<std::string> query = makeRow(r, rng);
        appendCsvRow(qb, query);
        appendCsvRow(sb, sourceRowFor(query, r, rng));
        if (qb.size() > (1u << 20) || r == rows) {
            std::fwrite(qb.data(), 1, qb.size(), qf);
            std::fwrite(sb.data(), 1, sb.size(), sf);
            qb.clear();
            sb.clear();
        }
    }
    const bool ok = std::fclose(qf) == 0 && std::fclose(sf) == 0;
    return ok && exists(q) && exists(s);
}

void report(benchmark::State& state, long rows, const Reconciliation& out) {
    state.counters["rows"] = double(rows);
    state.counters["same"] = double(out.totals.same);
    state.counters["changed"] = double(out.totals.changed);
    state.counters["onlyQuery"] = double(out.totals.onlyQuery);
    state.counters["likelyTypo"] = double(out.totals.likelyTypo);
    state.counters["duplicateKey"] = double(out.totals.duplicateKey);
    state.counters["peakMiB"] = double(peakKiB()) / 1024;
}

void MakeReconcileFiles(benchmark::State& state) {
    const long rows = long(state.range(0));
    for (auto _ : state)
        if (!writeLists(rows)) state.SkipWithError("could not write the lists");
}

bool readList(const std::string& path, Table& into, std::string& why) {
    office::TextListReader reader;
    office::Worksheet sheet;
    office::OfficeStatus status = reader.open(path, nullptr);
    if (status) status = reader.loadSheet(0, sheet, nullptr);
    if (!status) {
        why = path + ": " + status.reason;
        return false;
    }
    into = std::move(sheet.cells);
    return true;
}

// Reading both lists and reconciling them, timed together.
void ReconcileFiles(benchmark::State& state) {
    const long rows = long(state.range(0));
    if (!writeLists(rows)) {
        state.SkipWithError("could not write the lists");
        return;
    }
    Reconciliation out;
    for (auto _ : state) {
        Workspace ws;
        QuietPort port;
        std::string why;
        if (!readList(queryPath(rows), ws.query.table(1), why) || !readList(sourcePath(rows), ws.source.table(1), why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        ws.query.box(1).checked = ws.source.box(1).checked = true;
        setHeader1Text(ws, "身份证号");
        out = Reconciliation{};
        beginReconciliation(ws, port, readReconcileRequest(ws), &out);
        benchmark::DoNotOptimize(out.totals.same);
    }
    report(state, rows, out);
}

// The pass alone, on tables built in memory.
void Reconcile(benchmark::State& state) {
    const long rows = long(state.range(0));
    Workspace ws;
    QuietPort port;
    Table& query = ws.query.table(1);
    Table& source = ws.source.table(1);
    query.reset(int(rows) + 1, 20);
    source.reset(int(rows) + 1, 20);
    for (int c = 0; c < 20; ++c) {
        query.setCell(0, c, header(c));
        source.setCell(0, c, header(c));
    }
    std::mt19937 rng(26);
    for (long r = 1; r <= rows; ++r) {
        const std::vector<std::string> q = makeRow(r, rng);
        const std::vector<std::string> s = sourceRowFor(q, r, rng);
        for (int c = 0; c < 20; ++c) {
            query.setCell(int(r), c, q[size_t(c)]);
            source.setCell(int(r), c, s[size_t(c)]);
        }
    }
    ws.query.box(1).checked = ws.source.box(1).checked = true;
    setHeader1Text(ws, "身份证号");
    Reconciliation out;
    for (auto _ : state) {
        out = Reconciliation{};
        beginReconciliation(ws, port, readReconcileRequest(ws), &out);
        benchmark::DoNotOptimize(out.totals.same);
    }
    report(state, rows, out);
}

const bool kRegistered = [] {
    for (const long n : sizes()) {
        benchmark::RegisterBenchmark("MakeReconcileFiles", MakeReconcileFiles)->Arg(n)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ReconcileFiles", ReconcileFiles)->Arg(n)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    for (const long n : sizes())
        benchmark::RegisterBenchmark("Reconcile", Reconcile)->Arg(n)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    return true;
}();

}  // namespace
}  // namespace corrivo
