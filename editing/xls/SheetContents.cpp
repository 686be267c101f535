// SPDX-License-Identifier: GPL-3.0-or-later
// What a worksheet may hold when some sheet of the workbook loses columns:
// SheetEmitter::check() and the allow-list of records behind it.
#include <cstdio>

#include "editing/xls/SheetEmitter.h"
#include "office/BiffRecords.h"

namespace corrivo::editing::xls {

using office::biff::u16;
using office::biff::u32;

namespace {

std::string hex4(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v & 0xFFFF);
    return buf;
}

// Records that hold nothing tied to a column and may stay as they are on a
// sheet that loses columns.
bool isNeutral(uint16_t id) {
    switch (id) {
    case rUncalced: case rCalcCount: case rCalcMode: case rRefMode: case rDelta: case rIteration:
    case rSaveRecalc: case rPrintHeaders: case rPrintGridlines: case rGridSet: case rGuts:
    case rDefaultRowHeight: case rWsBool: case rHeader: case rFooter: case rHCenter: case rVCenter:
    case rLeftMargin: case rRightMargin: case rTopMargin: case rBottomMargin: case rPls: case rSetup:
    case rDefColWidth: case rScl: case rPlv: case rStandardWidth: case rSheetExt: case rPhoneticInfo:
    case rHPageBreaks: case rFilterMode: case rCodeName: case rHeaderFooter: case rPassword:
    case rObjProtect: case rScenProtect: case rBitmap: case rWindowProtect:
        return true;
    default:
        return false;
    }
}

// Records that SheetEmitter rewrites on a sheet that loses columns.
bool isShifted(uint16_t id) {
    switch (id) {
    case rString: case rRow: case rDbCell: case rIndex: case rDimensions: case rColInfo:
    case rMergedCells: case rCondFmt: case rCf: case rDval: case rDv: case rHlink:
    case rHlinkTooltip: case rPane: case rSelection: case rWindow2: case rAutoFilterInfo:
    case rAutoFilter: case rVPageBreaks: case rContinue: case rGcw:
        return true;
    default:
        return false;
    }
}

// What a sheet that loses columns cannot hold, as the user knows it.
std::string featureOf(uint16_t id) {
    switch (id) {
    case rObj: case rMsoDrawing: case rMsoDrawingSelection: case rTxo:
        return "图形、图片或控件";
    case rNote:
        return "批注";
    case rTable:
        return "模拟运算表";
    case rDconRef: case 0x0052: case 0x01B5: case 0x00B0: case 0x00B1: case 0x00B2: case 0x00B4:
    case 0x00B5: case 0x00B6: case 0x00C5: case 0x00F1: case 0x0100: case 0x0802: case 0x0810:
        return "数据透视表";
    case 0x0879: case 0x087A: case 0x087B:
        return "新版条件格式";
    case 0x0867: case 0x0868: case 0x0871: case 0x0872: case 0x0877: case 0x0878:
        return "表格或增强保护设置";
    case 0x015F:
        return "标志区域";
    case 0x00AE: case 0x00AF:
        return "方案";
    case 0x0090:
        return "排序设置";
    default:
        return "无法识别的记录（" + hex4(id) + "）";
    }
}

// Whether an MSODRAWING record holds only the empty drawing of a sheet (the
// container and its group shape, as some writers put on every sheet): no
// shape anchored to cells, no client data.
bool isEmptyDrawing(const uint8_t* d, size_t len) {
    size_t pos = 0;
    while (pos + 8 <= len) {
        const unsigned verInst = u16(d + pos);
        const unsigned type = u16(d + pos + 2);
        const uint32_t size = u32(d + pos + 4);
        switch (type) {
        case 0xF00D: case 0xF00F: case 0xF010: case 0xF011:  // text box, anchors, client data
            return false;
        default:
            break;
        }
        if ((verInst & 0x0F) == 0x0F) {
            pos += 8;  // a container: walk into it
        } else {
            if (size > len - pos - 8) return false;
            pos += 8 + size;
        }
    }
    return pos == len;
}

}  // namespace

bool SheetEmitter::check(size_t first, size_t& end) {
    const auto& recs = s_.recs;
    const uint16_t dt = recs[first].len >= 4 ? u16(s_.data(recs[first]) + 2) : 0x10;
    int depth = 1;
    for (end = first + 1; end < recs.size(); ++end) {
        const Rec& r = recs[end];
        if (r.id == rBof) {
            if (anyDeletion_) return refuse("含有图表，无法安全地删除列");
            ++depth;
            continue;
        }
        if (r.id == rEof && --depth == 0) break;
        if (r.id == rUncalced) hasUncalced_ = true;
        if (anyDeletion_ && featureOf(r.id) == "数据透视表") return refuse("含有数据透视表，无法安全地删除列");
        if (!(map_ ? checkRecord(r) : checkKeptSheetRecord(r))) return false;
    }
    if (end >= recs.size()) return fail("没有结束记录");
    if (map_ && (drawing_ || dropDowns_)) {
        // The drawing objects are all drop-down arrows that Excel draws for
        // the sheet's auto-filter: they are anchored to the filter's columns
        // and counted in the drawing records, which are not rewritten, so
        // the filter is named as the reason.
        if (dropDowns_ && autoFilterSeen_)
            return refuse("的自动筛选带有下拉按钮，无法安全地删除列（可先取消自动筛选，删除列后再重新设置）");
        return refuse("含有" + featureOf(rObj) + "，无法安全地删除列");
    }
    if (anyDeletion_ && (dt == 0x0020 || dt == 0x0040)) {
        // A chart sheet or a macro sheet: their references are not shifted.
        return refuse(std::string(dt == 0x0020 ? "是图表工作表" : "是宏表") + "，其中的引用无法安全地移动");
    }
    return !map_ || checkAutoFilterRange(first, end);
}

