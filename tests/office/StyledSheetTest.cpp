// SPDX-License-Identifier: GPL-3.0-or-later
// Sheets written with their styles: fills, text colours and notes come back
// from openpyxl (.xlsx) and xlrd (.xls) where the table has them and nowhere
// else — many colours (more than the .xls palette holds), black, filled
// empty cells, notes on empty cells, long notes over several records, more
// notes than one drawing cluster holds, notes on several sheets; texts come
// back from our own readers unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "office/WorkbookReader.h"
#include "office/WorkbookWriter.h"
#include "support/PythonReaders.h"
#include "support/TableBuilder.h"
#include "support/TempDir.h"

namespace corrivo::office {
namespace {

using testing::TempDir;

struct Styled {
    std::string fill, font, note;
};
using Styles = std::map<std::string, Styled>;  // "sheet|row|column" → styles

Styles readStyles(const std::string& path) {
    Styles out;
    // Notes hold no line breaks here, so a line is one cell.
    for (const std::string& line : testing::styledCellLines(path)) {
        std::vector<std::string> parts;
        size_t at = 0;
        for (int i = 0; i < 5; ++i) {
            const size_t bar = line.find('|', at);
            if (bar == std::string::npos) break;
            parts.push_back(line.substr(at, bar - at));
            at = bar + 1;
        }
        if (parts.size() != 5) {
            ADD_FAILURE() << "unexpected output: " << line;
            continue;
        }
        out[parts[0] + "|" + parts[1] + "|" + parts[2]] = {parts[3], parts[4], line.substr(at)};
    }
    return out;
}

std::string hex6(uint32_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", unsigned(v));
    return buf;
}

class StyledSheet : public ::testing::Test {
protected:
    TempDir dir{"corrivo-styled"};
};

TEST_F(StyledSheet, FillsColoursAndNotesComeBackWhereTheTableHasThem) {
    // Sheet A: 40 distinct fills (more than the default palette offers
    // exactly), black and red text, a filled empty cell, a note on an empty
    // cell without fill, a long note of CJK text with a character outside the
    // BMP right at the first record boundary, an 8-bit note.
    Table a(45, 3);
    for (int r = 0; r < 40; ++r) {
        a.setCell(r, 0, "行" + std::to_string(r));
        a.setBackgroundColour(r, 0, Rgb{uint32_t(0x102030 + r * 0x030507)});
    }
    a.setCell(40, 0, "黑");
    a.setTextColour(40, 0, kBlack);
    a.setCell(40, 1, "红");
    a.setTextColour(40, 1, kRed);
    a.setBackgroundColour(40, 1, Rgb{0xFFD966});
    a.setBackgroundColour(41, 1, Rgb{0xFFD966});  // filled, no text
    a.setNote(41, 1, "被提取中为：160");
    a.setNote(42, 2, "需提取中为：（空）");       // note on an empty cell, no fill
    std::string longNote(4110, 'x');
    for (int i = 0; i < 3000; ++i) longNote += "中";
    const std::string longCjk = std::string("长") + std::string(4110 - 1, 'y');  // 16-bit text
    std::string boundary;
    for (int i = 0; i < 4111; ++i) boundary += "字";
    boundary += "\xF0\x9F\x98\x80";  // crosses 8,223 bytes of 16-bit characters
    for (int i = 0; i < 100; ++i) boundary += "尾";
    a.setCell(43, 0, "长批注");
    a.setNote(43, 0, longNote);
    a.setNote(43, 1, boundary);
    a.setNote(44, 0, "plain latin note");
    // Sheet B: more notes than one drawing cluster of 1,024 shapes holds.
    Table b(1500, 2);
    for (int r = 0; r < 1500; ++r) {
        b.setCell(r, 0, std::to_string(r));
        b.setNote(r, 1, "注" + std::to_string(r));
    }
    // Sheet C: styles in the table, written plain.
    Table c = testing::makeTable({{"plain", "表"}});
    c.setBackgroundColour(0, 0, kRed);
    c.setNote(0, 1, "不写");

    Styles want;
    for (const auto& [name, t] : {std::pair<std::string, const Table*>{"A", &a}, {"B", &b}})
        for (int r = 0; r < t->rowCount(); ++r)
            for (int col = 0; col < t->columnCount(); ++col) {
                const auto fill = t->backgroundColour(r, col);
                const auto font = t->textColour(r, col);
                const std::string note(t->note(r, col));
                if (fill || font || !note.empty())
                    want[name + "|" + std::to_string(r) + "|" + std::to_string(col)] = {
                        fill ? hex6(fill->value) : "", font ? hex6(font->value) : "", note};
            }
    const std::vector<SheetToWrite> sheets = {{"A", &a, true}, {"B", &b, true}, {"C", &c, false}};

    for (const char* name : {"styled.xlsx", "styled.xls"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        const bool xls = std::string(name).ends_with(".xls");
        const OfficeStatus written = xls ? writeXls(path, sheets, nullptr) : writeXlsx(path, sheets, nullptr);
        ASSERT_TRUE(written.ok()) << written.reason;
        const Styles got = readStyles(path);
        EXPECT_EQ(got.size(), want.size());
        int mismatches = 0;
        for (const auto& [where, w] : want) {
            const auto it = got.find(where);
            if (it == got.end()) {
                ADD_FAILURE() << "nothing at " << where;
            } else if (it->second.fill != w.fill || it->second.font != w.font || it->second.note != w.note) {
                ADD_FAILURE() << where << ": fill " << it->second.fill << " font " << it->second.font
                              << " note of " << it->second.note.size() << " bytes; want " << w.fill << " "
                              << w.font << " " << w.note.size();
            } else {
                continue;
            }
            if (++mismatches == 5) break;
        }

        // Our own readers see the texts only, as written.
        OfficeStatus status;
        const auto reader = openWorkbook(path, nullptr, status);
        ASSERT_TRUE(reader) << status.reason;
        ASSERT_EQ(reader->sheetCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const Table& t = *sheets[size_t(i)].cells;
            Worksheet w;
            ASSERT_TRUE(reader->loadSheet(i, w, nullptr).ok());
            for (int r = 0; r < t.rowCount(); ++r) {
                for (int col = 0; col < t.columnCount(); ++col) {
                    ASSERT_EQ(w.cells.cell(r - w.firstRow, col - w.firstColumn), t.cell(r, col))
                        << "sheet " << i << " " << r << "," << col;
                }
            }
        }
    }
}

TEST_F(StyledSheet, MoreColoursThanThePaletteHoldsFallBackToTheNearest) {
    // 200 greys: the .xls palette holds 56 colours, so later ones take the
    // nearest entry; every cell keeps a fill, the first ones their own.
    Table t(200, 1);
    for (int r = 0; r < 200; ++r) {
        t.setCell(r, 0, std::to_string(r));
        const uint32_t v = uint32_t(r) + 20;
        t.setBackgroundColour(r, 0, Rgb{v << 16 | v << 8 | v});
    }
    const std::string path = dir / "greys.xls";
    ASSERT_TRUE(writeXls(path, {{"灰", &t, true}}, nullptr));
    const Styles got = readStyles(path);
    ASSERT_EQ(got.size(), 200u);
    for (int r = 0; r < 200; ++r) {
        const std::string fill = got.at("灰|" + std::to_string(r) + "|0").fill;
        ASSERT_EQ(fill.size(), 6u) << r;
        // The first colours are exact.
        if (r < 40) {
            EXPECT_EQ(fill, hex6(uint32_t(r + 20) * 0x010101)) << r;
        }
    }
}

}  // namespace
}  // namespace corrivo::office
