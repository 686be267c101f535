// SPDX-License-Identifier: GPL-3.0-or-later
// StreamRecords: the workbook stream as the column deletion reads it (its
// records, sheets and EXTERNSHEET table), the record identifiers it knows,
// and the verdict an edit collects. Internal to editing/xls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "editing/xls/WorkbookStreamEdit.h"

namespace corrivo::editing::xls {


// Record identifiers (MS-XLS).
enum : uint16_t {
    rFormula = 0x0006,
    rEof = 0x000A,
    rCalcCount = 0x000C,
    rCalcMode = 0x000D,
    rRefMode = 0x000F,
    rDelta = 0x0010,
    rIteration = 0x0011,
    rProtect = 0x0012,
    rPassword = 0x0013,
    rHeader = 0x0014,
    rFooter = 0x0015,
    rExternSheet = 0x0017,
    rName = 0x0018,
    rVPageBreaks = 0x001A,
    rHPageBreaks = 0x001B,
    rNote = 0x001C,
    rSelection = 0x001D,
    rLeftMargin = 0x0026,
    rRightMargin = 0x0027,
    rTopMargin = 0x0028,
    rBottomMargin = 0x0029,
    rPrintHeaders = 0x002A,
    rPrintGridlines = 0x002B,
    rFilePass = 0x002F,
    rContinue = 0x003C,
    rPane = 0x0041,
    rPls = 0x004D,
    rDconRef = 0x0051,
    rDefColWidth = 0x0055,
    rObj = 0x005D,
    rUncalced = 0x005E,
    rSaveRecalc = 0x005F,
    rObjProtect = 0x0063,
    rColInfo = 0x007D,
    rGuts = 0x0080,
    rWsBool = 0x0081,
    rGridSet = 0x0082,
    rHCenter = 0x0083,
    rVCenter = 0x0084,
    rBoundSheet = 0x0085,
    rStandardWidth = 0x0099,
    rFilterMode = 0x009B,
    rAutoFilterInfo = 0x009D,
    rAutoFilter = 0x009E,
    rScl = 0x00A0,
    rSetup = 0x00A1,
    rMulRk = 0x00BD,
    rMulBlank = 0x00BE,
    rSxStreamId = 0x00D5,
    rRString = 0x00D6,
    rDbCell = 0x00D7,
    rScenProtect = 0x00DD,
    rMergedCells = 0x00E5,
    rBitmap = 0x00E9,
    rMsoDrawing = 0x00EC,
    rMsoDrawingSelection = 0x00ED,
    rPhoneticInfo = 0x00EF,
    rLabelSst = 0x00FD,
    rSupBook = 0x01AE,
    rCondFmt = 0x01B0,
    rCf = 0x01B1,
    rDval = 0x01B2,
    rTxo = 0x01B6,
    rHlink = 0x01B8,
    rCodeName = 0x01BA,
    rDv = 0x01BE,
    rDimensions = 0x0200,
    rBlank = 0x0201,
    rNumber = 0x0203,
    rLabel = 0x0204,
    rBoolErr = 0x0205,
    rString = 0x0207,
    rRow = 0x0208,
    rIndex = 0x020B,
    rArray = 0x0221,
    rDefaultRowHeight = 0x0225,
    rTable = 0x0236,
    rWindow2 = 0x023E,
    rRk = 0x027E,
    rShrFmla = 0x04BC,
    rHlinkTooltip = 0x0800,
    rBof = 0x0809,
    rSheetExt = 0x0862,
    rPlv = 0x088B,
    rHeaderFooter = 0x089C,
    rWindowProtect = 0x0019,
    rGcw = 0x00AB,
    rFeatHdr = 0x0867,
};


// One record of the input stream.
struct Rec {
    uint16_t id;
    uint16_t len;
    size_t at;  // position of the header in the input stream
};

// One entry of EXTERNSHEET: a supporting workbook and a sheet range in it.
struct Xti {
    uint16_t supBook, first, last;
};

// The input stream, split into records, with what the workbook globals say.
struct ParsedStream {
    std::string_view in;
    std::vector<Rec> recs;
    std::vector<BoundSheet> sheets;
    size_t globalsEnd = 0;    // index of the globals' EOF
    size_t tail = SIZE_MAX;   // where zero padding after the last record starts
    int selfSupBook = -1;     // the SUPBOOK of this workbook's own sheets
    std::vector<Xti> xti;
    std::map<size_t, int> filterStart;  // sheet → first column of its auto-filter range
    bool pivotCaches = false;

    const uint8_t* data(const Rec& r) const { return reinterpret_cast<const uint8_t*>(in.data()) + r.at + 4; }
    std::string_view bytes(const Rec& r) const { return in.substr(r.at, 4 + size_t(r.len)); }
};

// The first refusal or failure met while editing; later ones are ignored.
struct Verdict {
    StreamEdit::Status status = StreamEdit::Status::Ok;
    std::string reason;

    bool ok() const { return status == StreamEdit::Status::Ok; }
    // Both return false, for `return refuse(…)` in the editing functions.
    bool refuse(std::string why) {
        if (ok()) {
            status = StreamEdit::Status::Refused;
            reason = std::move(why);
        }
        return false;
    }
    bool fail(std::string why) {
        if (ok()) {
            status = StreamEdit::Status::Failed;
            reason = "文件已损坏：" + std::move(why);
        }
        return false;
    }
};

// Records that hold one or more cells.
inline bool isCellRecord(uint16_t id) {
    switch (id) {
    case rFormula: case rNumber: case rLabel: case rLabelSst: case rRk: case rMulRk:
    case rMulBlank: case rBlank: case rBoolErr: case rRString:
        return true;
    default:
        return false;
    }
}

// “name” in Chinese quotation marks.
inline std::string quoted(std::string_view name) { return "“" + std::string(name) + "”"; }

}  // namespace corrivo::editing::xls
