// SPDX-License-Identifier: GPL-3.0-or-later
// Text lists: encodings, separators, quoting, verbatim cells, bounds and
// refusals, from the small files in data/lists (made by a script in the
// encodings exports use) and from bytes written here.
#include "office/TextListReader.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>

#include "engine/Utf8.h"
#include "import/ImportTestSupport.h"
#include "office/WorkbookReader.h"
#include "support/TextEncoding.h"

namespace corrivo::office {
namespace {

using namespace std::string_literals;

using testing::Rows;
using testing::encode;
using testing::texts;

const std::filesystem::path kLists = std::filesystem::path(CORRIVO_SOURCE_DIR) / "tests/office/data/lists";

struct Loaded {
    OfficeStatus status;
    std::string name;
    Rows rows;
    int firstRow = -1, firstColumn = -1;
};

Loaded readPath(const std::string& path) {
    Loaded out;
    auto reader = openWorkbook(path, nullptr, out.status);
    if (!reader) return out;
    EXPECT_EQ(reader->sheetCount(), 1);
    out.name = reader->sheetName(0);
    Worksheet sheet;
    out.status = reader->loadSheet(0, sheet, nullptr);
    out.rows = texts(sheet.cells);
    out.firstRow = sheet.firstRow;
    out.firstColumn = sheet.firstColumn;
    return out;
}

Loaded readBytes(const std::string& bytes, bool csv = true, TextListLimits limits = {}) {
    Loaded out;
    TextListReader reader(limits);
    out.status = reader.openMemory(bytes, "t", csv);
    if (!out.status) return out;
    Worksheet sheet;
    out.status = reader.loadSheet(0, sheet, nullptr);
    out.rows = texts(sheet.cells);
    out.firstRow = sheet.firstRow;
    out.firstColumn = sheet.firstColumn;
    return out;
}

TEST(TextList, Gb18030FileKeepsIdsZerosNumbersAndFormulasVerbatim) {
    const Loaded l = readPath((kLists / "gb18030.csv").string());
    ASSERT_TRUE(l.status) << l.status.reason;
    EXPECT_EQ(l.name, "gb18030");
    EXPECT_EQ(l.rows, (Rows{{"身份证号", "姓名", "编号", "金额", "备注"},
                            {"110101199003071234", "张三", "00123", "1,234.50", "𠮟责"},
                            {"44030419851201567X", "李四", "007", "1.10101E+17", "=1+1"}}));
}

TEST(TextList, Utf16WithBomAndTabsUnderTxtAndCsvNames) {
    const Rows expected{{"姓名", "身份证号", "状态"},
                        {"王五", "000123456789012345", "TRUE"},
                        {"赵六", "  spaces  ", "\"引号\"内"}};
    for (const char* name : {"unicode.txt", "unicode-text.csv"}) {
        SCOPED_TRACE(name);
        const Loaded l = readPath((kLists / name).string());
        ASSERT_TRUE(l.status) << l.status.reason;
        EXPECT_EQ(l.rows, expected);
    }
}

TEST(TextList, QuotedLineBreaksSeparatorsAndQuotesStayInOneCellRaggedRowsPadded) {
    const Loaded l = readPath((kLists / "quoted.csv").string());
    ASSERT_TRUE(l.status) << l.status.reason;
    EXPECT_EQ(l.rows, (Rows{{"id", "地址", "说明"},
                            {"001", "北京市\n海淀区", "他说\"好\",然后走了"},
                            {"002", "a\nb", ""},
                            {"003", "", ""}}));
}

TEST(TextList, EncodingIsChosenByBomThenUtf8ThenGb18030) {
    TextListReader reader;
    const struct {
        std::string bytes;
        TextEncoding encoding;
        std::string first;
    } cases[] = {
        {"\xEF\xBB\xBF" "a,b", TextEncoding::Utf8Bom, "a"},
        {"\xFF\xFE" "a\0,\0b\0"s, TextEncoding::Utf16Le, "a"},
        {"\xFE\xFF\0a\0,\0b"s, TextEncoding::Utf16Be, "a"},
        {"名单,b", TextEncoding::Utf8, "名单"},
        {"\xC3\xFB\xB5\xA5,b", TextEncoding::Gb18030, "名单"},                 // GBK 名单
        {"\x95\x34\xB0\x31,b", TextEncoding::Gb18030, "\xF0\xA0\xAE\x9F"},  // four-byte 𠮟
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(reader.openMemory(c.bytes, "t", true));
        EXPECT_EQ(reader.encoding(), c.encoding);
        Worksheet sheet;
        ASSERT_TRUE(reader.loadSheet(0, sheet, nullptr));
        EXPECT_EQ(sheet.cells.cellString(0, 0), c.first);
        EXPECT_EQ(sheet.cells.cellString(0, 1), "b");
    }
}

TEST(TextList, SeparatorFollowsExtensionAndTheFirstLineOfACsv) {
    const struct {
        const char* bytes;
        bool csv;
        Rows rows;
    } cases[] = {
        // .csv: comma, unless the first line has a TAB and no comma outside quotes.
        {"a,b\tc\n1,2\n", true, {{"a", "b\tc"}, {"1", "2"}}},
        {"a\tb\n1,5\t2\n", true, {{"a", "b"}, {"1,5", "2"}}},
        {"\"x,y\"\tb\n1\t2\n", true, {{"x,y", "b"}, {"1", "2"}}},
        {"\"x\ty\",b\n", true, {{"x\ty", "b"}}},
        // .tsv and .txt: TAB always.
        {"a,b\tc\n", false, {{"a,b", "c"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Loaded l = readBytes(c.bytes, c.csv);
        ASSERT_TRUE(l.status) << l.status.reason;
        EXPECT_EQ(l.rows, c.rows);
    }
}

TEST(TextList, QuotingAndLineEnds) {
    const struct {
        const char* bytes;
        Rows rows;
    } cases[] = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\rc,d", {{"a", "b"}, {"c", "d"}}},                  // lone CR ends a row
        {"\"a\r\nb\",c\n", {{"a\nb", "c"}}},                      // CR LF in quotes is one line break
        {"\"a\"\"b\",\"\",c\n", {{"a\"b", "", "c"}}},              // doubled quote; "" is empty
        {"\"ab\"cd,e\n", {{"abcd", "e"}}},                        // text after the closing quote kept
        {"ab\"c,d\n", {{"ab\"c", "d"}}},                          // a quote inside a field is text
        {" \"a\" ,b\n", {{" \"a\" ", "b"}}},                      // not quoted: starts with a space
        {"\"a\nb\n\nc\",d\ne\n", {{"a\nb\n\nc", "d"}, {"e", ""}}},  // a quote closed lines later
        {"a,b,\n", {{"a", "b"}}},                                 // trailing separator: empty last cell
        {"a\n\n\nb\n", {{"a"}, {""}, {""}, {"b"}}},               // empty lines inside stay rows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Loaded l = readBytes(c.bytes);
        ASSERT_TRUE(l.status) << l.status.reason;
        EXPECT_EQ(l.rows, c.rows);
    }
}

TEST(TextList, TableIsTheUsedRange) {
    const Loaded l = readBytes("\n\n,,x,\n,,,y\n\n\n");
    ASSERT_TRUE(l.status) << l.status.reason;
    EXPECT_EQ(l.rows, (Rows{{"x", ""}, {"", "y"}}));
    EXPECT_EQ(l.firstRow, 2);
    EXPECT_EQ(l.firstColumn, 2);

    const Loaded empty = readBytes("\n,,\n");
    ASSERT_TRUE(empty.status);
    EXPECT_EQ(empty.rows, (Rows{{""}}));
    EXPECT_EQ(empty.firstRow, -1);
}

TEST(TextList, EmptyFileIsAnEmptyTable) {
    testing::TempDir dir;
    testing::writeFile(dir / "空.csv", "");
    const Loaded l = readPath(dir / "空.csv");
    ASSERT_TRUE(l.status) << l.status.reason;
    EXPECT_EQ(l.rows, (Rows{{""}}));
}

// A quote that no later quote closes would put every row after it into one
// cell: the list is refused, naming the line where the quote opened, in
// whatever encoding the file has.
TEST(TextList, QuoteLeftOpenIsRefusedNamingItsLine) {
    const struct {
        const char* name;
        std::string text;  // UTF-8
        bool csv;
        int line, lastLine;
    } cases[] = {
        {"first line", "\"姓名,身份证号\n张三,1\n李四,2\n", true, 1, 3},
        {"middle", "姓名,编号\n张三,\"1\n李四,2\n王五,3\n", true, 2, 4},
        {"last line", "姓名,编号\n张三,1\n李四,\"2", true, 3, 3},
        {"last line ending in a line break", "姓名,编号\n张三,\"1\r\n", true, 2, 2},
        {"TAB list", "姓名\t编号\n张三\t\"1\n李四\t2\n", false, 2, 3},
        {"after a closed quote over two lines", "a,\"x\ny\"\nb,\"开\nc\n", true, 3, 4},
        {"doubled quote, never closed", "a,\"b\"\"\n", true, 1, 1},
        {"lone CR line ends", "a\r\"b\rc", true, 2, 3},
    };
    const struct {
        const char* encoding;
        std::string bom;
    } encodings[] = {{"UTF-8", ""}, {"GB18030", ""}, {"UTF-16LE", "\xFF\xFE"}, {"UTF-16BE", "\xFE\xFF"}};
    for (const auto& c : cases) {
        const std::string expected =
            "文本名单已损坏或不完整：第 " + std::to_string(c.line) + " 行的引号没有结束，" +
            (c.lastLine > c.line ? "直到文件末尾（第 " + std::to_string(c.lastLine) + " 行）都没有与它配对的引号"
                                 : std::string("到文件末尾都没有与它配对的引号"));
        for (const auto& e : encodings) {
            SCOPED_TRACE(std::string(c.name) + " in " + e.encoding);
            const Loaded l = readBytes(encode(c.text, e.encoding, e.bom), c.csv);
            EXPECT_EQ(l.status.error, OfficeError::Damaged);
            EXPECT_EQ(l.status.reason, expected);
        }
    }
    // The same through a file, as an import opens it.
    testing::TempDir dir;
    testing::writeFile(dir / "名单.csv", encode("姓名,编号\n张三,\"1\n李四,2\n", "GB18030"));
    const Loaded l = readPath(dir / "名单.csv");
    EXPECT_EQ(l.status.reason, "文本名单已损坏或不完整：第 2 行的引号没有结束，直到文件末尾（第 3 行）都没有与它配对的引号");
}

// Lines of UTF-8 text of uneven lengths, as a register has them.
std::string utf8Lines(int n) {
    std::string out;
    const char* names[] = {"张三", "李四光", "王", "欧阳修文"};
    for (int i = 0; i < n; ++i) out += std::string(names[i % 4]) + "," + std::to_string(i) + ",男\n";
    return out;
}

// Files no encoding reads whole name the line and byte of the first fault of
// the encoding that fits best; binary files stay binary.
TEST(TextList, BadBytesAreNamedByLineAndByte) {
    const std::string head = "姓名,编号,性别\n" + utf8Lines(9);  // lines 1-10
    const std::string gbkRow = encode("王五,11,女\n", "GB18030");
    const std::string gbkHead = encode("姓名,编号\n张三,1\n", "GB18030");
    auto says = [](const std::string& how, int line, size_t byte, const std::string& encoding, bool mixed) {
        return "文本名单中有无效的字节：" + how + "，第 " + std::to_string(line) + " 行（文件的第 " +
               std::to_string(byte) + " 个字节）起的字节不是有效的 " + encoding +
               (mixed ? "，可能混入了其他编码的文字" : "");
    };
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        // One GBK row in a UTF-8 list: the row, not where GB18030 stumbles.
        {"GBK row in UTF-8", head + gbkRow + utf8Lines(30), says("文件大体按 UTF-8 编码", 11, head.size() + 1, "UTF-8", true)},
        // One UTF-8 row in a GBK list: GB18030 reads "李四," and the first
        // two bytes of "男" (E7 94), not the third (B7) with the comma.
        {"UTF-8 row in GBK", gbkHead + "李四,男,2\n" + encode("王五,3\n赵六,4\n", "GB18030"),
         says("文件大体按 GB18030（GBK）编码", 3, gbkHead.size() + 7 + 2 + 1, "GB18030", true)},
        {"stray byte", "a,b\r\nc,\xFF\n", says("文件大体按 UTF-8 编码", 2, 8, "UTF-8", true)},
        {"UTF-8 mark", "\xEF\xBB\xBF" "a\nb\xFF", says("文件以 UTF-8 标记开头", 2, 7, "UTF-8", true)},
        {"UTF-16 mark, unpaired surrogate", "\xFF\xFE" "a\0\n\0\x00\xD8" "b\0"s,
         says("文件以 UTF-16 标记开头", 2, 7, "UTF-16", false)},
        {"UTF-16 mark, odd byte count", "\xFF\xFE" "a\0\n\0b"s, says("文件以 UTF-16 标记开头", 2, 7, "UTF-16", false)},
        {"UTF-16 without mark, cut short", encode("名,单\n张三,1\n", "UTF-16LE") + "x",
         says("文件是没有标记的 UTF-16（LE）文本", 3, 19, "UTF-16", false)},
        {"NUL bytes", "a,b\0c"s, "不是文本文件：开头 64 KiB 中含有空字符（NUL），这是二进制文件"},
        {"NUL units", "a\0,\0\0\0b\0"s, "不是文本文件：开头 64 KiB 中含有空字符（NUL），这是二进制文件"},
        {"controls", "a\0\x01\0\n\0"s, "不是文本文件：开头 64 KiB 中含有空字符（NUL），这是二进制文件"},
        // 8-bit text with one stray NUL after a line break is not UTF-16.
        {"stray NUL", std::string(64, 'a') + "\n\0"s + "b,c\n", "不是文本文件：开头 64 KiB 中含有空字符（NUL），这是二进制文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = readBytes(c.bytes);
        EXPECT_EQ(l.status.reason, c.reason);
        EXPECT_EQ(l.status.error, c.reason.find("二进制") != std::string::npos ? OfficeError::NotAWorkbook
                                                                              : OfficeError::Damaged);
    }
}

// GB18030 as the system's iconv decodes it, whole: the text it gives, or the
// offset of the first sequence it cannot read.
struct IconvResult {
    bool ok = false;
    std::string text;
    size_t at = 0;
};
IconvResult iconvGb18030(const std::string& bytes) {
    IconvResult r;
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    r.ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1);
    r.at = size_t(in - bytes.data());
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    r.text = out;
    return r;
}

// The reader decodes GB18030 through a table of the two-byte codes and hands
// every other sequence to iconv: each two-byte code, four-byte codes of the
// BMP and beyond, and bad or cut-short sequences come out as iconv says.
TEST(TextList, Gb18030IsDecodedExactlyAsIconvDoes) {
    // Every two-byte code, one lead byte per row, in cells of ten codes.
    std::string list;
    std::vector<std::vector<std::string>> expected;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        std::string row, cell;
        std::vector<std::string> cells;
        int inCell = 0;
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string pair{char(lead), char(trail)};
            if (!iconvGb18030(pair).ok) continue;  // not a character of this iconv
            cell += pair;
            if (++inCell == 10) {
                cells.push_back(cell);
                cell.clear();
                inCell = 0;
            }
        }
        if (!cell.empty()) cells.push_back(cell);
        std::vector<std::string> decoded;
        for (size_t i = 0; i < cells.size(); ++i) {
            row += (i ? "," : "") + cells[i];
            decoded.push_back(iconvGb18030(cells[i]).text);
        }
        list += row + "\r\n";
        expected.push_back(decoded);
    }
    // Four-byte codes: U+0080, U+FFFF, U+10000, U+10FFFF, 㐀 (U+3400).
    const std::string four = "\x81\x30\x81\x30" "\x84\x31\xA4\x39" "\x90\x30\x81\x30" "\xE3\x32\x9A\x35" "\x81\x39\xEE\x39";
    ASSERT_TRUE(iconvGb18030(four).ok);
    list += "a" + four + "b,\xD5\xC5" + four + "\n";
    expected.push_back({"a" + iconvGb18030(four).text + "b", iconvGb18030("\xD5\xC5" + four).text});
    const Loaded l = readBytes(list);
    ASSERT_TRUE(l.status) << l.status.reason;
    ASSERT_EQ(l.rows.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
        SCOPED_TRACE(r);
        for (size_t c = 0; c < expected[r].size(); ++c) EXPECT_EQ(l.rows[r][c], expected[r][c]);
    }

