#include "engine/DeepExtraction.h"

#include <algorithm>
#include <string>

#include "engine/Extraction.h"
#include "engine/ResultTables.h"
#include "import/ClearTables.h"

namespace corrivo {

void deepExtract(Workspace& ws, UserPort& port) {
    // A click while it runs (or while an extraction runs) starts nothing.
    if (!ws.deepButton.enabled || ws.runInProgress || ws.deepExtractionRunning) return;
    ws.deepExtractionRunning = true;
    clearSourceTables(ws, port);
    const int n = std::max(ws.queryTableCount, ws.sourceTableCount);
    for (int k = 1; k <= n; ++k) {
        port.yield(Progress{"正在复制", k, n});
        ws.source.box(k).enabled = true;
        ws.source.box(k).checked = true;
        Table& R = ws.result.table(k);
        R.setFixedRows(0);
        ws.source.tabName(k) = ws.result.tabName(k);
        if (R.rowCount() <= 1 || !R.holdsText()) {
            port.message(message::kHintTitle, kNothingToExtract);
            continue;
        }
        // Cells travel directly, intact: column 0 of the result is replaced
        // by the serial numbers, every other cell keeps its text exactly.
        Table& S = ws.source.table(k);
        S.reset(R.rowCount(), R.columnCount());
        for (int r = 0; r < R.rowCount(); ++r) {
            S.copyRowTexts(r, 1, R, r, 1, R.columnCount() - 1);
            if ((r & 0xFFF) == 0xFFF) port.yield(Progress{"正在复制", r, R.rowCount()});
        }
        S.setCell(0, 0, kSerialHeader);
        for (int r = 1; r < R.rowCount(); ++r) S.setCell(r, 0, std::to_string(r));
        for (int r = 0; r < R.rowCount(); ++r) {
            S.setTextColour(r, 0, kMagenta);
            S.setAlignment(r, 0, Alignment::Centre);
        }
        S.setColumnReadOnly(0, true);
        fitColumnWidths(S, port);
        R.setFixedRows(1);
    }
    setStatus(ws, status::kDeepDone);
    ws.deepExtractionRunning = false;
}

}  // namespace corrivo
