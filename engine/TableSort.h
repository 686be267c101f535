// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting a table's data rows by one column (the result tables' header
// double-click).
//
// The header row (row 0, and any fixed rows) stays where it is; every data
// row moves whole, colours included. Cells that are numbers (an optional
// sign, digits, an optional decimal fraction, blanks around) come first, in
// the order of their exact value, however many digits they have (18-digit
// IDs compare correctly). Codes of digits with a final check letter X or x
// (ID numbers) sort among them as codes of their length: by their digits,
// the letter after 9 in the last place ("…123X" right after "…1239" and
// before "…1240"). Other texts follow in the order of a collation the
// caller supplies (the window gives the Chinese one, pinyin order); empty
// cells come last in either direction. Equal keys keep their order, in
// either direction.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/Table.h"
#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo {

enum class SortDirection { Ascending, Descending };

// Puts distinct texts into collation order. The default orders by bytes.
using TextCollation = std::function<void(std::vector<std::string_view>& texts)>;

// Sorts the data rows of `t` (rows max(1, fixedRows) … rowCount − 1) by
// `column`. Clears the selection and the cursor (their cells moved). Does
// nothing for a column that does not exist.
void sortDataRows(Table& t, int column, SortDirection direction, const TextCollation& collation = {});

// How far a computation of the order has come, and a request to give up;
// shared with the thread that waits for it.
struct SortProgress {
    std::atomic<bool> cancel{false};
    std::atomic<long long> done{0};
    std::atomic<long long> total{0};
};

// The order sortDataRows gives the data rows of `t`, without changing the
// table: element i is the row that comes to place first + i, where first is
// max(1, fixedRows). Empty when there is nothing to sort; nothing when
// `progress` asked to cancel. Reads the table only, so it may run beside a
// thread that only reads it too.
std::optional<std::vector<int>> sortedRowOrder(const Table& t, int column, SortDirection direction,
                                               const TextCollation& collation, SortProgress* progress = nullptr);

// From this many data rows on, sorting with progress works beside the
// window (below it, it takes well under a tenth of a second).
inline constexpr int kSortInBackgroundRows = 20'000;

enum class SortEnd { Sorted, Stopped, Nothing };

// The header double-click on result table k of `ws` as long work: the
// workspace is busy meanwhile, the order is computed on a worker thread
// while the port's yield keeps the window alive and the status line shows
// "正在排序……" with the share done, and a stop request (closing the window)
// ends it at the next pause. The table changes only once the whole order is
// known, in one step: a stopped sort leaves it exactly as it was, and the
// status line is put back as it was either way. Small tables are sorted at
// once. Refused (Nothing) while other work runs.
SortEnd sortResultTable(Workspace& ws, int k, int column, SortDirection direction, const TextCollation& collation,
                        UserPort& port);

// The status line while a sort works: the prefix, then the share done.
inline constexpr const char* kSortingStatus = "正在排序，请稍候…… ";

// Three-way comparison of two number texts by exact value; both must be
// numbers (isNumberText).
int compareNumberTexts(std::string_view a, std::string_view b);
bool isNumberText(std::string_view text);

}  // namespace corrivo
