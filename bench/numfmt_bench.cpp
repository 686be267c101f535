// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering speed of number formats: the readers render every numeric cell
// (about two million per large file) through NumberFormat::renderTo.
#include "office/NumberFormat.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using corrivo::office::NumberFormat;

// Returns 4096 values from the fixed seed 42, so every run renders the same numbers. Kinds 0 to 2
// are as marked below, and any other kind gives signed reals between -1e6 and 1e6.
std::vector<double> values(int kind) {
    std::mt19937_64 rng(42);
    std::vector<double> v(4096);
    for (double& x : v) {
        switch (kind) {
            case 0: x = static_cast<double>(rng() % 100000000000ULL); break;           // whole numbers, up to 11 digits
            case 1: x = static_cast<double>(rng() % 10000000) / 100.0; break;          // amounts with cents
            // A whole part from 30000 to 49999 plus a fraction of a day in steps of 1/86400.
            case 2: x = 30000 + static_cast<double>(rng() % 20000) + (rng() % 86400) / 86400.0; break;  // dates
            default: x = std::uniform_real_distribution<double>(-1e6, 1e6)(rng); break;
        }
    }
    return v;
}

// Renders one value per iteration. The mask i & 4095 cycles through the 4096 values, so iteration
// 4096 renders v[0] again; this only works while the vector size stays a power of two.
void run(benchmark::State& state, const NumberFormat& f, int kind) {
    const std::vector<double> v = values(kind);
    std::string out;
    // Reserved once and cleared on each iteration, so the same string buffer is reused across
    // iterations.
    out.reserve(64);
    size_t i = 0;
    for (auto _ : state) {
        out.clear();
        f.renderTo(out, v[i++ & 4095]);
        // Keeps the rendered text from being discarded as unused.
        benchmark::DoNotOptimize(out.data());
    }
    // One value per iteration, so the report shows values per second.
    state.SetItemsProcessed(state.iterations());
}

// Each format is paired with the kind of value it normally displays: 0 for whole numbers, 1 for
// amounts, 2 for dates and 3 for signed fractions.
void BM_GeneralWhole(benchmark::State& s) { run(s, NumberFormat(), 0); }
void BM_GeneralFraction(benchmark::State& s) { run(s, NumberFormat(), 3); }
void BM_Amount(benchmark::State& s) { run(s, NumberFormat::builtin(4), 1); }
void BM_Percent(benchmark::State& s) { run(s, NumberFormat::builtin(10), 3); }
void BM_Scientific(benchmark::State& s) { run(s, NumberFormat::builtin(11), 3); }
void BM_Fraction(benchmark::State& s) { run(s, NumberFormat::builtin(13), 3); }
void BM_Date(benchmark::State& s) { run(s, NumberFormat::builtin(14), 2); }
void BM_DateTime(benchmark::State& s) { run(s, NumberFormat::parse("yyyy/m/d h:mm:ss"), 2); }
void BM_ChineseDate(benchmark::State& s) { run(s, NumberFormat::builtin(31), 2); }
void BM_DBNum1Date(benchmark::State& s) {
    run(s, NumberFormat::parse("[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\""), 2);
}
void BM_Accounting(benchmark::State& s) { run(s, NumberFormat::builtin(43), 3); }

// Times parsing alone, building a new format on each iteration.
void BM_Parse(benchmark::State& state) {
    for (auto _ : state) {
        NumberFormat f = NumberFormat::parse("_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ");
        benchmark::DoNotOptimize(f);
    }
}

}  // namespace

BENCHMARK(BM_GeneralWhole);
BENCHMARK(BM_GeneralFraction);
BENCHMARK(BM_Amount);
BENCHMARK(BM_Percent);
BENCHMARK(BM_Scientific);
BENCHMARK(BM_Fraction);
BENCHMARK(BM_Date);
BENCHMARK(BM_DateTime);
BENCHMARK(BM_ChineseDate);
BENCHMARK(BM_DBNum1Date);
BENCHMARK(BM_Accounting);
BENCHMARK(BM_Parse);
