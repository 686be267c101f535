// SPDX-License-Identifier: GPL-3.0-or-later
// GridChange: what one step of an edit did to a grid (a Table or a
// DocumentList), told without any toolkit: rows or columns inserted or
// removed at a place, a block of cells rewritten, or everything replaced.
//
// A grid tells its GridObserver (a view's model) of each structural step
// twice: before it changes anything and after it is done, so that a view
// can keep its own idea of the shape in step (Qt's models must announce an
// insertion before the rows exist). Steps nest: a step made inside another
// one (reset() resizing, a copy replacing every row) is not told again.
#pragma once

#include <string>
#include <vector>

namespace corrivo {

struct GridChange {
    enum class Kind { None, RowsInserted, RowsRemoved, ColumnsInserted, ColumnsRemoved, CellsChanged, Reset };
    Kind kind = Kind::None;
    // RowsInserted … ColumnsRemoved: the first row (column) and how many.
    int first = 0;
    int count = 0;
    // CellsChanged: the inclusive rectangle of rewritten cells.
    int top = 0;
    int left = 0;
    int bottom = -1;
    int right = -1;

    static GridChange rowsInserted(int first, int count) { return {Kind::RowsInserted, first, count}; }
    static GridChange rowsRemoved(int first, int count) { return {Kind::RowsRemoved, first, count}; }
    static GridChange columnsInserted(int first, int count) { return {Kind::ColumnsInserted, first, count}; }
    static GridChange columnsRemoved(int first, int count) { return {Kind::ColumnsRemoved, first, count}; }
    static GridChange cellsChanged(int top, int left, int bottom, int right) {
        return {Kind::CellsChanged, 0, 0, top, left, bottom, right};
    }
    static GridChange reset() { return {Kind::Reset}; }

    bool operator==(const GridChange& o) const {
        return kind == o.kind && first == o.first && count == o.count && top == o.top && left == o.left &&
               bottom == o.bottom && right == o.right;
    }
    bool operator!=(const GridChange& o) const { return !(*this == o); }
};

// The steps of one edit, in the order they happened.
using GridChanges = std::vector<GridChange>;

// "rows+ 3×2", "columns- 0×1", "cells 1,0–4,2", "reset", "none": for test
// output and diagnostics.
inline std::string describe(const GridChange& c) {
    const auto span = [&](const char* what) {
        return std::string(what) + " " + std::to_string(c.first) + "×" + std::to_string(c.count);
    };
    switch (c.kind) {
        case GridChange::Kind::RowsInserted: return span("rows+");
        case GridChange::Kind::RowsRemoved: return span("rows-");
        case GridChange::Kind::ColumnsInserted: return span("columns+");
        case GridChange::Kind::ColumnsRemoved: return span("columns-");
        case GridChange::Kind::CellsChanged:
            return "cells " + std::to_string(c.top) + "," + std::to_string(c.left) + "–" + std::to_string(c.bottom) +
                   "," + std::to_string(c.right);
        case GridChange::Kind::Reset: return "reset";
        case GridChange::Kind::None: break;
    }
    return "none";
}

// Told of a grid's steps; at most one per grid. aboutToChange comes before
// the grid changes anything, changed once the step is complete (for
// CellsChanged both come after the cells were written).
class GridObserver {
public:
    virtual ~GridObserver() = default;
    virtual void aboutToChange(const GridChange& change) = 0;
    virtual void changed(const GridChange& change) = 0;
};

// The observer slot a grid holds. Copying or moving a grid neither copies
// nor moves its observer (a view watches one object), so the slot copies as
// empty and assigns as a no-op.
class GridObserverSlot {
public:
    GridObserverSlot() = default;
    GridObserverSlot(const GridObserverSlot&) {}
    GridObserverSlot& operator=(const GridObserverSlot&) { return *this; }

    GridObserver* get() const { return observer_; }
    void set(GridObserver* observer) { observer_ = observer; }

    // Tells the observer of one step for as long as it lives: aboutToChange
    // now, changed when it ends. A step inside another step is not told.
    class Step {
    public:
        Step(GridObserverSlot& slot, const GridChange& change) : slot_(slot), change_(change) {
            if (slot_.depth_++ == 0 && slot_.observer_ && change_.kind != GridChange::Kind::None)
                slot_.observer_->aboutToChange(change_);
            else
                change_.kind = GridChange::Kind::None;
        }
        ~Step() {
            --slot_.depth_;
            if (change_.kind != GridChange::Kind::None && slot_.observer_) slot_.observer_->changed(change_);
        }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        GridObserverSlot& slot_;
        GridChange change_;
    };

private:
    GridObserver* observer_ = nullptr;
    int depth_ = 0;
};

}  // namespace corrivo
