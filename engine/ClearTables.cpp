// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ClearTables.h"

namespace corrivo {

namespace {
// Yields progress before each of the kTables tables so the port can show it; the two scratch
// fields are emptied on every pass, so they end empty whatever the count.
void clearSet(Workspace& ws, UserPort& port, TableSet& set, Label& fileLabel) {
    for (int t = 1; t <= TableSet::kTables; ++t) {
        port.yield(Progress{"正在清除", t, TableSet::kTables});
        set.table(t).reset(7, 5);
        set.box(t).checked = false;
        set.box(t).enabled = false;
        set.tabName(t) = designTabName(t);
        ws.scratch.text.clear();
        ws.scratch2.text.clear();
    }
    fileLabel.text.clear();
}
}  // namespace

void clearQueryTables(Workspace& ws, UserPort& port) {
    clearSet(ws, port, ws.query, ws.queryFileLabel);
    // Only the query set keeps a table count, so only it is reset here.
    ws.queryTableCount = 0;
    ws.queryDocumentFile.clear();
}

void clearSourceTables(Workspace& ws, UserPort& port) {
    clearSet(ws, port, ws.source, ws.sourceFileLabel);
    ws.sourceDocumentFile.clear();
}

}  // namespace corrivo
