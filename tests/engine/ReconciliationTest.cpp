// SPDX-License-Identifier: GPL-3.0-or-later
// Reconciliation: every class, the equality rules inside the pass, columns,
// normalisation, and/or keys, several tables, near keys and ID numbers, the
// refusals, the filled result table and status line, the stop; and the
// indexed pass against the plain reference on random tables.
#include <gtest/gtest.h>

#include <random>

#include "engine/EngineFixture.h"
#include "engine/Reconciliation.h"
#include "engine/ReconciliationReference.h"
#include "engine/ResultTables.h"

namespace corrivo {
namespace {

using testing::EngineFixture;
using testing::engineLines;
using testing::referenceLines;
using testing::Rows;

// Adds to EngineFixture the last output and outcome, plus two request settings: the ignored column
// names and the numeric tolerance. Both reconcile() and reference() read the request afresh from
// the workspace with these settings, so the engine and the plain reference always see the same
// conditions. Set them, and the conditions, join and operators, before the first call.
struct ReconcileFixture : EngineFixture {
    Reconciliation out;
    // Starts as Refused, so a test that reads the outcome before calling reconcile() never
    // mistakes it for Ran.
    ReconcileOutcome outcome = ReconcileOutcome::Refused;
    std::vector<std::string> ignore;
    double tolerance = 0;