    // A GBK list with one bad or cut sequence: named at the offset where
    // iconv stops.
    const std::string gbk = encode("姓名,编号\n张三,1\n李四,2\n王五,3\n", "GB18030");
    const std::string tail = encode("\n赵六,4\n", "GB18030");
    const std::string bad[] = {"\x81\x20", "\x80", "\xFF", "\x81\x30\x20\x30", "\xA1", "\x81\x30\x81"};
    for (const std::string& b : bad) {
        for (const bool atEnd : {false, true}) {
            const std::string bytes = gbk + "\xD5\xC5" + b + (atEnd ? "" : tail);
            const IconvResult ref = iconvGb18030(bytes);
            SCOPED_TRACE(::testing::PrintToString(bytes.substr(gbk.size())));
            ASSERT_FALSE(ref.ok);
            const Loaded bl = readBytes(bytes);
            EXPECT_NE(bl.status.reason.find("（文件的第 " + std::to_string(ref.at + 1) + " 个字节）起的字节不是有效的 GB18030"),
                      std::string::npos)
                << bl.status.reason;
        }
    }
}

// Random byte strings that mix ASCII letters, two-byte and four-byte codes,
// lead bytes without their trail and bytes GB18030 never uses: the reader
// gives iconv's text when iconv reads the whole string, and refuses it when
// iconv cannot, naming iconv's offset whenever it judges the file GB18030.
TEST(TextList, Gb18030DecodingMatchesIconvOnRandomBytes) {
    std::mt19937 rng(2718);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int pieces = 1 + pick(24);
        for (int i = 0; i < pieces; ++i) {
            switch (pick(7)) {
                case 0: bytes += char('a' + pick(26)); break;
                case 1:
                case 2: bytes += {char(0x81 + pick(126)), char(0x40 + pick(191))}; break;  // may be 7F or FF
                case 3: bytes += {char(0x81 + pick(126)), char(0x30 + pick(10)), char(0x81 + pick(126)), char(0x30 + pick(10))}; break;
                case 4: bytes += char(0x80 + pick(128)); break;  // a lone high byte
                case 5: bytes += {char(0x81 + pick(126)), char(0x30 + pick(10))}; break;  // a cut four-byte code
                default: bytes += "\xD5\xC5"; break;
            }
        }
        if (utf8::isValid(bytes)) continue;  // read as UTF-8, not GB18030
        SCOPED_TRACE(::testing::PrintToString(bytes));
        const IconvResult ref = iconvGb18030(bytes);
        const Loaded l = readBytes(bytes);
        if (ref.ok) {
            ASSERT_TRUE(l.status) << l.status.reason;
            ASSERT_EQ(l.rows.size(), 1u);
            EXPECT_EQ(l.rows[0][0], ref.text);
        } else {
            ASSERT_FALSE(l.status);
            if (l.status.reason.find("GB18030（GBK）") != std::string::npos) {
                EXPECT_NE(l.status.reason.find("（文件的第 " + std::to_string(ref.at + 1) + " 个字节）"), std::string::npos)
                    << l.status.reason;
            }
        }
    }
}

