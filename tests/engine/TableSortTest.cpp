// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TableSort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "support/RecordingPort.h"
#include "support/TableBuilder.h"

namespace corrivo {
namespace {

using testing::makeTable;
using testing::Rows;
using testing::texts;

// Column 0 of a table after sorting it by column 0.
std::vector<std::string> sortedColumn(const std::vector<std::string>& keys, SortDirection direction,
                                      const TextCollation& collation = {}) {
    Rows rows{{"键"}};
    for (const std::string& k : keys) rows.push_back({k});
    Table t = makeTable(rows);
    sortDataRows(t, 0, direction, collation);
    std::vector<std::string> out;
    for (int r = 0; r < t.rowCount(); ++r) out.push_back(t.cellString(r, 0));
    return out;
}

TEST(TableSort, NumbersByExactValueThenTextsThenEmptyCells) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        SortDirection direction;
        std::vector<std::string> expected;  // row 0 first
    } cases[] = {
        {"numbers by value, not by text",
         {"10", "9", "-1", "001", "0.5", "", "abc", "1e5", " 7 ", "-0.25", "+3"},
         SortDirection::Ascending,
         {"键", "-1", "-0.25", "0.5", "001", "+3", " 7 ", "9", "10", "1e5", "abc", ""}},
        {"descending: texts, then numbers, empty cells still last",
         {"10", "", "9", "abc", "-1", "1e5"},
         SortDirection::Descending,
         {"键", "abc", "1e5", "10", "9", "-1", ""}},
        // 18 digits are beyond a double's precision.
        {"18-digit IDs",
         {"110101199001011235", "11010119900101123X", "110101199001011234", "99", "110101199001011233"},
         SortDirection::Ascending,
         {"键", "99", "110101199001011233", "110101199001011234", "110101199001011235", "11010119900101123X"}},
        {"long fractions and negative numbers",
         {"-2.5", "-10", "0.1000000000000000001", "0.1", "-0", "0"},
         SortDirection::Ascending,
         {"键", "-10", "-2.5", "-0", "0", "0.1", "0.1000000000000000001"}},
        {"not numbers: a lone sign or point, two points, inner blanks",
         {"5", "-", ".", "1.2.3", "1 2", "2"},
         SortDirection::Ascending,
         {"键", "2", "5", "-", ".", "1 2", "1.2.3"}},
    };
    for (const Case& c : cases) EXPECT_EQ(sortedColumn(c.keys, c.direction), c.expected) << c.name;
}

