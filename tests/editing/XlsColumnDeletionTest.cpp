// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting keyword columns from .xls workbooks: the result read back with
// xlrd and with a record dump of the workbook stream.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "editing/ColumnDeletion.h"
#include "editing/xls/WorkbookStreamEdit.h"
#include "office/BiffRecords.h"
#include "office/OleFile.h"
#include "office/XlsReader.h"
#include "office/WorkbookWriter.h"
#include "engine/Table.h"
#include "support/PythonReaders.h"
#include "support/RecordingPort.h"
#include "support/TempDir.h"

namespace corrivo::editing {
namespace {

namespace fs = std::filesystem;
using office::biff::u16;
using office::biff::u32;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
using Status = FormatEditResult::Status;

const std::string kKeywordBook = CORRIVO_SOURCE_DIR "/tests/editing/data/keyword_columns.xls";

HeaderMatcher containing(std::string keyword) {
    return [keyword](std::string_view text) { return text.find(keyword) != std::string_view::npos; };
}

std::string workbookStream(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    office::OleStreamData d = office::readOleStream(f, {"Workbook"});
    std::fclose(f);
    return d.data;
}

// The records of one sheet substream (or of the globals, sheet -1).
struct Record {
    uint16_t id;
    std::string data;
    size_t at;
    const uint8_t* d() const { return reinterpret_cast<const uint8_t*>(data.data()); }
};

std::vector<Record> records(const std::string& stream, int sheet) {
    size_t pos = 0;
    if (sheet >= 0) {
        std::vector<xls::BoundSheet> bound;
        std::string why;
        if (!xls::listBoundSheets(stream, bound, why) || size_t(sheet) >= bound.size()) return {};
        pos = bound[size_t(sheet)].offset;
    }
    std::vector<Record> out;
    int depth = 0;
    while (pos + 4 <= stream.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(stream.data()) + pos;
        Record r{u16(p), stream.substr(pos + 4, u16(p + 2)), pos};
        pos += 4 + r.data.size();
        out.push_back(r);
        if (r.id == 0x0809) ++depth;
        if (r.id == 0x000A && --depth == 0) break;
    }
    return out;
}

std::vector<Record> recordsWithId(const std::string& stream, int sheet, uint16_t id) {
    std::vector<Record> out;
    for (const Record& r : records(stream, sheet))
        if (r.id == id) out.push_back(r);
    return out;
}

// The FORMULA record of a cell.
const Record* formulaAt(const std::vector<Record>& recs, int row, int col) {
    for (const Record& r : recs)
        if (r.id == 0x0006 && u16(r.d()) == row && u16(r.d() + 2) == col) return &r;
    return nullptr;
}
std::string tokens(const Record& formula) { return formula.data.substr(22, u16(formula.d() + 20)); }

// Runs a python3 script with xlrd over `path`; its standard output.
std::string xlrdSays(const std::string& script, const std::string& path) {
    const std::string python = testing::pythonWith({"xlrd"});
    if (python.empty()) return "no python3 with xlrd";
    TempDir dir("xlrd");
    writeFile(dir / "s.py", script);
    const std::string cmd = python + " " + (dir / "s.py") + " '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

const char* kDescribe = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for s in b.sheets():
    print("sheet", s.name)
    for r in range(s.nrows):
        print(" ", [s.cell_value(r, c) for c in range(s.ncols)])
    print(" merged", s.merged_cells)
    print(" widths", sorted((k, v.width, v.hidden) for k, v in s.colinfo_map.items()))
    print(" links", [(h.frowx, h.lrowx, h.fcolx, h.lcolx, h.url_or_path) for h in s.hyperlink_list])
    print(" xf", [[s.cell_xf_index(r, c) for c in range(s.ncols)] for r in range(min(2, s.nrows))])
for n in b.name_obj_list:
    print("name", n.name, n.scope, n.result.text if n.result else None)
)PY";

class XlsColumnDeletion : public ::testing::Test {
protected:
    TempDir dir{"xlscols"};
    std::string out = dir / "out.xls";

