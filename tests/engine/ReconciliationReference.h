// SPDX-License-Identifier: GPL-3.0-or-later
// A plain reconciliation written for the tests: every row compared with
// every other for the key, every one-side key with every other for slips.
// Its result and the engine's are written as the same sorted lines.
#pragma once

#include <string>
#include <vector>

#include "engine/Reconciliation.h"

namespace corrivo::testing {

// One line per classified row, pair, duplicate key, empty key and invalid
// ID of query table k, sorted.
std::vector<std::string> referenceLines(const Workspace& ws, const ReconcileRequest& request, int k);
std::vector<std::string> engineLines(const TableReconciliation& t);

}  // namespace corrivo::testing
