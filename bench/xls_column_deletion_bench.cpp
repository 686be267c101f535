// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting 3 of 10 keyword columns from a 60,000-row .xls (BIFF8): reading
// the headers, rewriting the workbook stream and writing the new compound
// file. The workbook is made once with our .xls writer (text cells in the
// shared-string table, as result workbooks are written) and kept in
// $CORRIVO_BENCH_DIR (default: the working directory).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editing/ColumnDeletion.h"
#include "office/WorkbookWriter.h"

namespace {

using namespace corrivo;

constexpr int kRows = 60000;
constexpr int kColumns = 10;

std::string benchDir() {
    const char* dir = std::getenv("CORRIVO_BENCH_DIR");
    return std::string(dir && *dir ? dir : ".");
}

const std::string& sourceFile() {
    static const std::string path = [] {
        const std::string p = benchDir() + "/xls_delete_60000x10.xls";
        Table t(kRows, kColumns);
        const char* header[kColumns] = {"编号", "姓名", "身份证号", "电话", "住址",
                                        "金额", "登记日期", "部门", "备注", "状态"};
        for (int c = 0; c < kColumns; ++c) t.setCell(0, c, header[c]);
        char buf[64];
        for (int r = 1; r < kRows; ++r) {
            std::snprintf(buf, sizeof buf, "%06d", r);
            t.setCell(r, 0, buf);
            t.setCell(r, 1, r % 2 ? "张三" : "李四");
            std::snprintf(buf, sizeof buf, "110101199001%06d", r);
            t.setCell(r, 2, buf);
            std::snprintf(buf, sizeof buf, "138%08d", r * 7);
            t.setCell(r, 3, buf);
            t.setCell(r, 4, "北京市海淀区" + std::to_string(r % 500) + "号");
            std::snprintf(buf, sizeof buf, "%d.%02d", r * 3, r % 100);
            t.setCell(r, 5, buf);
            t.setCell(r, 6, "2013-05-14");
            t.setCell(r, 7, "部门" + std::to_string(r % 40));
            if (r % 3 == 0) t.setCell(r, 8, "备注" + std::to_string(r));
            t.setCell(r, 9, r % 5 ? "有效" : "注销");
        }
        if (!office::writeXls(p, {{"Sheet1", &t}}, nullptr).ok()) std::abort();
        return p;
    }();
    return path;
}

void BM_XlsDeleteThreeOfTenColumns(benchmark::State& state) {
    const std::string& source = sourceFile();
    const std::string output = benchDir() + "/xls_delete_60000x10.out.xls";
    const editing::HeaderMatcher matches = [](std::string_view t) {
        return t == "身份证号" || t == "电话" || t == "住址";
    };
    for (auto _ : state) {
        std::fclose(std::fopen(output.c_str(), "wb"));
        const editing::FormatEditResult r = editing::deleteColumnsXls(source, output, matches);
        if (r.status != editing::FormatEditResult::Status::Changed || r.sheets.at(0).columnsDeleted != 3) {
            state.SkipWithError("the columns were not deleted");
            break;
        }
    }
    std::remove(output.c_str());
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_XlsDeleteThreeOfTenColumns)->Unit(benchmark::kMillisecond);

}  // namespace