    FormatEditResult run(const std::string& source, const HeaderMatcher& m) {
        writeFile(out, "");
        testing::RecordingPort port;
        return deleteColumnsXls(source, out, m, &port);
    }
};

TEST_F(XlsColumnDeletion, DeletingColumnCKeepsEverythingElseOfTheWorkbook) {
    const std::string before = readFile(kKeywordBook);
    FormatEditResult r = run(kKeywordBook, containing("电话"));
    ASSERT_EQ(r.status, Status::Changed) << r.reason;
    ASSERT_EQ(r.sheets.size(), 1u);
    EXPECT_EQ(r.sheets[0].sheet, "Sheet1");
    EXPECT_EQ(r.sheets[0].columnsDeleted, 1);
    EXPECT_EQ(readFile(kKeywordBook), before);

    // Independent reader: values, merged cells, widths and hidden columns,
    // hyperlinks, header styles and defined names.
    const std::string seen = xlrdSays(kDescribe, out);
    EXPECT_EQ(seen, R"(sheet Sheet1
  ['编号', '金额甲', '金额乙', '引用', '合计', '姓 名']
  [1.0, 10.0, 30.0, 23, '', '张三']
  ['', '合并', '', '', '', '']
  [4.0, '', 15.0, '', '', '']
  [5.0, '', 20.0, '', '', '']
  [6.0, '', 25.0, '', '', '']
  [7.0, '', 30.0, '', '', '']
  [8.0, '', 35.0, '', '', '']
  [9.0, '', 40.0, '', '', '']
  [10.0, '', 45.0, '', '', '']
 merged [(2, 3, 1, 3)]
 widths [(0, 3000, 0), (1, 4000, 0), (2, 6000, 1), (3, 7000, 0), (4, 8000, 0), (5, 9000, 0)]
 links [(1, 1, 2, 2, 'http://example.com/')]
 xf [[17, 17, 17, 17, 17, 17], [18, 19, 19, 18, 18, 18]]
sheet Sheet2
  ['说明']
  ['']
  ['']
  [23]
 merged []
 widths []
 links []
 xf [[18], [18]]
name Cols -1 Sheet1!$B$1:$C$65536
name _FilterDatabase 0 Sheet1!$A$1:$F$10
name Print_Area 0 Sheet1!$A$1:$F$10
name Phone -1 ?
)");

    // The records themselves.
    const std::string stream = workbookStream(out);
    const std::vector<Record> sheet1 = records(stream, 0), sheet2 = records(stream, 1);
    ASSERT_GE(sheet1.size(), 2u);
    EXPECT_EQ(sheet1[1].id, 0x005E) << "UNCALCED asks for recalculation";
    // =C2 (now in D2) is #REF! and caches the error; =SUM(B2:D2) (now E2)
    // sums B2:C2, is calculated again and caches no value.
    const Record* ref = formulaAt(sheet1, 1, 3);
    const Record* sum = formulaAt(sheet1, 1, 4);
    ASSERT_TRUE(ref && sum);
    EXPECT_EQ(uint8_t(tokens(*ref)[0]) & 0x1F, 0x0A) << "tRefErr";
    EXPECT_EQ(ref->data.substr(6, 8), std::string("\x02\x00\x17\x00\x00\x00\xFF\xFF", 8));
    const std::string area = tokens(*sum);
    EXPECT_EQ(u16(reinterpret_cast<const uint8_t*>(area.data()) + 5) & 0xFF, 1);
    EXPECT_EQ(u16(reinterpret_cast<const uint8_t*>(area.data()) + 7) & 0xFF, 2);
    EXPECT_TRUE(u16(sum->d() + 14) & 0x0001) << "fAlwaysCalc";
    // =D3&"x" (now E3) points at C3 and keeps its cached value.
    const Record* concat = formulaAt(sheet1, 2, 4);
    ASSERT_TRUE(concat);
    EXPECT_EQ(u16(reinterpret_cast<const uint8_t*>(tokens(*concat).data()) + 3) & 0xFF, 2);
    // Sheet2: =Sheet1!D2 → C2, =SUM(Sheet1!B2:D2) → B2:C2, =Sheet1!C2 → #REF!.
    const Record* a2 = formulaAt(sheet2, 1, 0);
    const Record* a3 = formulaAt(sheet2, 2, 0);
    const Record* a4 = formulaAt(sheet2, 3, 0);
    ASSERT_TRUE(a2 && a3 && a4);
    EXPECT_EQ(u16(reinterpret_cast<const uint8_t*>(tokens(*a2).data()) + 5) & 0xFF, 2);
    EXPECT_EQ(u16(reinterpret_cast<const uint8_t*>(tokens(*a3).data()) + 9) & 0xFF, 2);
    EXPECT_EQ(uint8_t(tokens(*a4)[0]) & 0x1F, 0x1C) << "tRefErr3d";

    // Conditional format and validation on C2:C10; the auto-filter over
    // A1:F10 keeps its filter on old column D, now the third column.
    const auto condfmt = recordsWithId(stream, 0, 0x01B0);
    ASSERT_EQ(condfmt.size(), 1u);
    EXPECT_EQ(condfmt[0].data.substr(4), std::string("\x01\x00\x09\x00\x02\x00\x02\x00\x01\x00"
                                                     "\x01\x00\x09\x00\x02\x00\x02\x00", 18));
    const auto dv = recordsWithId(stream, 0, 0x01BE);
    ASSERT_EQ(dv.size(), 1u);
    EXPECT_EQ(dv[0].data.substr(dv[0].data.size() - 10),
              std::string("\x01\x00\x01\x00\x09\x00\x02\x00\x02\x00", 10));
    ASSERT_EQ(recordsWithId(stream, 0, 0x009D).size(), 1u);
    EXPECT_EQ(u16(recordsWithId(stream, 0, 0x009D)[0].d()), 6);
    const auto filters = recordsWithId(stream, 0, 0x009E);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(u16(filters[0].d()), 2);
    // Frozen panes: four columns frozen, one of them deleted.
    const auto pane = recordsWithId(stream, 0, 0x0041);
    ASSERT_EQ(pane.size(), 1u);
    EXPECT_EQ(u16(pane[0].d()), 3);
    EXPECT_EQ(u16(pane[0].d() + 6), 3);

    // The shared formula =B4+D4 of F4:F10 became one formula per cell, each
    // naming its own row: now =B5+C5 in E5.
    EXPECT_TRUE(recordsWithId(stream, 0, 0x04BC).empty());
    const Record* shared = formulaAt(sheet1, 4, 4);
    ASSERT_TRUE(shared);
    EXPECT_EQ(tokens(*shared), std::string("\x44\x04\x00\x01\xC0\x44\x04\x00\x02\xC0\x03", 11));
    EXPECT_FALSE(u16(shared->d() + 14) & 0x0008) << "no longer shared";
    EXPECT_FALSE(u16(shared->d() + 14) & 0x0001) << "same cells: no recalculation needed";

    // Our own reader sees the same sheets.
    office::XlsReader reader;
    ASSERT_TRUE(reader.open(out, nullptr).ok());
    office::Worksheet ws;
    ASSERT_TRUE(reader.loadSheet(0, ws, nullptr).ok());
    EXPECT_EQ(ws.cells.columnCount(), 6);
    EXPECT_EQ(ws.cells.cellString(1, 3), "#REF!");
}

}  // namespace
}  // namespace corrivo::editing

