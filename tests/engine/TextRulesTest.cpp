// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TextRules.h"

#include <gtest/gtest.h>

#include "support/TableBuilder.h"

namespace corrivo {
namespace {

using testing::makeTable;

TEST(TextRules, StripSpacesRemovesOnlyHalfAndFullWidthSpaces) {
    EXPECT_EQ(stripSpaces(" 张 三　"), "张三");
    EXPECT_EQ(stripSpaces("\tA\r\nB\xC2\xA0"), "\tA\r\nB\xC2\xA0");  // tab, line break, no-break space stay
    EXPECT_EQ(stripSpaces("　　"), "");
    // U+3001 (、) shares two leading bytes with U+3000 and must stay.
    EXPECT_EQ(stripSpaces("甲、乙"), "甲、乙");
    for (const char* text : {"", " ", "　 　", " 甲", "、", "\t", "\xE3\x80"})
        EXPECT_EQ(isBlank(text), stripSpaces(text).empty()) << text;
}

TEST(TextRules, ContainsText) {
    struct Case { const char* text; const char* part; bool ignoreCase; bool expected; };
    const Case cases[] = {
        {"", "", false, false},     {"abc", "", false, true},    {"", "a", false, false},
        {"123", "12", false, true}, {"123", "23", false, true},  {"123", "13", false, false},
        {"XABY", "ab", true, true}, {"XABY", "ab", false, false}, {"ÄB", "äb", true, false},  // ASCII only
        {"张三丰", "三", false, true}, {"张三", "张三丰", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(containsText(c.text, c.part, c.ignoreCase), c.expected) << c.text << " / " << c.part;
}

TEST(TextRules, FindKeyColumnSearchesTheFirstTenRows) {
    Table t(12, 3);
    t.setCell(2, 2, "姓名");
    t.setCell(2, 1, " 姓　名 ");  // same row, further left: wins
    t.setCell(4, 0, "姓名");
    KeyColumn k = findKeyColumn(t, "姓名", false);
    EXPECT_EQ(k.row, 2);
    EXPECT_EQ(k.column, 1);

    Table deep(12, 2);
    deep.setCell(10, 0, "姓名");  // the eleventh row is not searched
    EXPECT_FALSE(findKeyColumn(deep, "姓名", false).found());
    deep.setCell(9, 1, "客户姓名");
    EXPECT_FALSE(findKeyColumn(deep, "姓名", false).found());
    k = findKeyColumn(deep, "姓名", true);  // fuzzy: contained
    EXPECT_EQ(k.row, 9);
    EXPECT_EQ(k.column, 1);
    EXPECT_EQ(findKeyColumn(deep, "名", true).row, 9);
}

// Rows 1 … min(rowCount − 1, 10), every column, spaces are nothing; column 0
// is left out only for a source table whose column 0 is deep extraction's
// read-only serial-number column.
TEST(TextRules, IsNonEmpty) {
    auto below = [](int blankRows, std::vector<std::string> last) {
        testing::Rows rows{{"头", "头"}};
        for (int i = 0; i < blankRows; ++i) rows.push_back({"", ""});
        rows.push_back(std::move(last));
        return makeTable(rows);
    };
    struct Case {
        const char* what;
        Table table;
        bool query, source;
    } cases[] = {
        {"header row only", makeTable({{"头only", "x"}}), false, false},
        {"spaces only", makeTable({{"头", "头"}, {" ", "　"}}), false, false},
        {"one column of names", makeTable({{"姓名"}, {"张三"}}), true, true},
        {"data only in column 0", makeTable({{"头", "头"}, {"x", ""}}), true, true},
        {"data only in column 1", makeTable({{"头", "头"}, {"", "y"}}), true, true},
        {"first data in row 6", below(5, {"", "late"}), true, true},
        {"first data in row 10", below(9, {"late", ""}), true, true},
        {"first data in row 11", below(10, {"late", "late"}), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isNonEmpty(c.table, TableRole::Query), c.query) << c.what;
        EXPECT_EQ(isNonEmpty(c.table, TableRole::Source), c.source) << c.what;
    }

    // Deep extraction's serial numbers alone are no data; beside them any
    // text counts, and a query table has no such column.
    Table serials = makeTable({{"序号", "姓名"}, {"1", ""}, {"2", " "}});
    serials.setColumnReadOnly(0, true);
    EXPECT_FALSE(isNonEmpty(serials, TableRole::Source));
    EXPECT_TRUE(isNonEmpty(serials, TableRole::Query));
    serials.setCell(2, 1, "张三");
    EXPECT_TRUE(isNonEmpty(serials, TableRole::Source));
}

TEST(TextRules, DisplayLengthCountsNonAsciiAsTwo) {
    EXPECT_EQ(displayLength("abc"), 3);
    EXPECT_EQ(displayLength("张三"), 4);
    EXPECT_EQ(displayLength("A张"), 3);
    EXPECT_EQ(displayLength(""), 0);
}

}  // namespace
}  // namespace corrivo
