// SPDX-License-Identifier: GPL-3.0-or-later
// SheetEmitter: one worksheet substream rewritten for its columns' deletion.
//
// check() looks the sheet over first (SheetContents.cpp): what it holds
// decides whether it can be rewritten at all, and its shared and array
// formulas are needed before the cells that use them. emit() then writes
// every record, each kind by its own function:
//
//   SheetCells.cpp     cells, MULRK/MULBLANK, ROW, DIMENSIONS, INDEX and
//                      DBCELL offsets, the sheet's final layout
//   SheetFormulas.cpp  FORMULA, STRING, SHRFMLA, ARRAY
//   SheetRanges.cpp    MERGEDCELLS, CONDFMT/CF, DVAL/DV, HLINK, COLINFO, GCW,
//                      VERTICALPAGEBREAKS (sharing one range-list shrink)
//   SheetView.cpp      WINDOW2, PANE, SELECTION, AUTOFILTERINFO/AUTOFILTER
//
// A sheet that keeps its columns (no map) is copied record by record; only
// its formulas are shifted for references into sheets that lose columns.
// Internal to editing/xls.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editing/xls/ColumnShift.h"
#include "editing/xls/StreamRecords.h"

namespace corrivo::editing::xls {

class SheetEmitter {
public:
    // `map` is null when the sheet keeps its columns; `anyDeletion` says
    // whether some sheet of the workbook loses columns.
    SheetEmitter(const ParsedStream& stream, Verdict& verdict, size_t sheet, const ColumnMap* map,
                 FormulaContext ctx, bool anyDeletion);

    // Looks the substream from its BOF (record index `first`) over; `end`
    // receives the index of its EOF. False (with the verdict set) when the
    // sheet cannot be rewritten.
    bool check(size_t first, size_t& end);
    // Appends the rewritten substream [first, end] to `out`.
    bool emit(size_t first, size_t end, std::string& out);

private:
    // ---- SheetContents.cpp
    bool checkRecord(const Rec& r);
    bool checkKeptSheetRecord(const Rec& r);
    bool checkAutoFilterRange(size_t first, size_t end);

    // ---- the dispatch (SheetEmitter.cpp)
    bool record(const Rec& r);
    bool continuation(const Rec& r);
    bool keptSheetRecord(const Rec& r);
    bool editedSheetRecord(const Rec& r);

    // ---- SheetCells.cpp
    bool index(const Rec& r);
    bool dbCell(const Rec& r);
    bool cell(const Rec& r);
    bool multipleCells(const Rec& r);
    bool rowOrDimensions(const Rec& r);
    void layOut(size_t first, size_t end, std::string& out);

    // ---- SheetFormulas.cpp
    bool formula(const Rec& r);
    bool resolveFormulaGroup(const uint8_t* d, int col, std::string& rgce, std::string& extra, uint16_t& grbit);
    bool stringRecord(const Rec& r);
    bool sharedFormula(const Rec& r);
    bool arrayFormula(const Rec& r);
    void markFormula(uint8_t* f, const FormulaOutcome& o);
    bool formulaFailed(const uint8_t* d, const std::string& why);

    // ---- SheetRanges.cpp
    bool mergedCells(const Rec& r);
    bool conditionalFormat(const Rec& r);
    bool conditionalRule(const Rec& r);
    bool validationList(const Rec& r);
    bool validation(const Rec& r);
    bool hyperlink(const Rec& r);
    bool columnInfo(const Rec& r);
    bool standardWidths(const Rec& r);
    bool verticalPageBreaks(const Rec& r);

    // ---- SheetView.cpp
    bool window2(const Rec& r);
    bool pane(const Rec& r);
    bool selection(const Rec& r);
    bool autoFilter(const Rec& r);
    // The new index of the first surviving column at or right of `col` (or
    // left of it when none survives to the right).
    int survivorFrom(int col) const;

    // ---- emission helpers
    // Appends a record header for `id` with `len` data bytes; returns its data.
    uint8_t* begin(uint16_t id, size_t len);
    // The record appended unchanged; returns its data in the body.
    uint8_t* copy(const Rec& r);
    void noteCell(int row, size_t at);
    bool dropped() {
        prev_ = Prev::Dropped;
        return true;
    }
    bool rewritten() {
        prev_ = Prev::Rewritten;
        return true;
    }
    bool refuse(std::string why) { return verdict_.refuse(who_ + std::move(why)); }
    bool fail(std::string why) { return verdict_.fail(who_ + std::move(why)); }

    const ParsedStream& s_;
    Verdict& verdict_;
    const size_t sheet_;
    const ColumnMap* map_;
    const FormulaContext ctx_;
    const bool anyDeletion_;
    const std::string who_;  // "工作表“name”"

    // ---- what check() finds
    struct Shared {
        int r1, r2, c1, c2;
        std::string rgce, extra;
    };
    std::map<std::pair<int, int>, Shared> shared_;  // base cell → shared formula
    std::map<std::pair<int, int>, bool> arrays_;    // base cell → array formula
    bool hasUncalced_ = false;
    bool drawing_ = false;         // an MSODRAWING holding shapes
    bool dropDowns_ = false;       // drop-down arrows of the user interface (OBJ, fUIObj)
    bool autoFilterSeen_ = false;  // AUTOFILTERINFO

    // ---- emission state: everything after the BOF goes into body_
    std::string body_;
    struct RowPos {
        int row;
        size_t at;
    };
    std::vector<RowPos> blockRows_;        // ROW records of the current block
    std::vector<RowPos> blockFirstCells_;  // first cell of each row in the block
    std::vector<size_t> dbCells_;          // positions of DBCELL records
    std::optional<size_t> indexAt_, defColWidthAt_;
    size_t dvalAt_ = SIZE_MAX;
    uint32_t dvCount_ = 0;
    int dropCf_ = 0;           // CF records still to drop after a dropped CONDFMT
    bool dropString_ = false;  // the next STRING belongs to a dropped or recomputed formula
    bool needsRecalc_ = false;
    bool frozen_ = false;
    // What became of the last record other than CONTINUE: its CONTINUE
    // records follow it.
    enum class Prev { Kept, Dropped, Rewritten } prev_ = Prev::Kept;
};

}  // namespace corrivo::editing::xls
