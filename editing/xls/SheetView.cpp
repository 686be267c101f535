// SPDX-License-Identifier: GPL-3.0-or-later
// How a worksheet that loses columns is viewed and filtered: WINDOW2 (first
// visible column), PANE (frozen columns), SELECTION, and the auto-filter
// records AUTOFILTERINFO and AUTOFILTER, whose columns count from the
// filter range.
#include <algorithm>

#include "editing/xls/SheetEmitter.h"
#include "office/BiffRecords.h"

namespace corrivo::editing::xls {

using office::biff::put16;
using office::biff::u16;

int SheetEmitter::survivorFrom(int col) const {
    for (int c = col; c < kColumns; ++c)
        if (!map_->deleted(c)) return map_->map(c);
    for (int c = std::min(col, kColumns - 1); c >= 0; --c)
        if (!map_->deleted(c)) return map_->map(c);
    return 0;
}

bool SheetEmitter::window2(const Rec& r) {
    const uint8_t* d = s_.data(r);
    uint8_t* p = copy(r);
    if (r.len >= 6) {
        frozen_ = u16(d) & 0x0008;
        put16(p + 4, unsigned(survivorFrom(u16(d + 4))));
    }
    return true;
}

// PANE: a frozen split keeps the surviving columns left of it; the first
// column of the right pane moves.
bool SheetEmitter::pane(const Rec& r) {
    const uint8_t* d = s_.data(r);
    uint8_t* p = copy(r);
    if (r.len >= 8) {
        if (frozen_) {
            int kept = 0;
            for (int c = 0; c < int(u16(d)) && c < kColumns; ++c) kept += !map_->deleted(c);
            put16(p, unsigned(kept));
        }
        put16(p + 6, unsigned(survivorFrom(u16(d + 6))));
    }
    return true;
}

// SELECTION: the active cell moves to a surviving column; a selected range
// whose columns all go becomes the active cell.
bool SheetEmitter::selection(const Rec& r) {
    const uint8_t* d = s_.data(r);
    if (r.len < 9) return fail("的选定区域记录过短");
    uint8_t* p = copy(r);
    const int active = survivorFrom(u16(d + 3));
    put16(p + 3, unsigned(active));
    const size_t n = std::min<size_t>(u16(d + 7), (r.len - 9) / 6);
    for (size_t k = 0; k < n; ++k) {
        uint8_t* e = p + 9 + 6 * k;
        int a = e[4], b = e[5];
        if (!map_->shrink(a, b)) {
            put16(e, u16(d + 1));
            put16(e + 2, u16(d + 1));
            a = b = active;
        }
        e[4] = uint8_t(a);
        e[5] = uint8_t(std::min(b, 255));
    }
    return true;
}

// AUTOFILTERINFO holds the filter range's column count; each AUTOFILTER
// names its column relative to the range's first column.
bool SheetEmitter::autoFilter(const Rec& r) {
    const uint8_t* d = s_.data(r);
    if (r.len < 2) return fail("的自动筛选记录过短");
    const auto found = s_.filterStart.find(sheet_);  // check() made sure it is there
    const int start = found == s_.filterStart.end() ? 0 : found->second;
    if (r.id == rAutoFilterInfo) {
        int a = start, b = start + int(u16(d)) - 1;
        uint8_t* p = copy(r);
        put16(p, b >= a && map_->shrink(a, b) ? unsigned(b - a + 1) : 0u);
        return true;
    }
    const int col = start + int(u16(d));
    if (map_->deleted(col)) return dropped();
    uint8_t* p = copy(r);
    put16(p, unsigned(map_->map(col) - survivorFrom(start)));
    return rewritten();
}

}  // namespace corrivo::editing::xls
