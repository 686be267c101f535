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

// The table's selected rectangle as plain text: the cells of a row joined by
// TAB, rows joined by CR LF, no line end after the last row. Columns of zero
// width are left out; fixed rows are never part of it. nullopt without a
// valid selection (the clipboard then keeps what it holds).
std::optional<std::string> copyText(const Table& table);

// Writes `text` into the table from its current cell, or from `viewTopLeft`
// (the top-left cell in view, outside the fixed rows) when it has none;
// nothing happens without either or when the table is not editable.
//
// Lines are cut at every LF (a CR just before it dropped). A line holding a
// TAB is cut into values at its TABs only (a range copied from a spreadsheet
// keeps "1,234.50" whole); a line without TAB is cut at its commas. Line i
// goes to start row + i, its pieces to consecutive columns from the start
// column, columns of zero width passed over. An empty piece between separators empties its cell; an empty piece
// after the last separator of a line, and an empty line after the last LF,
// are not written. Pieces falling outside the table are dropped: the table
// never grows. Returns the rectangle spanned by the written cells (invalid
// when nothing was written).
CellRange pasteText(Table& table, std::string_view text, CellPos viewTopLeft = {});

}  // namespace corrivo