    ReconcileOutcome reconcile() {
        // The request is built from the workspace at this moment, so a change made to the
        // workspace after this call does not reach this run.
        outcome = requestReconciliation(ws, port, readReconcileRequest(ws, ignore, tolerance), &out);
        return outcome;
    }
    // The index i is zero-based over out.tables and at() throws when it is out of range. In
    // SeveralTables, table(0) has k 1 and table(1) has k 2.
    const TableReconciliation& table(size_t i = 0) const { return out.tables.at(i); }
    std::vector<std::string> lines(size_t i = 0) const { return engineLines(table(i)); }
    // k is the one-based query table number, unlike the index i above, so lines(1) is matched with
    // reference(2).
    std::vector<std::string> reference(int k = 1) const {
        return referenceLines(ws, readReconcileRequest(ws, ignore, tolerance), k);
    }
};

// Only the key column decides pairing here. 电话 and 金额 are compared as values: "200" equals
// "200.00" and "5" equals "5.0". The blank row q7 gets no line, yet it still counts in the
// numbering, so 钱七 is q8. " 孙 八 " meets "孙八" because all spaces in a key are removed.
TEST(Reconciliation, EveryClassOfOneKey) {
    ReconcileFixture f;
    f.query(1, {{"姓名", "电话", "金额"},
                {"张三", "138", "100"},      // 相同
                {"李四", "139", "200"},      // 有变化: 电话
                {"王五", "150", "1,000"},    // 仅在需提取
                {"赵六", "151", "1"},        // 重复键 (twice here)
                {"赵六", "152", "2"},
                {"", "153", "3"},            // 空键
                {"", "", ""},                // blank: no data
                {"钱七", "154", "4"},        // 重复键 (twice in the source)
                {" 孙 八 ", "155", "5"}});   // key spaces removed: 相同
    f.source(1, {{"姓名", "电话", "金额"},
                 {"李四", "130", "200.00"},
                 {"张三", "138", "100"},
                 {"钱七", "154", "4"},
                 {"钱七", "154", "4"},
                 {"赵六", "151", "1"},
                 {"周九", "156", "6"},       // 仅在被提取
                 {"孙八", "155", "5.0"},
                 {"", "157", "7"}});         // 空键
    f.conditions("姓名");
    ASSERT_EQ(f.reconcile(), ReconcileOutcome::Ran);
    // Each line starts with the class and the query row, then gives the source row as table:row. A
    // changed row adds column=query|source. A duplicate key lists every row on both sides, so 赵六
    // pulls in its single source row.
    EXPECT_EQ(f.lines(), (std::vector<std::string>{
                             "changed q2 s1:1 电话=139|130",
                             "dup 赵六 q:4,5, s:s1:5,",
                             "dup 钱七 q:8, s:s1:3,s1:4,",
                             "emptyQ q6",
                             "emptyS s1:8",
                             "onlyQ q3 王五",
                             "onlyS s1:6 周九",
                             "same q1 s1:2",
                             "same q9 s1:7",
                         }));
    EXPECT_EQ(f.lines(), f.reference());
    const ReconcileCounts& c = f.table().counts;
    // Worked counts: duplicateKey 2 counts keys (赵六, 钱七). duplicateRows 6 counts their rows: 赵六
    // has q4, q5 and s1:5, and 钱七 has q8, s1:3 and s1:4. The status line below reports the key
    // count, not the row count.
    EXPECT_EQ(c.same, 2);
    EXPECT_EQ(c.changed, 1);
    EXPECT_EQ(c.changedCells, 1);
    EXPECT_EQ(c.duplicateKey, 2);
    EXPECT_EQ(c.duplicateRows, 6);
    EXPECT_EQ(c.emptyKey, 2);
    EXPECT_EQ(f.ws.status.text, "核对完成：相同 2，有变化 1（1 个单元格），仅在需提取 1，仅在被提取 1，疑似同一 0，重复键 2");
    // A finished run shows no message. It keeps its result on the workspace as well as in the
    // output.
    EXPECT_TRUE(f.port.messages.empty());
    ASSERT_TRUE(f.ws.reconciliation);
    EXPECT_EQ(f.ws.reconciliation->tables.size(), 1u);
}

// Values are compared as numbers, percentages, amounts with a currency sign, dates and date-times,
// so different writings of one value match. Leading zeros ("001") stop a text from being a number.
// Empty does not equal "0". Only outer spaces are dropped from values, unlike keys.
TEST(Reconciliation, CellsEqualByValueInsideThePass) {
    // One row per case: the key is the case number, 值 the two texts.
    const struct {
        const char* query;
        const char* source;
        double tolerance;
        bool same;
    } cases[] = {
        {"1,234.50", "1234.5", 0, true},   {"12%", "0.12", 0, true},         {"¥1,200", "￥1200.00", 0, true},
        {"001", "1", 0, false},            {"10.1", "10.2", 0, false},       {"10.1", "10.2", 0.1, true},
        {"2024-1-5", "2024/01/05", 0, true}, {"2024.1.5", "2024年1月5日", 0, true},
        {"2024-1-5 8:30", "2024/1/5 08:30:00", 0, true}, {"2024-1-5 8:30", "2024-1-5 9:30", 0, false},
        {"", "", 0, true},                 {"", "0", 0, false},              {" 北京 ", "北京", 0, true},
        {"北 京", "北京", 0, false},
    };
    // Each case gets a new fixture, so a tolerance set for one case never reaches the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " | " + c.source);
        ReconcileFixture f;
        f.tolerance = c.tolerance;
        f.query(1, {{"编号", "值"}, {"A1", c.query}, {"A2", "x"}});
        f.source(1, {{"编号", "值"}, {"A1", c.source}, {"A2", "x"}});
        f.conditions("编号");
        ASSERT_EQ(f.reconcile(), ReconcileOutcome::Ran);
        // Row A2 is "x" on both sides and always counts as same. The expected same count is
        // therefore 2 when the case matches and 1 when it does not.
        EXPECT_EQ(f.table().counts.same, c.same ? 2 : 1);
        EXPECT_EQ(f.table().counts.changed, c.same ? 0 : 1);
    }
}

// Ignored names are matched with their spaces removed, so " 备 注 " ignores 备注. Columns are matched
// by name whatever their order. The key column 身份证 and the ignored columns are never compared. "李四
// " equals "李四" once outer spaces are dropped.
TEST(Reconciliation, ComparedOneSideAndIgnoredColumns) {
    ReconcileFixture f;
    f.ignore = {"序号", " 备 注 "};
    // Columns in another order on the source side; 邮编 only in the query,
    // 银行 only in the source; 序号 and 备注 differ but are ignored.
    f.query(1, {{"序号", "身份证", "姓名", "地址", "邮编", "备注"},
                {"1", "A", "张三", "北京", "100000", "x"},
                {"2", "B", "李四", "上海", "200000", "y"}});
    f.source(1, {{"姓名", "备注", "身份证", "银行", "地址", "序号"},
                 {"张三", "changed", "A", "工行", "北京", "9"},
                 {"李四 ", "", "B", "农行", "天津", "8"}});
    f.conditions("身份证");
    ASSERT_EQ(f.reconcile(), ReconcileOutcome::Ran);
    const TableReconciliation& t = f.table();
    // The compared columns follow the query's column order. 邮编 and 银行 are each reported as present
    // on one side only.
    EXPECT_EQ(t.comparedColumns, (std::vector<std::string>{"姓名", "地址"}));
    EXPECT_EQ(t.onlyQueryColumns, (std::vector<std::string>{"邮编"}));
    EXPECT_EQ(t.onlySourceColumns, (std::vector<std::string>{"银行"}));
    EXPECT_EQ(f.lines(), (std::vector<std::string>{"changed q2 s1:2 地址=上海|天津", "same q1 s1:1"}));
    EXPECT_EQ(f.lines(), f.reference());
    // Changed cells are counted per column name. Here only 地址 differs, once: 上海 against 天津.
    EXPECT_EQ(t.changedCellsPerColumn, (std::map<std::string, long long>{{"地址", 1}}));
}

// Two columns with one name are paired by occurrence. The first 电话 meets the first one (111 =
// 111), and the second meets the second (222 against 333), even though the source lists 编号 between
// them.
TEST(Reconciliation, RepeatedHeadersPairByOccurrence) {
    ReconcileFixture f;
    f.query(1, {{"编号", "电话", "电话"}, {"1", "111", "222"}});
    f.source(1, {{"电话", "编号", "电话"}, {"111", "1", "333"}});
    f.conditions("编号");
    ASSERT_EQ(f.reconcile(), ReconcileOutcome::Ran);
    EXPECT_EQ(f.lines(), (std::vector<std::string>{"changed q1 s1:1 电话=222|333"}));
}

// With every fold on, width, case and the 張/张 pair are folded in keys and in compared cells alike,
// and the status line says so. With the folds off, ABC and abc never meet, so all four rows fall
// to one side.
TEST(Reconciliation, NormalisationOffAndOn) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        ReconcileFixture f;
        if (on) f.ws.keyNormalisation = KeyNormalisation::all();
        f.query(1, {{"代码", "名称"}, {"ABC", "Ｘ公司"}, {"DEFG", "张三"}});
        f.source(1, {{"代码", "名称"}, {"abc", "X公司"}, {"ｄｅｆｇ", "張三"}});
        f.conditions("代码");
        ASSERT_EQ(f.reconcile(), ReconcileOutcome::Ran);
        if (on) {
            EXPECT_EQ(f.lines(), (std::vector<std::string>{"same q1 s1:1", "same q2 s1:2"}));
            EXPECT_NE(f.ws.status.text.find("（已规范化比对）"), std::string::npos);
        } else {
            EXPECT_EQ(f.lines(), (std::vector<std::string>{"onlyQ q1 ABC", "onlyQ q2 DEFG", "onlyS s1:1 abc",
                                                           "onlyS s1:2 ｄｅｆｇ"}));
        }
        EXPECT_EQ(f.lines(), f.reference());
    }
}

