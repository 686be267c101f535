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
bool loadAccessDatabase(UserPort& port, TableSet& set, const std::string& path, std::string& reason);

}  // namespace corrivo
