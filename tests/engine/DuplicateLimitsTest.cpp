// SPDX-License-Identifier: GPL-3.0-or-later
// Where duplicate marking applies: one-condition "包含" and the exclusion
// modes, at 1999 and 2000 result rows, in and out of batch runs, with and
// without the 1-to-N summary.
#include <gtest/gtest.h>

#include "engine/EngineFixture.h"
#include "engine/ResultTables.h"

namespace corrivo {
namespace {

using testing::EngineFixture;
using testing::Rows;

enum class Mode { Contains, PerQueryTable, Merged };

// A source whose data rows all repeat one column-0 text, so that every data
// row after the first is a duplicate; `rows` data rows end up in the result,
// which then has rows + 1 rows.
bool secondRowIsRed(Mode mode, int dataRows, bool batch, bool summary, bool last) {
    EngineFixture f;
    f.query(1, {{"键"}, {mode == Mode::Contains ? "k" : "none"}});
    Rows source = {{"同", "键"}};
    for (int i = 0; i < dataRows; ++i) source.push_back({"same", "k" + std::to_string(i)});
    f.source(1, source);
    f.conditions("键");
    if (mode != Mode::Contains) f.operator1("不等");
    else f.operator1("包含");
    if (mode == Mode::PerQueryTable) f.all(true);
    f.ws.summary1toN.checked = summary;
    resetResultTables(f.ws);
    if (batch) f.batchRun(last);
    else f.run();
    const Table& r = f.resultTable(1);
    EXPECT_EQ(r.rowCount(), dataRows + 1);
    return r.textColour(2, 0) == kRed;
}

TEST(DuplicateLimits, TableOfCases) {
    struct Case { Mode mode; int resultRows; bool batch, summary, last; bool marked; };
    const Case cases[] = {
        // One-condition "包含": always outside batch runs; in batch runs never
        // with the summary, else up to 1999 rows.
        {Mode::Contains, 1999, false, false, false, true},
        {Mode::Contains, 2000, false, false, false, true},
        {Mode::Contains, 2000, false, true, false, true},
        {Mode::Contains, 1999, true, false, false, true},
        {Mode::Contains, 2000, true, false, false, false},
        {Mode::Contains, 2000, true, false, true, false},
        {Mode::Contains, 1999, true, true, false, false},
        {Mode::Contains, 1999, true, true, true, false},
        // Per query table: the same rule.
        {Mode::PerQueryTable, 2000, false, false, false, true},
        {Mode::PerQueryTable, 2000, false, true, true, true},
        {Mode::PerQueryTable, 1999, true, false, false, true},
        {Mode::PerQueryTable, 2000, true, false, true, false},
        {Mode::PerQueryTable, 1999, true, true, false, false},
        {Mode::PerQueryTable, 1999, true, true, true, false},
        // Merged: whenever the table has fewer than 2000 rows.
        {Mode::Merged, 1999, false, false, false, true},
        {Mode::Merged, 2000, false, false, false, false},
        {Mode::Merged, 1999, true, true, true, true},
        {Mode::Merged, 2000, true, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(secondRowIsRed(c.mode, c.resultRows - 1, c.batch, c.summary, c.last), c.marked)
            << int(c.mode) << " rows " << c.resultRows << " batch " << c.batch << " summary " << c.summary
            << " last " << c.last;
}

}  // namespace
}  // namespace corrivo