// With "and", a key is its parts joined by "/". A key that differs by one slip in one part, such
// as 李四/1980 against 李四/1981, becomes 疑似同一. An empty part on both sides still pairs (王五/), so
// under "and" an empty part does not empty the whole key.
TEST(Reconciliation, TwoKeysJoinedByAnd) {
    ReconcileFixture f;
    f.query(1, {{"姓名", "生日", "电话"},
                {"张三", "1990", "1"},
                {"张三", "1991", "2"},
                {"李四", "1980", "3"},
                {"王五", "", "4"}});
    f.source(1, {{"生日", "姓名", "电话"},
                 {"1990", "张三", "1"},
                 {"1991", "张三", "9"},
                 {"1981", "李四", "3"},  // one slip in part 2: 疑似同一
                 {"", "王五", "4"}});
    f.conditions("姓名", "生日");
    ASSERT_EQ(f.reconcile(), ReconcileOutcome::Ran);
    EXPECT_EQ(f.lines(), (std::vector<std::string>{"changed q2 s1:2 电话=2|9", "same q1 s1:1", "same q4 s1:4",
                                                   "typo q3 s1:3"}));
    EXPECT_EQ(f.lines(), f.reference());
    ASSERT_EQ(f.table().likelyTypos.size(), 1u);
    EXPECT_EQ(f.table().likelyTypos[0].queryKey, "李四/1980");
    EXPECT_EQ(f.table().likelyTypos[0].sourceKey, "李四/1981");
}

