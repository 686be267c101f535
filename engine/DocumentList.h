// SPDX-License-Identifier: GPL-3.0-or-later
// DocumentList: a list of document paths with a check-box column, as the
// query and source document lists and the keyword-deletion list show it.
//
// Row i holds a path and its "选定" box (checked when added). The list keeps
// no duplicate paths and has one current row (−1 when none). Filling it from
// folders and dialogs, and its menu commands, are the batch subsystem's.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/GridChange.h"

namespace corrivo {

struct DocumentRow {
    std::string path;
    bool checked = true;
};

class DocumentList {
public:
    int rowCount() const { return static_cast<int>(rows_.size()); }
    const DocumentRow& row(int i) const { return rows_[static_cast<size_t>(i)]; }
    const std::vector<DocumentRow>& rows() const { return rows_; }
    bool contains(const std::string& path) const { return paths_.count(path) != 0; }

    // Appends `path` checked unless the list already holds it; returns
    // whether it was added.
    bool append(const std::string& path) {
        if (!paths_.insert(path).second) return false;
        GridObserverSlot::Step step(observer_, GridChange::rowsInserted(rowCount(), 1));
        rows_.push_back(DocumentRow{path, true});
        ++revision_;
        return true;
    }
    void setChecked(int i, bool checked) {
        if (i < 0 || i >= rowCount()) return;
        rows_[static_cast<size_t>(i)].checked = checked;
        ++revision_;
        GridObserverSlot::Step step(observer_, GridChange::cellsChanged(i, 0, i, 0));
    }
    // Removes row i; the current row keeps its index, or moves up when it
    // was the last row (−1 when the list becomes empty).
    void remove(int i) {
        if (i < 0 || i >= rowCount()) return;
        // Decided before the observer hears of it: a view may move its own
        // current row meanwhile and tell the list.
        int current = currentRow_;
        if (current >= rowCount() - 1) current = rowCount() - 2;
        {
            GridObserverSlot::Step step(observer_, GridChange::rowsRemoved(i, 1));
            paths_.erase(rows_[static_cast<size_t>(i)].path);
            rows_.erase(rows_.begin() + i);
            ++revision_;
        }
        currentRow_ = current;
    }
    void clear() {
        GridObserverSlot::Step step(observer_, GridChange::reset());
        rows_.clear();
        paths_.clear();
        currentRow_ = -1;
        ++revision_;
    }

    int currentRow() const { return currentRow_; }
    void setCurrentRow(int i) {
        currentRow_ = (i >= 0 && i < rowCount()) ? i : -1;
        ++revision_;
    }

    // Advanced by every change, for the views.
    uint64_t revision() const { return revision_; }

    // Told of rows appended and removed (before and after), of a changed
    // box and of clearing (a reset); see GridChange.
    void setObserver(GridObserver* observer) { observer_.set(observer); }
    GridObserver* observer() const { return observer_.get(); }

private:
    std::vector<DocumentRow> rows_;
    std::unordered_set<std::string> paths_;
    int currentRow_ = -1;
    uint64_t revision_ = 0;
    GridObserverSlot observer_;
};

}  // namespace corrivo
