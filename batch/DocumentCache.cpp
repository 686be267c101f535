// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/DocumentCache.h"

#include <sys/stat.h>

namespace corrivo {

// Fills `stamp` from stat(), which follows symbolic links, so a listed link is stamped by the file
// it points to. It returns false when the path cannot be examined or is not a regular file, and
// the cache never reuses such a document. The nanosecond part of the modification time means a
// rewrite within the same second still changes the stamp, wherever the file system records it.
bool DocumentCache::stampOf(const std::string& path, Stamp& stamp) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtimeSeconds = st.st_mtim.tv_sec;
    stamp.mtimeNanoseconds = st.st_mtim.tv_nsec;
    return true;
}

DocumentCache::Snapshot DocumentCache::take(const Workspace& ws, SetRole role, ImportOutcome outcome,
                                            std::string problem, std::vector<std::string> omitted) {
    // Copies the whole table set of `role` with the file-name label of that side and the deep
    // button's state, which together are what apply() puts back.
    return Snapshot{ws.set(role), role == SetRole::Query ? ws.queryFileLabel.text : ws.sourceFileLabel.text,
                    ws.deepButton.enabled, outcome, std::move(problem), std::move(omitted)};
}

void DocumentCache::apply(Workspace& ws, UserPort& port, SetRole role, const std::string& path,
                          const Snapshot& snapshot) {
    port.yield(Progress{"正在导入", 0, 0});
    TableSet& set = ws.set(role);
    // The query side keeps the colour of the operator in force.
    const Rgb colour = set.table(1).defaultTextColour();
    set = snapshot.set;
    for (int k = 1; k <= TableSet::kTables; ++k) set.table(k).setDefaultTextColour(colour);
    (role == SetRole::Query ? ws.queryFileLabel : ws.sourceFileLabel).text = snapshot.fileLabel;
    (role == SetRole::Query ? ws.queryDocumentFile : ws.sourceDocumentFile) = path;
    // These resets repeat the side effects an import has on the rest of the workspace, so a reused
    // document leaves the workspace as a fresh read would.
    ws.scratch.text.clear();
    ws.scratch2.text.clear();
    if (role == SetRole::Query) ws.queryTableCount = 0;
    ws.deepButton.enabled = snapshot.deepEnabled;
    // During a batch run without automatic naming, the name the user chose stays; otherwise the
    // result name is composed again from the documents now loaded.
    if (!ws.batch.batchRunActive || ws.autoNaming.checked) ws.resultFileName = composeResultFileName(ws);
}

int DocumentCache::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

int DocumentCache::reuses() const {
    std::lock_guard lock(mutex_);
    return reuses_;
}

void DocumentCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

ImportOutcome DocumentCache::import(Workspace& ws, UserPort& port, SetRole role, bool keep, std::string* problem,
                                    std::vector<std::string>* omitted) {
    if (problem) problem->clear();
    if (omitted) omitted->clear();
    const std::string path = ws.documentPath;
    const Key key = std::make_pair(static_cast<int>(role), path);
    Stamp stamp;
    const bool stamped = stampOf(path, stamp);
    // While an import or the spreadsheet is busy, no entry is reused and the import functions are
    // called instead.
    const bool busy = ws.importBusy || ws.spreadsheetInUse;

    std::shared_ptr<const Entry> reused;
    {
        std::unique_lock lock(mutex_);
        // Another worker reading the same document: its tables are waited for.
        readDone_.wait(lock, [&] { return reading_.count(key) == 0; });
        const auto it = entries_.find(key);
        // Reuse needs an entry whose stamp equals the file's stamp now. For example, a file
        // rewritten at the same size but with a new modification time gets a different stamp: its
        // entry is erased and the file is read again.
        if (stamped && !busy && it != entries_.end() && it->second->stamp == stamp) {
            ++reuses_;
            reused = it->second;
        } else {
            if (it != entries_.end()) entries_.erase(it);
            ++reads_;
            // Marking the key makes every other worker asking for this document wait at readDone_
            // until this read ends.
            reading_.insert(key);
        }
    }
    if (reused) {
        // Applied outside the lock; the shared_ptr keeps the entry alive even if another worker
        // replaces it in entries_ meanwhile.
        apply(ws, port, role, path, reused->snapshot);
        if (problem) *problem = reused->snapshot.problem;
        if (omitted) *omitted = reused->snapshot.omitted;
        return reused->snapshot.outcome;
    }

    std::string found;
    std::vector<std::string> left;
    ImportOutcome outcome = ImportOutcome::Failed;
    std::shared_ptr<Entry> entry;
    try {
        outcome = role == SetRole::Query ? importQueryDocument(ws, port, &found, &left)
                                         : importSourceDocument(ws, port, &found, &left);
        if (problem) *problem = found;
        if (omitted) *omitted = left;
        // Kept only when the file is the same after the read as before it.
        Stamp after;
        const bool loaded = outcome == ImportOutcome::Loaded || outcome == ImportOutcome::Partial;
        // An entry is kept only when `keep` is true, the outcome is Loaded or Partial, and the
        // stamp taken after the read equals the one before it. A file that changed during the read
        // is therefore never kept under the old stamp.
        if (keep && loaded && stamped && stampOf(path, after) && after == stamp)
            entry = std::make_shared<Entry>(Entry{stamp, take(ws, role, outcome, found, std::move(left))});
    } catch (...) {
        // A throwing import must still clear its mark and wake the waiters, or they would wait
        // forever. The exception then goes on to the caller.
        std::lock_guard lock(mutex_);
        reading_.erase(key);
        readDone_.notify_all();
        throw;
    }
    {
        std::lock_guard lock(mutex_);
        reading_.erase(key);
        if (entry) entries_[key] = std::move(entry);
    }
    // Waiters are woken after the lock is released, so each can take the lock at once.
    readDone_.notify_all();
    return outcome;
}

}  // namespace corrivo
