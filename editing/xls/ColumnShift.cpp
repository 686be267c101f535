// SPDX-License-Identifier: GPL-3.0-or-later
#include "editing/xls/ColumnShift.h"

#include <cstdio>

#include "office/BiffRecords.h"

namespace corrivo::editing::xls {

using office::biff::u16;

// newIndex_ is built in one pass: a deleted column gets -1 and every other column gets the count
// of survivors before it. Deleting 1 and 3 maps 0→0, 2→1 and 4→2. Out-of-range and repeated
// entries have no extra effect, so deletedCount_ counts distinct columns.
ColumnMap::ColumnMap(const std::vector<int>& deleted) {
    std::array<bool, kColumns> gone{};
    for (int c : deleted)
        if (c >= 0 && c < kColumns) gone[c] = true;
    int next = 0;
    for (int c = 0; c < kColumns; ++c) {
        if (gone[c]) {
            newIndex_[c] = -1;
            ++deletedCount_;
        } else {
            newIndex_[c] = int16_t(next++);
        }
    }
}

bool ColumnMap::losesColumn(int first, int last) const {
    if (empty()) return false;
    // first is clamped to 0 and the loop stops at the sheet's last column, so any part of the
    // range outside the sheet never counts as lost.
    for (int c = std::max(first, 0); c <= last && c < kColumns; ++c)
        if (newIndex_[c] < 0) return true;
    return false;
}

bool ColumnMap::shrink(int& first, int& last) const {
    if (empty() || first > last) return true;
    // A range over [0, 255] or wider is returned unchanged even when columns are deleted.
    if (first == 0 && last >= kColumns - 1) return true;  // a whole row stays whole
    if (first >= kColumns) return true;
    // a and b hold the new indices of the first and last surviving columns, with -1 meaning none
    // has been found yet.
    int a = -1, b = -1;
    for (int c = std::max(first, 0); c <= last && c < kColumns; ++c) {
        if (newIndex_[c] < 0) continue;
        if (a < 0) a = newIndex_[c];
        b = newIndex_[c];
    }
    if (a < 0) return false;
    first = a;
    // A range reaching past the last column keeps its overhang.
    last = last >= kColumns ? last - deletedCount_ : b;
    return true;
}

namespace {

using office::biff::put16;

// Only the low byte is printed, as two uppercase hex digits: 3 gives "0x03".
std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
    return buf;
}

// Calls visit(ptg, payload, payloadSize, at) for every token of `rgce`.
// False, with a reason, on a token it does not know or one that runs past
// the formula's end.
template <typename Visit>
bool walkTokens(uint8_t* rgce, size_t cce, std::string& reason, Visit&& visit) {
    size_t i = 0;
    while (i < cce) {
        const uint8_t ptg = rgce[i];
        size_t n = 0;  // payload bytes after the token byte
        // Tokens below 0x20 have fixed sizes or sizes read from their own bytes. Higher tokens
        // carry a class in bits 5–6, which is folded away here so 0x44 and 0x64 both fall into the
        // 0x24 case.
        if (ptg < 0x20) {
            switch (ptg) {
            case 0x01:  // tExp
            case 0x02:  // tTbl
                n = 4;
                break;
            case 0x17:  // tStr
                // The payload is a count byte, a flags byte and the characters, which are two
                // bytes each when flag bit 0 is set: 3 characters with the bit set give n = 2 + 6
                // = 8. A header cut short sets n to cce so the length check below fails.
                if (i + 3 > cce) n = cce;  // ran past the end: caught below
                else n = 2 + size_t(rgce[i + 1]) * ((rgce[i + 2] & 0x01) ? 2 : 1);
                break;
            case 0x19:  // tAttr
                if (i + 4 > cce) n = cce;
                else {
                    n = 3;
                    // With flag 0x04 the 16-bit count at i+2 adds count+1 two-byte offsets, so a
                    // count of 2 gives n = 3 + 6 = 9.
                    if (rgce[i + 1] & 0x04) n += 2 * (size_t(u16(rgce + i + 2)) + 1);  // tAttrChoose
                }
                break;
            case 0x1C:  // tErr
            case 0x1D:  // tBool
                n = 1;
                break;
            case 0x1E:  // tInt
                n = 2;
                break;
            case 0x1F:  // tNum
                n = 8;
                break;
            default:
                if (ptg >= 0x03 && ptg <= 0x16) {
                    n = 0;  // operators, parentheses, missing argument
                    break;
                }
                reason = "公式中有本程序不认识的运算或引用（代码 " + hexByte(ptg) + "），无法安全地移动";
                return false;
            }
        } else {
            switch ((ptg & 0x1F) | 0x20) {
            case 0x20: n = 7; break;   // tArray (its values follow the formula)
            case 0x21: n = 2; break;   // tFunc
            case 0x22: n = 3; break;   // tFuncVar
            case 0x23: n = 4; break;   // tName
            case 0x24: n = 4; break;   // tRef
            case 0x25: n = 8; break;   // tArea
            case 0x27: n = 6; break;   // tMemErr
            case 0x28: n = 6; break;   // tMemNoMem
            case 0x29: n = 2; break;   // tMemFunc
            case 0x2A: n = 4; break;   // tRefErr
            case 0x2B: n = 8; break;   // tAreaErr
            case 0x2C: n = 4; break;   // tRefN
            case 0x2D: n = 8; break;   // tAreaN
            case 0x39: n = 6; break;   // tNameX
            case 0x3A: n = 6; break;   // tRef3d
            case 0x3B: n = 10; break;  // tArea3d
            case 0x3C: n = 6; break;   // tRefErr3d
            case 0x3D: n = 10; break;  // tAreaErr3d
            case 0x26:  // tMemArea: caches the area it covers after the formula
                reason = "公式中有带缓存结果的区域引用，无法安全地移动";
                return false;
            default:
                reason = "公式中有本程序不认识的运算或引用（代码 " + hexByte(ptg) + "），无法安全地移动";
                return false;
            }
        }
        // Since i < cce here, cce - i - 1 cannot wrap, so this test cannot overflow as i + 1 + n
        // could.
        if (n > cce - i - 1) {
            reason = "公式记号超出了公式的长度";
            return false;
        }
        // The visitor may stop the walk; when it returns false, the reason it set is kept.
        if (!visit(ptg, rgce + i + 1, n)) return false;
        i += 1 + n;
    }
    return true;
}

// Shifts a single column reference (low 14 bits of `field`); false when the
// column is deleted.
bool shiftRef(const ColumnMap& map, uint8_t* colField, FormulaOutcome& out) {
    const unsigned field = u16(colField);
    // Only the low 14 bits hold the column; the top two flag bits are written back unchanged.
    const int col = int(field & 0x3FFF);
    if (map.deleted(col)) return false;
    const int to = map.map(col);
    if (to != col) {
        out.moved = true;
        put16(colField, (field & 0xC000) | unsigned(to));
    }
    return true;
}

// Shifts an area's two column fields; false when no column survives.
bool shiftArea(const ColumnMap& map, uint8_t* firstField, uint8_t* lastField, FormulaOutcome& out) {
    const unsigned f1 = u16(firstField), f2 = u16(lastField);
    int a = int(f1 & 0x3FFF), b = int(f2 & 0x3FFF);
    const int a0 = a, b0 = b;
    // A reversed range gets no shrinking and no lost-cell flag.
    if (a > b) return true;  // not a plain range: left alone
    // A whole-row range counts no lost cells, matching shrink, which keeps it whole.
    if (map.losesColumn(a, b) && !(a == 0 && b >= kColumns - 1)) out.lostCells = true;
    if (!map.shrink(a, b)) return false;
    if (a != a0 || b != b0) {
        out.moved = true;
        put16(firstField, (f1 & 0xC000) | unsigned(a));
        put16(lastField, (f2 & 0xC000) | unsigned(b));
    }
    return true;
}

}  // namespace

