// SPDX-License-Identifier: GPL-3.0-or-later
// Table: a rectangular grid of text cells, as one grid control of the main
// window holds it. Query, source and result tables are all Tables.
//
// Storage is built for a million rows of a real sheet:
//  * every cell is one 64-bit word: texts of up to 7 bytes live in the word
//    itself, longer texts in an append-only arena of 1 MiB blocks (texts over
//    64 KiB get a block of their own);
//  * colours and alignment are sparse: a row has a style array only once one
//    of its cells got a colour or an alignment of its own.
//
// Text views returned by cell() stay valid until the next non-const call on
// the same Table (an overwrite may compact the arena).
//
// Rows and columns count from 0; every accessor is safe on any index: reading
// outside the grid yields "" / no colour, writing outside it does nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BigBuffer.h"
#include "engine/GridChange.h"

namespace corrivo {

// A 24-bit RGB colour, 0xRRGGBB.
struct Rgb {
    uint32_t value = 0;
    constexpr bool operator==(const Rgb& o) const { return value == o.value; }
    constexpr bool operator!=(const Rgb& o) const { return value != o.value; }
};

constexpr Rgb kBlack{0x000000};
constexpr Rgb kWhite{0xFFFFFF};
constexpr Rgb kRed{0xFF0000};
constexpr Rgb kGreen{0x008000};
constexpr Rgb kBlue{0x0000FF};
constexpr Rgb kMagenta{0xFF00FF};

// "#RRGGBB"
std::string toHex(Rgb colour);

enum class Alignment : uint8_t { Default, Left, Centre, Right };

struct CellPos {
    int row = -1;
    int column = -1;
    bool valid() const { return row >= 0 && column >= 0; }
    bool operator==(const CellPos& o) const { return row == o.row && column == o.column; }
};

// An inclusive rectangle of cells; all -1 when there is none.
struct CellRange {
    int top = -1;
    int left = -1;
    int bottom = -1;
    int right = -1;
    bool valid() const { return top >= 0 && left >= 0 && bottom >= top && right >= left; }
    bool operator==(const CellRange& o) const {
        return top == o.top && left == o.left && bottom == o.bottom && right == o.right;
    }
};

class Table {
public:
    static constexpr int kDefaultColumnWidth = 200;  // design width of every grid column

    Table();
    Table(int rows, int columns);
    Table(const Table& other);
    Table& operator=(const Table& other);
    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;
    ~Table();

    int rowCount() const { return rows_; }
    int columnCount() const { return columns_; }

    // Size changes keep the cells that remain and add blank ones.
    void setRowCount(int rows);
    void setColumnCount(int columns);
    void resize(int rows, int columns);
    // Reserves room for `rows` rows (a hint for appending loaders).
    void reserveRows(int rows);

    // The table's design state: rows × columns blank cells, no colours,
    // alignment, fixed rows or read-only columns, default widths, no current
    // cell or selection. The default text colour is kept (the panel sets it).
    void reset(int rows, int columns);

    // Cells.
    std::string_view cell(int row, int column) const;
    std::string cellString(int row, int column) const { return std::string(cell(row, column)); }
    bool isEmptyCell(int row, int column) const;
    // Whether any cell holds text (a space counts).
    bool holdsText() const;
    void setCell(int row, int column, std::string_view text);
    // Writes `count` cells of row `srcRow` of `src` into row `dstRow` from
    // column `dstColumn` (texts only); cells outside this table are dropped.
    void copyRowTexts(int dstRow, int dstColumn, const Table& src, int srcRow, int srcColumn,
                      int count);

    // Structure.
    void insertRows(int at, int count = 1);
    void removeRows(int at, int count = 1);
    void insertColumns(int at, int count = 1);
    void removeColumns(int at, int count = 1);
    void appendRow() { insertRows(rows_, 1); }
    // Puts rows first … first + order.size() − 1 in a new order, texts,
    // styles and notes together: the row that was at order[i] comes to first + i.
    // `order` must be a permutation of those rows.
    void reorderRows(int first, const std::vector<int>& order);
    // The same in two parts, for a large table whose new order is found
    // beside the window: prepareRowOrder copies the cells into their new
    // order without changing the table (it only reads it, so it may run on
    // another thread while the table is only read), applyRowOrder puts the
    // copy in place in one quick step. A table whose cells changed between
    // the two is reordered from scratch.
    struct PreparedRowOrder {
        int first = 0;
        std::vector<int> order;
        WordBuffer cells;
        uint64_t revision = 0;
        int columns = 0;
    };
    PreparedRowOrder prepareRowOrder(int first, std::vector<int> order) const;
    void applyRowOrder(PreparedRowOrder&& prepared);