// UTF-16 without a byte order mark (as some programs export "Unicode text")
// is read, in either byte order, Chinese characters whose low byte is 0
// (一 U+4E00) included.
TEST(TextList, Utf16WithoutMarkIsRead) {
    const std::string text = "姓名\t编号\r\n一二\t001\r\n王五\t\"a,b\"\r\n";
    for (const auto& [encoding, expected] : {std::pair{"UTF-16LE", TextEncoding::Utf16Le},
                                             std::pair{"UTF-16BE", TextEncoding::Utf16Be}}) {
        SCOPED_TRACE(encoding);
        TextListReader reader;
        ASSERT_TRUE(reader.openMemory(encode(text, encoding), "t", true));
        EXPECT_EQ(reader.encoding(), expected);
        Worksheet sheet;
        ASSERT_TRUE(reader.loadSheet(0, sheet, nullptr));
        EXPECT_EQ(texts(sheet.cells), (Rows{{"姓名", "编号"}, {"一二", "001"}, {"王五", "a,b"}}));
    }
}

// The encoding is judged on the whole file: a GBK list whose Chinese text
// comes only after 96 KB of ASCII is GBK, not UTF-8 with bad bytes.
TEST(TextList, EncodingIsJudgedOnTheWholeFile) {
    std::string list = "id,name\n";
    for (int i = 0; list.size() < 96 * 1024; ++i) list += std::to_string(100000 + i) + ",person" + std::to_string(i) + "\n";
    const int asciiRows = int(std::count(list.begin(), list.end(), '\n'));
    list += encode("200001,张三\n200002,李四\n", "GB18030");
    TextListReader reader;
    ASSERT_TRUE(reader.openMemory(list, "t", true));
    EXPECT_EQ(reader.encoding(), TextEncoding::Gb18030);
    Worksheet sheet;
    ASSERT_TRUE(reader.loadSheet(0, sheet, nullptr));
    ASSERT_EQ(sheet.cells.rowCount(), asciiRows + 2);
    EXPECT_EQ(sheet.cells.cellString(asciiRows, 1), "张三");
    EXPECT_EQ(sheet.cells.cellString(asciiRows + 1, 1), "李四");
}