// ID numbers whose check character is X sort among the all-digit ones as
// codes of their length: by their digits, X (or x) after 9 in the last place.
TEST(TableSort, IdsEndingInXSortAmongTheirNeighbours) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        SortDirection direction;
        std::vector<std::string> expected;  // row 0 first
    } cases[] = {
        {"18-digit IDs, X after 9 and before the next ten",
         {"110101199001011240", "11010119900101123X", "320102198001011234", "110101199001011239",
          "11010119900101123x", "110101199001011230"},
         SortDirection::Ascending,
         {"键", "110101199001011230", "110101199001011239", "11010119900101123X", "11010119900101123x",
          "110101199001011240", "320102198001011234"}},
        {"descending, X and x keeping their order",
         {"110101199001011240", "11010119900101123X", "320102198001011234", "110101199001011239",
          "11010119900101123x", "110101199001011230"},
         SortDirection::Descending,
         {"键", "320102198001011234", "110101199001011240", "11010119900101123X", "11010119900101123x",
          "110101199001011239", "110101199001011230"}},
        {"15-digit IDs, 18-digit IDs and small numbers by length first",
         {"11010119900101123X", "110101900101123", "7", "11010519491231002X", "110101199001011234"},
         SortDirection::Ascending,
         {"键", "7", "110101900101123", "110101199001011234", "11010119900101123X", "11010519491231002X"}},
        {"codes with blanks and leading zeros; the same value as a number comes after it",
         {" 00123X ", "001239", "1240", "123.5", "0012X", "1239.5"},
         SortDirection::Ascending,
         {"键", "123.5", "0012X", "001239", "1239.5", " 00123X ", "1240"}},
        {"not codes: a lone X, X not last, a sign or a point",
         {"12X3", "X", "-12X", "1.5X", "5", "X1"},
         SortDirection::Ascending,
         {"键", "5", "-12X", "1.5X", "12X3", "X", "X1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(sortedColumn(c.keys, c.direction), c.expected) << c.name;
}

// Equal keys keep their order in both directions; the header row stays, and
// so do fixed rows; whole rows move, colours included.
TEST(TableSort, StableWholeRowsHeaderAndFixedRowsStay) {
    Table t = makeTable({{"编号", "次序"}, {"2", "a"}, {"1", "b"}, {"01", "c"}, {"2.0", "d"}, {"1.", "e"}});
    t.setRowTextColour(1, kBlue);
    t.setRowBackgroundColour(1, Rgb{0x00FFFF});
    t.setTextColour(3, 1, kRed);
    t.setSelection(CellRange{1, 0, 2, 1});
    sortDataRows(t, 0, SortDirection::Ascending);
    EXPECT_EQ(texts(t), (Rows{{"编号", "次序"}, {"1", "b"}, {"01", "c"}, {"1.", "e"}, {"2", "a"}, {"2.0", "d"}}));
    EXPECT_EQ(t.effectiveTextColour(4, 0), kBlue);
    EXPECT_EQ(t.effectiveTextColour(4, 1), kBlue);
    EXPECT_EQ(t.backgroundColour(4, 1), Rgb{0x00FFFF});
    EXPECT_EQ(t.textColour(2, 1), kRed);
    EXPECT_FALSE(t.textColour(1, 1).has_value());
    EXPECT_FALSE(t.selection().valid());  // its cells moved

    sortDataRows(t, 0, SortDirection::Descending);
    EXPECT_EQ(texts(t), (Rows{{"编号", "次序"}, {"2", "a"}, {"2.0", "d"}, {"1", "b"}, {"01", "c"}, {"1.", "e"}}));

    // Two fixed rows: both stay.
    Table fixed = makeTable({{"h"}, {"z"}, {"b"}, {"a"}});
    fixed.setFixedRows(2);
    sortDataRows(fixed, 0, SortDirection::Ascending);
    EXPECT_EQ(texts(fixed), (Rows{{"h"}, {"z"}, {"a"}, {"b"}}));

    // Nothing to sort, or no such column: unchanged.
    Table one = makeTable({{"h", "x"}});
    sortDataRows(one, 0, SortDirection::Ascending);
    Table two = makeTable({{"h"}, {"b"}, {"a"}});
    sortDataRows(two, 3, SortDirection::Ascending);
    EXPECT_EQ(texts(two), (Rows{{"h"}, {"b"}, {"a"}}));
}

// The caller's collation orders the texts; it sees each distinct text once.
TEST(TableSort, TextsFollowTheCollation) {
    std::vector<std::vector<std::string>> seen;
    const TextCollation reversed = [&](std::vector<std::string_view>& texts) {
        seen.emplace_back(texts.begin(), texts.end());
        std::reverse(texts.begin(), texts.end());
    };
    EXPECT_EQ(sortedColumn({"b", "a", "3", "c", "a"}, SortDirection::Ascending, reversed),
              (std::vector<std::string>{"键", "3", "c", "b", "a", "a"}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"a", "b", "c"}));
}

// --- Sorting with progress ---------------------------------------------------

// A result table of `rows` data rows under a header: column 0 a key drawn
// from few values (numbers, texts, empty cells, so that equal keys are many
// and stability shows), column 1 the row's original place.
Table mixedTable(int rows, unsigned seed) {
    std::mt19937 random(seed);
    Table t(rows + 1, 2);
    t.setCell(0, 0, "键");
    t.setCell(0, 1, "原行");
    static const char* const kKeys[] = {"", "10", "9", "-3.5", "0010", "007", "甲", "乙", "abc", "ABC", " 5 ", "1e5",
                                        "123456789012345678", "123456789012345679"};
    for (int r = 1; r <= rows; ++r) {
        t.setCell(r, 0, kKeys[random() % std::size(kKeys)]);
        t.setCell(r, 1, std::to_string(r));
    }
    t.setTextColour(2, 0, kRed);
    return t;
}

// The order the header double-click has always given, written plainly:
// numbers by value, then texts by bytes, then empty cells; equal keys keep
// their order; descending turns numbers and texts around, empty cells stay last.
std::vector<int> referenceOrder(const Table& t, SortDirection direction) {
    const auto kind = [&](int r) {
        const std::string_view text = t.cell(r, 0);
        return text.empty() ? 2 : isNumberText(text) ? 0 : 1;
    };
    const bool descending = direction == SortDirection::Descending;
    std::vector<int> rows;
    for (int r = 1; r < t.rowCount(); ++r) rows.push_back(r);
    std::stable_sort(rows.begin(), rows.end(), [&](int x, int y) {
        const int a = kind(x), b = kind(y);
        if (a != b) {
            if (a == 2 || b == 2) return b == 2;
            return descending ? a > b : a < b;
        }
        int c = 0;
        if (a == 0) c = compareNumberTexts(t.cell(x, 0), t.cell(y, 0));
        if (a == 1) c = t.cell(x, 0).compare(t.cell(y, 0));
        return descending ? c > 0 : c < 0;
    });
    return rows;
}

TEST(TableSort, StepwiseOrderIsTheStableOrder) {
    // Sizes around the merge runs' length, and one of many merge levels.
    for (const int rows : {1, 2, 1023, 1024, 1025, 5000, 70000}) {
        for (const SortDirection direction : {SortDirection::Ascending, SortDirection::Descending}) {
            SCOPED_TRACE(rows);
            const Table t = mixedTable(rows, unsigned(rows));
            const std::optional<std::vector<int>> order = sortedRowOrder(t, 0, direction, {});
            ASSERT_TRUE(order.has_value());
            EXPECT_EQ(*order, referenceOrder(t, direction));
        }
    }
    // Nothing to sort: no rows below the header, or no such column.
    EXPECT_EQ(sortedRowOrder(Table(1, 2), 0, SortDirection::Ascending, {}), std::vector<int>{});
    EXPECT_EQ(sortedRowOrder(mixedTable(5, 1), 7, SortDirection::Ascending, {}), std::vector<int>{});
    // A cancelled computation gives no order.
    SortProgress cancelled;
    cancelled.cancel = true;
    EXPECT_EQ(sortedRowOrder(mixedTable(200000, 2), 0, SortDirection::Ascending, {}, &cancelled), std::nullopt);
}

// Stops at the first, second, … pause of a sort of a large result table:
// each stopped sort leaves table, status line and busy state as they were;
// the first sort that runs to its end gives what sorting at once gives.
TEST(TableSort, StoppedAtAnyPauseLeavesTheTableAsItWas) {
    const Table original = mixedTable(kSortInBackgroundRows + 5000, 7);
    Table expected = original;
    // A collation slow enough for several pauses on any machine.
    const TextCollation slow = [](std::vector<std::string_view>& texts) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::sort(texts.begin(), texts.end());
    };
    sortDataRows(expected, 0, SortDirection::Descending, slow);
    bool finished = false;
    for (int stopAt = 1; stopAt <= 200 && !finished; ++stopAt) {
        SCOPED_TRACE(stopAt);
        Workspace ws;
        ws.result.table(3) = original;
        ws.result.table(3).setSelection({2, 0, 3, 1});
        ws.status = Label{"找到 12 行", kBlue};
        corrivo::testing::RecordingPort port;
        std::vector<std::string> statuses;
        port.onYield = [&](const Progress& p) {
            EXPECT_TRUE(ws.isBusy());
            EXPECT_EQ(std::string(p.what), "正在排序");
            statuses.push_back(ws.status.text);
            if (port.yields == stopAt) ws.stopRequested = true;
        };
        const SortEnd end = sortResultTable(ws, 3, 0, SortDirection::Descending, slow, port);
        EXPECT_FALSE(ws.isBusy());
        EXPECT_EQ(ws.status.text, "找到 12 行");
        EXPECT_EQ(ws.status.colour, kBlue);
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.front().rfind(kSortingStatus, 0), 0u) << statuses.front();
        if (end == SortEnd::Stopped) {
            EXPECT_GE(port.yields, stopAt);
            EXPECT_TRUE(ws.result.table(3).sameContent(original));
            EXPECT_EQ(ws.result.table(3).selection(), (CellRange{2, 0, 3, 1}));
            continue;
        }
        ASSERT_EQ(end, SortEnd::Sorted);
        EXPECT_LT(port.yields, stopAt);
        EXPECT_TRUE(ws.result.table(3).sameContent(expected));
        EXPECT_FALSE(ws.result.table(3).selection().valid());
        finished = true;
    }
    EXPECT_TRUE(finished);
}

