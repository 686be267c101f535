// SPDX-License-Identifier: GPL-3.0-or-later
// Access databases: the table list, every table of the fixture databases
// against committed golden tables, the import into both sets, and the
// databases that must be refused with their reason.
//
// The golden tables live in tests/import/data/access, one file per fixture:
// a line "#table<TAB>name<TAB>rows<TAB>columns" starts each table, in the
// order of the database's catalogue, and its rows follow with TAB between
// cells (\\, \t, \n and \r escaped). CORRIVO_WRITE_GOLDEN=1 rewrites them
// from what the reader gives; review the difference before committing it.
#include "import/AccessDatabase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <fstream>
#include <iterator>

#include "engine/TextRules.h"
#include "import/AccessImport.h"
#include "import/ImportTestSupport.h"
#include "import/WorkbookImport.h"
#include "support/DamagedAccess.h"
#include "support/RecordingPort.h"
#include "support/WorkspaceCompare.h"

namespace corrivo {
namespace {

using testing::fs::path;
using testing::kFixtures;
using testing::makeTable;
using testing::RecordingPort;
using testing::Rows;
using testing::TempDir;
using testing::texts;

const path kAccess = kFixtures / "access";
const path kGoldenDir = path(CORRIVO_SOURCE_DIR) / "tests/import/data/access";

const char* const kReadable[] = {"TestUnicode.2022.accdb",   "V1997-test.mdb",   "V2000-numeric.mdb",
                                 "V2000-test.mdb",           "V2003-numeric.mdb", "V2003-test.mdb",
                                 "V2010-test.accdb",         "calcFieldTestV2010.accdb",
                                 "extDateTestV2019.accdb"};

struct GoldenTable {
    std::string name;
    int rows = 0, columns = 0;
    Rows cells;
};

std::string escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::vector<GoldenTable> readGolden(const path& file) {
    std::vector<GoldenTable> tables;
    for (const auto& fields : testing::readTabSeparated(file, false)) {
        if (!fields.empty() && fields[0] == "#table") {
            EXPECT_EQ(fields.size(), 4u) << file;
            if (fields.size() < 4) continue;
            tables.push_back(GoldenTable{fields[1], std::stoi(fields[2]), std::stoi(fields[3]), {}});
        } else if (!tables.empty()) {
            std::vector<std::string> row;
            for (const auto& f : fields) row.push_back(testing::unescapeCell(f));
            tables.back().cells.push_back(std::move(row));
        }
    }
    return tables;
}

void writeGolden(const path& file, const std::vector<std::pair<std::string, Table>>& tables) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file);
    for (const auto& [name, t] : tables) {
        out << "#table\t" << name << '\t' << t.rowCount() << '\t' << t.columnCount() << '\n';
        for (int r = 0; r < t.rowCount(); ++r) {
            for (int c = 0; c < t.columnCount(); ++c) out << (c ? "\t" : "") << escape(t.cell(r, c));
            out << '\n';
        }
    }
}

TEST(AccessDatabase, EveryFixtureTableMatchesItsGolden) {
    const bool write = std::getenv("CORRIVO_WRITE_GOLDEN") != nullptr;
    for (const char* name : kReadable) {
        SCOPED_TRACE(name);
        const std::string file = (kAccess / name).string();
        std::vector<std::string> names;
        const AccessStatus listed = listAccessTables(file, names);
        ASSERT_TRUE(listed) << listed.reason;

        std::vector<std::pair<std::string, Table>> loaded;
        for (const std::string& table : names) {
            Table t;
            const AccessStatus status = loadAccessTable(file, table, t);
            ASSERT_TRUE(status) << table << ": " << status.reason;
            loaded.emplace_back(table, std::move(t));
        }
        const path golden = kGoldenDir / (std::string(name) + ".tsv");
        if (write) writeGolden(golden, loaded);

        const std::vector<GoldenTable> expected = readGolden(golden);
        ASSERT_EQ(loaded.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(loaded[i].first, expected[i].name);
            EXPECT_EQ(loaded[i].second.rowCount(), expected[i].rows);
            EXPECT_EQ(loaded[i].second.columnCount(), expected[i].columns);
            // A golden line of one empty cell stands for a row of them.
            Rows got = texts(loaded[i].second);
            Rows want = expected[i].cells;
            for (auto& row : want) row.resize(size_t(expected[i].columns));
            EXPECT_EQ(got, want);
        }
    }
}

