// SPDX-License-Identifier: GPL-3.0-or-later
// SheetEmitter: the walk over a worksheet's records and the dispatch to the
// function of each record kind.
#include "editing/xls/SheetEmitter.h"

#include <cstring>

#include "office/BiffRecords.h"

namespace corrivo::editing::xls {

using office::biff::put16;
using office::biff::u16;

// Every message passed to refuse() or fail() is prefixed with who_, the sheet's quoted name, so
// the verdict says which sheet stopped the edit.
SheetEmitter::SheetEmitter(const ParsedStream& stream, Verdict& verdict, size_t sheet, const ColumnMap* map,
                           FormulaContext ctx, bool anyDeletion)
    : s_(stream),
      verdict_(verdict),
      sheet_(sheet),
      map_(map),
      ctx_(std::move(ctx)),
      anyDeletion_(anyDeletion),
      who_("工作表" + quoted(stream.sheets[sheet].name)) {}

// The BOF at `first` and the EOF at `end` are not dispatched. Only layOut() writes to `out`, after
// every record has passed, so a failure leaves `out` untouched.
bool SheetEmitter::emit(size_t first, size_t end, std::string& out) {
    for (size_t i = first + 1; i < end; ++i)
        if (!record(s_.recs[i])) return false;
    layOut(first, end, out);
    return true;
}

bool SheetEmitter::record(const Rec& r) {
    // CONTINUE is handled before prev_ is reset, so it still sees what became of the record it
    // continues.
    if (r.id == rContinue) return continuation(r);
    // Clearing this flag at any cell record stops a STRING that never came from dropping the
    // STRING of a later formula.
    if (isCellRecord(r.id)) dropString_ = false;
    // Handlers that drop or rewrite their record change this through dropped() or rewritten().
    prev_ = Prev::Kept;
    // Records handled alike on every sheet: offsets that are recomputed and
    // formulas, which may point into sheets that lose columns.
    switch (r.id) {
    case rIndex: return index(r);
    case rDbCell: return dbCell(r);
    case rString: return stringRecord(r);
    case rFormula: return formula(r);
    case rShrFmla: return sharedFormula(r);
    case rArray: return arrayFormula(r);
    default: break;
    }
    if (r.id == rDefColWidth) defColWidthAt_ = body_.size();
    // Both positions are taken before the record is appended, so they point at its header in
    // body_.
    if (r.id == rRow && r.len >= 16) blockRows_.push_back(RowPos{u16(s_.data(r)), body_.size()});
    return map_ ? editedSheetRecord(r) : keptSheetRecord(r);
}

// CONTINUE records follow the fate of the record they continue.
bool SheetEmitter::continuation(const Rec& r) {
    if (prev_ == Prev::Dropped) return true;
    // On a sheet that loses columns, data continuing a rewritten record would no longer match the
    // new record.
    if (prev_ == Prev::Rewritten && map_) return refuse("含有过长的记录，无法安全地删除列");
    body_.append(s_.bytes(r));
    return true;
}

bool SheetEmitter::keptSheetRecord(const Rec& r) {
    // Only the first cell of each row is noted, as noteCell() ignores later cells of the same row.
    if (isCellRecord(r.id) && r.len >= 2) noteCell(u16(s_.data(r)), body_.size());
    body_.append(s_.bytes(r));
    return true;
}

// A record of a sheet that loses columns.
bool SheetEmitter::editedSheetRecord(const Rec& r) {
    switch (r.id) {
    case rNumber: case rLabel: case rLabelSst: case rRk: case rBlank: case rBoolErr: case rRString:
        return cell(r);
    case rMulRk: case rMulBlank: return multipleCells(r);
    case rRow: case rDimensions: return rowOrDimensions(r);
    case rColInfo: return columnInfo(r);
    case rGcw: return standardWidths(r);
    case rMergedCells: return mergedCells(r);
    case rCondFmt: return conditionalFormat(r);
    case rCf: return conditionalRule(r);
    case rDval: return validationList(r);
    case rDv: return validation(r);
    case rHlink: case rHlinkTooltip: return hyperlink(r);
    case rVPageBreaks: return verticalPageBreaks(r);
    case rWindow2: return window2(r);
    case rPane: return pane(r);
    case rSelection: return selection(r);
    case rAutoFilterInfo: case rAutoFilter: return autoFilter(r);
    default:
        // Neutral records (the allow-list of SheetContents.cpp), DEFCOLWIDTH,
        // PROTECT off.
        body_.append(s_.bytes(r));
        return true;
    }
}

// For example, with body_ at 100 bytes and len 10, body_ grows to 114, the header fills 100–103
// and the data pointer is at 104. That pointer lasts only until body_ next grows.
uint8_t* SheetEmitter::begin(uint16_t id, size_t len) {
    const size_t at = body_.size();
    body_.resize(at + 4 + len);
    auto* p = reinterpret_cast<uint8_t*>(body_.data()) + at;
    put16(p, id);
    put16(p + 2, unsigned(len));
    return p + 4;
}

uint8_t* SheetEmitter::copy(const Rec& r) {
    uint8_t* p = begin(r.id, r.len);
    std::memcpy(p, s_.data(r), r.len);
    return p;
}

void SheetEmitter::noteCell(int row, size_t at) {
    if (blockFirstCells_.empty() || blockFirstCells_.back().row != row) blockFirstCells_.push_back(RowPos{row, at});
}

}  // namespace corrivo::editing::xls