TEST(TableSort, WithProgressRefusedWhileBusySmallTablesAtOnce) {
    Workspace ws;
    corrivo::testing::RecordingPort port;
    ws.result.table(1) = mixedTable(50, 3);
    Table expected = ws.result.table(1);
    sortDataRows(expected, 0, SortDirection::Ascending);
    ws.importBusy = true;
    EXPECT_EQ(sortResultTable(ws, 1, 0, SortDirection::Ascending, {}, port), SortEnd::Nothing);
    ws.importBusy = false;
    EXPECT_EQ(sortResultTable(ws, 1, 0, SortDirection::Ascending, {}, port), SortEnd::Sorted);
    EXPECT_EQ(port.yields, 0);
    EXPECT_TRUE(ws.result.table(1).sameContent(expected));
    EXPECT_EQ(sortResultTable(ws, 1, 9, SortDirection::Ascending, {}, port), SortEnd::Nothing);
}

// The two-part reorder gives what the one-step one gives, styles and notes
// included, and starts over when the cells changed in between.
TEST(TableSort, PreparedRowOrderIsTheOneStepOrder) {
    Table t = mixedTable(3000, 5);
    t.setBackgroundColour(7, 1, kGreen);
    t.setNote(9, 0, "注");
    const std::vector<int> order = *sortedRowOrder(t, 0, SortDirection::Ascending, {});
    Table once = t;
    once.reorderRows(1, order);
    Table twice = t;
    twice.setCurrentCell(4, 1);  // the cursor is not the cells: the copy stays good
    Table::PreparedRowOrder prepared = twice.prepareRowOrder(1, order);
    twice.applyRowOrder(std::move(prepared));
    EXPECT_TRUE(twice.sameContent(once));

    Table changed = t;
    prepared = changed.prepareRowOrder(1, order);
    changed.setCell(5, 0, "新");
    changed.applyRowOrder(std::move(prepared));
    Table expected = t;
    expected.setCell(5, 0, "新");
    expected.reorderRows(1, order);
    EXPECT_TRUE(changed.sameContent(expected));
}

}  // namespace
}  // namespace corrivo