// With "or", a shared value of either part links rows, and links carry through. Query rows 3 and 4
// become one key because source row 3 holds C (row 3's 身份证) and 4 (row 4's 电话). Key columns are
// not compared: row 1 is same although 电话 is 1 against 9.
TEST(Reconciliation, TwoKeysJoinedByOr) {
    ReconcileFixture f;
    f.join("or");
    // Row 1 meets source row 1 by 身份证; row 2 meets source row 2 by 电话;
    // rows 3 and 4 are linked through source row 3 (身份证 of one, 电话 of
    // the other): one key on three rows, 重复键. An empty part links nothing.
    f.query(1, {{"身份证", "电话", "地址"},
                {"A", "1", "x"},
                {"B", "2", "y"},
                {"C", "3", "z"},
                {"D", "4", "w"},
                {"E", "", "v"}});
    f.source(1, {{"身份证", "电话", "地址"},
                 {"A", "9", "x"},
                 {"Z", "2", "yy"},
                 {"C", "4", "z"},
                 {"F", "", "v"}});
    f.conditions("身份证", "电话");
    ASSERT_EQ(f.reconcile(), ReconcileOutcome::Ran);
    EXPECT_EQ(f.lines(), (std::vector<std::string>{"changed q2 s1:2 地址=y|yy", "dup C/3 q:3,4, s:s1:3,",
                                                   "onlyQ q5 E/", "onlyS s1:4 F/", "same q1 s1:1"}));
    EXPECT_EQ(f.lines(), f.reference());
}

// Source tables are pooled per query table, and a source row is named by its table, as in s2:1.
// The unchecked source table 3 is left out, so key 4 appears nowhere. Key 5 is a duplicate with
// one query row and two source rows.
TEST(Reconciliation, SeveralTables) {
    ReconcileFixture f;
    f.query(1, {{"编号", "值"}, {"1", "a"}, {"2", "b"}, {"5", "e"}});
    f.query(2, {{"标题"}, {"编号", "值"}, {"3", "c"}});  // header in the second row
    f.source(1, {{"编号", "值"}, {"1", "a"}, {"3", "c"}});
    f.source(2, {{"值", "编号"}, {"b2", "2"}, {"e", "5"}, {"e", "5"}});
    f.source(3, {{"编号", "值"}, {"4", "d"}});
    f.ws.source.box(3).checked = false;  // not taking part
    f.conditions("编号");
    ASSERT_EQ(f.reconcile(), ReconcileOutcome::Ran);
    ASSERT_EQ(f.out.tables.size(), 2u);
    EXPECT_EQ(f.table(0).k, 1);
    EXPECT_EQ(f.lines(0), (std::vector<std::string>{"changed q2 s2:1 值=b|b2", "dup 5 q:3, s:s2:2,s2:3,",
                                                    "onlyS s1:2 3", "same q1 s1:1"}));
    EXPECT_EQ(f.lines(0), f.reference(1));
    EXPECT_EQ(f.table(1).k, 2);
    // The header of query table 2 is found in row 1, under its title row, so its data starts at
    // row 2.
    EXPECT_EQ(f.table(1).queryHeaderRow, 1);
    EXPECT_EQ(f.lines(1), f.reference(2));
    EXPECT_EQ(f.out.totals.same, f.table(0).counts.same + f.table(1).counts.same);
    // Each result tab takes the name of its query tab.
    EXPECT_EQ(f.ws.result.tabName(2), f.ws.query.tabName(2));
}

// A query key pairs with a source key only when exactly one source key is one slip away. 王五 has
// two candidates (王六 by substitution, 王五一 by insertion), so it stays onlyQuery and both candidates
// stay onlySource.
TEST(Reconciliation, LikelyTyposOfEachKindAndAmbiguity) {
    ReconcileFixture f;
    f.query(1, {{"姓名", "城市"},
                {"张三", "北京"},      // substitution → 张山
                {"李四", "上海"},      // insertion → 李四光
                {"欧阳明", "广州"},    // deletion → 欧明
                {"12345", "深圳"},     // swap → 12435
                {"王五", "a"},         // two candidates: 王六, 王五一 → no pairing
                {"陈七", "b"}});
    f.source(1, {{"姓名", "城市"},
                 {"张山", "北京"},
                 {"李四光", "上海"},
                 {"欧明", "佛山"},
                 {"12435", "深圳"},
                 {"王六", "a"},
                 {"王五一", "a"},
                 {"刘八", "c"}});
    f.conditions("姓名");
    ASSERT_EQ(f.reconcile(), ReconcileOutcome::Ran);
    EXPECT_EQ(f.lines(), f.reference());
    std::map<std::string, std::pair<EditKind, int>> kinds;
    for (const LikelyTypo& t : f.table().likelyTypos) kinds[t.queryKey] = {t.edit.kind, t.edit.position};
    // Positions here count characters from zero: 张三→张山 changes index 1, 李四→李四光 inserts at 2,
    // 欧阳明→欧明 drops index 1, and 12345→12435 swaps the characters at 2 and 3.
    EXPECT_EQ(kinds, (std::map<std::string, std::pair<EditKind, int>>{
                         {"张三", {EditKind::Substitution, 1}},
                         {"李四", {EditKind::Insertion, 2}},
                         {"欧阳明", {EditKind::Deletion, 1}},
                         {"12345", {EditKind::Transposition, 2}},
                     }));
    const ReconcileCounts& c = f.table().counts;
    EXPECT_EQ(c.likelyTypo, 4);
    EXPECT_EQ(c.onlyQuery, 2);   // 王五, 陈七
    EXPECT_EQ(c.onlySource, 3);  // 王六, 王五一, 刘八
    // The cells of a 疑似同一 pair are still compared. 广州 against 佛山 adds one changed cell while
    // changed stays 0, and the status line shows both numbers.
    EXPECT_EQ(c.changedCells, 1);  // 欧阳明's city
    EXPECT_EQ(f.ws.status.text, "核对完成：相同 0，有变化 0（1 个单元格），仅在需提取 2，仅在被提取 3，疑似同一 4，重复键 0");
}

