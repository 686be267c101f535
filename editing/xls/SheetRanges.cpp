// SPDX-License-Identifier: GPL-3.0-or-later
// Records that name cell ranges or columns of a worksheet that loses
// columns: MERGEDCELLS, CONDFMT and its CF rules, DVAL and DV, HLINK,
// COLINFO, GCW and VERTICALPAGEBREAKS. The lists of 8-byte ranges share one
// shrink (shrinkRanges).
#include <algorithm>
#include <cstring>

#include "editing/xls/SheetEmitter.h"
#include "office/BiffRecords.h"

namespace corrivo::editing::xls {

using office::biff::put16;
using office::biff::u16;
using office::biff::u32;

namespace {

// A list of 8-byte ranges (first row, last row, first column, last column)
// after the deletion.
struct RangeList {
    std::vector<uint8_t> bytes;  // the kept ranges, in their order
    size_t count = 0;
    int firstRow = 65535, lastRow = 0, firstColumn = 255, lastColumn = 0;  // their bounding box
};

// Shrinks each of the `n` ranges at `refs` to its surviving columns; a range
// whose columns all go is left out, and so is one shrunk to a single cell
// when `dropSingleCells` (a merge of one cell is no merge).
RangeList shrinkRanges(const uint8_t* refs, size_t n, const ColumnMap& map, bool dropSingleCells) {
    RangeList list;
    for (size_t k = 0; k < n; ++k) {
        const uint8_t* e = refs + 8 * k;
        int a = u16(e + 4), b = u16(e + 6);
        if (!map.shrink(a, b)) continue;
        if (dropSingleCells && a == b && u16(e) == u16(e + 2)) continue;
        uint8_t ref[8];
        std::memcpy(ref, e, 8);
        put16(ref + 4, unsigned(a));
        put16(ref + 6, unsigned(b));
        list.bytes.insert(list.bytes.end(), ref, ref + 8);
        ++list.count;
        list.firstRow = std::min<int>(list.firstRow, u16(e));
        list.lastRow = std::max<int>(list.lastRow, u16(e + 2));
        list.firstColumn = std::min(list.firstColumn, a);
        list.lastColumn = std::max(list.lastColumn, b);
    }
    return list;
}

}  // namespace

bool SheetEmitter::mergedCells(const Rec& r) {
    const uint8_t* d = s_.data(r);
    if (r.len < 2) return fail("的合并单元格记录过短");
    const size_t n = std::min<size_t>(u16(d), (r.len - 2) / 8);
    const RangeList kept = shrinkRanges(d + 2, n, *map_, true);
    if (kept.count == 0) return dropped();
    uint8_t* p = begin(r.id, 2 + kept.bytes.size());
    put16(p, unsigned(kept.count));
    std::memcpy(p + 2, kept.bytes.data(), kept.bytes.size());
    return rewritten();
}

// CONDFMT: its ranges and their bounding box; one whose ranges all go is
// dropped with the CF rules that follow it.
bool SheetEmitter::conditionalFormat(const Rec& r) {
    const uint8_t* d = s_.data(r);
    if (r.len < 14) return fail("的条件格式记录过短");
    const size_t n = std::min<size_t>(u16(d + 12), (r.len - 14) / 8);
    const RangeList kept = shrinkRanges(d + 14, n, *map_, false);
    if (kept.count == 0) {
        dropCf_ = u16(d);
        return dropped();
    }
    dropCf_ = 0;
    uint8_t* p = begin(r.id, 14 + kept.bytes.size());
    std::memcpy(p, d, 4);
    put16(p + 4, unsigned(kept.firstRow));
    put16(p + 6, unsigned(kept.lastRow));
    put16(p + 8, unsigned(kept.firstColumn));
    put16(p + 10, unsigned(kept.lastColumn));
    put16(p + 12, unsigned(kept.count));
    std::memcpy(p + 14, kept.bytes.data(), kept.bytes.size());
    return rewritten();
}

// CF: a rule's two formulas shifted.
bool SheetEmitter::conditionalRule(const Rec& r) {
    if (dropCf_ > 0) {
        --dropCf_;
        return dropped();
    }
    const uint8_t* d = s_.data(r);
    const size_t len = r.len;
    if (len < 6) return fail("的条件格式规则记录过短");
    const size_t cce1 = u16(d + 2), cce2 = u16(d + 4);
    if (6 + cce1 + cce2 > len) return fail("的条件格式规则记录过短");
    uint8_t* p = copy(r);
    const size_t f = len - cce1 - cce2;
    FormulaOutcome o;
    std::string why;
    if (!shiftFormula(p + f, cce1, ctx_, o, why) || !shiftFormula(p + f + cce1, cce2, ctx_, o, why))
        return refuse("的条件格式公式无法安全地移动：" + why);
    return rewritten();
}

// DVAL: the count of the DV records after it is filled in by layOut().
bool SheetEmitter::validationList(const Rec& r) {
    if (r.len < 18) return fail("的数据有效性记录过短");
    if (u32(s_.data(r) + 10) != 0xFFFFFFFFu) return refuse("的数据有效性带有下拉控件，无法安全地删除列");
    dvalAt_ = body_.size();
    dvCount_ = 0;
    body_.append(s_.bytes(r));
    return true;
}

// DV: four strings, two formulas, then the ranges.
bool SheetEmitter::validation(const Rec& r) {
    const uint8_t* d = s_.data(r);
    const size_t len = r.len;
    size_t at = 4;
    bool ok = len >= 4;
    for (int k = 0; k < 4 && ok; ++k) {
        if (at + 3 > len) {
            ok = false;
            break;
        }
        const size_t cch = u16(d + at);
        at += 3 + cch * ((d[at + 2] & 0x01) ? 2 : 1);
    }
    size_t f1 = 0, f2 = 0, cce1 = 0, cce2 = 0;
    if (ok && at + 4 <= len) { cce1 = u16(d + at); f1 = at + 4; at = f1 + cce1; } else ok = false;
    if (ok && at + 4 <= len) { cce2 = u16(d + at); f2 = at + 4; at = f2 + cce2; } else ok = false;
    if (!ok || at + 2 > len) return fail("的数据有效性记录过短");
    const size_t n = std::min<size_t>(u16(d + at), (len - at - 2) / 8);
    const RangeList kept = shrinkRanges(d + at + 2, n, *map_, false);
    if (kept.count == 0) return dropped();
    uint8_t* p = begin(r.id, at + 2 + kept.bytes.size());
    std::memcpy(p, d, at);
    put16(p + at, unsigned(kept.count));
    std::memcpy(p + at + 2, kept.bytes.data(), kept.bytes.size());
    FormulaOutcome o;
    std::string why;
    if (!shiftFormula(p + f1, cce1, ctx_, o, why) || !shiftFormula(p + f2, cce2, ctx_, o, why))
        return refuse("的数据有效性公式无法安全地移动：" + why);
    ++dvCount_;
    return rewritten();
}

// HLINK and its tooltip (HLINKTOOLTIP, two bytes further in): their range.
bool SheetEmitter::hyperlink(const Rec& r) {
    const uint8_t* d = s_.data(r);
    const size_t off = r.id == rHlink ? 0 : 2;
    if (r.len < off + 8) return fail("的超链接记录过短");
    int a = u16(d + off + 4), b = u16(d + off + 6);
    if (!map_->shrink(a, b)) return dropped();
    uint8_t* p = copy(r);
    put16(p + off + 4, unsigned(a));
    put16(p + off + 6, unsigned(b));
    return rewritten();
}

// COLINFO: widths and formats of a column range.
bool SheetEmitter::columnInfo(const Rec& r) {
    const uint8_t* d = s_.data(r);
    if (r.len < 10) return fail("的列宽记录过短");
    int a = u16(d), b = u16(d + 2);
    if (!map_->shrink(a, b)) return dropped();
    uint8_t* p = copy(r);
    put16(p, unsigned(a));
    put16(p + 2, unsigned(b));
    return true;
}

// GCW: which columns have the standard width, one bit per column.
bool SheetEmitter::standardWidths(const Rec& r) {
    const uint8_t* d = s_.data(r);
    if (r.len < 34) return fail("的列宽记录过短");
    uint8_t* p = copy(r);
    std::memset(p + 2, 0, 32);
    for (int c = 0; c < kColumns; ++c) {
        const bool standard = (d[2 + c / 8] >> (c % 8)) & 1;
        const int to = map_->deleted(c) ? -1 : map_->map(c);
        if (to >= 0 && standard) p[2 + to / 8] |= uint8_t(1 << (to % 8));
    }
    // Columns that come in at the right end are new, standard ones.
    for (int c = kColumns - map_->deletedCount(); c < kColumns; ++c) p[2 + c / 8] |= uint8_t(1 << (c % 8));
    return true;
}

// VERTICALPAGEBREAKS: a break before a deleted column goes; two that meet
// become one, and none stands before the first column.
bool SheetEmitter::verticalPageBreaks(const Rec& r) {
    const uint8_t* d = s_.data(r);
    if (r.len < 2) return fail("的分页符记录过短");
    const size_t n = std::min<size_t>(u16(d), (r.len - 2) / 6);
    std::vector<uint8_t> kept;
    int last = -1;
    for (size_t k = 0; k < n; ++k) {
        const uint8_t* e = d + 2 + 6 * k;
        if (map_->deleted(u16(e))) continue;
        const int to = map_->map(u16(e));
        if (to == last || to == 0) continue;
        last = to;
        uint8_t b[6];
        std::memcpy(b, e, 6);
        put16(b, unsigned(to));
        kept.insert(kept.end(), b, b + 6);
    }
    if (kept.empty()) return dropped();
    uint8_t* p = begin(r.id, 2 + kept.size());
    put16(p, unsigned(kept.size() / 6));
    std::memcpy(p + 2, kept.data(), kept.size());
    return true;
}

}  // namespace corrivo::editing::xls
