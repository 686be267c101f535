// SPDX-License-Identifier: GPL-3.0-or-later
// The window under load (offscreen platform):
//  * BM_PaintMillionRows: a table view over a 1,000,000-row Table paints
//    only the rows it shows — a counting model reports how many distinct rows
//    data() was asked for per paint (rows_touched).
//  * BM_TimerGapDuringLongWork: a 10 ms timer runs while a 200,000-row
//    workbook is imported into the source set and an extraction runs in the
//    window; max_gap_ms is the longest time between two ticks, i.e. the
//    longest the window went without handling events (goal ≤ 100 ms).
//
// The workbooks are generated once with libxlsxwriter and cached in
// $CORRIVO_BENCH_DIR (default: the working directory).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "engine/ConditionPanel.h"
#include "engine/Workspace.h"
#include "shell/MainWindow.h"
#include "shell/QtPort.h"
#include "shell/TableModel.h"

using namespace corrivo;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "window_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication instance(argc, argv);
    return instance;
}

std::string benchDir() {
    const char* dir = std::getenv("CORRIVO_BENCH_DIR");
    return dir && *dir ? dir : ".";
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// A workbook of `rows` data rows under the headers 编号, 姓名, 电话, 住址.
bool writeWorkbook(const std::string& path, int rows, int step) {
    static const char* surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
    const std::string temp = path + ".tmp";
    lxw_workbook* wb = workbook_new(temp.c_str());
    if (!wb) return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, "名单");
    const char* headers[] = {"编号", "姓名", "电话", "住址"};
    for (int c = 0; c < 4; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), headers[c], nullptr);
    char buf[64];
    for (int i = 1; i <= rows; ++i) {
        const lxw_row_t r = lxw_row_t(i);
        std::snprintf(buf, sizeof buf, "K%07d", i * step);
        worksheet_write_string(ws, r, 0, buf, nullptr);
        std::snprintf(buf, sizeof buf, "%s%d", surnames[i % 10], i % 1000);
        worksheet_write_string(ws, r, 1, buf, nullptr);
        worksheet_write_number(ws, r, 2, 13800000000.0 + i, nullptr);
        std::snprintf(buf, sizeof buf, "北京市海淀区%d号", i % 997 + 1);
        worksheet_write_string(ws, r, 3, buf, nullptr);
    }
    if (workbook_close(wb) != LXW_NO_ERROR) return false;
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Counts the distinct rows whose cells were asked for.
class CountingModel : public shell::TableModel {
public:
    using TableModel::TableModel;
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) rows.insert(index.row());
        return TableModel::data(index, role);
    }
    mutable std::set<int> rows;
};

void BM_PaintMillionRows(benchmark::State& state) {
    app();
    Table table(1000000, 8);
    for (int r = 0; r < table.rowCount(); ++r) table.setCell(r, 0, "K" + std::to_string(r));
    CountingModel model(&table);
    QTableView view;
    view.verticalHeader()->setDefaultSectionSize(24);
    view.horizontalHeader()->setDefaultSectionSize(200);
    view.setModel(&model);
    view.resize(740, 372);
    view.scrollTo(model.index(500000, 0));
    size_t touched = 0;
    for (auto _ : state) {
        model.rows.clear();
        QPixmap picture = view.grab();
        benchmark::DoNotOptimize(picture);
        touched = model.rows.size();
    }
    state.counters["rows_touched"] = double(touched);
    if (touched > 50) state.SkipWithError("painting touched more than the visible rows");
}
BENCHMARK(BM_PaintMillionRows)->Unit(benchmark::kMillisecond);

void BM_TimerGapDuringLongWork(benchmark::State& state) {
    app();
    const std::string query = benchDir() + "/window_query.xlsx";
    const std::string source = benchDir() + "/window_source.xlsx";
    if ((!exists(query) && !writeWorkbook(query, 20000, 10)) || (!exists(source) && !writeWorkbook(source, 200000, 1))) {
        state.SkipWithError("could not write the workbooks");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        Workspace ws;
        shell::QtPort port;
        port.messageAnswerer = [](const Message&) { return Answer::Ok; };
        std::vector<std::string> opens = {query, source};
        port.fileAnswerer = [&](shell::FileDialogKind, const FileDialogRequest&) -> std::optional<std::string> {
            if (opens.empty()) return std::nullopt;
            std::string next = opens.front();
            opens.erase(opens.begin());
            return next;
        };
        shell::MainWindow window(ws, port);
        window.show();
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        qint64 last = 0, gap = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            gap = std::max(gap, now - last);
            last = now;
        });
        clock.start();
        ticker.start();
        window.importDocument(SetRole::Query);
        window.importDocument(SetRole::Source);
        setHeader1Text(ws, "编号");
        window.sync();
        window.startRun();
        gap = std::max(gap, clock.elapsed() - last);
        ticker.stop();
        worst = std::max(worst, double(gap));
        if (ws.status.text.find("共找到项") == std::string::npos) state.SkipWithError(ws.status.text.c_str());
    }
    state.counters["max_gap_ms"] = worst;
}
BENCHMARK(BM_TimerGapDuringLongWork)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