// The check character of the 18-digit ID key is tested on both sides. The first ID passes. The
// query's second ID and the source's second ID fail and are listed by side and data row.
TEST(Reconciliation, InvalidIdNumbersAreFlagged) {
    ReconcileFixture f;
    f.query(1, {{"身份证号", "姓名"}, {"11010519491231002X", "甲"}, {"110105194912310021", "乙"}});
    f.source(1, {{"身份证号", "姓名"}, {"11010519491231002X", "甲"}, {"440524188001010015", "丙"}});
    f.conditions("身份证号");
    ASSERT_EQ(f.reconcile(), ReconcileOutcome::Ran);
    std::vector<std::string> ids;
    for (const InvalidId& id : f.table().invalidIds)
        ids.push_back((id.side == Side::Query ? "Q" : "S") + std::to_string(id.row.row) + " " + id.key);
    EXPECT_EQ(ids, (std::vector<std::string>{"Q2 110105194912310021", "S2 440524188001010015"}));
    EXPECT_EQ(f.lines(), f.reference());
    // In the result table: the query's row 2 and the appended source row.
    const Table& R = f.resultTable(1);
    // Four rows: the header, the two query rows in query order, then the source-only row 丙
    // appended at row 3.
    ASSERT_EQ(R.rowCount(), 4);
    EXPECT_EQ(R.cell(2, 1), "110105194912310021");
    EXPECT_EQ(R.textColour(2, 1), reconcile::kInvalidIdText);
    EXPECT_EQ(R.note(2, 1), "身份证号校验位不符");
    EXPECT_EQ(R.cell(3, 1), "440524188001010015");
    EXPECT_EQ(R.note(3, 1), "身份证号校验位不符");
    EXPECT_EQ(R.note(1, 1), "");
}

