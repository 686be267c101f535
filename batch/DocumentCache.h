// SPDX-License-Identifier: GPL-3.0-or-later
// Documents read once per batch run: a source document compared with many
// query documents is loaded the first time and its tables reused while the
// file keeps its device, inode, size and modification time.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/UserPort.h"
#include "engine/Workspace.h"
#include "import/WorkbookImport.h"

namespace corrivo {

class DocumentCache {
public:
    // Imports ws.documentPath into the query or source set
    // (importQueryDocument / importSourceDocument), or puts back the tables,
    // tab names, boxes and file-name label the same import gave before, with
    // the same effects on the rest of the workspace. With `keep` false the
    // document is not kept for later (a query document is read once a run).
    // A document read in part is kept as such: its reuse is Partial again,
    // with the same `problem` (see importQueryDocument), but no new message.
    // `omitted` receives the sheets past the tenth, on a reuse as well.
    ImportOutcome import(Workspace& ws, UserPort& port, SetRole role, bool keep = true,
                         std::string* problem = nullptr, std::vector<std::string>* omitted = nullptr);

    int reads() const { return reads_; }
    int reuses() const { return reuses_; }
    void clear() { entries_.clear(); }

    // What identifies one version of a file.
    struct Stamp {
        unsigned long long device = 0, inode = 0;
        long long size = 0, mtimeSeconds = 0, mtimeNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    // False when the file cannot be examined.
    static bool stampOf(const std::string& path, Stamp& stamp);

private:
    struct Entry {
        Stamp stamp;
        TableSet set;
        std::string fileLabel;
        bool deepEnabled = true;
        ImportOutcome outcome = ImportOutcome::Loaded;  // Loaded or Partial
        std::string problem;                            // Partial: the tables not read
        std::vector<std::string> omitted;               // sheets past the tenth
    };
    std::map<std::pair<int, std::string>, Entry> entries_;
    int reads_ = 0;
    int reuses_ = 0;
};

}  // namespace corrivo