namespace corrivo::editing {
namespace {

std::vector<std::string> fixtureWorkbooks() {
    std::vector<std::string> paths;
    for (const char* folder : {"/cn", "/workbooks"})
        for (const auto& e : fs::directory_iterator(CORRIVO_FIXTURES + std::string(folder)))
            if (e.path().extension() == ".xls") paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The same and the project's own .xls test workbooks (xlwt, LibreOffice).
std::vector<std::string> allXlsWorkbooks() {
    std::vector<std::string> paths = fixtureWorkbooks();
    for (const char* own : {"/tests/editing/data/keyword_columns.xls", "/tests/editing/data/golden/merge.xls",
                            "/tests/editing/data/golden/pane.xls"})
        paths.push_back(CORRIVO_SOURCE_DIR + std::string(own));
    return paths;
}

// With nothing to delete, the rewrite walks every record and recomputes
// every offset; written by Excel or LibreOffice, the stream must come back
// unchanged, so the INDEX and DBCELL arithmetic matches theirs.
TEST(WorkbookStreamEditTest, NothingDeletedGivesTheSameStream) {
    int checked = 0;
    for (const std::string& path : allXlsWorkbooks()) {
        const std::string stream = workbookStream(path);
        std::vector<xls::BoundSheet> bound;
        std::string why;
        if (stream.size() < 8 || u16(reinterpret_cast<const uint8_t*>(stream.data()) + 4) != 0x0600 ||
            !xls::listBoundSheets(stream, bound, why))
            continue;
        const xls::StreamEdit e = xls::deleteColumnsInStream(stream, {});
        if (e.status != xls::StreamEdit::Status::Ok) continue;  // damaged ones: elsewhere
        ++checked;
        EXPECT_TRUE(e.stream == stream) << path;
    }
    EXPECT_GT(checked, 10);
}

}  // namespace
}  // namespace corrivo::editing

namespace corrivo::editing {
namespace {

// The displayed cells of every sheet, as our reader loads them.
struct Sheets {
    std::vector<office::Worksheet> sheets;
    std::string error;
};
Sheets load(const std::string& path) {
    Sheets s;
    office::XlsReader reader;
    if (office::OfficeStatus st = reader.open(path, nullptr); !st) {
        s.error = st.reason;
        return s;
    }
    for (int i = 0; i < reader.sheetCount(); ++i) {
        s.sheets.emplace_back();
        if (office::OfficeStatus st = reader.loadSheet(i, s.sheets.back(), nullptr); !st) s.error = st.reason;
    }
    return s;
}

// The sheet's cells keyed by sheet coordinates, without the columns whose
// row-1 text is `header`, the rest moved left.
std::map<std::pair<int, int>, std::string> withoutColumns(const office::Worksheet& ws, const std::string& header) {
    std::map<std::pair<int, int>, std::string> cells;
    if (!ws.hasUsedRange()) return cells;
    std::vector<bool> gone(size_t(ws.firstColumn + ws.cells.columnCount()), false);
    if (ws.firstRow == 0)
        for (int c = 0; c < ws.cells.columnCount(); ++c)
            gone[size_t(ws.firstColumn + c)] = ws.cells.cell(0, c) == header;
    for (int r = 0; r < ws.cells.rowCount(); ++r) {
        int to = 0;
        for (int c = 0; c < ws.firstColumn + ws.cells.columnCount(); ++c) {
            if (gone[size_t(c)]) continue;
            if (c >= ws.firstColumn) {
                const std::string_view t = ws.cells.cell(r, c - ws.firstColumn);
                if (!t.empty()) cells[{ws.firstRow + r, to}] = std::string(t);
            }
            ++to;
        }
    }
    return cells;
}

// Every INDEX entry names a DBCELL, and every DBCELL points back at the
// first ROW record of its block and at the first cell of each of its rows.
void expectRowIndexConsistent(const std::string& stream, const std::string& what) {
    std::vector<xls::BoundSheet> bound;
    std::string why;
    ASSERT_TRUE(xls::listBoundSheets(stream, bound, why)) << why;
    auto idAt = [&](size_t pos) -> int {
        return pos + 4 <= stream.size() ? u16(reinterpret_cast<const uint8_t*>(stream.data()) + pos) : -1;
    };
    for (size_t s = 0; s < bound.size(); ++s) {
        for (const Record& r : records(stream, int(s))) {
            if (r.id == 0x020B) {
                for (size_t k = 16; k + 4 <= r.data.size(); k += 4)
                    EXPECT_EQ(idAt(u32(r.d() + k)), 0x00D7) << what << " sheet " << s;
            }
            if (r.id == 0x00D7 && r.data.size() >= 6) {
                const size_t firstRow = r.at - u32(r.d());
                EXPECT_EQ(idAt(firstRow), 0x0208) << what << " sheet " << s;
                const size_t firstCell = firstRow + 20 + u16(r.d() + 4);
                const int id = idAt(firstCell);
                EXPECT_TRUE(id == 0x00D7 || (id >= 0 && id != 0x0208)) << what << " sheet " << s;
            }
        }
    }
}

class RealWorkbooks : public ::testing::TestWithParam<const char*> {};

// The column headed like the second used column of the first sheet goes on
// every sheet; our reader and xlrd then find exactly the other cells.
TEST_P(RealWorkbooks, DeletingAColumnRemovesExactlyItsCells) {
    const std::string source = CORRIVO_FIXTURES + std::string(GetParam());
    const Sheets before = load(source);
    ASSERT_EQ(before.error, "");
    // The second non-empty header of the first sheet that has a header row.
    std::string header;
    for (const office::Worksheet& ws : before.sheets) {
        if (!ws.hasUsedRange() || ws.firstRow != 0) continue;
        int found = 0;
        for (int c = 0; c < ws.cells.columnCount() && found < 2; ++c)
            if (!ws.cells.cell(0, c).empty()) {
                header = ws.cells.cellString(0, c);
                ++found;
            }
        if (found) break;
    }
    ASSERT_NE(header, "");

    TempDir dir("xlsreal");
    const std::string out = dir / "out.xls";
    writeFile(out, "");
    const std::string original = readFile(source);
    FormatEditResult r = deleteColumnsXls(source, out, [&](std::string_view t) { return t == header; });
    ASSERT_EQ(r.status, Status::Changed) << r.reason;
    EXPECT_EQ(readFile(source), original);

    const Sheets after = load(out);
    ASSERT_EQ(after.error, "");
    ASSERT_EQ(after.sheets.size(), before.sheets.size());
    for (size_t s = 0; s < before.sheets.size(); ++s) {
        const auto expected = withoutColumns(before.sheets[s], header);
        const auto seen = withoutColumns(after.sheets[s], "\x01");
        EXPECT_EQ(seen, expected) << "sheet " << before.sheets[s].name;
    }
    expectRowIndexConsistent(workbookStream(out), GetParam());
    if (std::string(GetParam()).rfind("/cn/", 0) == 0) {  // one independent reader is enough here
        const testing::ReadWorkbook xl = testing::readWithXlrd(out);
        EXPECT_TRUE(xl.ok()) << xl.error;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealWorkbooks,
                         ::testing::Values("/cn/户籍.xls", "/cn/名单.xls", "/cn/十二表.xls",
                                           "/workbooks/merged_range.xls", "/workbooks/merge_cells.xls",
                                           "/workbooks/date.xls", "/workbooks/xls_formula.xls",
                                           "/workbooks/sst_continue.xls", "/workbooks/xls_ref_String.xls",
                                           "/workbooks/empty-string.xls", "/workbooks/issue444.xls",
                                           "/workbooks/xls_wrong_decimals.xls"));

}  // namespace
}  // namespace corrivo::editing

namespace corrivo::editing {
namespace {

// `record` inserted before the EOF of sheet `sheet`; the sheets behind it
// move in the stream.
std::string withRecord(std::string stream, int sheet, const std::string& record) {
    const std::vector<Record> recs = records(stream, sheet);
    const size_t at = recs.back().at;
    stream.insert(at, record);
    std::vector<xls::BoundSheet> bound;
    std::string why;
    xls::listBoundSheets(stream, bound, why);
    for (const xls::BoundSheet& b : bound)
        if (b.offset > at) {
            auto* p = reinterpret_cast<uint8_t*>(stream.data()) + b.recordAt + 4;
            const uint32_t v = b.offset + uint32_t(record.size());
            for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
        }
    return stream;
}

std::string rec(uint16_t id, const std::string& data) {
    std::string r;
    r.push_back(char(id & 0xFF));
    r.push_back(char(id >> 8));
    r.push_back(char(data.size() & 0xFF));
    r.push_back(char(data.size() >> 8));
    return r + data;
}

std::string obj(int type, uint16_t flags = 0x6011) {
    std::string d("\x15\x00\x12\x00", 4);
    d += std::string(1, char(type)) + std::string("\x00\x01\x00", 3) + char(flags & 0xFF) + char(flags >> 8) +
         std::string(12, '\0');
    return rec(0x005D, d + std::string(4, '\0'));
}

// An MSODRAWING holding one shape anchored to cells (a shape container with
// a client anchor), as precedes each object's OBJ record.
std::string anchoredShape() {
    std::string anchor("\x00\x00\x10\xF0\x12\x00\x00\x00", 8);
    anchor += std::string("\x01\x00\x02\x00", 4) + std::string(14, '\0');
    std::string shape("\x0F\x00\x04\xF0", 4);
    shape += char(anchor.size()) + std::string(3, '\0') + anchor;
    return rec(0x00EC, shape);
}

// The drop-down arrow Excel draws for an auto-filter (or a validation list):
// a drop-down list object (ot 0x14) that is part of the user interface
// (fUIObj, 0x0100).
std::string filterButton() { return anchoredShape() + obj(0x14, 0x2101); }

void writeCompound(const std::string& path, const std::string& stream) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::string err;
    ASSERT_TRUE(office::writeOleStreams(f, {{"Workbook", stream}}, err)) << err;
    std::fclose(f);
}

struct RefusalCase {
    const char* what;
    int sheet;
    std::string record;
    const char* reason;  // "" when the workbook is changed
};

// A sheet that loses a column may hold only what can be shifted; anything
// else leaves the whole workbook alone with a reason naming sheet and feature.
TEST(XlsColumnDeletionRefusal, WhatCannotBeShiftedLeavesTheWorkbookAlone) {
    const std::string base = workbookStream(kKeywordBook);
    const RefusalCase cases[] = {
        {"a comment", 0, rec(0x001C, std::string("\x01\x00\x01\x00\x00\x00\x01\x00\x01\x00\x00" "a\x00", 13)),
         "工作表“Sheet1”含有批注"},
        {"a locked sheet", 0, rec(0x0012, std::string("\x01\x00", 2)), "工作表“Sheet1”设有工作表保护"},
        {"a picture", 0, obj(0x08), "工作表“Sheet1”含有图形、图片或控件"},
        {"a drawn picture", 0, anchoredShape() + obj(0x08), "工作表“Sheet1”含有图形、图片或控件"},
        {"a shape without an object", 0, anchoredShape(), "工作表“Sheet1”含有图形、图片或控件"},
        // Sheet1 has an auto-filter: its drop-down arrows are named as the reason.
        {"the auto-filter's drop-down buttons", 0, filterButton() + filterButton(),
         "工作表“Sheet1”的自动筛选带有下拉按钮"},
        {"a filter button beside a picture", 0, filterButton() + anchoredShape() + obj(0x08),
         "工作表“Sheet1”含有图形、图片或控件"},
        {"a drop-down control", 0, anchoredShape() + obj(0x14), "工作表“Sheet1”含有图形、图片或控件"},
        {"an array formula across column C", 0,
         rec(0x0221, std::string("\x04\x00\x04\x00\x01\x03\x00\x00\x00\x00\x00\x00\x03\x00\x1E\x01\x00", 17)),
         "跨越被删除列的数组公式"},
        {"a data table", 0, rec(0x0236, std::string(16, '\0')), "模拟运算表"},
        {"an unknown record", 0, rec(0x0123, ""), "无法识别的记录（0x0123）"},
        {"a chart on the other sheet", 1,
         rec(0x0809, std::string("\x00\x06\x20\x00", 4) + std::string(12, '\0')) + rec(0x000A, ""),
         "工作表“Sheet2”含有图表"},
        {"a check box on the other sheet", 1, obj(0x0B), "工作表“Sheet2”含有可能链接到单元格的控件"},
        {"a picture on the other sheet", 1, obj(0x08), ""},
        {"auto-filter buttons on the other sheet", 1, filterButton(), ""},
        {"a drop-down control on the other sheet", 1, anchoredShape() + obj(0x14),
         "工作表“Sheet2”含有可能链接到单元格的控件"},
        {"protection switched off", 0, rec(0x0012, std::string("\x00\x00", 2)), ""},
    };
    for (const RefusalCase& c : cases) {
        TempDir dir("xlsrefuse");
        const std::string source = dir / "book.xls", out = dir / "out.xls";
        writeCompound(source, withRecord(base, c.sheet, c.record));
        writeFile(out, "");
        const std::string original = readFile(source);
        const FormatEditResult r = deleteColumnsXls(source, out, containing("电话"));
        EXPECT_EQ(readFile(source), original) << c.what;
        if (*c.reason == 0) {
            EXPECT_EQ(r.status, Status::Changed) << c.what << ": " << r.reason;
            continue;
        }
        EXPECT_EQ(r.status, Status::Refused) << c.what;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.what << ": " << r.reason;
        ASSERT_EQ(r.sheets.size(), 1u) << c.what;
        EXPECT_EQ(r.sheets[0].sheet, "Sheet1");
    }
}

// An auto-filter's drop-down buttons, as LibreOffice and Excel write them
// (a drawing object per filtered column): on the sheet that would lose a
// column they are the reason it is left alone; on a sheet that keeps its
// columns they stay as they are while another sheet loses a column.
TEST(XlsColumnDeletionAutoFilter, FilterButtonsAreNamedOrKept) {
    const std::string book = CORRIVO_SOURCE_DIR "/tests/editing/data/filter_buttons.xls";
    const std::string original = readFile(book);
    TempDir dir("xlsbuttons");
    const std::string out = dir / "out.xls";
    writeFile(out, "");
    FormatEditResult r = deleteColumnsXls(book, out, containing("电话"));
    EXPECT_EQ(r.status, Status::Refused);
    EXPECT_NE(r.reason.find("工作表“数据”的自动筛选带有下拉按钮"), std::string::npos) << r.reason;

    writeFile(out, "");
    r = deleteColumnsXls(book, out, containing("备注"));
    ASSERT_EQ(r.status, Status::Changed) << r.reason;
    ASSERT_EQ(r.sheets.size(), 1u);
    EXPECT_EQ(r.sheets[0].sheet, "其他");
    const std::string before = workbookStream(book), after = workbookStream(out);
    const auto buttons = recordsWithId(before, 0, 0x005D), keptButtons = recordsWithId(after, 0, 0x005D);
    ASSERT_EQ(buttons.size(), 4u);
    ASSERT_EQ(keptButtons.size(), 4u);
    for (size_t i = 0; i < buttons.size(); ++i) EXPECT_EQ(keptButtons[i].data, buttons[i].data);
    EXPECT_EQ(recordsWithId(after, 0, 0x00EC).size(), recordsWithId(before, 0, 0x00EC).size());
    const Sheets sheets = load(out);
    ASSERT_EQ(sheets.error, "");
    EXPECT_EQ(sheets.sheets.at(1).cells.cellString(0, 1), "金额");
    EXPECT_EQ(sheets.sheets.at(0).cells.cellString(0, 2), "电话");
    EXPECT_EQ(readFile(book), original);
}

// A conditional format on D2:D10 whose rule reads other columns, column B
// ("金额甲") deleted: the rule's tokens name the moved columns (the tRef
// column field's low 14 bits; its relative flags kept), a deleted one
// becomes tRefErr.
TEST(XlsColumnDeletionConditionalFormat, RuleFormulasMoveInTheirTokens) {
    // tRef (value class) with a row and a column field; tInt; tGT.
    auto ref = [](uint16_t row, uint16_t colField) {
        return std::string("\x44", 1) + char(row & 0xFF) + char(row >> 8) + char(colField & 0xFF) +
               char(colField >> 8);
    };
    const std::string gt3("\x1E\x03\x00\x0D", 4);
    const std::string refErr("\x4A\x00\x00\x00\x00", 5);
    struct Case {
        const char* what;
        uint8_t type, op;  // 2: formula rule; 1: cell value rule (op 1: between)
        std::string rgce1, rgce2, want1, want2;
    } cases[] = {
        {"$C2>3 → $B2>3", 2, 0, ref(1, 0x8002) + gt3, "", ref(1, 0x8001) + gt3, ""},
        {"C$2>3 → B$2>3", 2, 0, ref(1, 0x4002) + gt3, "", ref(1, 0x4001) + gt3, ""},
        {"between $C2 and $E2 → $B2 and $D2", 1, 1, ref(1, 0x8002), ref(1, 0x8004), ref(1, 0x8001),
         ref(1, 0x8003)},
        {"$A2>3 stays", 2, 0, ref(1, 0x8000) + gt3, "", ref(1, 0x8000) + gt3, ""},
        {"$B2>3 → #REF!>3", 2, 0, ref(1, 0x8001) + gt3, "", refErr + gt3, ""},
    };
    const std::string base = workbookStream(kKeywordBook);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string cf;
        cf += char(c.type);
        cf += char(c.op);
        cf += char(c.rgce1.size()) + std::string(1, '\0') + char(c.rgce2.size()) + std::string(1, '\0');
        cf += std::string("\xFF\xFF\x3F\x00\x00\x00", 6) + c.rgce1 + c.rgce2;
        const std::string range("\x01\x00\x09\x00\x03\x00\x03\x00", 8);  // D2:D10
        const std::string condfmt =
            rec(0x01B0, std::string("\x01\x00\x00\x00", 4) + range + std::string("\x01\x00", 2) + range) +
            rec(0x01B1, cf);
        TempDir dir("xlscf");
        const std::string source = dir / "book.xls", out = dir / "out.xls";
        writeCompound(source, withRecord(base, 0, condfmt));
        writeFile(out, "");
        const FormatEditResult r = deleteColumnsXls(source, out, containing("金额甲"));
        ASSERT_EQ(r.status, Status::Changed) << r.reason;
        const std::string stream = workbookStream(out);
        const auto formats = recordsWithId(stream, 0, 0x01B0);
        const auto rules = recordsWithId(stream, 0, 0x01B1);
        ASSERT_EQ(formats.size(), 2u);
        ASSERT_EQ(rules.size(), 2u);
        const std::string moved("\x01\x00\x09\x00\x02\x00\x02\x00", 8);  // C2:C10
        EXPECT_EQ(formats[1].data.substr(4), moved + std::string("\x01\x00", 2) + moved);
        const Record& rule = rules[1];
        ASSERT_EQ(rule.data.size(), cf.size());
        EXPECT_EQ(rule.data.substr(0, 12), cf.substr(0, 12));
        EXPECT_EQ(rule.data.substr(12, c.want1.size()), c.want1);
        EXPECT_EQ(rule.data.substr(12 + c.want1.size()), c.want2);
    }
}

// Every .xls of the fixture collection, every header matching: refused,
// failed or rewritten into a workbook that reads back, never a crash, and
// the source is never written.
TEST(XlsColumnDeletionRefusal, EveryFixtureIsHandledOrRefused) {
    for (const std::string& path : fixtureWorkbooks()) {
        TempDir dir("xlssweep");
        const std::string out = dir / "out.xls";
        writeFile(out, "");
        const std::string original = readFile(path);
        const FormatEditResult r = deleteColumnsXls(path, out, [](std::string_view t) { return !t.empty(); });
        EXPECT_EQ(readFile(path), original) << path;
        if (r.status == Status::Changed) {
            const Sheets after = load(out);
            EXPECT_EQ(after.error, "") << path;
        } else if (r.status != Status::Unchanged) {
            EXPECT_FALSE(r.reason.empty()) << path;
        }
        const std::string name = fs::path(path).filename();
        if (name == "biff5_write.xls") {
            EXPECT_EQ(r.status, Status::Refused);
            EXPECT_NE(r.reason.find("5.0/95"), std::string::npos) << r.reason;
        }
        if (name == "too_small.xls" || name == "OOM_alloc3.xls") {
            EXPECT_EQ(r.status, Status::Failed) << name;
        }
        if (name == "xls_cross_sheet_chart.xls" || name == "any_sheets.xls" || name == "issue_385.xls") {
            EXPECT_EQ(r.status, Status::Refused) << name << ": " << r.reason;
        }
    }
}

// Streams and storages beside the workbook stream (document properties, a
// VBA project) come through byte for byte.
TEST(XlsColumnDeletionStorage, OtherStreamsAndStoragesAreCopied) {
    gsf_init();
    TempDir dir("xlsvba");
    const std::string source = dir / "macro.xls", out = dir / "out.xls";
    const std::string stream = workbookStream(kKeywordBook);
    std::map<std::string, std::string> expected = {
        {"\005SummaryInformation", std::string(600, 'S')},
        {"_VBA_PROJECT_CUR/PROJECT", std::string(5000, 'P') + "ID=\"{00000000}\""},
        {"_VBA_PROJECT_CUR/VBA/dir", std::string("\x01\x02\x03", 3) + std::string(97, '\0')},
        {"_VBA_PROJECT_CUR/VBA/Module1", std::string(9000, 'M')},
    };
    {
        GsfOutput* sink = gsf_output_stdio_new(source.c_str(), nullptr);
        GsfOutfile* ole = gsf_outfile_msole_new(sink);
        auto put = [](GsfOutfile* parent, const char* name, const std::string& data) {
            GsfOutput* c = gsf_outfile_new_child(parent, name, FALSE);
            gsf_output_write(c, data.size(), reinterpret_cast<const guint8*>(data.data()));
            gsf_output_close(c);
            g_object_unref(c);
        };
        put(ole, "Workbook", stream);
        put(ole, "\005SummaryInformation", expected["\005SummaryInformation"]);
        GsfOutfile* vba = GSF_OUTFILE(gsf_outfile_new_child(ole, "_VBA_PROJECT_CUR", TRUE));
        put(vba, "PROJECT", expected["_VBA_PROJECT_CUR/PROJECT"]);
        GsfOutfile* inner = GSF_OUTFILE(gsf_outfile_new_child(vba, "VBA", TRUE));
        put(inner, "dir", expected["_VBA_PROJECT_CUR/VBA/dir"]);
        put(inner, "Module1", expected["_VBA_PROJECT_CUR/VBA/Module1"]);
        gsf_output_close(GSF_OUTPUT(inner));
        g_object_unref(inner);
        gsf_output_close(GSF_OUTPUT(vba));
        g_object_unref(vba);
        gsf_output_close(GSF_OUTPUT(ole));
        g_object_unref(ole);
        g_object_unref(sink);
    }
    writeFile(out, "");
    const FormatEditResult r = deleteColumnsXls(source, out, containing("电话"));
    ASSERT_EQ(r.status, Status::Changed) << r.reason;

    std::map<std::string, std::string> seen;
    GsfInput* in = gsf_input_stdio_new(out.c_str(), nullptr);
    ASSERT_TRUE(in);
    GsfInfile* ole = gsf_infile_msole_new(in, nullptr);
    ASSERT_TRUE(ole);
    std::function<void(GsfInfile*, const std::string&)> walk = [&](GsfInfile* dirIn, const std::string& prefix) {
        for (int i = 0; i < gsf_infile_num_children(dirIn); ++i) {
            GsfInput* c = gsf_infile_child_by_index(dirIn, i);
            const std::string name = prefix + gsf_infile_name_by_index(dirIn, i);
            if (GSF_IS_INFILE(c) && gsf_infile_num_children(GSF_INFILE(c)) >= 0) {
                walk(GSF_INFILE(c), name + "/");
            } else {
                std::string data(size_t(gsf_input_size(c)), '\0');
                gsf_input_read(c, data.size(), reinterpret_cast<guint8*>(data.data()));
                seen[name] = data;
            }
            g_object_unref(c);
        }
    };
    walk(ole, "");
    g_object_unref(ole);
    g_object_unref(in);
    ASSERT_EQ(seen.count("Workbook"), 1u);
    EXPECT_NE(seen["Workbook"], stream);
    seen.erase("Workbook");
    EXPECT_EQ(seen, expected);
}

// Which columns go: row 1 only, right up to the last used column when the
// used range starts right of column A, each column tested once.
TEST(XlsColumnDeletionHeaders, RowOneDecidesAcrossTheWholeUsedRange) {
    TempDir dir("xlsheaders");
    const std::string source = dir / "headers.xls", out = dir / "out.xls";
    Table shifted(2, 8), second(2, 1);
    const char* headers[] = {"", "", "编号", "姓 名", "员工姓名", "电话", "姓名电话", "备注"};
    for (int c = 0; c < 8; ++c) {
        shifted.setCell(0, c, headers[c]);
        if (c >= 2) shifted.setCell(1, c, "v" + std::to_string(c));
    }
    second.setCell(1, 0, "姓名");  // a header in row 2 is no header
    ASSERT_TRUE(office::writeXls(source, {{"右移", &shifted}, {"第二行", &second}}, nullptr).ok());
    writeFile(out, "");
    // Spaces removed, then any keyword contained.
    auto matcher = [](std::string_view text) {
        std::string t;
        for (char ch : text)
            if (ch != ' ') t.push_back(ch);
        return t.find("姓名") != std::string::npos || t.find("电话") != std::string::npos;
    };
    const FormatEditResult r = deleteColumnsXls(source, out, matcher);
    ASSERT_EQ(r.status, Status::Changed) << r.reason;
    ASSERT_EQ(r.sheets.size(), 1u);
    EXPECT_EQ(r.sheets[0].sheet, "右移");
    EXPECT_EQ(r.sheets[0].columnsDeleted, 4);
    const Sheets after = load(out);
    ASSERT_EQ(after.error, "");
    const office::Worksheet& ws = after.sheets.at(0);
    EXPECT_EQ(ws.firstColumn, 2);
    ASSERT_EQ(ws.cells.columnCount(), 2);
    EXPECT_EQ(ws.cells.cellString(0, 0), "编号");
    EXPECT_EQ(ws.cells.cellString(0, 1), "备注");
    EXPECT_EQ(ws.cells.cellString(1, 1), "v7");
    EXPECT_EQ(after.sheets.at(1).cells.cellString(0, 0), "姓名");

    // Nothing matching: nothing to write.
    writeFile(out, "");
    EXPECT_EQ(deleteColumnsXls(source, out, containing("地址")).status, Status::Unchanged);
}

}  // namespace
}  // namespace corrivo::editing