    // Colours: a cell's own colour, or none.
    std::optional<Rgb> textColour(int row, int column) const;
    std::optional<Rgb> backgroundColour(int row, int column) const;
    void setTextColour(int row, int column, std::optional<Rgb> colour);
    void setBackgroundColour(int row, int column, std::optional<Rgb> colour);
    // All columns of one row.
    void setRowTextColour(int row, std::optional<Rgb> colour);
    void setRowBackgroundColour(int row, std::optional<Rgb> colour);
    // The colour a cell is drawn in: its own, else the default.
    Rgb effectiveTextColour(int row, int column) const;
    Rgb defaultTextColour() const { return defaultTextColour_; }
    void setDefaultTextColour(Rgb colour) {
        ++revision_;
        defaultTextColour_ = colour;
    }
    void clearStyles();
    bool hasStyles() const;

    Alignment alignment(int row, int column) const;
    void setAlignment(int row, int column, Alignment alignment);

    // Hover notes: a short text on a cell (a found key that equals the
    // query's only after normalisation). Sparse; they move with their rows
    // and columns, and an empty text removes the note.
    std::string_view note(int row, int column) const;
    void setNote(int row, int column, std::string_view text);
    bool hasNotes() const { return !notes_.empty(); }

    // Fixed header rows (0 or more).
    int fixedRows() const { return fixedRows_; }
    void setFixedRows(int rows);

    bool isColumnReadOnly(int column) const;
    void setColumnReadOnly(int column, bool readOnly);
    // Whether the user may type or paste into the table at all.
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) {
        ++revision_;
        editable_ = editable;
    }

    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);

    // Cursor and selection; a current cell never lies in a fixed row (it
    // moves to the first row below them).
    CellPos currentCell() const { return current_; }
    void setCurrentCell(int row, int column);
    void clearCurrentCell() {
        ++revision_;
        ++viewStateChanges_;
        current_ = CellPos{};
    }
    CellRange selection() const { return selection_; }
    // A selection starting in the fixed rows starts below them instead;
    // an invalid or empty rectangle clears the selection.
    void setSelection(CellRange range);
    void clearSelection() {
        ++revision_;
        ++viewStateChanges_;
        selection_ = CellRange{};
    }
    void selectAll();

    // A counter that every change of cells, size, colours, widths, cursor or
    // selection advances. Views compare it at each pause to learn that the
    // table changed without copying its cells. A copy or move carries the
    // source's counter plus one, so it never reads as unchanged.
    uint64_t revision() const { return revision_; }
    // The same counter without the moves of cursor, selection and column
    // widths: it advances when what the cells show may have changed.
    uint64_t contentRevision() const { return revision_ - viewStateChanges_; }

    // The observer told of every insertion and removal of rows or columns
    // (before and after), of a replacement of the whole table (reset, copy),
    // and of blocks of cells an edit reports with cellsRewritten. Single
    // cell writes are not told: views learn of them from the revision.
    void setObserver(GridObserver* observer) { observer_.set(observer); }
    GridObserver* observer() const { return observer_.get(); }
    // Tells the observer that the cells of `range` (clipped to the table)
    // were rewritten.
    void cellsRewritten(CellRange range);

    // Bytes held by cell texts and styles (for diagnostics and benchmarks).
    size_t memoryUsage() const;

    // Exact equality of size, texts, colours, alignment, fixed rows,
    // read-only columns, default colour and notes.
    bool sameContent(const Table& other) const;

private:
    struct Arena;
    struct CellStyle {
        uint32_t text = 0;        // bit 31: set; low 24 bits: colour
        uint32_t background = 0;  // likewise
        Alignment alignment = Alignment::Default;
        bool empty() const { return text == 0 && background == 0 && alignment == Alignment::Default; }
    };
    using RowStyle = std::vector<CellStyle>;

    uint64_t store(std::string_view text);
    void release(uint64_t word);
    std::string_view view(const uint64_t& word) const;
    CellStyle* styleFor(int row, int column);
    const CellStyle* styleAt(int row, int column) const;
    void maybeCompact();
    // Moves the rows' styles and notes as reorderRows moves their cells.
    void moveRowExtras(int first, const std::vector<int>& order);

    int rows_ = 0;
    int columns_ = 0;
    WordBuffer cells_;  // row-major, stride columns_
    std::unique_ptr<Arena> arena_;
    std::vector<std::unique_ptr<RowStyle>> rowStyles_;  // size rows_ or empty
    Rgb defaultTextColour_ = kBlack;
    int fixedRows_ = 0;
    bool editable_ = true;
    std::vector<int> columnWidths_;
    std::vector<bool> readOnlyColumns_;
    CellPos current_;
    CellRange selection_;
    uint64_t revision_ = 0;
    uint64_t viewStateChanges_ = 0;  // the part of revision_ that cursor, selection and widths made
    GridObserverSlot observer_;
    std::map<std::pair<int, int>, std::string> notes_;  // (row, column) → note
    // Renumbers the notes' rows (byRows) or columns from `at` on: those in
    // [at, at + removed) are dropped, the later ones move by `shift`.
    void shiftNotes(bool byRows, int at, int removed, int shift);
};

}  // namespace corrivo
