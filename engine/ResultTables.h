// SPDX-License-Identifier: GPL-3.0-or-later
// The ten result tables and the status line: preparation, row transfer,
// colour marking, finishing and column widths.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/KeyNormalisation.h"
#include "engine/Table.h"
#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo {

// Group palette, used 1 → 6 → 1.
inline constexpr Rgb kGroupPalette[7] = {
    {0x000000}, {0x00FFFF}, {0xC0C0C0}, {0xFFA8FF}, {0x00FF00}, {0xFFFF00}, {0x00E080}};

// Blank 7 × 5 result tables named "表一" … "表十", status "文档比对提取结果",
// scratch fields emptied, cell (0, 0) black on white, summaryRowCounts zero.
void resetResultTables(Workspace& ws);

// Result table k is being filled: it is hidden, and the result tab control
// shows another tab meanwhile (tab 2 while table 1 fills, else tab 1).
void beginResultTable(Workspace& ws, int k);
void endResultTable(Workspace& ws, int k);

// Copies header row `headerRow` of `source` into row 0 of `result` when cells
// 1 … last of that row are all empty. Returns whether it copied.
bool copyHeaderIfEmpty(Table& result, const Table& source, int headerRow);
bool headerRowIsEmpty(const Table& result);

// Writes the whole row `sourceRow` of `source` into row `row` of `result`
// from column 0 (texts only).
void copyRowInto(Table& result, int row, const Table& source, int sourceRow);

// Group colouring of row `row` against the row above it. Key columns are
// those of the source table the row came from (-1 for a missing header,
// whose keys read ""); `key2` is used only when `twoKeys`. The keys are
// normalised by `rules`, and the row above's are compared normalised too.
void markGroup(Table& result, int row, int keyColumn1, std::string_view key1, bool twoKeys,
               int keyColumn2, std::string_view key2, int& paletteIndex, const KeyNormalisation& rules = {});

// Later rows repeating the column-0 text of an earlier data row get red text.
void markDuplicates(Table& result);

// Removes trailing blank rows (ignoring column 0 when asked), then trailing
// columns blank below row 0. `onRowRemoved` is called once per removed row.
void finishResultTable(Table& result, bool rowTestSkipsColumn0,
                       const std::function<void()>& onRowRemoved = {});

// Column widths from the first ten rows: the widest line of any of their
// cells as the window draws it (UserPort::cellWidth: text in the cell font
// plus the cell margins), at least 10 pixels; and the longest line of the
// first 1,000 rows (by length, a Chinese character counting twice) when it
// is longer than those, so that a column of short first rows still fits its
// longer texts. The window shows a column no wider than half its table view;
// the user may widen it by hand.
void fitColumnWidths(Table& table, UserPort& port);

// Status line texts. Each text comes with its own colour (black unless one
// is given): a colour never outlives its message.
//
// A notice of its own (paste, deep extraction, batch run, …).
void setStatus(Workspace& ws, std::string text, Rgb colour = kBlack);
// A text about the result tables on view (the found count, the reset
// heading): an export's outcome is written after it.
void setResultsStatus(Workspace& ws, std::string text);
// An export's progress or outcome, in its colour: it follows the results
// text when the line shows one (replacing an earlier export's text there),
// and stands alone after any other notice.
void setExportStatus(Workspace& ws, std::string_view text, Rgb colour);
// The copy of the status line for the maximised view takes its text and
// colour.
void mirrorStatus(Workspace& ws);
std::string foundStatus(long long count);

}  // namespace corrivo