// On a sheet that keeps its columns, only objects that may link to cells of
// another sheet matter.
bool SheetEmitter::checkKeptSheetRecord(const Rec& r) {
    const uint8_t* d = s_.data(r);
    if (anyDeletion_ && r.id == rObj && r.len >= 6 && u16(d) == 0x15) {
        // Objects that cannot link to cells are safe on a sheet that keeps
        // its columns; controls and charts may link anywhere.
        switch (u16(d + 4)) {
        case 0x01: case 0x02: case 0x03: case 0x04: case 0x06: case 0x08: case 0x09:
        case 0x19: case 0x1E:
            break;
        case 0x14:
            // The drop-down arrow of an auto-filter or a validation list
            // (fUIObj) links to no cell; a drop-down control may.
            if (r.len >= 10 && (u16(d + 8) & 0x0100)) break;
            return refuse("含有可能链接到单元格的控件或图表，无法安全地删除列");
        default:
            return refuse("含有可能链接到单元格的控件或图表，无法安全地删除列");
        }
    }
    return true;
}

// One record of a sheet that loses columns: kept on the allow-list, its
// shared and array formulas noted.
bool SheetEmitter::checkRecord(const Rec& r) {
    const uint8_t* d = s_.data(r);
    switch (r.id) {
    case rShrFmla: {
        if (r.len < 10) return fail("的共享公式记录过短");
        Shared sh{u16(d), u16(d + 2), d[4], d[5], {}, {}};
        const size_t cce = u16(d + 8);
        if (10 + cce > r.len) return fail("的共享公式记录过短");
        sh.rgce.assign(reinterpret_cast<const char*>(d + 10), cce);
        sh.extra.assign(reinterpret_cast<const char*>(d + 10 + cce), r.len - 10 - cce);
        shared_[{sh.r1, sh.c1}] = std::move(sh);
        return true;
    }
    case rArray:
        if (r.len < 14) return fail("的数组公式记录过短");
        if (map_->losesColumn(d[4], d[5])) {
            int a = d[4], b = d[5];
            if (map_->shrink(a, b))  // partly deleted: its cells would not fit any more
                return refuse("含有跨越被删除列的数组公式，无法安全地删除列");
        }
        arrays_[{u16(d), d[4]}] = true;
        return true;
    case rProtect:
        if (r.len >= 2 && u16(d) != 0) return refuse("设有工作表保护，无法删除列");
        return true;
    case rMsoDrawing:
        // A drawing holding shapes: what they are is told by the OBJ
        // records that follow, and decided at the sheet's end.
        if (!isEmptyDrawing(d, r.len)) drawing_ = true;
        return true;
    case rObj:
        // A drop-down list that is part of the user interface (fUIObj): the
        // arrow of an auto-filter or of a validation list.
        if (r.len >= 10 && u16(d) == 0x15 && u16(d + 4) == 0x14 && (u16(d + 8) & 0x0100)) {
            dropDowns_ = true;
            return true;
        }
        return refuse("含有" + featureOf(r.id) + "，无法安全地删除列");
    case rAutoFilterInfo:
        autoFilterSeen_ = true;
        return true;
    case rFeatHdr:
        // The options of sheet protection (shared feature type 2) name no
        // cells; tables, ignored errors and smart tags do.
        if (r.len >= 14 && u16(d + 12) == 2) return true;
        return refuse("含有" + featureOf(r.id) + "，无法安全地删除列");
    default:
        if (isCellRecord(r.id) || isNeutral(r.id) || isShifted(r.id)) return true;
        return refuse("含有" + featureOf(r.id) + "，无法安全地删除列");
    }
}

// Auto-filter records count their columns from the filter range, which only
// the workbook's _FilterDatabase name gives.
bool SheetEmitter::checkAutoFilterRange(size_t first, size_t end) {
    if (s_.filterStart.count(sheet_)) return true;
    for (size_t i = first; i < end; ++i)
        if (s_.recs[i].id == rAutoFilter || s_.recs[i].id == rAutoFilterInfo)
            return refuse("的自动筛选没有对应的筛选区域，无法安全地删除列");
    return true;
}

}  // namespace corrivo::editing::xls