// The title row above the query header is dropped. Column 0 holds the class and is read-only. Then
// come the query's columns, then the columns only the source has (银行). A source-only row fills the
// columns by name and leaves 邮编 empty.
TEST(Reconciliation, ResultTableShowsClassesColoursAndNotes) {
    ReconcileFixture f;
    f.query(1, {{"说明"},                                   // a title above the header
                {"姓名", "电话", "邮编"},
                {"张三", "138", "1"},
                {"李四", "139", ""},
                {"王五", "150", "3"},
                {"赵六", "1", "4"},
                {"赵六", "2", "5"},
                {"欧阳明", "7", "6"}});
    f.source(1, {{"电话", "姓名", "银行"},
                 {"138", "张三", "工行"},
                 {"130", "李四", "农行"},
                 {"156", "周九", "建行"},
                 {"7", "欧明", "中行"}});
    f.conditions("姓名");
    ASSERT_EQ(f.reconcile(), ReconcileOutcome::Ran);
    const Table& R = f.resultTable(1);
    EXPECT_EQ(testing::texts(R), (Rows{
                                     {"核对结果", "姓名", "电话", "邮编", "银行"},
                                     {"相同", "张三", "138", "1", ""},
                                     {"有变化", "李四", "139", "", ""},
                                     {"仅在需提取", "王五", "150", "3", ""},
                                     {"重复键", "赵六", "1", "4", ""},
                                     {"重复键", "赵六", "2", "5", ""},
                                     {"疑似同一", "欧阳明", "7", "6", ""},
                                     {"仅在被提取", "周九", "156", "", "建行"},
                                 }));
    EXPECT_TRUE(R.isColumnReadOnly(0));
    EXPECT_FALSE(R.isColumnReadOnly(1));
    // 有变化: the changed cell only.
    EXPECT_EQ(R.backgroundColour(2, 2), reconcile::kChangedCell);
    EXPECT_EQ(R.note(2, 2), "被提取中为：130");
    EXPECT_FALSE(R.backgroundColour(2, 1));
    EXPECT_FALSE(R.backgroundColour(1, 2));
    // Row colours of the one-side classes and of 重复键.
    for (int c = 0; c < R.columnCount(); ++c) {
        EXPECT_EQ(R.backgroundColour(3, c), reconcile::kOnlyQueryRow);
        EXPECT_EQ(R.backgroundColour(4, c), reconcile::kDuplicateRow);
        EXPECT_EQ(R.backgroundColour(7, c), reconcile::kOnlySourceRow);
    }
    // The note counts the key's rows on each side: 赵六 has 2 query rows and no source rows.
    EXPECT_EQ(R.note(4, 0), "重复键“赵六”：需提取中 2 行，被提取中 0 行");
    // 疑似同一: the key cell marked with the source's key and the slip.
    EXPECT_EQ(R.backgroundColour(6, 1), reconcile::kTypoKeyCell);
    // The slip position 1 from the deletion test is shown counting from one, as 第 2 个字.
    EXPECT_EQ(R.note(6, 1), "疑似同一：被提取中为“欧明”，被提取中少第 2 个字");
    EXPECT_FALSE(R.backgroundColour(6, 2));  // 电话 equal
    EXPECT_EQ(f.ws.result.tabName(1), f.ws.query.tabName(1));
    // After a run, the status copy matches the status line, the run button is enabled again and no
    // run is marked in progress.
    EXPECT_EQ(f.ws.status.text, "核对完成：相同 1，有变化 1（1 个单元格），仅在需提取 1，仅在被提取 1，疑似同一 1，重复键 1");
    EXPECT_EQ(f.ws.statusCopy.text, f.ws.status.text);
    EXPECT_TRUE(f.ws.runButton.enabled);
    EXPECT_FALSE(f.ws.runInProgress);
}

// An empty source value is written as （空） in the note, so the note never ends with nothing after
// the colon.
TEST(Reconciliation, ChangedCellWithEmptySourceSaysSo) {
    ReconcileFixture f;
    f.query(1, {{"编号", "电话"}, {"1", "138"}});
    f.source(1, {{"编号", "电话"}, {"1", ""}});
    f.conditions("编号");
    ASSERT_EQ(f.reconcile(), ReconcileOutcome::Ran);
    EXPECT_EQ(f.resultTable(1).note(1, 2), "被提取中为：（空）");
}

// Only 等同 is accepted on a condition in use. The first three cases change operator 1 and leave the
// second header empty. The last case puts 包含 on a second condition that has a header. Each refusal
// shows one message and leaves result table 3 and the run state untouched.
TEST(Reconciliation, RefusesOtherOperators) {
    const struct {
        const char* op1;
        const char* op2;
        const char* header2;
    } cases[] = {{"包含", "等同", ""}, {"不等", "等同", ""}, {"不含", "等同", ""}, {"等同", "包含", "电话"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op1) + c.op2);
        ReconcileFixture f;
        f.query(1, {{"编号", "电话"}, {"1", "138"}});
        f.source(1, {{"编号", "电话"}, {"1", "139"}});
        f.conditions("编号", c.header2);
        f.operator1(c.op1);
        f.operator2(c.op2);
        f.ws.result.table(3).setCell(0, 0, "earlier");
        EXPECT_EQ(f.reconcile(), ReconcileOutcome::WrongOperator);
        EXPECT_EQ(f.port.messageLines(),
                  (std::vector<std::string>{std::string("温馨提示！|") + message::kReconcileOperator}));
        EXPECT_EQ(f.ws.result.table(3).cell(0, 0), "earlier");  // nothing changed
        EXPECT_FALSE(f.ws.runInProgress);
        EXPECT_TRUE(f.ws.runButton.enabled);
    }
}

