// SPDX-License-Identifier: GPL-3.0-or-later
// The window under load (offscreen platform):
//  * BM_PaintMillionRows: a table view over a 1,000,000-row Table paints
//    only the rows it shows — a counting model reports how many distinct rows
//    data() was asked for per paint (rows_touched).
//  * BM_TimerGapDuringLongWork: a 10 ms timer runs while a 200,000-row
//    workbook is imported into the source set and an extraction runs in the
//    window; max_gap_ms is the longest time between two ticks, i.e. the
//    longest the window went without handling events (goal ≤ 100 ms).
//  * BM_TimerGapDuringSort: the same measure while a 1,000,000-row result
//    table is sorted by a double-click on its header (seconds: the sort's
//    time). With CORRIVO_SORT_SHOT=path, a picture of the window is saved
//    at about half way (under Xvfb, run with QT_QPA_PLATFORM=xcb).
//  * BM_MillionRowEdits: the time of each grid command and of deep
//    extraction on 1,000,000-row tables in the window, and the longest
//    event-loop pause of each (gap_<work>_ms). CORRIVO_RESET_MODELS=1
//    makes the views reset on every change of shape, as they used to.
//  * CORRIVO_GAP_LOG=1 prints every pause over 100 ms and, for the sort,
//    when the first yields and sync steps came.
//
// The workbooks are generated once with libxlsxwriter and cached in
// $CORRIVO_BENCH_DIR (default: the working directory).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QScreen>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "editing/GridCommands.h"
#include "engine/ConditionPanel.h"
#include "engine/DeepExtraction.h"
#include "engine/Workspace.h"
#include "shell/MainWindow.h"
#include "shell/QtPort.h"
#include "shell/TableModel.h"
#include "engine/TableSort.h"
#include "shell/TableSetWidget.h"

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
        window.showChanges();
        window.startRun();
        gap = std::max(gap, clock.elapsed() - last);
        ticker.stop();
        worst = std::max(worst, double(gap));
        if (ws.status.text.find("共找到项") == std::string::npos) state.SkipWithError(ws.status.text.c_str());
    }
    state.counters["max_gap_ms"] = worst;
}
BENCHMARK(BM_TimerGapDuringLongWork)->Unit(benchmark::kSecond)->Iterations(1);

// The longest time between two ticks of a 10 ms timer while `work` runs.
class GapMeter {
public:
    GapMeter() {
        ticker_.setInterval(10);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            if (now - last_ > 100 && qEnvironmentVariableIntValue("CORRIVO_GAP_LOG"))
                std::fprintf(stderr, "pause of %lld ms ending at %lld ms\n", (long long)(now - last_), (long long)now);
            gap_ = std::max(gap_, now - last_);
            last_ = now;
        });
    }
    // Runs `work`; returns its time in ms and leaves its longest pause in gap().
    double run(const std::function<void()>& work) {
        gap_ = last_ = 0;
        clock_.start();
        ticker_.start();
        work();
        gap_ = std::max(gap_, clock_.elapsed() - last_);
        ticker_.stop();
        return double(clock_.elapsed());
    }
    double gap() const { return double(gap_); }

private:
    QElapsedTimer clock_;
    QTimer ticker_;
    qint64 last_ = 0, gap_ = 0;
};

// A result table as a run leaves it: a header row and `rows` data rows of
// 编号, 姓名, 电话, 住址, in no particular order.
Table resultTable(int rows) {
    static const char* surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
    Table t(rows + 1, 4);
    t.setCell(0, 0, "编号");
    t.setCell(0, 1, "姓名");
    t.setCell(0, 2, "电话");
    t.setCell(0, 3, "住址");
    uint32_t x = 12345;
    for (int r = 1; r <= rows; ++r) {
        x = x * 1103515245u + 12345u;
        const uint32_t v = (x >> 8) % 1000000;
        t.setCell(r, 0, "K" + std::to_string(v));
        t.setCell(r, 1, std::string(surnames[v % 10]) + std::to_string(v % 100000));
        t.setCell(r, 2, std::to_string(13800000000LL + v));
        t.setCell(r, 3, "北京市海淀区" + std::to_string(v % 997 + 1) + "号");
    }
    return t;
}

