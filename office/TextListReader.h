// SPDX-License-Identifier: GPL-3.0-or-later
// TextListReader: a text list (.csv, .tsv, .txt) as one table of verbatim
// cell texts.
//
// Encoding: a byte order mark decides (UTF-8, UTF-16 LE, UTF-16 BE);
// without one, a file whose first 64 KiB hold NUL bytes laid out as UTF-16
// text (NUL bytes mostly in the high byte of a unit, no control characters)
// is UTF-16, text that is valid UTF-8 over the whole file is UTF-8, and
// anything else is read as GB18030 (which covers GBK and GB2312). Any other
// file with a NUL byte in its first 64 KiB (a NUL character for UTF-16) is
// refused as not text. A file valid in none of these encodings is refused as
// a text list with bad bytes, naming the line and byte of the first fault in
// the encoding that fits it best (the one with fewer bytes it cannot read).
//
// Separator: TAB for .tsv and .txt; comma for .csv, unless the first line
// holds a TAB and no comma outside quotes (a spreadsheet's "Unicode text"
// saved under a .csv name), which makes it TAB.
//
// Fields follow RFC 4180 as spreadsheets write it: a field that starts with a
// double quote runs to the matching closing quote and may hold separators,
// doubled quotes (one quote of text) and line breaks (a CR LF inside quotes
// is kept as LF, the line break a cell holds in a workbook); anything between
// the closing quote and the next separator is kept as written. Rows end at
// LF, CR LF or CR outside quotes. A quote that no later quote closes makes
// the list damaged (it would swallow every row after it): it is refused when
// opened, naming the line of that quote. Every cell is its text exactly as
// the file holds it: nothing is read as a number, date, formula or boolean,
// nothing is trimmed.
//
// The table is the used range, as for a worksheet: rows shorter than the
// widest are padded with empty cells, empty rows and columns around the
// content are left out. Bounds: at most 1,048,576 rows and 16,384 columns of
// content, and a table of at most maxCells cells and at most cellsPerByte
// cells per byte of the file (a few long rows over many short ones cannot
// make the table much larger than the file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "office/WorkbookReader.h"

namespace corrivo::office {

struct TextListLimits {
    uint64_t maxCells = uint64_t{1} << 27;
    uint64_t cellsPerByte = 16;
    uint64_t minCells = uint64_t{1} << 20;  // small files may always make this many
    int maxRows = 1048576;
    int maxColumns = 16384;
};

enum class TextEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Gb18030 };

class TextListReader : public WorkbookReader {
public:
    explicit TextListReader(TextListLimits limits = {});
    ~TextListReader() override;

    // Reads and decodes the file and finds the rows and columns of its
    // content (refusing a quote left open); the separator follows its
    // extension.
    OfficeStatus open(const std::string& path, UserPort* port) override;
    // The same from bytes in memory, read as a .csv (`csv`) or a TAB list.
    OfficeStatus openMemory(std::string bytes, std::string sheetName, bool csv);

    int sheetCount() const override { return 1; }
    std::string sheetName(int index) const override;
    OfficeStatus loadSheet(int index, Worksheet& out, UserPort* port) override;

    TextEncoding encoding() const { return encoding_; }
    char separator() const { return separator_; }

private:
    OfficeStatus openBytes(std::string sheetName, bool csv);
    OfficeStatus decode();
    OfficeStatus measure();

    // A block of bytes that large files fill: mapped with huge pages advised
    // (engine/BigBuffer.h), since filling fresh memory 4 KiB page by page
    // costs as much as decoding it.
    class Bytes {
    public:
        Bytes() = default;
        Bytes(const Bytes&) = delete;
        Bytes& operator=(const Bytes&) = delete;
        ~Bytes() { clear(); }
        // Room for `capacity` bytes, keeping the first size() of them.
        char* reserve(size_t capacity);
        void clear();
        char* data() { return data_; }
        const char* data() const { return data_; }
        size_t size() const { return size_; }
        void setSize(size_t size) { size_ = size; }
        std::string_view view() const { return {data_, size_}; }

    private:
        char* data_ = nullptr;
        size_t size_ = 0, capacity_ = 0;
    };

    TextListLimits limits_;
    std::string name_;
    Bytes bytes_;    // the file as read
    Bytes decoded_;  // its UTF-8 form when it was not UTF-8 already
    size_t fileSize_ = 0;
    std::string_view text_;
    TextEncoding encoding_ = TextEncoding::Utf8;
    char separator_ = ',';
    bool csv_ = true;
    int top_ = -1, bottom_ = -1, left_ = -1, right_ = -1;  // the content's rows and columns
};

// The table name of a text list: the file's base name without its extension,
// cut to the 31 UTF-16 units of a sheet name (never inside a character);
// "Sheet1" when nothing is left.
std::string textListSheetName(std::string_view path);

}  // namespace corrivo::office