// The cells the reader must get right byte for byte, written out here as
// well as in the golden files so that a rewritten golden cannot hide them.
TEST(AccessDatabase, NonLatinTextAndTypedFieldsAreExact) {
    Table unicode;
    ASSERT_TRUE(loadAccessTable((kAccess / "TestUnicode.2022.accdb").string(), "TestText", unicode));
    ASSERT_EQ(unicode.rowCount(), 8);
    std::map<std::string, std::string> byNote;
    for (int r = 1; r < unicode.rowCount(); ++r) {
        // Compressed and uncompressed text and memo fields hold the same.
        for (int c = 2; c <= 4; ++c) EXPECT_EQ(unicode.cell(r, c), unicode.cell(r, 1)) << r << "," << c;
        byNote[unicode.cellString(r, 5)] = unicode.cellString(r, 1);
    }
    EXPECT_EQ(byNote["Emoji"], "\u2714\uFE0F\u261D\u261D\U0001F3FE");
    EXPECT_EQ(byNote["Chinese"], "写援攻学解退登込者逆上受若村忘抱桜");
    EXPECT_EQ(byNote["Cyrillic"], "Лорем ипсум долор сит амет, не вереар инвенире инимицус сед.");

    Table typed;
    ASSERT_TRUE(loadAccessTable((kAccess / "V2003-test.mdb").string(), "Table1", typed));
    // Text, Text, Byte, Integer, Long, Double, Date, Currency, Yes/No.
    EXPECT_EQ(texts(typed), (Rows{{"A", "B", "C", "D", "E", "F", "G", "H", "I"},
                                  {"abcdefg", "hijklmnop", "2", "222", "333333333", "444.555", "1974/9/21", "3.5", "TRUE"},
                                  {"a", "b", "0", "0", "0", "0", "1981/12/12", "0", "FALSE"}}));
    // Decimal(18, 0) fields, negative ones included.
    Table numeric;
    ASSERT_TRUE(loadAccessTable((kAccess / "V2000-numeric.mdb").string(), "test", numeric));
    EXPECT_EQ(texts(numeric), (Rows{{"col1", "col2", "col3", "col4", "col5", "col6", "col7"},
                                    {"some data", "1", "0", "0", "4", "-1", "1"}}));
}

// Calculated fields show the result Access stored, as their result type
// says (text, long, currency, yes/no, memo, decimal, single).
TEST(AccessDatabase, CalculatedFieldsShowTheirStoredResult) {
    Table t;
    ASSERT_TRUE(loadAccessTable((kAccess / "calcFieldTestV2010.accdb").string(), "Table1", t));
    ASSERT_EQ(t.rowCount(), 5);
    std::map<std::string, std::string> bruce, bart;
    for (int c = 0; c < t.columnCount(); ++c) {
        bruce[t.cellString(0, c)] = t.cellString(1, c);
        bart[t.cellString(0, c)] = t.cellString(2, c);
    }
    EXPECT_EQ(bruce["LastFirst"], "Wayne, Bruce");
    EXPECT_EQ(bruce["LastFirstLen"], "12");
    EXPECT_EQ(bruce["MonthlySalary"], "83333.3333");  // currency: 1000000 / 12 to four places
    EXPECT_EQ(bruce["IsRich"], "TRUE");
    EXPECT_EQ(bart["IsRich"], "FALSE");
    EXPECT_EQ(bruce["AllNames"], "Wayne, Bruce=Wayne, Bruce");  // a memo result
    EXPECT_EQ(bruce["WeeklySalary"], "19230.7692307692");
    EXPECT_EQ(bart["WeeklySalary"], "-0.0192307692307692");
    EXPECT_EQ(bruce["SalaryTest"], bruce["Salary"]);
    EXPECT_EQ(bruce["DecimalTest"], bruce["Popularity"]);
    EXPECT_EQ(bart["DecimalTest"], "-36.2222");
    EXPECT_EQ(bruce["FloatTest"], "2583.2092");  // single: 1000000 × 0.13 / 50.325
}

