// SPDX-License-Identifier: GPL-3.0-or-later
// Compares two workspaces field by field and describes the first difference.
#pragma once

#include <string>

#include "engine/Workspace.h"

namespace corrivo::testing {

// "" when equal; else a description of the first difference found.
std::string firstDifference(const Table& a, const Table& b, bool widths = true);
std::string firstDifference(const Workspace& a, const Workspace& b);

// A readable dump of a table (texts, and colours where set), for messages.
std::string dump(const Table& t);

}  // namespace corrivo::testing