TEST(TextList, BoundsOnRowsColumnsAndCellsPerByte) {
    TextListLimits small;
    small.maxRows = 3;
    small.maxColumns = 3;
    EXPECT_TRUE(readBytes("a\nb\nc\n\n\n", true, small).status);  // empty lines past the limit are nothing
    EXPECT_EQ(readBytes("a\nb\nc\nd\n", true, small).status.error, OfficeError::TooLarge);
    EXPECT_EQ(readBytes("a,b,c,d\n", true, small).status.error, OfficeError::TooLarge);

    // One wide row over many short ones: the table would dwarf the file.
    TextListLimits ratio;
    ratio.minCells = 0;
    ratio.cellsPerByte = 4;
    std::string hostile(1000, ',');
    hostile += "x\n";
    for (int i = 0; i < 1000; ++i) hostile += "y\n";
    const Loaded l = readBytes(hostile, true, ratio);
    EXPECT_EQ(l.status.error, OfficeError::TooLarge);
    EXPECT_NE(l.status.reason.find("1001 行 × 1001 列"), std::string::npos) << l.status.reason;
}

TEST(TextList, SheetNameIsTheBaseNameCutAsSheetNames) {
    EXPECT_EQ(textListSheetName("/d/名单.csv"), "名单");
    EXPECT_EQ(textListSheetName("/d/a.b.TXT"), "a.b");
    EXPECT_EQ(textListSheetName("/d/.csv"), ".csv");  // a name that is all extension stays whole
    EXPECT_EQ(textListSheetName(std::string(40, 'x') + ".csv"), std::string(31, 'x'));
    // 15 four-byte characters are 30 units; the 16th does not fit whole.
    std::string wide;
    for (int i = 0; i < 16; ++i) wide += "𠮟";
    EXPECT_EQ(textListSheetName("/d/" + wide + ".tsv"), wide.substr(0, 15 * 4));
}

TEST(TextList, ContentDecidesBeforeTheExtension) {
    // A workbook saved under a .csv name is read as the workbook it is.
    testing::TempDir dir;
    std::filesystem::copy_file(testing::kFixtures / "workbooks/any_sheets.xlsx", dir / "x.csv");
    OfficeStatus status;
    auto reader = openWorkbook(dir / "x.csv", nullptr, status);
    ASSERT_TRUE(reader) << status.reason;
    EXPECT_GT(reader->sheetCount(), 1);
}

}  // namespace
}  // namespace corrivo::office
