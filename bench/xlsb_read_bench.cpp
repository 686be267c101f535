// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a 200,000-row × 10-column binary workbook (.xlsb) against reading
// the same cells from an .xlsx with the .xlsx reader.
//
// Both files are generated once from the same rows (a register of names,
// IDs, phone numbers, amounts in #,##0.00 and dates in yyyy-mm-dd) and cached
// in $CORRIVO_BENCH_DIR (default: the working directory): the .xlsx with
// libxlsxwriter, the .xlsb record by record as Excel writes it (shared
// strings, RK numbers where they fit, BrtCellReal otherwise).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "office/Codepage.h"
#include "office/XlsbReader.h"
#include "office/XlsxReader.h"

namespace {

// Each writer also puts a header row at index 0, so each generated file holds kRows + 1 rows of
// kColumns cells.
constexpr int kRows = 200000;
constexpr int kColumns = 10;

std::string benchFile(const char* name) {
    const char* dir = std::getenv("CORRIVO_BENCH_DIR");
    return std::string(dir && *dir ? dir : ".") + "/" + name;
}

// A missing file and a zero-byte file both count as absent, so an empty file left by an
// interrupted run is generated again rather than read.
bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// A 64-bit linear congruential generator that returns the top 31 bits of its state. Its fixed
// starting state gives every run the same sequence.
struct Lcg {
    uint64_t state = 20130514;
    uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(state >> 33);
    }
};

// One cell of the generated register: text, or a number with a style
// (0 General, 1 #,##0.00, 2 yyyy-mm-dd).
struct Cell {
    std::string text;
    double number = 0;
    int style = 0;
    bool isText = true;
};

// Row 0 is the header and draws nothing from rng. Every other row draws in one fixed order, so two
// passes over rows 0..kRows, each with a fresh Lcg, produce identical cells. Adding, removing or
// reordering a draw changes every later row in both files.
std::vector<Cell> makeRow(int r, Lcg& rng) {
    static const char* surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴", "徐", "孙", "马", "朱", "胡", "郭"};
    static const char* given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明", "超", "秀英", "桂英", "建华"};
    static const char* cities[] = {"北京市海淀区", "上海市浦东新区", "广州市天河区", "深圳市南山区", "杭州市西湖区", "南京市鼓楼区", "成都市武侯区", "武汉市洪山区"};
    static const char* departments[] = {"财务部", "人事部", "市场部", "研发部", "行政部", "销售部", "客服部", "法务部"};
    static const char* notes[] = {"", "已核对", "待补充材料", "新增", "重复登记，请核实", "迁出"};
    static const char* headers[kColumns] = {"序号", "姓名", "身份证号", "电话", "住址", "金额", "登记日期", "部门", "编号", "备注"};
    std::vector<Cell> row(kColumns);
    if (r == 0) {
        for (int c = 0; c < kColumns; ++c) row[size_t(c)].text = headers[c];
        return row;
    }
    auto number = [](double v, int style) { Cell c; c.number = v; c.style = style; c.isText = false; return c; };
    char buf[128];
    row[0] = number(r, 0);
    std::snprintf(buf, sizeof buf, "%s%s", surnames[rng.next() % 16], given[rng.next() % 20]);
    row[1].text = buf;
    std::snprintf(buf, sizeof buf, "%06u%04u%02u%02u%04u", 110101 + rng.next() % 400000, 1950 + rng.next() % 60,
                  1 + rng.next() % 12, 1 + rng.next() % 28, rng.next() % 10000);
    row[2].text = buf;
    // These values are around 1.3e10, which is too large for the integer record, so the .xlsb
    // writer stores them as doubles.
    row[3] = number(13000000000.0 + rng.next() % 999999999, 0);
    std::snprintf(buf, sizeof buf, "%s%u号", cities[rng.next() % 8], 1 + rng.next() % 999);
    row[4].text = buf;
    row[5] = number((rng.next() % 10000000) / 100.0, 1);
    row[6] = number(36526 + rng.next() % 9000, 2);
    row[7].text = departments[rng.next() % 8];
    std::snprintf(buf, sizeof buf, "A%07d", r);
    row[8].text = buf;
    row[9].text = notes[rng.next() % 6];
    return row;
}

