// SPDX-License-Identifier: GPL-3.0-or-later
// The Access branch of the document import: every user table of the
// database, up to ten, becomes one table of the set, with the database
// table's name on its tab.
#pragma once

#include <string>
#include <vector>

#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo {

// Whether a loaded source table takes part: rows 0 … min(rows, 3) − 1 over
// every column hold some text (a space counts). A table of field names alone
// takes part, whatever its number of fields.
bool accessTableTakesPart(const Table& table);

// What loading a database gave.
struct AccessLoad {
    bool loaded = false;  // at least one table is in the set
    std::string reason;   // not loaded: why (a database whose every table fails is damaged)
    // Loaded: the tables that could not be read, one "数据表“名”：原因" each;
    // they are left cleared, unchecked and disabled.
    std::vector<std::string> unreadTables;
    // The user tables past the tenth, which are not loaded.
    std::vector<std::string> omittedTables;
};

// Loads the database at `path` into `set` (already cleared), each child
// reader under limits in proportion to the file's size. Fields whose values
// cannot be shown (attachment, multi-value, version history) are named once
// in a notice (title "信息："); the caller reports the rest.
AccessLoad loadAccessDatabase(UserPort& port, TableSet& set, const std::string& path);

namespace accessImportText {
inline constexpr const char* kAllTablesFailed = "数据库已损坏，没有一张数据表能读出";
inline constexpr const char* kNoTableWhole = "数据库已损坏，没有一张数据表能完整读出";
inline constexpr const char* kHiddenFields = "以下字段是附件、多值或版本历史字段，无法显示，已留空：";
}  // namespace accessImportText

}  // namespace corrivo
