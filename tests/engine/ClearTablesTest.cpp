// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ClearTables.h"

#include <gtest/gtest.h>

#include "support/RecordingPort.h"
#include "support/TableBuilder.h"

namespace corrivo {
namespace {

// Each of the twenty tables gets six columns, a fixed row, a set width, a tab name and a checked,
// enabled box, so every reset below is visible.
TEST(ClearTables, BothSetsReturnToTheirDesignState) {
    Workspace ws;
    testing::RecordingPort port;
    for (TableSet* set : {&ws.query, &ws.source})
        for (int k = 1; k <= 10; ++k) {
            set->table(k) = testing::makeTable({{"a", "b", "c", "d", "e", "f"}, {"1"}});
            set->table(k).setFixedRows(1);
            set->table(k).setColumnWidth(0, 33);
            set->tabName(k) = "Sheet";
            set->box(k).checked = set->box(k).enabled = true;
        }
    ws.queryFileLabel.text = "名单.xls";
    ws.sourceFileLabel.text = "户籍.xls";
    ws.queryTableCount = 4;
    ws.sourceTableCount = 5;
    ws.scratch.text = "x";

    // Clearing the source tables empties the source label and the scratch text, but leaves both
    // table counts as they were.
    clearSourceTables(ws, port);
    EXPECT_EQ(ws.sourceFileLabel.text, "");
    EXPECT_EQ(ws.queryFileLabel.text, "名单.xls");
    EXPECT_EQ(ws.queryTableCount, 4);
    EXPECT_EQ(ws.sourceTableCount, 5);
    EXPECT_EQ(ws.scratch.text, "");

    clearQueryTables(ws, port);
    EXPECT_EQ(ws.queryTableCount, 0);
    EXPECT_EQ(ws.queryFileLabel.text, "");
    // After both clears, every table is back to seven rows by five columns with no fixed rows, and
    // the tab names run 表一 to 表十.
    const char* names[] = {"表一", "表二", "表三", "表四", "表五", "表六", "表七", "表八", "表九", "表十"};
    for (TableSet* set : {&ws.query, &ws.source})
        for (int k = 1; k <= 10; ++k) {
            const Table& t = set->table(k);
            EXPECT_EQ(t.rowCount(), 7);
            EXPECT_EQ(t.columnCount(), 5);
            EXPECT_EQ(t.fixedRows(), 0);
            EXPECT_EQ(t.cell(0, 0), "");
            EXPECT_EQ(t.columnWidth(0), Table::kDefaultColumnWidth);
            EXPECT_EQ(set->tabName(k), names[k - 1]);
            EXPECT_FALSE(set->box(k).checked || set->box(k).enabled);
        }
    // Twenty tables were cleared, and at least twenty yields are expected.
    EXPECT_GE(port.yields, 20);  // the window stays live while clearing
}

}  // namespace
}  // namespace corrivo
