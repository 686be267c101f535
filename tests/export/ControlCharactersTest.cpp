// SPDX-License-Identifier: GPL-3.0-or-later
// Control characters travel as they are: an Access text holding one is
// imported whole, matches only itself, and comes back from the exported
// .xlsx and .xls exactly, through our readers and through openpyxl / xlrd.
#include <gtest/gtest.h>

#include <string>

#include "engine/EngineFixture.h"
#include "export/ResultExport.h"
#include "import/ImportTestSupport.h"
#include "import/WorkbookImport.h"
#include "office/WorkbookReader.h"
#include "support/DamagedAccess.h"
#include "support/PythonReaders.h"

namespace corrivo {
namespace {

using testing::EngineFixture;
using testing::kFixtures;
using testing::Rows;
using testing::TempDir;

// A copy of V2003-test.mdb whose Table1 text "abcdefg" (stored compressed,
// one byte a character) reads "abc\x01efg".
std::string databaseWithControlCharacter(const TempDir& dir) {
    std::string bytes = testing::readBytes(kFixtures / "access" / "V2003-test.mdb");
    const std::string stored = "\xFF\xFE" "abcdefg";
    const size_t at = bytes.find(stored);
    if (at == std::string::npos || bytes.find(stored, at + 1) != std::string::npos) return {};
    bytes[at + 5] = '\x01';
    const std::string copy = dir / "控制字符.mdb";
    testing::writeBytes(copy, bytes);
    return copy;
}

const std::string kWithControl = "abc\x01" "efg";

TEST(ControlCharacters, TravelFromAccessThroughMatchingIntoExportedWorkbooks) {
    TempDir dir;
    const std::string database = databaseWithControlCharacter(dir);
    ASSERT_FALSE(database.empty());

    for (const bool invisibleFold : {false, true}) {
        SCOPED_TRACE(invisibleFold ? "忽略不可见字符" : "as typed");
        EngineFixture f;
        f.ws.documentPath = database;
        ASSERT_EQ(importSourceDocument(f.ws, f.port), ImportOutcome::Loaded);
        EXPECT_EQ(f.ws.source.table(1).cell(1, 0), kWithControl);

        // Keys: the text with its control character, the same without it,
        // and a literal "_x0001_" that must not turn into a character.
        f.query(1, {{"A"}, {kWithControl}, {"abcefg"}, {"lit_x0001_"}});
        f.ws.keyNormalisation.invisible = invisibleFold;
        f.conditions("A");
        f.run();
        const Table& R = f.resultTable(1);
        ASSERT_GE(R.rowCount(), 4);
        EXPECT_EQ(R.cell(1, 0), kWithControl);
        EXPECT_EQ(R.cell(1, 1), "hijklmnop");  // the database's row, found
        if (invisibleFold) {
            // The fold's job: "abcefg" now finds the same row.
            EXPECT_EQ(R.cell(2, 0), kWithControl);
            EXPECT_EQ(R.cell(2, 1), "hijklmnop");
        } else {
            EXPECT_EQ(R.cell(2, 0), "abcefg");  // not found: its key, in red
            EXPECT_EQ(R.cell(2, 1), "");
            EXPECT_EQ(R.textColour(2, 0), kRed);
        }
        EXPECT_EQ(R.cell(3, 0), "lit_x0001_");

        for (const char* name : {"结果.xlsx", "结果.xls"}) {
            SCOPED_TRACE(name);
            const std::string path = dir / ((invisibleFold ? "折叠" : "原样") + std::string(name));
            f.port.dialogAnswers.push_back(path);
            ASSERT_EQ(exportResults(f.ws, f.port), ExportOutcome::Written);

            // Our own reader.
            office::OfficeStatus status;
            const auto reader = office::openWorkbook(path, nullptr, status);
            ASSERT_TRUE(reader) << status.reason;
            office::Worksheet sheet;
            ASSERT_TRUE(reader->loadSheet(0, sheet, nullptr));
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ(sheet.cells.cell(r, c), R.cell(r, c)) << r << "," << c;

            // The independent one: openpyxl gives the ST_Xstring escape
            // (_x0001_), which a spreadsheet decodes; xlrd the character.
            const bool xls = std::string(name).ends_with(".xls");
            const testing::ReadWorkbook book = xls ? testing::readWithXlrd(path) : testing::readWithOpenpyxl(path);
            ASSERT_TRUE(book.ok()) << book.error;
            for (int r = 1; r < 4; ++r) EXPECT_EQ(book.sheets[0].at(r, 0).decoded, R.cell(r, 0)) << r;
            if (!xls) {
                EXPECT_EQ(book.sheets[0].at(1, 0).value, "abc_x0001_efg");
                EXPECT_EQ(book.sheets[0].at(3, 0).value, "lit_x005F_x0001_");
            }
        }
    }
}

}  // namespace
}  // namespace corrivo
