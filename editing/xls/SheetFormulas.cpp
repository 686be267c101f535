// SPDX-License-Identifier: GPL-3.0-or-later
// Formulas of a worksheet: FORMULA cells (a shared or array formula's cell
// resolved first), their STRING results, SHRFMLA and ARRAY. On every sheet
// their references into sheets that lose columns are shifted.
#include <cstring>

#include "editing/xls/SheetEmitter.h"
#include "office/BiffRecords.h"

namespace corrivo::editing::xls {

using office::biff::put16;
using office::biff::u16;

namespace {

// A cached formula result standing for "not calculated": an empty string.
const uint8_t kNoValue[8] = {3, 0, 0, 0, 0, 0, 0xFF, 0xFF};
const uint8_t kRefError[8] = {2, 0, 0x17, 0, 0, 0, 0xFF, 0xFF};

}  // namespace

bool SheetEmitter::formulaFailed(const uint8_t* d, const std::string& why) {
    return refuse("第 " + std::to_string(u16(d) + 1) + " 行第 " + std::to_string((u16(d + 2) & 0xFF) + 1) +
                  " 列的公式无法安全地移动：" + why);
}

// A formula that lost cells no longer has its cached value: it caches an
// empty string or #REF! and is recalculated on load.
void SheetEmitter::markFormula(uint8_t* f, const FormulaOutcome& o) {
    if (!o.lostCells) return;
    const bool wasString = f[6] == 0 && f[12] == 0xFF && f[13] == 0xFF;
    std::memcpy(f + 6, o.refError ? kRefError : kNoValue, 8);
    put16(f + 14, u16(f + 14) | 0x0001);  // fAlwaysCalc
    if (wasString) dropString_ = true;
    needsRecalc_ = true;
}

// A cell of a shared or array formula (its tokens are one tExp): the shared
// formula is written out for this cell alone; an array's base cell moves.
bool SheetEmitter::resolveFormulaGroup(const uint8_t* d, int col, std::string& rgce, std::string& extra,
                                       uint16_t& grbit) {
    const auto* e = reinterpret_cast<const uint8_t*>(rgce.data()) + 1;
    const int row = u16(d), baseRow = u16(e), baseCol = u16(e + 2);
    auto s = shared_.find({baseRow, baseCol});
    if (s == shared_.end()) {
        for (auto it = shared_.begin(); it != shared_.end(); ++it) {
            const Shared& sh = it->second;
            if (row >= sh.r1 && row <= sh.r2 && col >= sh.c1 && col <= sh.c2 && baseRow >= sh.r1 &&
                baseRow <= sh.r2 && baseCol >= sh.c1 && baseCol <= sh.c2) {
                s = it;
                break;
            }
        }
    }
    const bool isArray = arrays_.count({baseRow, baseCol}) != 0;
    if (s != shared_.end() && !isArray) {
        rgce = s->second.rgce;
        extra = s->second.extra;
        std::string why;
        if (!resolveSharedFormula(rgce, row, col, why)) return formulaFailed(d, why);
        grbit &= ~0x0008;  // no longer shared
        return true;
    }
    if (isArray) {
        auto* w = reinterpret_cast<uint8_t*>(rgce.data()) + 1;
        put16(w + 2, unsigned(map_->map(baseCol)));
        return true;
    }
    return formulaFailed(d, "找不到它所属的共享公式或数组公式");
}

bool SheetEmitter::formula(const Rec& r) {
    const uint8_t* d = s_.data(r);
    const size_t len = r.len;
    if (len < 22 || 22 + size_t(u16(d + 20)) > len) return fail("的公式记录过短");
    const int col = u16(d + 2);
    if (map_ && map_->deleted(col)) {
        dropString_ = true;
        return dropped();
    }
    const size_t cce = u16(d + 20);
    std::string rgce(reinterpret_cast<const char*>(d + 22), cce);
    std::string extra(reinterpret_cast<const char*>(d + 22 + cce), len - 22 - cce);
    uint16_t grbit = u16(d + 14);
    if (map_ && cce == 5 && uint8_t(rgce[0]) == 0x01 && !resolveFormulaGroup(d, col, rgce, extra, grbit))
        return false;
    FormulaOutcome o;
    std::string why;
    if (!shiftFormula(reinterpret_cast<uint8_t*>(rgce.data()), rgce.size(), ctx_, o, why))
        return formulaFailed(d, why);
    const size_t at = body_.size();
    uint8_t* p = begin(rFormula, 22 + rgce.size() + extra.size());
    std::memcpy(p, d, 22);
    put16(p + 2, unsigned(map_ ? map_->map(col) : col));
    put16(p + 14, grbit);
    put16(p + 20, unsigned(rgce.size()));
    std::memcpy(p + 22, rgce.data(), rgce.size());
    std::memcpy(p + 22 + rgce.size(), extra.data(), extra.size());
    markFormula(p, o);
    noteCell(u16(d), at);
    return rewritten();
}

// The string result of the formula before: dropped with it.
bool SheetEmitter::stringRecord(const Rec& r) {
    if (dropString_) {
        dropString_ = false;
        return dropped();
    }
    body_.append(s_.bytes(r));
    return true;
}

bool SheetEmitter::sharedFormula(const Rec& r) {
    const uint8_t* d = s_.data(r);
    if (map_) return dropped();  // its cells got their own formulas
    if (r.len < 10 || 10 + size_t(u16(d + 8)) > r.len) return fail("的共享公式记录过短");
    uint8_t* p = copy(r);
    FormulaOutcome o;
    std::string why;
    if (!shiftFormula(p + 10, u16(d + 8), ctx_, o, why)) return formulaFailed(d, why);
    if (o.lostCells) needsRecalc_ = true;
    return rewritten();
}

bool SheetEmitter::arrayFormula(const Rec& r) {
    const uint8_t* d = s_.data(r);
    if (r.len < 14 || 14 + size_t(u16(d + 12)) > r.len) return fail("的数组公式记录过短");
    if (map_ && map_->deleted(d[4])) return dropped();  // wholly inside deleted columns
    uint8_t* p = copy(r);
    if (map_) {
        p[4] = uint8_t(map_->map(d[4]));
        p[5] = uint8_t(map_->map(d[5]));
    }
    FormulaOutcome o;
    std::string why;
    if (!shiftFormula(p + 14, u16(d + 12), ctx_, o, why)) return formulaFailed(d, why);
    if (o.lostCells) needsRecalc_ = true;
    return rewritten();
}

}  // namespace corrivo::editing::xls