bool shiftFormula(uint8_t* rgce, size_t cce, const FormulaContext& ctx, FormulaOutcome& out,
                  std::string& reason) {
    // p points at the token's payload, so p[-1] is the token byte itself and can be rewritten in
    // place without changing the size.
    return walkTokens(rgce, cce, reason, [&](uint8_t ptg, uint8_t* p, size_t) -> bool {
        const uint8_t base = ptg < 0x20 ? ptg : uint8_t((ptg & 0x1F) | 0x20);
        switch (base) {
        case 0x24:  // tRef
        case 0x25:  // tArea
            if (!ctx.plainAllowed) {
                reason = "名称中有不带工作表的单元格引用";
                return false;
            }
            // A null host leaves plain references exactly as written.
            if (!ctx.host) return true;
            if (base == 0x24) {
                if (!shiftRef(*ctx.host, p + 2, out)) {
                    // tRef plus 6 is tRefErr of the same class, e.g. 0x44 becomes 0x4A. The zeroed
                    // payload keeps the token's size.
                    p[-1] = uint8_t(ptg + 6);  // tRefErr of the same class
                    std::fill(p, p + 4, 0);
                    out.moved = out.lostCells = out.refError = true;
                }
            } else if (!shiftArea(*ctx.host, p + 4, p + 6, out)) {
                p[-1] = uint8_t(ptg + 6);  // tAreaErr
                std::fill(p, p + 8, 0);
                out.moved = out.lostCells = out.refError = true;
            }
            return true;
        case 0x2C:  // tRefN
        case 0x2D:  // tAreaN
            // Relative tokens pass through unchanged only when there is no host and plain
            // references are allowed.
            if (ctx.host || !ctx.plainAllowed) {
                reason = "公式中有随所在单元格而变的相对引用（如条件格式或数据有效性中的 C2），无法安全地移动";
                return false;
            }
            return true;
        case 0x3A:  // tRef3d
        case 0x3B: {  // tArea3d
            if (!ctx.sheetOf) return true;
            bool ambiguous = false;
            // The first two payload bytes are the EXTERNSHEET index handed to sheetOf.
            const ColumnMap* map = ctx.sheetOf(u16(p), ambiguous);
            if (ambiguous) {
                reason = "公式中有跨多张工作表的三维引用，且这些工作表删除的列不同";
                return false;
            }
            if (!map) return true;
            if (base == 0x3A) {
                if (!shiftRef(*map, p + 4, out)) {
                    // tRef3d plus 2 is tRefErr3d. Bytes p and p+1 keep the sheet index, and only
                    // the row and column fields are zeroed.
                    p[-1] = uint8_t(ptg + 2);  // tRefErr3d keeps its sheet index
                    std::fill(p + 2, p + 6, 0);
                    out.moved = out.lostCells = out.refError = true;
                }
            } else if (!shiftArea(*map, p + 6, p + 8, out)) {
                p[-1] = uint8_t(ptg + 2);  // tAreaErr3d
                std::fill(p + 2, p + 10, 0);
                out.moved = out.lostCells = out.refError = true;
            }
            return true;
        }
        default:
            return true;
        }
    });
}

