// SPDX-License-Identifier: GPL-3.0-or-later
// Documents read once per batch run: a source document compared with many
// query documents is loaded the first time and its tables reused while the
// file keeps its device, inode, size and modification time.
//
// One cache serves every worker of a run: it may be called from several
// threads at once. A document being read by one worker is not read again by
// another that asks for it meanwhile: that one waits and reuses the tables,
// so a run reads each document as often as one worker would.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/UserPort.h"
#include "engine/Workspace.h"
#include "import/WorkbookImport.h"

namespace corrivo {

class DocumentCache {
public:
    // What an import of one document left in the workspace: enough to put
    // the same tables, tab names, boxes and file-name label back later.
    struct Snapshot {
        TableSet set{SetRole::Query};
        std::string fileLabel;
        bool deepEnabled = true;
        ImportOutcome outcome = ImportOutcome::Loaded;  // Loaded or Partial
        std::string problem;                            // Partial: the tables not read
        std::vector<std::string> omitted;               // sheets past the tenth
    };
    // The snapshot of the document the workspace's `role` set now holds.
    static Snapshot take(const Workspace& ws, SetRole role, ImportOutcome outcome, std::string problem,
                         std::vector<std::string> omitted);
    // Puts a snapshot of the document at `path` back into the workspace with
    // the effects its import had on the rest of the workspace.
    static void apply(Workspace& ws, UserPort& port, SetRole role, const std::string& path, const Snapshot& snapshot);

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

    int reads() const;
    int reuses() const;
    void clear();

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
        Snapshot snapshot;
    };
    using Key = std::pair<int, std::string>;
    mutable std::mutex mutex_;
    std::condition_variable readDone_;
    std::map<Key, std::shared_ptr<const Entry>> entries_;
    std::set<Key> reading_;  // documents a worker is reading now
    int reads_ = 0;
    int reuses_ = 0;
};

}  // namespace corrivo