// Writes to path.tmp and renames only after workbook_close succeeds, so path never names a
// half-written workbook. formats[0] stays null, which libxlsxwriter treats as the default format,
// so style 0 cells are written without a format.
bool writeXlsx(const std::string& path) {
    const std::string temp = path + ".tmp";
    lxw_workbook* wb = workbook_new(temp.c_str());
    if (!wb) return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, "户籍");
    lxw_format* formats[3] = {nullptr, workbook_add_format(wb), workbook_add_format(wb)};
    format_set_num_format(formats[1], "#,##0.00");
    format_set_num_format(formats[2], "yyyy-mm-dd");
    Lcg rng;
    for (int r = 0; r <= kRows; ++r) {
        const std::vector<Cell> row = makeRow(r, rng);
        for (int c = 0; c < kColumns; ++c) {
            const Cell& cell = row[size_t(c)];
            // Empty note texts are skipped, which leaves those cells blank, as the .xlsb writer
            // also does.
            if (!cell.isText)
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), cell.number, formats[cell.style]);
            else if (!cell.text.empty())
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), cell.text.c_str(), nullptr);
        }
    }
    if (workbook_close(wb) != LXW_NO_ERROR) return false;
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Record writing for the .xlsb parts.
struct Records {
    // Fields are appended little-endian. record() appends one buffer as the body of a record in
    // another buffer.
    std::string bytes;
    void u8(uint8_t v) { bytes.push_back(char(v)); }
    void u16(uint16_t v) { u8(uint8_t(v)), u8(uint8_t(v >> 8)); }
    void u32(uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); }
    // Copies the bits of the double and writes the low 32 bits first.
    void f64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        u32(uint32_t(bits)), u32(uint32_t(bits >> 32));
    }
    // Writes a 32-bit count of UTF-16 code units, then the units. For example, "户籍" is written as
    // a count of 2 followed by two 16-bit units.
    void wide(const std::string& utf8) {
        std::u16string units;
        corrivo::office::utf8ToUtf16(units, utf8);
        u32(uint32_t(units.size()));
        for (char16_t c : units) u16(uint16_t(c));
    }
    // Type and size are each written in 7-bit groups, low group first, with 0x80 set on every byte
    // except the last. A size of 300 becomes 0xAC 0x02, a type of 0x81 becomes 0x81 0x01, and a
    // type of 0x07 is the single byte 0x07.
    void header(uint32_t type, size_t size) {
        do {
            uint8_t b = type & 0x7F;
            type >>= 7;
            if (type) b |= 0x80;
            u8(b);
        } while (type);
        do {
            uint8_t b = size & 0x7F;
            size >>= 7;
            if (size) b |= 0x80;
            u8(b);
        } while (size);
    }
    void record(uint32_t type, const Records& data) {
        header(type, data.bytes.size());
        bytes += data.bytes;
    }
};