// "6/14/2021 10:45:12.3456789 PM" → "2021/6/14 22:45:12.3456789": the text
// column beside the extended date holds the same value as Access shows it.
std::string fromUsText(const std::string& us) {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
    if (std::sscanf(us.c_str(), "%d/%d/%d%n", &month, &day, &year, &used) < 3) return "?" + us;
    std::string out = std::to_string(year) + "/" + std::to_string(month) + "/" + std::to_string(day);
    char fraction[16] = "", half[4] = "";
    if (std::sscanf(us.c_str() + used, " %d:%d:%d.%15[0-9] %3s", &hour, &minute, &second, fraction, half) == 5) {
        hour = hour % 12 + (std::string(half) == "PM" ? 12 : 0);
        std::string f = fraction;
        while (!f.empty() && f.back() == '0') f.pop_back();
        char time[32];
        std::snprintf(time, sizeof time, " %d:%02d:%02d", hour, minute, second);
        out += time;
        if (!f.empty()) out += "." + f;
    }
    return out;
}

TEST(AccessDatabase, ExtendedDatesShowWithSecondsAndTheirFraction) {
    Table t;
    ASSERT_TRUE(loadAccessTable((kAccess / "extDateTestV2019.accdb").string(), "Table1", t));
    ASSERT_EQ(t.cellString(0, 2), "DateExt");
    ASSERT_EQ(t.cellString(0, 4), "DateExtStr");
    ASSERT_EQ(t.rowCount(), 10);
    int withFraction = 0;
    for (int r = 1; r < t.rowCount(); ++r) {
        const std::string text = t.cellString(r, 4);
        EXPECT_EQ(t.cellString(r, 2), text.empty() ? "" : fromUsText(text)) << text;
        withFraction += t.cellString(r, 2).find('.') != std::string::npos;
        // The calculated copy of the ordinary date equals it.
        EXPECT_EQ(t.cellString(r, 5), t.cellString(r, 3)) << r;
    }
    EXPECT_EQ(withFraction, 2);
    EXPECT_EQ(t.cellString(6, 2), "2021/6/14 22:45:12.3456789");
}

TEST(AccessDatabase, RefusedFilesNameTheirReason) {
    TempDir dir;
    const std::string emptyMdb = dir / "空.mdb";
    testing::writeFile(emptyMdb, "");
    const std::string emptyAccdb = dir / "空.accdb";
    testing::writeFile(emptyAccdb, "");
    const std::string text = dir / "笔记.mdb";
    testing::writeFile(text, std::string(4096, 'x'));
    const std::string tiny = dir / "短.mdb";
    testing::writeFile(tiny, std::string("\0\1\0\0Standard Jet DB\0", 20));
    struct Case {
        std::string file;
        const char* reason;
    } cases[] = {
        {(kAccess / "V2003-with-password.mdb").string(), "数据库设有密码，无法读取"},
        {text, "不是 Access 数据库（文件头不符）"},
        {tiny, "不是 Access 数据库（文件头不符）"},
        {dir / "不存在.accdb", "文件不存在"},
        {(kFixtures / "cn" / "户籍.xls").string(), "不是 Access 数据库（文件头不符）"},
        {emptyMdb, "文件是空的，不是 Access 数据库"},
        {emptyAccdb, "文件是空的，不是 Access 数据库"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names{"stale"};
        const AccessStatus status = listAccessTables(c.file, names);
        EXPECT_FALSE(status) << c.file;
        EXPECT_EQ(status.reason, c.reason) << c.file;
        EXPECT_TRUE(names.empty());
        Table t = makeTable({{"kept"}});
        EXPECT_EQ(loadAccessTable(c.file, "Table1", t).reason, c.reason);
        EXPECT_EQ(t.cell(0, 0), "kept");
    }
    // A table the database does not have.
    Table t;
    EXPECT_EQ(loadAccessTable((kAccess / "V2003-test.mdb").string(), "没有这张表", t).reason, "数据库中找不到该表");
    // Both empty databases list no table, without failing.
    for (const char* empty : {"V2000-empty.mdb", "V2003-empty.mdb"}) {
        std::vector<std::string> names;
        EXPECT_TRUE(listAccessTables((kAccess / empty).string(), names)) << empty;
        EXPECT_TRUE(names.empty()) << empty;
    }
}

ImportOutcome importInto(Workspace& ws, RecordingPort& port, SetRole role, const std::string& file) {
    ws.documentPath = file;
    return role == SetRole::Query ? importQueryDocument(ws, port) : importSourceDocument(ws, port);
}

TEST(AccessImport, DatabaseTablesFillTheSetWithTheirNames) {
    for (SetRole role : {SetRole::Query, SetRole::Source}) {
        SCOPED_TRACE(role == SetRole::Query ? "query" : "source");
        Workspace ws;
        RecordingPort port;
        const std::string file = (kAccess / "V2010-test.accdb").string();
        ASSERT_EQ(importInto(ws, port, role, file), ImportOutcome::Loaded);
        EXPECT_TRUE(port.messages.empty());
        const TableSet& set = ws.set(role);
        const char* names[] = {"Table1", "Table2", "Table3", "Table4"};
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(set.tabName(k), names[k - 1]);
            // Tables of field names alone take part in both sets.
            EXPECT_TRUE(set.box(k).checked) << k;
            EXPECT_TRUE(set.box(k).enabled) << k;
        }
        EXPECT_EQ(set.table(1).rowCount(), 3);
        EXPECT_EQ(set.table(1).cell(0, 0), "A");  // no row-number column
        EXPECT_EQ(set.table(2).columnCount(), 89);
        EXPECT_EQ(set.tabName(5), "表五");
        EXPECT_FALSE(set.box(5).enabled);
        EXPECT_EQ((role == SetRole::Query ? ws.queryFileLabel : ws.sourceFileLabel).text, "V2010-test.accdb");
        // Deep extraction needs workbook sources: a database leaves it off.
        EXPECT_EQ(ws.deepButton.enabled, role == SetRole::Query);
        EXPECT_FALSE(ws.importBusy);
    }
}

