// SPDX-License-Identifier: GPL-3.0-or-later
// Clearing the query or the source table set (the "清除" items, and the
// first step of every import into that set).
#pragma once

#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo {

// Every table of the set back to its blank 7 × 5 design state, its box
// unchecked and disabled, its tab named "表一" … "表十"; the scratch fields
// and the set's file-name label emptied. The query set also resets
// queryTableCount to 0.
void clearQueryTables(Workspace& ws, UserPort& port);
void clearSourceTables(Workspace& ws, UserPort& port);

}  // namespace corrivo
