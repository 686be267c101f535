// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a 200,000-row × 10-column text list with the text-list reader, in
// UTF-8 and in GB18030.
//
// The lists are generated once (the content of a typical register: names,
// 18-digit IDs, phone numbers, addresses with commas inside quotes, amounts,
// dates, codes with leading zeros) and cached in $CORRIVO_BENCH_DIR (default:
// the working directory) as text_list_200k.csv and text_list_200k_gb18030.csv,
// so bench/peers/text_list_peers.sh can time pandas and iconv on the same files.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "office/TextListReader.h"

namespace {

constexpr int kRows = 200000;
constexpr int kColumns = 10;

// Returns the directory without a trailing slash, so callers add "/" before the file name. An
// unset or empty CORRIVO_BENCH_DIR both fall back to ".".
std::string benchDir() {
    const char* dir = std::getenv("CORRIVO_BENCH_DIR");
    return dir && *dir ? dir : ".";
}

// A file counts as present only if stat succeeds and its size is above zero, so a zero-length file
// left by a failed write leads to regeneration.
bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// The seed is fixed, so every run generates the same list. next() returns the upper 31 bits of the
// 64-bit state (shift by 33).
struct Lcg {
    uint64_t state = 20130514;
    uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(state >> 33);
    }
};

// Builds a header line and kRows data lines of ten comma-separated fields, each ending in CRLF.
// For example, row 42 gets the code "0000042" from %07d. The ID field joins a six-digit number
// from 110101 upward, a year from 1950 to 2009, a month, a day and four more digits. The phone
// field is "1" followed by ten digits of 3000000000 plus an offset, which gives eleven digits. The
// address is quoted because two of the city strings contain a comma. One of the notes is empty, so
// some lines end in an empty field.
std::string makeList() {
    static const char* surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴", "徐", "孙", "马", "朱", "胡", "郭"};
    static const char* given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明", "超", "秀英", "桂英", "建华"};
    static const char* cities[] = {"北京市,海淀区", "上海市,浦东新区", "广州市天河区", "深圳市南山区", "杭州市西湖区", "南京市鼓楼区", "成都市武侯区", "武汉市洪山区"};
    static const char* departments[] = {"财务部", "人事部", "市场部", "研发部", "行政部", "销售部", "客服部", "法务部"};
    static const char* notes[] = {"", "已核对", "待补充材料", "新增", "重复登记，请核实", "迁出"};
    std::string out = "序号,姓名,身份证号,电话,住址,金额,登记日期,部门,编号,备注\r\n";
    Lcg rng;
    char buf[512];
    for (int r = 1; r <= kRows; ++r) {
        std::snprintf(buf, sizeof buf, "%d,%s%s,%06u%04u%02u%02u%04u,1%010u,\"%s%u号\",%u.%02u,%04u-%02u-%02u,%s,%07d,%s\r\n",
                      r, surnames[rng.next() % 16], given[rng.next() % 20], 110101 + rng.next() % 400000,
                      1950 + rng.next() % 60, 1 + rng.next() % 12, 1 + rng.next() % 28, rng.next() % 10000,
                      3000000000u + rng.next() % 999999999, cities[rng.next() % 8], 1 + rng.next() % 999,
                      rng.next() % 100000, rng.next() % 100, 2000 + rng.next() % 25, 1 + rng.next() % 12,
                      1 + rng.next() % 28, departments[rng.next() % 8], r, notes[rng.next() % 6]);
        out += buf;
    }
    return out;
}

// Converts the whole buffer in one iconv call into a buffer twice the input size. The string is
// then cut to the bytes actually written, which is the size minus what is left in outLeft.
std::string toGb18030(const std::string& utf8) {
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Both encodings come from one generated list, so the two files hold the same rows. Binary mode
// keeps the CRLF endings byte for byte.
bool generate(const std::string& utf8Path, const std::string& gbPath) {
    const std::string list = makeList();
    // The temporary stream is flushed and closed at the end of this statement, before exists()
    // checks the file.
    std::ofstream(utf8Path, std::ios::binary) << list;
    std::ofstream(gbPath, std::ios::binary) << toGb18030(list);
    return exists(utf8Path) && exists(gbPath);
}

void readList(benchmark::State& state, const char* name) {
    const std::string utf8 = benchDir() + "/text_list_200k.csv";
    const std::string gb = benchDir() + "/text_list_200k_gb18030.csv";
    // Both files are rewritten if either one is missing or empty.
    if ((!exists(utf8) || !exists(gb)) && !generate(utf8, gb)) {
        state.SkipWithError("could not generate the lists");
        return;
    }
    const std::string path = benchDir() + "/" + name;
    long long cells = 0;
    size_t tableBytes = 0;
    for (auto _ : state) {
        // A new reader and sheet are made on each pass, so every timed pass includes opening and
        // parsing the file.
        corrivo::office::TextListReader reader;
        corrivo::office::OfficeStatus status = reader.open(path, nullptr);
        corrivo::office::Worksheet sheet;
        // loadSheet runs only after a successful open. A failure at either step stops the
        // benchmark with the reader's reason.
        if (status) status = reader.loadSheet(0, sheet, nullptr);
        if (!status) {
            state.SkipWithError(status.reason.c_str());
            return;
        }
        cells = (long long)sheet.cells.rowCount() * sheet.cells.columnCount();
        tableBytes = sheet.cells.memoryUsage();
        benchmark::DoNotOptimize(sheet);
    }
    state.counters["cells"] = double(cells);
    // kIsIterationInvariantRate multiplies by the number of iterations and divides by the elapsed
    // time, which gives cells per second.
    state.counters["cells/s"] = benchmark::Counter(double(cells), benchmark::Counter::kIsIterationInvariantRate);
    // Dividing by 1 << 20 (1,048,576 bytes) gives MiB.
    state.counters["table_MiB"] = double(tableBytes) / (1 << 20);
}

void BM_TextListUtf8(benchmark::State& state) { readList(state, "text_list_200k.csv"); }
void BM_TextListGb18030(benchmark::State& state) { readList(state, "text_list_200k_gb18030.csv"); }
BENCHMARK(BM_TextListUtf8)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_TextListGb18030)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