void BM_TimerGapDuringSort(benchmark::State& state) {
    app();
    double worst = 0, took = 0;
    for (auto _ : state) {
        Workspace ws;
        shell::QtPort port;
        port.messageAnswerer = [](const Message&) { return Answer::Ok; };
        ws.result.table(1) = resultTable(1000000);
        ws.result.table(1).setFixedRows(1);
        shell::MainWindow window(ws, port);
        window.resize(1000, 700);
        window.show();
        QCoreApplication::processEvents();
        const QString shot = qEnvironmentVariable("CORRIVO_SORT_SHOT");
        bool shotTaken = false;
        QElapsedTimer sinceStart;
        int yieldsSeen = 0;
        port.yieldObserver = [&](const Progress& p) {
            if (qEnvironmentVariableIntValue("CORRIVO_GAP_LOG") && yieldsSeen++ < 3)
                std::fprintf(stderr, "yield %d after %lld ms\n", yieldsSeen, (long long)sinceStart.elapsed());
            if (shot.isEmpty() || shotTaken || p.total <= 0 || p.done * 2 < p.total) return;
            shotTaken = true;
            QCoreApplication::processEvents();
            QScreen* screen = window.screen();
            QPixmap picture = screen ? screen->grabWindow(window.winId()) : window.grab();
            if (picture.isNull()) picture = window.grab();
            picture.save(shot);
        };
        auto* results = window.findChild<shell::TableSetWidget*>(QStringLiteral("选择夹3"));
        if (qEnvironmentVariableIntValue("CORRIVO_GAP_LOG")) {
            auto inner = port.syncStep;
            port.syncStep = [&, inner](const Progress& p) {
                QElapsedTimer t;
                t.start();
                inner(p);
                if (yieldsSeen < 3) std::fprintf(stderr, "sync at %lld took %lld ms\n", (long long)sinceStart.elapsed(), (long long)t.elapsed());
            };
        }
        GapMeter meter;
        // CORRIVO_SORT_AT_ONCE=1: the table sorted in one step, as the
        // double-click did before it showed progress.
        if (qEnvironmentVariableIntValue("CORRIVO_SORT_AT_ONCE"))
            took = meter.run([&] {
                sortDataRows(ws.result.table(1), 1, SortDirection::Ascending, {});
                window.showChanges();
            });
        else
            took = meter.run([&] {
                sinceStart.start();
                results->sortTable(1, 1);
            });
        worst = std::max(worst, meter.gap());
        if (ws.result.table(1).cell(0, 1) != "姓名") state.SkipWithError("the header row moved");
        if (ws.isBusy()) state.SkipWithError("still busy");
    }
    state.counters["max_gap_ms"] = worst;
    state.counters["sort_ms"] = took;
}
BENCHMARK(BM_TimerGapDuringSort)->Unit(benchmark::kSecond)->Iterations(1);

void BM_MillionRowEdits(benchmark::State& state) {
    app();
    for (auto _ : state) {
        Workspace ws;
        shell::QtPort port;
        port.messageAnswerer = [](const Message&) { return Answer::Yes; };
        ws.query.table(1) = resultTable(1000000);
        ws.result.table(1) = resultTable(1000000);
        ws.queryTableCount = 1;
        ws.sourceTableCount = 1;
        ws.deepButton.enabled = true;
        shell::MainWindow window(ws, port);
        window.resize(1000, 700);
        window.show();
        QCoreApplication::processEvents();
        // CORRIVO_RESET_MODELS=1: the views reset on every change of shape,
        // as they did before the models announced each step.
        if (qEnvironmentVariableIntValue("CORRIVO_RESET_MODELS"))
            for (auto* model : window.findChildren<shell::TableModel*>()) model->bulkWork = [] { return true; };
        GapMeter meter;
        const auto measure = [&](const char* name, const std::function<void()>& work) {
            const double ms = meter.run([&] {
                work();
                window.showChanges();
                QCoreApplication::processEvents();
            });
            state.counters[std::string("ms_") + name] = ms;
            state.counters[std::string("gap_") + name + "_ms"] = meter.gap();
        };
        Table& q = ws.query.table(1);
        measure("insert_500k_rows", [&] {
            q.setCurrentCell(10, 0);
            window.commands.insertRowsConfirmed(ws, 1, "500000", port);
        });
        measure("delete_500k_rows", [&] {
            q.setSelection(CellRange{10, 0, 500009, 3});
            window.commands.deleteSelectedRows(ws, SetRole::Query, 1, port);
        });
        measure("insert_column", [&] {
            q.setCurrentCell(10, 1);
            window.commands.insertColumn(ws, 1);
        });
        measure("delete_column", [&] {
            q.setSelection(CellRange{10, 1, 20, 1});
            window.commands.deleteSelectedColumns(ws, SetRole::Query, 1, port);
        });
        std::string block;
        for (int r = 0; r < 200000; ++r) block += "a" + std::to_string(r) + "\tb\tc\td\te\n";
        measure("paste_200k_lines_growing", [&] {
            q.setCurrentCell(q.rowCount() - 100000, 2);
            window.commands.paste(ws, 1, block, port);
        });
        measure("deep_extraction_1m", [&] { window.startDeepExtraction(); });
        auto* sources = window.findChild<shell::TableSetWidget*>(QStringLiteral("选择夹2"));
        measure("fit_width", [&] { sources->view(1)->fitColumn(1); });
    }
}
BENCHMARK(BM_MillionRowEdits)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
