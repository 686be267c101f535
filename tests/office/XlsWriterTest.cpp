// SPDX-License-Identifier: GPL-3.0-or-later
// writeXls: files read back cell for cell by our own reader and by an
// independent one (python3-xlrd), including the shapes that break naive
// writers: shared strings split over CONTINUE records, 16-bit and 8-bit text,
// 32,767-character cells, 65,536 rows, and a failed save over an existing file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "office/WorkbookWriter.h"
#include "office/XlsReader.h"
#include "support/PythonReaders.h"
#include "support/RecordingPort.h"
#include "support/TableBuilder.h"
#include "support/TempDir.h"

namespace corrivo::office {
namespace {

namespace fs = std::filesystem;
using testing::makeTable;
using testing::TempDir;

// The sheets as python3-xlrd sees them: name, size, every text cell and the
// number of other non-empty cells (there must be none).
struct XlrdSheet {
    std::string name;
    int rows = 0, columns = 0;
    std::map<std::pair<int, int>, std::string> cells;
    int nonText = 0;
};

std::vector<XlrdSheet> readWithXlrd(const std::string& path) {
    const testing::ReadWorkbook book = testing::readWithXlrd(path);
    EXPECT_TRUE(book.ok()) << "xlrd could not read " << path << ": " << book.error;
    std::vector<XlrdSheet> sheets;
    for (const testing::ReadSheet& read : book.sheets) {
        XlrdSheet sheet{read.name, read.rowCount(), read.columnCount(), {}, 0};
        for (int r = 0; r < read.rowCount(); ++r)
            for (int c = 0; c < int(read.rows[size_t(r)].size()); ++c) {
                const testing::ReadCell& cell = read.rows[size_t(r)][size_t(c)];
                if (cell.type == "text") sheet.cells[{r, c}] = cell.value;
                else if (cell.type != "empty") ++sheet.nonText;  // numbers, dates, blanks …
            }
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

// Every written table must come back identically from both readers. Tables
// here have a non-empty top-left cell or none at all, so the used range
// starts at A1.
void expectReadBack(const std::string& path, const std::vector<std::pair<std::string, const Table*>>& want) {
    XlsReader reader;
    OfficeStatus s = reader.open(path, nullptr);
    ASSERT_TRUE(s.ok()) << s.reason;
    ASSERT_EQ(reader.sheetCount(), int(want.size()));
    const auto xlrd = readWithXlrd(path);
    ASSERT_EQ(xlrd.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const Table& t = *want[i].second;
        SCOPED_TRACE(want[i].first);
        Worksheet w;
        ASSERT_TRUE(reader.loadSheet(int(i), w, nullptr).ok());
        EXPECT_EQ(w.name, want[i].first);
        EXPECT_EQ(xlrd[i].name, want[i].first);
        EXPECT_EQ(xlrd[i].nonText, 0);

        int lastRow = -1, lastColumn = -1;
        size_t nonEmpty = 0;
        for (int r = 0; r < t.rowCount(); ++r)
            for (int c = 0; c < t.columnCount(); ++c)
                if (!t.isEmptyCell(r, c)) {
                    lastRow = std::max(lastRow, r);
                    lastColumn = std::max(lastColumn, c);
                    ++nonEmpty;
                }
        if (lastRow < 0) {
            EXPECT_FALSE(w.hasUsedRange());
            EXPECT_EQ(xlrd[i].rows, 0);
            continue;
        }
        EXPECT_EQ(w.firstRow, 0);
        EXPECT_EQ(w.firstColumn, 0);
        ASSERT_EQ(w.cells.rowCount(), lastRow + 1);
        ASSERT_EQ(w.cells.columnCount(), lastColumn + 1);
        EXPECT_EQ(xlrd[i].rows, lastRow + 1);
        EXPECT_EQ(xlrd[i].columns, lastColumn + 1);
        EXPECT_EQ(xlrd[i].cells.size(), nonEmpty);
        int mismatches = 0;
        for (int r = 0; r <= lastRow && mismatches < 5; ++r)
            for (int c = 0; c <= lastColumn; ++c) {
                const std::string expected = t.cellString(r, c);
                if (w.cells.cellString(r, c) != expected) {
                    ADD_FAILURE() << "ours differs at " << r << "," << c;
                    ++mismatches;
                }
                auto it = xlrd[i].cells.find({r, c});
                const std::string theirs = it == xlrd[i].cells.end() ? "" : it->second;
                if (theirs != expected) {
                    ADD_FAILURE() << "xlrd differs at " << r << "," << c;
                    ++mismatches;
                }
            }
    }
}

TEST(XlsWriter, TextsComeBackExactlyFromBothReaders) {
    TempDir dir;
    const Table names = makeTable({
        {"编号", "姓名", "身份证号", "电话", "备注"},
        {"001", "张三", "110101199001011234", "13800138000", "含,逗号"},
        {"002", "", "", "  ", "两行\n文字"},
        {"", "李 四", "12345678901234567890", "0.50", "制表\t符"},
        {"café", "😀表情", "回车\r\n换行", "=SUM(A1)", "1,234.50"},
    });
    Table longTexts(2, 2);
    longTexts.setCell(0, 0, std::string(32767, 'a'));
    std::string chinese;
    for (int i = 0; i < 32767; ++i) chinese += (i % 2 ? "汉" : "字");
    longTexts.setCell(0, 1, chinese);
    longTexts.setCell(1, 1, "后");
    Table blank(3, 3);
    Table none(0, 0);

    const std::string path = dir / "结果.xls";
    testing::RecordingPort port;
    OfficeStatus s = writeXls(path,
                              {{"名单", &names}, {"长文本", &longTexts}, {"空表3", &blank}, {"Sheet 4", &none}},
                              &port);
    ASSERT_TRUE(s.ok()) << s.reason;
    expectReadBack(path, {{"名单", &names}, {"长文本", &longTexts}, {"空表3", &blank}, {"Sheet 4", &none}});
}

TEST(XlsWriter, ManySharedStringsSplitCleanlyOverContinueRecords) {
    // Thousands of distinct strings of every length, 8-bit and 16-bit, some
    // repeated, so that string headers and characters land on every side of
    // the record boundaries.
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {"a", "Z", "9", "é", "汉", "字", "，", " "};
    Table t(3000, 3);
    for (int r = 0; r < t.rowCount(); ++r) {
        for (int c = 0; c < 2; ++c) {
            std::string text;
            const int length = 1 + int(random() % (c == 0 ? 40 : 700));
            const bool wide = random() % 2;
            for (int k = 0; k < length; ++k) text += pieces[random() % (wide ? 8 : 3)];
            t.setCell(r, c, text);
        }
        t.setCell(r, 2, "重复" + std::to_string(r % 17));
    }
    TempDir dir;
    const std::string path = dir / "many.xls";
    ASSERT_TRUE(writeXls(path, {{"数据", &t}}, nullptr).ok());
    expectReadBack(path, {{"数据", &t}});
}

// A text of characters outside the BMP is longer than one record: wherever a
// record ends, both halves of a surrogate pair go into the same record, or
// xlrd (which decodes each record's part on its own) cannot read the file.
// The first string's characters start 11 bytes into the SST record, so 4,106
// units fit there; a prefix of one or three CJK characters puts a pair on that
// boundary, and each later CONTINUE boundary falls on the other parity.
TEST(XlsWriter, SurrogatePairsNeverSplitAtRecordBoundaries) {
    std::string emoji;
    for (int i = 0; i < 6000; ++i) emoji += i % 2 ? "😀" : "𠀋";
    const struct {
        const char* what;
        std::vector<std::string> texts;
    } cases[] = {
        {"no prefix", {emoji}},
        {"one CJK character first", {"汉" + emoji}},
        {"two CJK characters first", {"汉字" + emoji}},
        {"three CJK characters first", {"汉字表" + emoji}},
        // The 8,208 Latin-1 characters leave 5 bytes in the record: room
        // for the next string's header and one unit, half a pair.
        {"header at the end of a record", {std::string(8208, 'a'), "😀后"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table t(1, int(c.texts.size()));
        for (size_t i = 0; i < c.texts.size(); ++i) t.setCell(0, int(i), c.texts[i]);
        TempDir dir;
        const std::string path = dir / "emoji.xls";
        ASSERT_TRUE(writeXls(path, {{"表情", &t}}, nullptr).ok());
        expectReadBack(path, {{"表情", &t}});
    }
}

TEST(XlsWriter, FullHeightSheetOfSixtyFiveThousandRows) {
    Table t(65536, 2);
    for (int r = 0; r < t.rowCount(); ++r) {
        t.setCell(r, 0, std::to_string(100000 + r));
        t.setCell(r, 1, "第" + std::to_string(r + 1) + "行");
    }
    TempDir dir;
    const std::string path = dir / "rows.xls";
    testing::RecordingPort port;
    ASSERT_TRUE(writeXls(path, {{"S", &t}}, &port).ok());
    EXPECT_GE(port.yields, 16);
    expectReadBack(path, {{"S", &t}});
}

TEST(XlsWriter, CellsWithTextMustFitTheLimitsAndARefusalKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir / "old.xls";
    const Table old = makeTable({{"旧内容"}});
    ASSERT_TRUE(writeXls(path, {{"旧", &old}}, nullptr).ok());

    Table tooTall(65537, 1);
    tooTall.setCell(65536, 0, "x");
    Table tooLong(1, 1);
    tooLong.setCell(0, 0, std::string(32768, 'x'));
    Table tooWide(1, 300);
    tooWide.setCell(0, 256, "x");
    for (const Table* t : {&tooTall, &tooLong, &tooWide}) {
        OfficeStatus s = writeXls(path, {{"新", t}}, nullptr);
        EXPECT_EQ(s.error, OfficeError::TooLarge) << s.reason;
        EXPECT_NE(s.reason.find("新"), std::string::npos) << s.reason;
    }
    expectReadBack(path, {{"旧", &old}});
    EXPECT_EQ(dir.entries().size(), 1u);

    // Empty rows and columns past the limits hold nothing to lose.
    Table wideButEmptyBeyond(65540, 300);
    wideButEmptyBeyond.setCell(65535, 255, "最后");
    wideButEmptyBeyond.setCell(0, 0, "最前");
    ASSERT_TRUE(writeXls(path, {{"新", &wideButEmptyBeyond}}, nullptr).ok());
    XlsReader reader;
    ASSERT_TRUE(reader.open(path, nullptr).ok());
    Worksheet w;
    ASSERT_TRUE(reader.loadSheet(0, w, nullptr).ok());
    EXPECT_EQ(w.cells.rowCount(), 65536);
    EXPECT_EQ(w.cells.columnCount(), 256);
    EXPECT_EQ(w.cells.cellString(65535, 255), "最后");
}

TEST(XlsWriter, ReplacesAnExistingFileAndReportsUnwritableTargets) {
    TempDir dir;
    const std::string path = dir / "r.xls";
    const Table first = makeTable({{"第一次", "x"}});
    const Table second = makeTable({{"第二次"}});
    ASSERT_TRUE(writeXls(path, {{"A", &first}}, nullptr).ok());
    ASSERT_TRUE(writeXls(path, {{"B", &second}}, nullptr).ok());
    expectReadBack(path, {{"B", &second}});
    EXPECT_EQ(dir.entries().size(), 1u);

    OfficeStatus s = writeXls(dir / "没有的文件夹/r.xls", {{"A", &first}}, nullptr);
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(s.reason.empty());
    EXPECT_FALSE(fs::exists(dir / "没有的文件夹"));
}

}  // namespace
}  // namespace corrivo::office