bool resolveSharedFormula(std::string& rgce, int row, int column, std::string& reason) {
    auto* data = reinterpret_cast<uint8_t*>(rgce.data());
    return walkTokens(data, rgce.size(), reason, [&](uint8_t ptg, uint8_t* p, size_t) -> bool {
        const uint8_t base = ptg < 0x20 ? ptg : uint8_t((ptg & 0x1F) | 0x20);
        // Bit 15 of the column field marks a relative row, stored as a signed 16-bit offset added
        // to row. Bit 14 marks a relative column, whose low byte is a signed 8-bit offset added to
        // column: column 5 with low byte 0xFE gives 3. The flag bits stay set.
        auto absolute = [&](uint8_t* rw, uint8_t* col) {
            const unsigned r = u16(rw), c = u16(col);
            if (c & 0x8000) put16(rw, unsigned(row + int16_t(r)) & 0xFFFF);
            if (c & 0x4000)
                put16(col, (c & 0xC000) | (unsigned(column + int8_t(c & 0xFF)) & 0xFF));
        };
        if (base == 0x2C) {
            absolute(p, p + 2);
            // tRefN minus 8 is tRef of the same class: 0x2C becomes 0x24 and 0x4C becomes 0x44.
            p[-1] = uint8_t(ptg - 8);  // tRef of the same class
        } else if (base == 0x2D) {
            absolute(p, p + 4);
            // The tAreaN payload holds two rows and then two columns, so the first row pairs with
            // the column at p+4 and the last row with the column at p+6.
            absolute(p + 2, p + 6);
            p[-1] = uint8_t(ptg - 8);  // tArea
        }
        return true;
    });
}

}  // namespace corrivo::editing::xls
