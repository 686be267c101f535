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

bool loadAccessDatabase(UserPort& port, TableSet& set, const std::string& path, std::string& reason) {
    const auto idle = [&port] { port.yield(Progress{"正在读取数据库", 0, 0}); };
    std::vector<std::string> names;
    if (AccessStatus status = listAccessTables(path, names, accessLimits(), idle); !status) {
        reason = status.reason;
        return false;
    }
    if (names.empty()) {
        reason = accessText::kNoUserTables;
        return false;
    }

    const int n = int(names.size());
    for (int a = 1; a <= n; ++a) {
        port.yield(Progress{"正在导入数据表", a, n});
        // Tables past the tenth are skipped without a message.
        if (a > TableSet::kTables) continue;
        const std::string& name = names[size_t(a - 1)];
        set.tabName(a) = name;
        CheckBox& box = set.box(a);

        Table loaded;
        if (AccessStatus status = loadAccessTable(path, name, loaded, accessLimits(), idle); !status) {
            box.checked = box.enabled = false;
            port.message(importText::kFailureTitle,
                         std::string(importText::kFailurePrefix) + path + "\n数据表“" + name + "”：" + status.reason,
                         MessageKind::ImportFailure);
            continue;
        }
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
    return true;
}

}  // namespace corrivo
