// SPDX-License-Identifier: GPL-3.0-or-later
// The result workbook of a reconciliation: the summary sheet "核对汇总" in
// front, the result tables with their fills, text colours and notes (as cell
// comments), in .xlsx and .xls — read back by our own readers for the texts
// and by openpyxl and xlrd for the styles; and the cases that keep today's
// plain output: a reconciliation no longer shown as it was, other modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>

#include "engine/EngineFixture.h"
#include "engine/Reconciliation.h"
#include "export/ReconcileSummary.h"
#include "export/ResultExport.h"
#include "office/WorkbookReader.h"
#include "support/PythonReaders.h"
#include "support/TempDir.h"

namespace corrivo {
namespace {

using testing::Rows;
using testing::TempDir;

// Lines of one list missing from the other, both ways, named in the failure.
void expectSameLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    std::vector<std::string> missing, extra;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
    std::string text;
    for (const std::string& l : missing) text += "missing: " + l + "\n";
    for (const std::string& l : extra) text += "extra:   " + l + "\n";
    EXPECT_TRUE(text.empty()) << text;
}

// Rows as one text, a line per row, cells joined by "|".
std::string joined(const Rows& rows) {
    std::string text;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) text += (c ? "|" : "") + row[c];
        text += "\n";
    }
    return text;
}

std::string hex6(std::optional<Rgb> c) {
    if (!c) return "";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", unsigned(c->value));
    return buf;
}

// The same lines for what a table shows, as a spreadsheet shows it.
void styleLines(const std::string& sheet, const Table& t, std::vector<std::string>& out) {
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.columnCount(); ++c) {
            const std::string fill = hex6(t.backgroundColour(r, c));
            // A text colour shows on a cell with text or a fill only; an
            // empty cell without a fill is not written.
            const bool written = !t.isEmptyCell(r, c) || !fill.empty();
            const std::string font = written ? hex6(t.textColour(r, c)) : "";
            const std::string note(t.note(r, c));
            if (!fill.empty() || !font.empty() || !note.empty())
                out.push_back(sheet + "|" + std::to_string(r) + "|" + std::to_string(c) + "|" + fill + "|" + font +
                              "|" + note);
        }
}

struct ReadBack {
    std::vector<std::string> names;
    std::vector<Rows> sheets;
};

ReadBack readOurs(const std::string& path) {
    ReadBack out;
    office::OfficeStatus status;
    const auto reader = office::openWorkbook(path, nullptr, status);
    EXPECT_TRUE(reader) << status.reason;
    if (!reader) return out;
    for (int i = 0; i < reader->sheetCount(); ++i) {
        office::Worksheet w;
        EXPECT_TRUE(reader->loadSheet(i, w, nullptr).ok());
        out.names.push_back(reader->sheetName(i));
        Rows rows = testing::texts(w.cells);
        // Trailing empty cells and rows are not part of what was written.
        for (auto& row : rows)
            while (!row.empty() && row.back().empty()) row.pop_back();
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        out.sheets.push_back(rows);
    }
    return out;
}