TEST(AccessImport, RefusedDatabasesAreReportedAndKeepWhatWasLoaded) {
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {
        {"V2003-with-password.mdb", "数据库设有密码，无法读取"},
        {"V2003-empty.mdb", "数据库中没有用户表"},
    };
    for (const Case& c : cases) {
        for (SetRole role : {SetRole::Query, SetRole::Source}) {
            SCOPED_TRACE(c.file);
            Workspace ws;
            RecordingPort port;
            ASSERT_EQ(importInto(ws, port, role, (kAccess / "V2003-test.mdb").string()), ImportOutcome::Loaded);
            ws.set(role).table(1).setCell(1, 0, "改过的");
            const Workspace before = ws;
            const std::string file = (kAccess / c.file).string();
            EXPECT_EQ(importInto(ws, port, role, file), ImportOutcome::Failed);
            ASSERT_EQ(port.messages.size(), 1u);
            EXPECT_EQ(port.messages[0].title, "信息：");
            EXPECT_EQ(port.messages[0].text, "导入失败：" + file + "\n" + c.reason);
            EXPECT_EQ(port.messages[0].kind, MessageKind::ImportFailure);
            ws.documentPath = before.documentPath;
            EXPECT_EQ(testing::firstDifference(ws, before), "");
            EXPECT_EQ(ws.set(role).table(1).cell(1, 0), "改过的");
        }
    }
}

// One table whose definition page is broken (Table2's, page 30 of the copy):
// the import is partial, names it in its one message and leaves it out;
// the others load.
TEST(AccessImport, TableThatCannotBeReadIsReportedAndTheOthersLoad) {
    TempDir dir;
    std::string bytes = testing::readBytes(kAccess / "V2003-test.mdb");
    ASSERT_EQ(bytes[30 * 4096], '\x02');  // a table definition page
    bytes[30 * 4096] = '\0';
    const std::string copy = dir / "登记.mdb";
    testing::writeFile(copy, bytes);

    for (SetRole role : {SetRole::Query, SetRole::Source}) {
        Workspace ws;
        RecordingPort port;
        ws.documentPath = copy;
        std::string problem;
        const ImportOutcome outcome =
            role == SetRole::Query ? importQueryDocument(ws, port, &problem) : importSourceDocument(ws, port, &problem);
        ASSERT_EQ(outcome, ImportOutcome::Partial);
        EXPECT_EQ(problem, "数据表“Table2”：数据库已损坏，无法读取");
        ASSERT_EQ(port.messages.size(), 1u);
        EXPECT_EQ(port.messages[0].title, "信息：");
        EXPECT_EQ(port.messages[0].text,
                  "部分导入：" + copy + "\n以下数据表无法读取，未载入：\n数据表“Table2”：数据库已损坏，无法读取");
        EXPECT_EQ(port.messages[0].kind, MessageKind::ImportFailure);
        const TableSet& set = ws.set(role);
        EXPECT_EQ(set.tabName(2), "Table2");
        EXPECT_FALSE(set.box(2).checked);
        EXPECT_FALSE(set.box(2).enabled);
        EXPECT_TRUE(set.table(2).isEmptyCell(0, 0));
        for (int k : {1, 3, 4}) {
            EXPECT_TRUE(set.box(k).checked) << k;
            EXPECT_FALSE(set.table(k).isEmptyCell(0, 0)) << k;
        }
        EXPECT_EQ(set.table(1).rowCount(), 3);
        EXPECT_EQ((role == SetRole::Query ? ws.queryFileLabel : ws.sourceFileLabel).text, "登记.mdb");
    }
}

