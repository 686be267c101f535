// The Access branch of the document import: every user table of the
// database, up to ten, becomes one table of the set, with the database
// table's name on its tab.
#pragma once

#include <string>

#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo {

// Loads the database at `path` into `set` (already cleared). False with
// `reason` when the database as a whole cannot be read or holds no user
// table; a single table that cannot be read is reported on its own (title
// "信息：", kind ImportFailure) and left cleared, unchecked and disabled,
// and the others load.
// Whether a loaded source table takes part: rows 0 … min(rows, 3) − 1 over
// every column hold some text (a space counts). A table of field names alone
// takes part, whatever its number of fields.
bool accessTableTakesPart(const Table& table);

bool loadAccessDatabase(UserPort& port, TableSet& set, const std::string& path, std::string& reason);

}  // namespace corrivo
