// SPDX-License-Identifier: GPL-3.0-or-later
// Text transfer between a table and the desktop clipboard, for the user's own
// "复制" and "粘贴". The desktop shell moves the text to and from the
// clipboard; here are only the table operations on that text.
//
// Import, export and deep extraction never use this: their cells travel
// directly, intact. Only the user's paste of a line without TAB splits at
// commas (pasting CSV text is its intended use).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/Table.h"

namespace corrivo {

// The table's selected rectangle as plain text, as spreadsheets put a range
// on the clipboard: the cells of a row joined by TAB, rows joined by CR LF,
// no line end after the last row. A cell holding a TAB, a line break (LF or
// CR) or a double quote is written in double quotes with its inner quotes
// doubled, and so is a cell holding a comma when the text has a single
// column (a line without TAB is cut at commas on pasting). An empty last cell
// of a row is written as "" where pasting would otherwise leave it out (after
// the row's last TAB, or the last line of a single column), so that copying
// and pasting give back every cell. Columns of zero width are left out.
// Fixed (header) rows are part of it only when the selection holds every row
// below them (select-all, or whole columns): then they come first. nullopt
// without a valid selection (the clipboard then keeps what it holds).
std::optional<std::string> copyText(const Table& table);

// The limits of a worksheet: a table never grows past them.
inline constexpr int kSheetRows = 1'048'576;
inline constexpr int kSheetColumns = 16'384;

// Why a paste wrote nothing although there was text to write.
enum class PasteRefusal {
    None,
    PastSheetLimits,  // the block would reach past row kSheetRows or column kSheetColumns
    OutOfMemory,      // the table could not be grown to hold the block
};

// How a paste went: the rows and columns added to hold the block, or why it
// was refused, and how far the block reaches (1-based: the last row and
// column it needs), which a refusal names.
struct PasteOutcome {
    CellRange written;  // the rectangle spanned by the written cells (invalid: nothing written)
    long long rowsAdded = 0;
    long long columnsAdded = 0;
    long long rowsNeeded = 0;
    long long columnsNeeded = 0;
    PasteRefusal refusal = PasteRefusal::None;
    bool grew() const { return rowsAdded > 0 || columnsAdded > 0; }
};

// Writes `text` into the table from its current cell, or from `viewTopLeft`
// (the top-left cell in view, outside the fixed rows) when it has none;
// nothing happens without either or when the table is not editable.
//
// The text is read as spreadsheets write it: lines end at LF (a CR just
// before it dropped); a value that begins with a double quote and has its
// closing quote right before a separator, a line end or the end of the text
// is taken from between the quotes, "" standing for one quote, TABs, commas
// and line breaks inside kept (a value whose quotes do not close that way is
// taken as it stands). A line holding a TAB outside quotes is cut into values
// at those TABs only (a range copied from a spreadsheet keeps "1,234.50"
// whole); a line without one is cut at its commas. Line i goes to start row
// + i, its values to consecutive columns from the start column, columns of
// zero width passed over. An empty value between separators empties its
// cell; an empty value after the last separator of a line (unless written as
// ""), and an empty line after the last LF, are not written.
//
// When the block reaches past the table's last row or column, the table
// first grows to hold it: empty rows are appended below and empty columns on
// the right, then the block is written. Nothing is removed or moved. A block
// that would reach past the sheet's limits (kSheetRows × kSheetColumns) is
// refused before anything changes, and so is one the table cannot grow to
// hold for want of memory.
PasteOutcome pasteText(Table& table, std::string_view text, CellPos viewTopLeft = {});

}  // namespace corrivo