// Builds the sheet, shared-string, style and workbook parts in memory as record streams, then zips
// them together with the relationship XML. Records with empty bodies open and close sections. Each
// cell record refers to its text by shared-string index and to its style by position in the xf
// list written further down.
bool writeXlsb(const std::string& path) {
    Records sheet, strings;
    std::unordered_map<std::string, uint32_t> index;
    std::vector<std::string> table;
    Lcg rng;
    sheet.record(0x0081, Records());
    sheet.record(0x0091, Records());
    for (int r = 0; r <= kRows; ++r) {
        const std::vector<Cell> row = makeRow(r, rng);
        Records h;
        // This record goes before the cells of row r. Its first field is the row index.
        h.u32(uint32_t(r)), h.u32(0), h.u16(0x12C), h.u8(0), h.u8(0), h.u32(0);
        sheet.record(0x0000, h);
        for (int c = 0; c < kColumns; ++c) {
            const Cell& cell = row[size_t(c)];
            Records d;
            // Column index, then style index. Style values 0, 1 and 2 are positions in the three
            // xf records written below.
            d.u32(uint32_t(c)), d.u32(uint32_t(cell.style));
            if (cell.isText) {
                // An empty text writes no record, and d is dropped.
                if (cell.text.empty()) continue;
                // Repeated text keeps the index it got the first time. table receives each new
                // string in index order, so table[i] is the string whose index is i.
                auto [it, added] = index.emplace(cell.text, uint32_t(table.size()));
                if (added) table.push_back(cell.text);
                d.u32(it->second);
                sheet.record(0x0007, d);
            } else if (cell.number == double(int32_t(cell.number)) && std::abs(cell.number) < (1 << 29)) {
                d.u32((uint32_t(int32_t(cell.number)) << 2) | 2);
                sheet.record(0x0002, d);
            } else {
                d.f64(cell.number);
                sheet.record(0x0005, d);
            }
        }
    }
    sheet.record(0x0092, Records());
    sheet.record(0x0082, Records());
    Records count;
    // Both counts are the number of distinct strings.
    count.u32(uint32_t(table.size())), count.u32(uint32_t(table.size()));
    strings.record(0x009F, count);
    for (const std::string& s : table) {
        Records item;
        item.u8(0), item.wide(s);
        strings.record(0x0013, item);
    }
    strings.record(0x00A0, Records());

    Records styles, fmt1, fmt2;
    // Format ids 164 and 165 are defined here and are referenced by xf records 1 and 2.
    fmt1.u16(164), fmt1.wide("#,##0.00");
    fmt2.u16(165), fmt2.wide("yyyy-mm-dd");
    styles.record(0x002C, fmt1);
    styles.record(0x002C, fmt2);
    Records xfs;
    xfs.u32(3);
    styles.record(0x0269, xfs);
    // The order of the xf records must match the style values in Cell: position 0 is General, 1 is
    // 164, and 2 is 165.
    for (uint16_t id : {0, 164, 165}) {
        Records xf;
        xf.u16(0), xf.u16(id), xf.bytes.append(12, '\0');
        styles.record(0x002F, xf);
    }
    styles.record(0x026A, Records());

    Records book, sh;
    sh.u32(0), sh.u32(1), sh.wide("rId1"), sh.wide("户籍");
    book.record(0x009C, sh);

    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.bin\"/></Relationships>";
    const std::string bookRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "worksheet\" Target=\"worksheets/sheet1.bin\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "sharedStrings\" Target=\"sharedStrings.bin\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "styles\" Target=\"styles.bin\"/></Relationships>";
    const std::string temp = path + ".tmp";
    int error = 0;
    zip_t* z = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    const std::pair<const char*, const std::string*> parts[] = {
        {"_rels/.rels", &rels},           {"xl/_rels/workbook.bin.rels", &bookRels},
        {"xl/workbook.bin", &book.bytes}, {"xl/worksheets/sheet1.bin", &sheet.bytes},
        {"xl/styles.bin", &styles.bytes}, {"xl/sharedStrings.bin", &strings.bytes}};
    // Because the last argument of zip_source_buffer is 0, libzip does not take ownership of the
    // buffers. They are locals that must stay alive until zip_close, which is when they are read.
    for (const auto& [name, data] : parts) {
        zip_source_t* s = zip_source_buffer(z, data->data(), data->size(), 0);
        if (!s || zip_file_add(z, name, s, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_discard drops the archive without writing anything under the temp name.
            zip_discard(z);
            return false;
        }
    }
    if (zip_close(z) != 0) return false;
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Each iteration opens the file with a fresh reader and loads every sheet, so opening and parsing
// are both timed. cells is reset in each pass and counts the grid area, rowCount × columnCount,
// including empty cells. kIsIterationInvariantRate multiplies that count by the number of
// iterations and divides by elapsed time, which gives cells per second.
template <class Reader>
void readAll(benchmark::State& state, const std::string& path) {
    long long cells = 0;
    for (auto _ : state) {
        Reader reader;
        corrivo::office::OfficeStatus status = reader.open(path, nullptr);
        if (!status) {
            state.SkipWithError(status.reason.c_str());
            return;
        }
        cells = 0;
        for (int i = 0; i < reader.sheetCount(); ++i) {
            corrivo::office::Worksheet sheet;
            status = reader.loadSheet(i, sheet, nullptr);
            if (!status) {
                state.SkipWithError(status.reason.c_str());
                return;
            }
            cells += (long long)sheet.cells.rowCount() * sheet.cells.columnCount();
            benchmark::DoNotOptimize(sheet);
        }
    }
    state.counters["cells"] = double(cells);
    state.counters["cells/s"] = benchmark::Counter(double(cells), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_XlsbRead(benchmark::State& state) {
    const std::string path = benchFile("xlsb_read_200k.xlsb");
    // If the file has to be generated, that happens before the timed loop, so generation is never
    // measured.
    if (!exists(path) && !writeXlsb(path)) return state.SkipWithError("could not generate the .xlsb");
    readAll<corrivo::office::XlsbReader>(state, path);
}
BENCHMARK(BM_XlsbRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same cells as an .xlsx, through the .xlsx reader.
void BM_XlsbTwinXlsxRead(benchmark::State& state) {
    const std::string path = benchFile("xlsb_read_200k_twin.xlsx");
    if (!exists(path) && !writeXlsx(path)) return state.SkipWithError("could not generate the .xlsx");
    readAll<corrivo::office::XlsxReader>(state, path);
}
BENCHMARK(BM_XlsbTwinXlsxRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
