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
    print(" xf", [s.cell_xf_index(0, c) for c in range(s.ncols)])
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
 xf [17, 17, 17, 17, 17, 17]
sheet Sheet2
  ['说明']
  ['']
  ['']
  [23]
 merged []
 widths []
 links []
 xf [18]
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

// With nothing to delete, the rewrite walks every record and recomputes
// every offset; written by Excel or LibreOffice, the stream must come back
// unchanged, so the INDEX and DBCELL arithmetic matches theirs.
TEST(WorkbookStreamEditTest, NothingDeletedGivesTheSameStream) {
    int checked = 0;
    for (const std::string& path : fixtureWorkbooks()) {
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
    const testing::ReadWorkbook xl = testing::readWithXlrd(out);
    EXPECT_TRUE(xl.ok()) << xl.error;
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
