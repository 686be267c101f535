// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/AccessImport.h"

#include <algorithm>
#include <vector>

#include "engine/ResultTables.h"
#include "import/AccessDatabase.h"
#include "import/WorkbookImport.h"

namespace corrivo {

bool accessTableTakesPart(const Table& t) {
    const int rows = std::min(t.rowCount(), 3);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < t.columnCount(); ++c)
            if (!t.isEmptyCell(r, c)) return true;
    return false;
}

AccessLoad loadAccessDatabase(UserPort& port, TableSet& set, const std::string& path) {
    AccessLoad result;
    const auto idle = [&port] { port.yield(Progress{"正在读取数据库", 0, 0}); };
    const AccessLimits limits = accessLimitsFor(path);
    std::vector<std::string> names;
    if (AccessStatus status = listAccessTables(path, names, limits, idle); !status) {
        result.reason = status.reason;
        return result;
    }
    if (names.empty()) {
        result.reason = accessText::kNoUserTables;
        return result;
    }

    std::string hidden;  // the notice's lines
    int read = 0;
    bool partlyRead = false;  // some table could be read in part
    const int n = int(names.size());
    for (int a = 1; a <= n; ++a) {
        port.yield(Progress{"正在导入数据表", a, n});
        // Tables past the tenth are not loaded; the import names them.
        if (a > TableSet::kTables) {
            result.omittedTables.push_back(names[size_t(a - 1)]);
            continue;
        }
        const std::string& name = names[size_t(a - 1)];
        set.tabName(a) = name;
        CheckBox& box = set.box(a);

        Table loaded;
        std::vector<std::string> hiddenFields;
        if (AccessStatus status = loadAccessTable(path, name, loaded, limits, idle, &hiddenFields); !status) {
            box.checked = box.enabled = false;
            partlyRead |= status.partlyRead;
            result.unreadTables.push_back("数据表“" + name + "”：" + status.reason);
            continue;
        }
        ++read;
        for (const std::string& field : hiddenFields) hidden += "\n数据表“" + name + "”的字段“" + field + "”";
        Table& t = set.table(a);
        const Rgb colour = t.defaultTextColour();  // the operator colour of the query side
        t = std::move(loaded);
        t.setDefaultTextColour(colour);
        if (t.rowCount() < 1 || t.columnCount() < 1) t.reset(1, 1);

        if (set.role() == SetRole::Query) {
            fitColumnWidths(t, port);
            box.checked = box.enabled = true;
        } else {
            const bool takesPart = accessTableTakesPart(t);
            if (takesPart) fitColumnWidths(t, port);
            box.checked = box.enabled = takesPart;
        }
    }
    if (read == 0) {
        // Not one table: the database as a whole is damaged. A table that
        // could be read in part is not one that nothing could be read of.
        result.reason = partlyRead ? accessImportText::kNoTableWhole : accessImportText::kAllTablesFailed;
        for (const std::string& line : result.unreadTables) result.reason += "\n" + line;
        result.unreadTables.clear();
        return result;
    }
    result.loaded = true;
    if (!hidden.empty())
        port.message(importText::kFailureTitle, accessImportText::kHiddenFields + hidden, MessageKind::Notice);
    return result;
}

}  // namespace corrivo
