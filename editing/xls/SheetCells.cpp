// SPDX-License-Identifier: GPL-3.0-or-later
// Cells and the row structure of a worksheet that loses columns: cell
// records, MULRK/MULBLANK, ROW, DIMENSIONS, and the stream offsets of INDEX
// and DBCELL that move with them.
#include <algorithm>
#include <cstring>

#include "editing/xls/SheetEmitter.h"
#include "office/BiffRecords.h"

namespace corrivo::editing::xls {

using office::biff::put16;
using office::biff::put32;
using office::biff::u16;

// INDEX: its offsets are filled in by layOut().
bool SheetEmitter::index(const Rec& r) {
    if (r.len < 16) return fail("的索引记录过短");
    indexAt_ = body_.size();
    body_.append(s_.bytes(r));
    return true;
}

// DBCELL: the distance back to the block's first ROW, and from each row to
// the first cell of the next.
bool SheetEmitter::dbCell(const Rec& r) {
    if (r.len < 4) return fail("的行块记录过短");
    const size_t at = body_.size();
    uint8_t* p = copy(r);
    if (!blockRows_.empty()) {
        put32(p, uint32_t(at - blockRows_.front().at));
        const size_t entries = (r.len - 4) / 2;
        size_t prevAt = blockRows_.front().at + 20;
        for (size_t k = 0; k < entries && k < blockRows_.size(); ++k) {
            // A row without cells points where its cells would be: at the
            // first cell of a later row, or at this DBCELL.
            size_t cellAt = at;
            for (const RowPos& c : blockFirstCells_)
                if (c.row >= blockRows_[k].row) {
                    cellAt = c.at;
                    break;
                }
            put16(p + 4 + 2 * k, unsigned(cellAt - prevAt));
            prevAt = cellAt;
        }
    }
    dbCells_.push_back(at);
    blockRows_.clear();
    blockFirstCells_.clear();
    return true;
}

// A single cell: dropped in a deleted column, else moved.
bool SheetEmitter::cell(const Rec& r) {
    if (r.len < 6) return fail("的单元格记录过短");
    const uint8_t* d = s_.data(r);
    const int col = u16(d + 2);
    if (map_->deleted(col)) return dropped();
    const size_t at = body_.size();
    uint8_t* p = copy(r);
    put16(p + 2, unsigned(map_->map(col)));
    noteCell(u16(d), at);
    return true;
}

// MULRK and MULBLANK keep their surviving cells; one left becomes an RK or
// BLANK.
bool SheetEmitter::multipleCells(const Rec& r) {
    const uint8_t* d = s_.data(r);
    const size_t len = r.len;
    const size_t item = r.id == rMulRk ? 6 : 2;
    if (len < 6 || (len - 6) % item != 0) return fail("的多单元格记录长度不对");
    const int row = u16(d), col = u16(d + 2);
    std::vector<size_t> keep;
    for (size_t k = 0; k < (len - 6) / item; ++k)
        if (!map_->deleted(col + int(k))) keep.push_back(k);
    if (keep.empty()) return dropped();
    const int newCol = map_->map(col + int(keep.front()));
    const size_t at = body_.size();
    if (keep.size() == 1) {
        uint8_t* p = begin(r.id == rMulRk ? rRk : rBlank, 4 + item);
        put16(p, unsigned(row));
        put16(p + 2, unsigned(newCol));
        std::memcpy(p + 4, d + 4 + item * keep[0], item);
    } else {
        uint8_t* p = begin(r.id, 6 + item * keep.size());
        put16(p, unsigned(row));
        put16(p + 2, unsigned(newCol));
        for (size_t k = 0; k < keep.size(); ++k) std::memcpy(p + 4 + item * k, d + 4 + item * keep[k], item);
        put16(p + 4 + item * keep.size(), unsigned(newCol + int(keep.size()) - 1));
    }
    noteCell(row, at);
    return true;
}

// ROW and DIMENSIONS: a column span [first, last + 1) shrunk; one whose
// columns all go becomes empty.
bool SheetEmitter::rowOrDimensions(const Rec& r) {
    const size_t off = r.id == rRow ? 2 : 8;
    if (r.len < off + 4) return fail("的行或范围记录过短");
    const uint8_t* d = s_.data(r);
    uint8_t* p = copy(r);
    int a = u16(d + off), b = int(u16(d + off + 2)) - 1;
    if (b >= a) {
        if (map_->shrink(a, b)) {
            put16(p + off, unsigned(a));
            put16(p + off + 2, unsigned(b + 1));
        } else {
            put16(p + off, 0);
            put16(p + off + 2, 0);
        }
    }
    return true;
}

// The sheet as written: BOF, UNCALCED when formulas must be recalculated,
// the body with its offsets filled in, EOF.
void SheetEmitter::layOut(size_t first, size_t end, std::string& out) {
    out.append(s_.bytes(s_.recs[first]));
    if (needsRecalc_ && !hasUncalced_) {
        static const char kUncalced[6] = {0x5E, 0x00, 0x02, 0x00, 0x00, 0x00};
        out.append(kUncalced, 6);
    }
    const size_t base = out.size();
    if (dvalAt_ != SIZE_MAX) put32(reinterpret_cast<uint8_t*>(body_.data()) + dvalAt_ + 4 + 14, dvCount_);
    if (indexAt_) {
        auto* p = reinterpret_cast<uint8_t*>(body_.data()) + *indexAt_ + 4;
        const size_t len = u16(p - 2);
        if (defColWidthAt_) put32(p + 12, uint32_t(base + *defColWidthAt_));
        const size_t n = (len - 16) / 4;
        for (size_t k = 0; k < n && k < dbCells_.size(); ++k) put32(p + 16 + 4 * k, uint32_t(base + dbCells_[k]));
    }
    out.append(body_);
    out.append(s_.bytes(s_.recs[end]));
}

}  // namespace corrivo::editing::xls