// A data page that is no longer one: libmdb would pass over it and give
// Table1 without its records. The table counts as unread.
TEST(AccessImport, TableWithADamagedDataPageIsNotReadInPart) {
    TempDir dir;
    const std::string copy = dir / "损坏.mdb";
    testing::writeDatabaseWithDamagedTable(kFixtures, copy);
    Table t = makeTable({{"kept"}});
    const AccessStatus status = loadAccessTable(copy, "Table1", t);
    EXPECT_FALSE(status);
    EXPECT_EQ(status.reason, "数据页损坏，只能读出部分记录（1 个数据页无法读取）");
    EXPECT_EQ(t.cell(0, 0), "kept");
    // Its empty neighbours read as before.
    EXPECT_TRUE(loadAccessTable(copy, "Table3", t));

    Workspace ws;
    RecordingPort port;
    std::string problem;
    ws.documentPath = copy;
    ASSERT_EQ(importSourceDocument(ws, port, &problem), ImportOutcome::Partial);
    EXPECT_EQ(problem, "数据表“Table1”：数据页损坏，只能读出部分记录（1 个数据页无法读取）");
    EXPECT_FALSE(ws.source.box(1).enabled);
    EXPECT_TRUE(ws.source.box(3).checked);
}

// The reader says which refusals are of a table read in part; others are not.
TEST(AccessImport, OnlyATableReadInPartIsMarkedSo) {
    TempDir dir;
    const std::string copy = dir / "损坏.mdb";
    testing::writeDatabaseWithDamagedTable(kFixtures, copy);
    Table t;
    const AccessStatus damaged = loadAccessTable(copy, "Table1", t);
    EXPECT_FALSE(damaged);
    EXPECT_TRUE(damaged.partlyRead);
    const AccessStatus missing = loadAccessTable(copy, "没有这张表", t);
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.reason, accessText::kNoTable);
    EXPECT_FALSE(missing.partlyRead);
    const AccessStatus whole = loadAccessTable(copy, "Table3", t);
    EXPECT_TRUE(whole);
    EXPECT_FALSE(whole.partlyRead);
}

// Not one table readable in full: the database is damaged, the import
// fails and the set stays cleared. A table whose data page is damaged was
// partly readable, so it is not counted among those nothing could be read
// of; a table whose definition is gone is.
TEST(AccessImport, DatabaseWithoutAReadableTableIsDamaged) {
    TempDir dir;
    const std::string dataPage = dir / "数据页坏.accdb";
    testing::writeDatabaseWithNoReadableTable(kFixtures, dataPage);
    const std::string definition = dir / "定义坏.accdb";
    {
        std::string bytes = testing::readBytes(kFixtures / "access" / "TestUnicode.2022.accdb");
        ASSERT_EQ(bytes[64 * 4096], '\x02');  // TestText's definition page
        bytes[64 * 4096] = '\0';
        testing::writeBytes(definition, bytes);
    }
    const struct {
        std::string copy;
        std::string lead;
    } cases[] = {
        {dataPage, "数据库已损坏，没有一张数据表能完整读出\n数据表“TestText”：数据页损坏，"},
        {definition, "数据库已损坏，没有一张数据表能读出\n数据表“TestText”：数据库已损坏，无法读取"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy);
        Workspace ws;
        RecordingPort port;
        ws.documentPath = c.copy;
        std::string problem;
        EXPECT_EQ(importQueryDocument(ws, port, &problem), ImportOutcome::Failed);
        EXPECT_EQ(problem.rfind(c.lead, 0), 0u) << problem;
        ASSERT_EQ(port.messages.size(), 1u);
        EXPECT_EQ(port.messages[0].text, "导入失败：" + c.copy + "\n" + problem);
        EXPECT_EQ(ws.query.tabName(1), "表一");
        EXPECT_TRUE(ws.queryFileLabel.text.empty());
    }
}