// Each block hits one check before any comparison: no key header set, no source table, the key
// header missing from the query, and, with two keys, the second key missing from a source table.
TEST(Reconciliation, ChecksAndMissingHeaders) {
    {
        ReconcileFixture f;
        f.query(1, {{"编号"}, {"1"}});
        f.source(1, {{"编号"}, {"1"}});
        EXPECT_EQ(f.reconcile(), ReconcileOutcome::NoCondition);
    }
    {
        ReconcileFixture f;
        f.query(1, {{"编号"}, {"1"}});
        f.conditions("编号");
        EXPECT_EQ(f.reconcile(), ReconcileOutcome::NoTables);
    }
    {
        ReconcileFixture f;
        f.query(1, {{"号码", "x"}, {"1", "a"}});
        f.source(1, {{"编号", "x"}, {"1", "a"}});
        f.conditions("编号");
        EXPECT_EQ(f.reconcile(), ReconcileOutcome::QueryHeaderMissing);
        EXPECT_EQ(f.port.messageLines(), (std::vector<std::string>{std::string("温馨提示|") +
                                                                   message::kQueryHeaderMissing}));
    }
    {
        // Two keys: a source table lacking one of them cannot pair its rows.
        ReconcileFixture f;
        f.query(1, {{"编号", "姓名"}, {"1", "a"}});
        f.source(1, {{"编号", "名字"}, {"1", "a"}});
        f.conditions("编号", "姓名");
        EXPECT_EQ(f.reconcile(), ReconcileOutcome::SourceHeaderMissing);
        // The refusal records which set and which table lack the header.
        EXPECT_EQ(f.ws.missingHeader.set, SetRole::Source);
        EXPECT_EQ(f.ws.missingHeader.table, 1);
    }
}

// 20000 rows on each side, with every even source row changed. The yield hook asks for a stop once
// progress passes 5000. The stop takes effect at a pause.
TEST(Reconciliation, StopRequestEndsAtAPauseAndLeavesNoHalfResult) {
    ReconcileFixture f;
    Rows q{{"编号", "值"}}, s{{"编号", "值"}};
    for (int i = 0; i < 20000; ++i) {
        q.push_back({std::to_string(i), "a"});
        s.push_back({std::to_string(i), i % 2 ? "a" : "b"});
    }
    f.query(1, q);
    f.source(1, s);
    f.conditions("编号");
    f.port.onYield = [&](const Progress& p) {
        if (p.done > 5000) f.ws.stopRequested = true;
    };
    EXPECT_EQ(f.reconcile(), ReconcileOutcome::Stopped);
    // Seven rows is the reset size of a result table (see ResultTablesTest), so the partly written
    // table is replaced, not kept.
    EXPECT_EQ(f.resultTable(1).rowCount(), 7);  // reset
    EXPECT_EQ(f.ws.status.text, status::kReset);
    EXPECT_FALSE(f.ws.reconciliation);
    EXPECT_FALSE(f.ws.runInProgress);
}

// An extraction run through f.run() clears the stored reconciliation.
TEST(Reconciliation, ExtractionRunForgetsTheReconciliation) {
    ReconcileFixture f;
    f.query(1, {{"编号"}, {"1"}});
    f.source(1, {{"编号"}, {"1"}});
    f.conditions("编号");
    ASSERT_EQ(f.reconcile(), ReconcileOutcome::Ran);
    EXPECT_TRUE(f.ws.reconciliation);
    f.run();
    EXPECT_FALSE(f.ws.reconciliation);
}

