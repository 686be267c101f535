// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/DocumentCache.h"

#include <sys/stat.h>

namespace corrivo {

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

ImportOutcome DocumentCache::import(Workspace& ws, UserPort& port, SetRole role, bool keep, std::string* problem,
                                    std::vector<std::string>* omitted) {
    if (problem) problem->clear();
    if (omitted) omitted->clear();
    const std::string path = ws.documentPath;
    const auto key = std::make_pair(static_cast<int>(role), path);
    Stamp stamp;
    const bool stamped = stampOf(path, stamp);
    auto it = entries_.find(key);
    const bool busy = ws.importBusy || ws.spreadsheetInUse;
    if (stamped && !busy && it != entries_.end() && it->second.stamp == stamp) {
        ++reuses_;
        port.yield(Progress{"正在导入", 0, 0});
        TableSet& set = ws.set(role);
        // The query side keeps the colour of the operator in force.
        const Rgb colour = set.table(1).defaultTextColour();
        set = it->second.set;
        for (int k = 1; k <= TableSet::kTables; ++k) set.table(k).setDefaultTextColour(colour);
        (role == SetRole::Query ? ws.queryFileLabel : ws.sourceFileLabel).text = it->second.fileLabel;
        (role == SetRole::Query ? ws.queryDocumentFile : ws.sourceDocumentFile) = path;
        ws.scratch.text.clear();
        ws.scratch2.text.clear();
        if (role == SetRole::Query) ws.queryTableCount = 0;
        ws.deepButton.enabled = it->second.deepEnabled;
        if (!ws.batch.batchRunActive || ws.autoNaming.checked) ws.resultFileName = composeResultFileName(ws);
        if (problem) *problem = it->second.problem;
        if (omitted) *omitted = it->second.omitted;
        return it->second.outcome;
    }

    if (it != entries_.end()) entries_.erase(it);
    ++reads_;
    std::string found;
    std::vector<std::string> left;
    const ImportOutcome outcome = role == SetRole::Query ? importQueryDocument(ws, port, &found, &left)
                                                         : importSourceDocument(ws, port, &found, &left);
    if (problem) *problem = found;
    if (omitted) *omitted = left;
    // Kept only when the file is the same after the read as before it.
    Stamp after;
    const bool loaded = outcome == ImportOutcome::Loaded || outcome == ImportOutcome::Partial;
    if (keep && loaded && stamped && stampOf(path, after) && after == stamp) {
        const TableSet& set = ws.set(role);
        entries_.emplace(key, Entry{stamp, set,
                                    role == SetRole::Query ? ws.queryFileLabel.text : ws.sourceFileLabel.text,
                                    ws.deepButton.enabled, outcome, found, std::move(left)});
    }
    return outcome;
}

}  // namespace corrivo