Rows trimmed(const Table& t) {
    Rows rows = testing::texts(t);
    for (auto& row : rows)
        while (!row.empty() && row.back().empty()) row.pop_back();
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

struct ReconcileExport : ::testing::Test, testing::EngineFixture {
    TempDir dir{"corrivo-reconcile-export"};

    void SetUp() override {
        query(1, {{"姓名", "电话", "金额", "邮编"},
                  {"张三", "138", "100", "210000"},      // 相同
                  {"李四", "139", "200", "210001"},      // 有变化: 电话
                  {"王五", "150", "300", "210002"},      // 仅在需提取
                  {"赵六", "151", "1", ""},              // 重复键
                  {"赵六", "152", "2", ""},
                  {"", "153", "3", ""},                  // 空键
                  {"孙七", "", "400", ""},               // 有变化: 电话 empty here
                  {"陈小明", "170", "5", ""}});          // 疑似同一 陈晓明
        source(1, {{"姓名", "电话", "金额", "银行"},
                   {"李四", "130", "200", "工行"},
                   {"张三", "138", "100.00", "建行"},
                   {"周九", "156", "6", ""},             // 仅在被提取
                   {"孙七", "160", "400", ""},
                   {"陈晓明", "170", "5", ""},
                   {"", "157", "7", ""}});               // 空键
        // Every query table is reconciled against the source tables.
        query(2, {{"姓名", "电话"}, {"张三", "138"}, {"李四", "131"}, {"吴十", "190"}});
        conditions("姓名");
        ws.resultFileName = dir / "结果.xlsx";
        ASSERT_EQ(requestReconciliation(ws, port, readReconcileRequest(ws)), ReconcileOutcome::Ran);
        ASSERT_TRUE(ws.reconciliation);
    }

    ExportOutcome exportTo(const std::string& path) {
        port.dialogAnswers.push_back(path);
        return exportResults(ws, port);
    }
};

TEST_F(ReconcileExport, SummaryFirstThenResultTablesWithTheirFillsAndNotes) {
    const Table summary = reconcileSummaryTable(ws, *ws.reconciliation);
    const std::string tab1 = ws.result.tabName(1), tab2 = ws.result.tabName(2);
    const std::string q1 = ws.reconciliation->tables[0].queryName, q2 = ws.reconciliation->tables[1].queryName;
    const Rows wantSummary = {
        {"结果表", "需提取表", "相同", "有变化", "仅在需提取", "仅在被提取", "疑似同一", "重复键", "重复键的行", "空键",
         "有变化的单元格"},
        {tab1, q1, "1", "2", "1", "1", "1", "1", "2", "2", "2"},
        {tab2, q2, "1", "1", "1", "3", "0", "0", "0", "1", "1"},
        {"合计", "", "2", "3", "2", "4", "1", "1", "2", "3", "3"},
        {},
        {"结果表", "比对的列", "不同的单元格"},
        {tab1, "电话", "2"},
        {tab1, "金额", "0"},
        {tab2, "电话", "1"},
        {},
        {"结果表", "只在一侧的列", "所在"},
        {tab1, "邮编", "仅在需提取"},
        {tab1, "银行", "仅在被提取"},
        {tab2, "金额", "仅在被提取"},
        {tab2, "银行", "仅在被提取"},
    };
    EXPECT_EQ(joined(trimmed(summary)), joined(wantSummary));

    // The result table shows what the styles must carry: a changed cell
    // with the source's text, one whose query side is empty, a 仅在需提取 row.
    const Table& R = ws.result.table(1);
    ASSERT_EQ(R.cell(0, 0), reconcile::kClassHeader);
    std::vector<std::string> want;
    styleLines(reconcileSummary::kSheetName, summary, want);
    styleLines(tab1, R, want);
    styleLines(tab2, ws.result.table(2), want);
    std::sort(want.begin(), want.end());
    for (const std::string& expected :
         {tab1 + "|2|2|FFD966||被提取中为：130", tab1 + "|7|2|FFD966||被提取中为：160",
          tab1 + "|3|1|C6EFCE||", reconcileSummary::kSheetName + std::string("|0|0|D9D9D9||")})
        EXPECT_TRUE(std::count(want.begin(), want.end(), expected)) << expected;

    for (const char* name : {"结果.xlsx", "结果.xls"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        ASSERT_EQ(exportTo(path), ExportOutcome::Written);
        const ReadBack ours = readOurs(path);
        EXPECT_EQ(ours.names, (std::vector<std::string>{reconcileSummary::kSheetName, tab1, tab2}));
        ASSERT_EQ(ours.sheets.size(), 3u);
        EXPECT_EQ(joined(ours.sheets[0]), joined(wantSummary));
        EXPECT_EQ(ours.sheets[1], trimmed(R));
        EXPECT_EQ(ours.sheets[2], trimmed(ws.result.table(2)));
        expectSameLines(testing::styledCellLines(path), want);
    }
}

TEST_F(ReconcileExport, ResultTablesChangedSinceTheRunKeepTheirStylesWithoutSummary) {
    // A deleted row: the counts no longer describe the table.
    ws.result.table(1).removeRows(3);
    for (const char* name : {"改过.xlsx", "改过.xls"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        ASSERT_EQ(exportTo(path), ExportOutcome::Written);
        const ReadBack ours = readOurs(path);
        EXPECT_EQ(ours.names, (std::vector<std::string>{ws.result.tabName(1), ws.result.tabName(2)}));
        std::vector<std::string> want;
        styleLines(ws.result.tabName(1), ws.result.table(1), want);
        styleLines(ws.result.tabName(2), ws.result.table(2), want);
        std::sort(want.begin(), want.end());
        expectSameLines(testing::styledCellLines(path), want);
    }
}

TEST_F(ReconcileExport, SortedResultsStillGetTheSummary) {
    Table& R = ws.result.table(1);
    std::vector<int> order;
    for (int r = R.rowCount() - 1; r >= 1; --r) order.push_back(r);
    R.reorderRows(1, order);
    EXPECT_EQ(shownReconciliation(ws), ws.reconciliation.get());
    R.setCell(1, 0, "相同");  // relabelled by hand
    EXPECT_EQ(shownReconciliation(ws), nullptr);
}

TEST_F(ReconcileExport, AnExtractionRunExportsPlainTextAsBefore) {
    // First-match extraction colours its not-found rows red; the export
    // writes texts only, as it always has.
    ws.reconcileMode.checked = false;
    run();
    ASSERT_FALSE(ws.reconciliation);
    bool coloured = false;
    const Table& R = ws.result.table(1);
    for (int r = 0; r < R.rowCount(); ++r)
        for (int c = 0; c < R.columnCount(); ++c) coloured = coloured || R.textColour(r, c) || R.backgroundColour(r, c);
    ASSERT_TRUE(coloured);
    for (const char* name : {"提取.xlsx", "提取.xls"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        ASSERT_EQ(exportTo(path), ExportOutcome::Written);
        EXPECT_EQ(readOurs(path).names.front(), ws.result.tabName(1));
        EXPECT_EQ(testing::styledCellLines(path),
                  std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace corrivo