// Random tables with duplicated, missing, empty and edited keys, in one to
// three source tables, one or two keys (and/or), folds off or on: the
// indexed pass and the reference agree line by line.
TEST(Reconciliation, IndexedPassAgreesWithPlainReference) {
    // A fixed seed builds the same 120 rounds every time, so a failing round can be repeated.
    std::mt19937 rng(2026);
    auto pick = [&](std::initializer_list<const char*> xs) { return std::string(*(xs.begin() + rng() % xs.size())); };
    // The names hold near pairs on purpose: Abc/abc/ABD for the folds and slips, 张三/张山 and 李四/李四光
    // for typos, a valid and an invalid ID, a swapped pair of digit strings, and an empty key.
    const std::vector<std::string> names = {"张三", "李四", "王五", "赵六", "钱七", "孙八", "周九", "吴十",
                                            "Abc",  "abc",  "ABD",  "张山", "李四光", "11010519491231002X",
                                            "110105194912310021", "12345", "12435", ""};
    int compared = 0;
    long long typos = 0, duplicates = 0, changed = 0;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ReconcileFixture f;
        const int mode = int(rng() % 3);  // 0 one key, 1 and, 2 or
        // Each round draws its own settings: the folds in one round of three, a tolerance of 0.5
        // in one of two, and 备注 ignored in one of three.
        if (rng() % 3 == 0) f.ws.keyNormalisation = KeyNormalisation::all();
        if (rng() % 2) f.tolerance = 0.5;
        if (rng() % 3 == 0) f.ignore = {"备注"};
        auto randomRow = [&](bool query) {
            std::vector<std::string> row = {names[rng() % names.size()], pick({"1", "2", "3", ""}),
                                            pick({"100", "1,000", "1000", "1000.4", "001", ""}),
                                            pick({"2024-1-5", "2024/01/05", "2024-1-6", "北京"}),
                                            pick({"x", "y"})};
            // About one source row in ten gets 一 appended to its name, which makes insertion slips
            // and ambiguous candidates.
            if (!query && rng() % 10 == 0) row[0] += "一";
            // About one row in 25 is made blank, so it must get no class.
            if (rng() % 25 == 0) row = {"", "", "", "", ""};
            return row;
        };
        Rows q{{"姓名", "代号", "金额", "日期", "备注"}};
        const int nq = 1 + int(rng() % 14);
        for (int i = 0; i < nq; ++i) q.push_back(randomRow(true));
        f.query(1, q);
        const int sourceTables = 1 + int(rng() % 3);
        for (int j = 1; j <= sourceTables; ++j) {
            // Source columns in another order, one column left out at times.
            Rows s{{"金额", "姓名", "日期", "代号", "备注"}};
            // Source table 2 has 其他 in place of 日期, so the date value lands under a column the
            // query lacks.
            if (j == 2) s[0] = {"姓名", "代号", "金额", "其他", "备注"};
            const int ns = 1 + int(rng() % 14);
            for (int i = 0; i < ns; ++i) {
                const auto r = randomRow(false);
                // The values are reordered so that each stays under its own header in either
                // header layout.
                s.push_back(j == 2 ? std::vector<std::string>{r[0], r[1], r[2], r[3], r[4]}
                                   : std::vector<std::string>{r[2], r[0], r[3], r[1], r[4]});
            }
            f.source(j, s);
        }
        if (mode == 0) {
            f.conditions("姓名");
        } else {
            f.conditions("姓名", "代号");
            if (mode == 2) f.join("or");
        }
        const ReconcileOutcome o = f.reconcile();
        // With keys drawn at random a table can be left without data. NoTables is then the only
        // other outcome allowed.
        if (o != ReconcileOutcome::Ran) {
            // Random keys can leave a table without data: then nothing to compare.
            EXPECT_TRUE(o == ReconcileOutcome::NoTables) << int(o);
            continue;
        }
        ASSERT_EQ(f.out.tables.size(), 1u);
        EXPECT_EQ(f.lines(), f.reference());
        // The result table shows every classified row once under its class.
        std::map<std::string, long long> shown;
        const Table& R = f.resultTable(1);
        // Row 0 of the result table is the header, and column 0 of every other row names its
        // class.
        for (int r = 1; r < R.rowCount(); ++r) ++shown[std::string(R.cell(r, 0))];
        const ReconcileCounts& c = f.table().counts;
        // Duplicate keys show each of their rows, so 重复键 is matched with duplicateRows, not
        // duplicateKey. Classes with zero rows are dropped because they never appear in shown.
        std::map<std::string, long long> expected{{"相同", c.same},         {"有变化", c.changed},
                                                  {"仅在需提取", c.onlyQuery}, {"仅在被提取", c.onlySource},
                                                  {"疑似同一", c.likelyTypo},  {"重复键", c.duplicateRows},
                                                  {"空键", c.emptyKey}};
        std::erase_if(expected, [](const auto& e) { return e.second == 0; });
        EXPECT_EQ(shown, expected);
        ++compared;
        typos += f.out.totals.likelyTypo;
        duplicates += f.out.totals.duplicateKey;
        changed += f.out.totals.changed;
    }
    // The random tables reach every kind of row, not only the easy ones.
    EXPECT_GT(compared, 100);
    EXPECT_GT(typos, 0);
    EXPECT_GT(duplicates, 0);
    EXPECT_GT(changed, 0);
}

}  // namespace
}  // namespace corrivo
