// SPDX-License-Identifier: GPL-3.0-or-later
// The spreadsheet layer is held by one import or export at a time.
#pragma once

#include "engine/Workspace.h"

namespace corrivo {

// Marks the spreadsheet layer as held (Workspace::spreadsheetInUse) for as
// long as an import or export has its host; both refuse to start while it is
// held, so a second one started from a yield cannot share it.
class SpreadsheetHold {
public:
    explicit SpreadsheetHold(Workspace& ws) : ws_(ws) { ws_.spreadsheetInUse = true; }
    ~SpreadsheetHold() { ws_.spreadsheetInUse = false; }
    SpreadsheetHold(const SpreadsheetHold&) = delete;
    SpreadsheetHold& operator=(const SpreadsheetHold&) = delete;

private:
    Workspace& ws_;
};

}  // namespace corrivo