// A copy of V2010-test.accdb whose Table1 field "E" (a Long) is turned into
// a complex field, as attachment, multi-value and version-history fields
// are: an id into hidden tables, never shown as a value.
TEST(AccessImport, ComplexFieldsAreEmptyAndNamedOnce) {
    TempDir dir;
    std::string bytes = testing::readBytes(kAccess / "V2010-test.accdb");
    // Table1's definition is page 74: 63 bytes of head, two 12-byte index
    // entries, then 25 bytes per column; "E" is the fifth.
    const size_t entry = 74 * 4096 + 63 + 2 * 12 + 4 * 25;
    ASSERT_EQ(bytes[entry], '\x04');     // Long
    ASSERT_EQ(bytes[entry + 5], '\x04');  // column number 4
    bytes[entry] = '\x12';
    const std::string copy = dir / "附件.accdb";
    testing::writeFile(copy, bytes);

    Workspace ws;
    RecordingPort port;
    ASSERT_EQ(importInto(ws, port, SetRole::Query, copy), ImportOutcome::Loaded);
    const Table& t = ws.query.table(1);
    ASSERT_EQ(t.cellString(0, 4), "E");
    for (int r = 1; r < t.rowCount(); ++r) EXPECT_TRUE(t.isEmptyCell(r, 4)) << r;
    EXPECT_EQ(t.cellString(2, 3), "222");  // its neighbours keep their values
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0].kind, MessageKind::Notice);
    EXPECT_EQ(port.messages[0].text, "以下字段是附件、多值或版本历史字段，无法显示，已留空：\n数据表“Table1”的字段“E”");
}

// A table named as a system table ("MSys…") is hidden as Access hides it,
// even when its catalogue entry lacks the system flag (as MSysCompactError's does).
TEST(AccessDatabase, TablesAccessHidesAreNotListed) {
    TempDir dir;
    std::string bytes = testing::readBytes(kAccess / "V2003-test.mdb");
    // Page 14 holds the catalogue's rows; rename Table4 there.
    const std::string from = std::string("T\0a\0b\0l\0e\0" "4\0", 12);
    const std::string to = std::string("M\0S\0y\0s\0T\0" "4\0", 12);
    const size_t at = bytes.find(from, 14 * 4096);
    ASSERT_LT(at, 15u * 4096);
    bytes.replace(at, to.size(), to);
    const std::string copy = dir / "系统表.mdb";
    testing::writeFile(copy, bytes);
    std::vector<std::string> names;
    ASSERT_TRUE(listAccessTables(copy, names));
    EXPECT_EQ(names, (std::vector<std::string>{"Table1", "Table2", "Table3"}));
}

// A source table of a single field: the import's own test looks at every
// column, so its field name alone makes it take part.
TEST(AccessImport, OneFieldSourceTableTakesPart) {
    const Table oneField = makeTable({{"身份证号"}, {"110101199001011234"}, {"110101199002021234"}});
    EXPECT_TRUE(accessTableTakesPart(oneField));
    EXPECT_FALSE(accessTableTakesPart(makeTable({{""}})));
    EXPECT_TRUE(accessTableTakesPart(makeTable({{"", ""}, {"", ""}, {"", " "}})));
}

// The pass's emptiness test must see the same table as holding data: every
// column counts (column 0 is only left out for a deep-extraction source whose
// first column is read-only).
TEST(AccessImport, OneFieldSourceTablePassesThePassEmptinessTest) {
    const Table oneField = makeTable({{"身份证号"}, {"110101199001011234"}});
    EXPECT_TRUE(isNonEmpty(oneField, TableRole::Source));
}

}  // namespace
}  // namespace corrivo
