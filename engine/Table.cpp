// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace corrivo {

// Inline texts are read straight out of the cell word's bytes, so byte 0 of the text must be the
// word's lowest byte; on a big-endian machine the text would overlap the length bits.
static_assert(std::endian::native == std::endian::little,
              "inline cell texts rely on a little-endian cell word");

// Writes the six hex digits from the lowest nibble upward into places 6 down to 1, keeping the
// leading '#'. For example, 0x00E080 gives "#00E080". Bits above the 24 colour bits are never
// read.
std::string toHex(Rgb colour) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "#000000";
    for (int i = 0; i < 6; ++i) out[6 - i] = digits[(colour.value >> (4 * i)) & 0xF];
    return out;
}

// Cell word layout.
//   inline  (bit 63 = 0): bits 56..58 length (0..7), bytes 0..6 the text.
//   arena   (bit 63 = 1): bits 42..62 block, 20..41 offset, 0..19 length;
//                         length kLargeMark: the text fills its own block.
// The empty text is the word 0.
namespace {
// Set only in arena words; an inline word holds at most length 7 in bits 56..58, so bit 63 stays
// clear there and this one bit tells the two layouts apart.
constexpr uint64_t kArenaBit = uint64_t{1} << 63;
// Twenty bits of length. The largest normal text is kLargeText − 1 = 65,535, which fits, so the
// all-ones value is free to serve as kLargeMark.
constexpr uint64_t kLengthMask = 0xFFFFF;
constexpr uint64_t kLargeMark = 0xFFFFF;
// 21 block bits above 22 offset bits: the offset can reach kLastBlock (2 MiB = 2^21) and still
// fit.
constexpr int kBlockShift = 42;
constexpr uint64_t kBlockMask = (uint64_t{1} << 21) - 1;
constexpr uint64_t kOffsetMask = (uint64_t{1} << 22) - 1;
// Normal blocks run 4 KiB, 8 KiB, 16 KiB and so on, doubling up to 2 MiB and staying there.
constexpr size_t kFirstBlock = size_t{4} << 10;   // a small table stays small
constexpr size_t kLastBlock = size_t{2} << 20;    // one huge page
constexpr size_t kLargeText = size_t{1} << 16;

// Copies the text's bytes into the low bytes of the word and puts the length in bits 56..58. The
// caller keeps the size at 1..7, so every non-empty inline word is non-zero, and 0 stays reserved
// for the empty text.
uint64_t inlineWord(std::string_view text) {
    uint64_t word = 0;
    std::memcpy(&word, text.data(), text.size());
    return word | (uint64_t{text.size()} << 56);
}
}  // namespace

// Texts of 8 bytes and more, appended to blocks that double in size up to
// one huge page; texts of 64 KiB and more get a block of their own.
struct Table::Arena {
    // A large block holds exactly one text: its size is that text's length, and the word only
    // names the block.
    struct Block {
        char* data = nullptr;
        size_t capacity = 0;
        size_t size = 0;  // bytes in use (normal) or the text's length (large)
        bool large = false;
    };
    std::vector<Block> blocks;
    // -1 until the first normal text is added; large texts never become current.
    int current = -1;       // normal block being filled
    size_t nextBlock = kFirstBlock;
    // liveBytes and deadBytes feed only maybeCompact. When a new normal block is opened, the
    // unused tail of the old one is counted in neither.
    size_t liveBytes = 0;   // bytes of texts still referenced
    size_t deadBytes = 0;   // bytes of overwritten texts in normal blocks

    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    // Blocks that drop has already freed hold null data and capacity 0.
    ~Arena() {
        for (Block& b : blocks) bigFree(b.data, b.capacity);
    }

    // Returns the word that stands for the text. The block index in that word is the text's place
    // in `blocks`, so entries are never removed or reordered while words refer to them.
    uint64_t add(std::string_view text) {
        const size_t n = text.size();
        // A text of 64 KiB or more gets a block of its own, so dropping it can return its memory
        // at once, without waiting for a compaction.
        if (n >= kLargeText) {
            Block b;
            b.capacity = n;
            b.data = static_cast<char*>(bigAllocate(n, false));
            std::memcpy(b.data, text.data(), n);
            b.size = n;
            b.large = true;
            blocks.push_back(b);
            liveBytes += n;
            return kArenaBit | (uint64_t(blocks.size() - 1) << kBlockShift) | kLargeMark;
        }
        // A text that does not fit in what is left of the current block opens a new block. The
        // loop only grows the size when a text is bigger than the next planned block. For example,
        // a 10,000-byte text against a planned 4 KiB block gives a 16 KiB block, and the next
        // block is planned at 32 KiB.
        if (current < 0 || blocks[current].size + n > blocks[current].capacity) {
            Block b;
            while (nextBlock < n) nextBlock *= 2;  // n < kLargeText <= kLastBlock
            b.capacity = nextBlock;
            b.data = static_cast<char*>(bigAllocate(b.capacity, false));
            nextBlock = std::min(nextBlock * 2, kLastBlock);
            blocks.push_back(b);
            current = int(blocks.size() - 1);
        }
        Block& b = blocks[current];
        std::memcpy(b.data + b.size, text.data(), n);
        // Offset is the text's start within the block, and the length is n. Both are taken before
        // b.size moves past the text.
        const uint64_t word =
            kArenaBit | (uint64_t(current) << kBlockShift) | (uint64_t(b.size) << 20) | uint64_t(n);
        b.size += n;
        liveBytes += n;
        return word;
    }

    // For a large block the length field holds the mark, so the length comes from the block's own
    // size, and the offset is always 0.
    std::string_view get(uint64_t word) const {
        const Block& b = blocks[(word >> kBlockShift) & kBlockMask];
        const size_t length = word & kLengthMask;
        if (length == kLargeMark) return {b.data, b.size};
        return {b.data + ((word >> 20) & kOffsetMask), length};
    }

    // Normal bytes only move from live to dead. Their space comes back only when maybeCompact
    // rebuilds the arena. A large block is freed at once, but its entry stays in place so that
    // later block indices keep their meaning.
    void drop(uint64_t word) {
        Block& b = blocks[(word >> kBlockShift) & kBlockMask];
        const size_t length = word & kLengthMask;
        if (length == kLargeMark) {
            liveBytes -= b.size;
            bigFree(b.data, b.capacity);
            b.data = nullptr;
            b.capacity = b.size = 0;
        } else {
            liveBytes -= length;
            deadBytes += length;
        }
    }

    size_t allocated() const {
        size_t total = 0;
        for (const Block& b : blocks) total += bigCapacity(b.capacity);
        return total;
    }
};

// Every constructor starts with an arena, because store, view and release use arena_ without
// checking it.
Table::Table() : arena_(std::make_unique<Arena>()) {}

Table::Table(int rows, int columns) : Table() { resize(rows, columns); }

Table::Table(const Table& other) : Table() { *this = other; }

// The copy gets an arena of its own. Each arena text of `other` is added to it again, so no dead
// bytes are carried over, and inline words are copied as they are. The revision ends past both
// tables' former revisions, so anything that recorded either of them sees a change.
Table& Table::operator=(const Table& other) {
    if (this == &other) return *this;
    GridObserverSlot::Step step(observer_, GridChange::reset());
    arena_ = std::make_unique<Arena>();
    rows_ = other.rows_;
    columns_ = other.columns_;
    cells_.assignZeros(other.cells_.size());
    for (size_t i = 0; i < cells_.size(); ++i) {
        const uint64_t w = other.cells_[i];
        cells_[i] = (w & kArenaBit) ? arena_->add(other.arena_->get(w)) : w;
    }
    rowStyles_.clear();
    rowStyles_.resize(other.rowStyles_.size());
    for (size_t r = 0; r < other.rowStyles_.size(); ++r)
        if (other.rowStyles_[r]) rowStyles_[r] = std::make_unique<RowStyle>(*other.rowStyles_[r]);
    defaultTextColour_ = other.defaultTextColour_;
    fixedRows_ = other.fixedRows_;
    editable_ = other.editable_;
    columnWidths_ = other.columnWidths_;
    readOnlyColumns_ = other.readOnlyColumns_;
    current_ = other.current_;
    selection_ = other.selection_;
    notes_ = other.notes_;
    revision_ = std::max(revision_, other.revision_) + 1;
    return *this;
}

Table::Table(Table&&) noexcept = default;

// The new revision is worked out before `other` is emptied, because other.revision_ is read after
// its members have been moved away.
Table& Table::operator=(Table&& other) noexcept {
    if (this == &other) return *this;
    GridObserverSlot::Step step(observer_, GridChange::reset());
    const uint64_t next = std::max(revision_, other.revision_) + 1;
    rows_ = other.rows_;
    columns_ = other.columns_;
    cells_ = std::move(other.cells_);
    arena_ = std::move(other.arena_);
    rowStyles_ = std::move(other.rowStyles_);
    defaultTextColour_ = other.defaultTextColour_;
    fixedRows_ = other.fixedRows_;
    editable_ = other.editable_;
    columnWidths_ = std::move(other.columnWidths_);
    readOnlyColumns_ = std::move(other.readOnlyColumns_);
    current_ = other.current_;
    selection_ = other.selection_;
    notes_ = std::move(other.notes_);
    revision_ = next;
    return *this;
}
Table::~Table() = default;

// The empty text is always word 0, short texts up to 7 bytes are inline, and anything longer goes
// to the arena.
uint64_t Table::store(std::string_view text) {
    if (text.empty()) return 0;
    if (text.size() <= 7) return inlineWord(text);
    return arena_->add(text);
}

void Table::release(uint64_t word) {
    if (word & kArenaBit) arena_->drop(word);
}

// Takes the word by reference because an inline text's view points into the word itself. Such a
// view is valid only while that cell word stays unchanged.
std::string_view Table::view(const uint64_t& word) const {
    if (word == 0) return {};
    if (word & kArenaBit) return arena_->get(word);
    return {reinterpret_cast<const char*>(&word), size_t((word >> 56) & 0x7)};
}

// Rebuilds the arena only when dead bytes reach 4 MiB and are at least the live bytes. For
// example, 5 MiB dead and 3 MiB live compacts, and 5 MiB dead with 6 MiB live does not. Every
// arena word is rewritten, so views taken earlier must not be used afterwards.
void Table::maybeCompact() {
    Arena& a = *arena_;
    if (a.deadBytes < (size_t{4} << 20) || a.deadBytes < a.liveBytes) return;
    auto fresh = std::make_unique<Arena>();
    for (uint64_t& w : cells_)
        if (w & kArenaBit) w = fresh->add(a.get(w));
    arena_ = std::move(fresh);
}

void Table::setRowCount(int rows) { resize(rows, columns_); }
void Table::setColumnCount(int columns) { resize(rows_, columns); }

void Table::reserveRows(int rows) {
    if (rows > 0 && columns_ > 0) cells_.reserve(size_t(rows) * size_t(columns_));
}

// Negative sizes become 0. An unchanged size still advances the revision. Columns are changed
// before rows.
void Table::resize(int rows, int columns) {
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    if (rows == rows_ && columns == columns_) {
        ++revision_;
        return;
    }
    if (columns != columns_) {
        if (columns > columns_)
            insertColumns(columns_, columns - columns_);
        else
            removeColumns(columns, columns_ - columns);
    }
    if (rows != rows_) {
        if (rows > rows_)
            insertRows(rows_, rows - rows_);
        else
            removeRows(rows, rows_ - rows);
    }
}

// Rebuilds the whole table, including its arena, styles, notes and widths. Only the default text
// colour survives.
void Table::reset(int rows, int columns) {
    GridObserverSlot::Step step(observer_, GridChange::reset());
    ++revision_;
    const Rgb keep = defaultTextColour_;
    *this = Table();
    defaultTextColour_ = keep;
    resize(rows, columns);
}

std::string_view Table::cell(int row, int column) const {
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return {};
    return view(cells_[size_t(row) * columns_ + column]);
}

// Compares the word with 0 instead of reading the text, because every non-empty text has a
// non-zero word.
bool Table::isEmptyCell(int row, int column) const {
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return true;
    return cells_[size_t(row) * columns_ + column] == 0;
}

bool Table::holdsText() const {
    for (const uint64_t w : cells_)
        if (w != 0) return true;
    return false;
}

// The revision advances even when the position is outside the table and nothing is written.
void Table::setCell(int row, int column, std::string_view text) {
    ++revision_;
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return;
    uint64_t& w = cells_[size_t(row) * columns_ + column];
    // `text` may point into this table's own storage: store before releasing.
    const uint64_t fresh = store(text);
    release(w);
    w = fresh;
    // A note speaks of the text it was put on.
    if (!notes_.empty()) notes_.erase({row, column});
    maybeCompact();
}

// Cells outside the destination's columns are skipped. Source cells outside `src` read as "",
// which empties the destination cell.
void Table::copyRowTexts(int dstRow, int dstColumn, const Table& src, int srcRow, int srcColumn,
                         int count) {
    ++revision_;
    if (dstRow < 0 || dstRow >= rows_) return;
    for (int i = 0; i < count; ++i) {
        const int dc = dstColumn + i;
        if (dc < 0 || dc >= columns_) continue;
        const std::string_view text = src.cell(srcRow, srcColumn + i);
        uint64_t& w = cells_[size_t(dstRow) * columns_ + dc];
        // Shortcut: when the source is another table and the old word holds no arena text, there
        // is nothing to release. A text of 7 bytes or fewer can then be written straight into the
        // cell.
        if (&src != this && (w & kArenaBit) == 0 && text.size() <= 7) {
            w = store(text);
            continue;
        }
        const uint64_t fresh = store(text);
        release(w);
        w = fresh;
    }
    maybeCompact();
}

// Works on a copy of the cell words only, so it can run while the table is merely read. order[i]
// is the old row that moves to row first + i. For example, first 1 and order {3, 1, 2} on four
// rows gives row 1 ← 3, row 2 ← 1 and row 3 ← 2. An out-of-range span leaves `cells` empty.
Table::PreparedRowOrder Table::prepareRowOrder(int first, std::vector<int> order) const {
    PreparedRowOrder p;
    p.first = first;
    p.revision = contentRevision();
    p.columns = columns_;
    const size_t n = order.size();
    if (first >= 0 && n > 0 && size_t(first) + n <= size_t(rows_)) {
        const size_t width = size_t(columns_);
        p.cells.assignZeros(cells_.size());
        std::copy(cells_.data(), cells_.data() + size_t(first) * width, p.cells.data());
        for (size_t i = 0; i < n; ++i) {
            const uint64_t* from = cells_.data() + size_t(order[i]) * width;
            std::copy(from, from + width, p.cells.data() + (size_t(first) + i) * width);
        }
        const size_t tail = (size_t(first) + n) * width;
        std::copy(cells_.data() + tail, cells_.data() + cells_.size(), p.cells.data() + tail);
    }
    p.order = std::move(order);
    return p;
}

// The prepared words are used only if the table's content revision, column count and cell count
// still match what prepareRowOrder recorded. Otherwise the same order is applied to the current
// cells.
void Table::applyRowOrder(PreparedRowOrder&& p) {
    const size_t n = p.order.size();
    if (p.revision != contentRevision() || p.columns != columns_ || p.cells.size() != cells_.size() ||
        p.first < 0 || n == 0 || size_t(p.first) + n > size_t(rows_)) {
        reorderRows(p.first, p.order);
        return;
    }
    ++revision_;
    // The words point into this table's arena as before: only their places changed.
    cells_.swap(p.cells);
    moveRowExtras(p.first, p.order);
}

// The chosen rows are gathered into a buffer first, so a row whose old place has already been
// overwritten is still read with its old words.
void Table::reorderRows(int first, const std::vector<int>& order) {
    ++revision_;
    const size_t n = order.size();
    if (first < 0 || n == 0 || size_t(first) + n > size_t(rows_)) return;
    const size_t width = size_t(columns_);
    std::vector<uint64_t> words(n * width);
    for (size_t i = 0; i < n; ++i) {
        const uint64_t* from = cells_.data() + size_t(order[i]) * width;
        std::copy(from, from + width, words.begin() + i * width);
    }
    std::copy(words.begin(), words.end(), cells_.data() + size_t(first) * width);
    moveRowExtras(first, order);
}

// Row styles follow the same order as the cells. Notes are re-keyed through `to`, which maps each
// old row to its new row; rows not named in `order` keep their index.
void Table::moveRowExtras(int first, const std::vector<int>& order) {
    const size_t n = order.size();
    if (!rowStyles_.empty()) {
        std::vector<std::unique_ptr<RowStyle>> styles(n);
        for (size_t i = 0; i < n; ++i) styles[i] = std::move(rowStyles_[size_t(order[i])]);
        std::move(styles.begin(), styles.end(), rowStyles_.begin() + first);
    }
    if (!notes_.empty()) {
        // Notes go with their rows too.
        std::vector<int> to(static_cast<size_t>(rows_));
        for (int r = 0; r < rows_; ++r) to[size_t(r)] = r;
        for (size_t i = 0; i < n; ++i) to[size_t(order[i])] = first + int(i);
        std::map<std::pair<int, int>, std::string> moved;
        for (auto& [pos, text] : notes_) moved.emplace(std::pair{to[size_t(pos.first)], pos.second}, std::move(text));
        notes_.swap(moved);
    }
}

// The structural steps advance the revision once their observer has heard
// of them, so that it can tell this step from changes it has not seen.
void Table::insertRows(int at, int count) {
    // A count of zero or less changes nothing but still advances the revision, like every other
    // no-op step here.
    if (count <= 0) {
        ++revision_;
        return;
    }
    at = std::clamp(at, 0, rows_);
    GridObserverSlot::Step step(observer_, GridChange::rowsInserted(at, count));
    ++revision_;
    const size_t pos = size_t(at) * columns_;
    cells_.insertZeros(pos, size_t(count) * columns_);
    // rowStyles_ is either empty, meaning no row has a style, or has one entry per row. It grows
    // here only when it already exists, and the new rows get no style.
    if (!rowStyles_.empty()) {
        // unique_ptr is move-only: grow at the end, then shift the tail down.
        rowStyles_.resize(rowStyles_.size() + size_t(count));
        std::move_backward(rowStyles_.begin() + at, rowStyles_.end() - count, rowStyles_.end());
        for (int i = 0; i < count; ++i) rowStyles_[size_t(at + i)].reset();
    }
    rows_ += count;
    if (current_.row >= at) current_.row += count;
    shiftNotes(true, at, 0, count);
}

void Table::removeRows(int at, int count) {
    // count is cut to the rows that exist. Each removed word is released, so its bytes count as
    // dead for maybeCompact. A current cell inside the removed rows is cleared, and one below them
    // moves up.
    if (at < 0 || at >= rows_ || count <= 0) {
        ++revision_;
        return;
    }
    count = std::min(count, rows_ - at);
    GridObserverSlot::Step step(observer_, GridChange::rowsRemoved(at, count));
    ++revision_;
    const size_t begin = size_t(at) * columns_;
    const size_t end = size_t(at + count) * columns_;
    for (size_t i = begin; i < end; ++i) release(cells_[i]);
    cells_.erase(begin, end);
    if (!rowStyles_.empty()) rowStyles_.erase(rowStyles_.begin() + at, rowStyles_.begin() + at + count);
    rows_ -= count;
    shiftNotes(true, at, count, -count);
    if (current_.row >= at + count)
        current_.row -= count;
    else if (current_.row >= at)
        current_ = CellPos{};
    if (selection_.valid() && selection_.bottom >= rows_) selection_ = CellRange{};
    maybeCompact();
}

void Table::insertColumns(int at, int count) {
    if (count <= 0) {
        ++revision_;
        return;
    }
    at = std::clamp(at, 0, columns_);
    GridObserverSlot::Step step(observer_, GridChange::columnsInserted(at, count));
    ++revision_;
    const int newColumns = columns_ + count;
    // With no rows there are no cell words to widen; only the column count and the per-column data
    // change.
    if (rows_ > 0) {
        WordBuffer next;
        next.assignZeros(size_t(rows_) * newColumns);
        for (int r = 0; r < rows_; ++r) {
            const uint64_t* from = cells_.data() + size_t(r) * columns_;
            uint64_t* to = next.data() + size_t(r) * newColumns;
            std::copy(from, from + at, to);
            std::copy(from + at, from + columns_, to + at + count);
        }
        cells_.swap(next);
    }
    // Row styles, column widths and read-only flags are stored only up to the last column given a
    // value. They are widened here only when they reach past `at`, and a missing entry reads as
    // the default.
    for (auto& rs : rowStyles_)
        if (rs && int(rs->size()) > at) rs->insert(rs->begin() + at, size_t(count), CellStyle{});
    if (int(columnWidths_.size()) > at)
        columnWidths_.insert(columnWidths_.begin() + at, size_t(count), kDefaultColumnWidth);
    if (int(readOnlyColumns_.size()) > at)
        readOnlyColumns_.insert(readOnlyColumns_.begin() + at, size_t(count), false);
    columns_ = newColumns;
    if (current_.column >= at) current_.column += count;
    shiftNotes(false, at, 0, count);
}

// Builds a narrower copy row by row, releasing the words of the removed columns as it goes.
void Table::removeColumns(int at, int count) {
    if (at < 0 || at >= columns_ || count <= 0) {
        ++revision_;
        return;
    }
    count = std::min(count, columns_ - at);
    GridObserverSlot::Step step(observer_, GridChange::columnsRemoved(at, count));
    ++revision_;
    const int newColumns = columns_ - count;
    WordBuffer next;
    next.assignZeros(size_t(rows_) * newColumns);
    for (int r = 0; r < rows_; ++r) {
        const uint64_t* from = cells_.data() + size_t(r) * columns_;
        uint64_t* to = next.data() + size_t(r) * newColumns;
        for (int c = at; c < at + count; ++c) release(from[c]);
        std::copy(from, from + at, to);
        std::copy(from + at + count, from + columns_, to + at);
    }
    cells_.swap(next);
    for (auto& rs : rowStyles_) {
        if (!rs || int(rs->size()) <= at) continue;
        const int last = std::min<int>(at + count, int(rs->size()));
        rs->erase(rs->begin() + at, rs->begin() + last);
    }
    if (int(columnWidths_.size()) > at)
        columnWidths_.erase(columnWidths_.begin() + at,
                            columnWidths_.begin() + std::min<int>(at + count, int(columnWidths_.size())));
    if (int(readOnlyColumns_.size()) > at)
        readOnlyColumns_.erase(
            readOnlyColumns_.begin() + at,
            readOnlyColumns_.begin() + std::min<int>(at + count, int(readOnlyColumns_.size())));
    columns_ = newColumns;
    shiftNotes(false, at, count, -count);
    if (current_.column >= at + count)
        current_.column -= count;
    else if (current_.column >= at)
        current_ = CellPos{};
    if (selection_.valid() && selection_.right >= columns_) selection_ = CellRange{};
    maybeCompact();
}

// A null result means no style was recorded for the cell: default colours and alignment.
const Table::CellStyle* Table::styleAt(int row, int column) const {
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return nullptr;
    if (rowStyles_.empty() || !rowStyles_[row]) return nullptr;
    const RowStyle& rs = *rowStyles_[row];
    if (column >= int(rs.size())) return nullptr;
    return &rs[column];
}

// Creates style storage on demand. The per-row vector is sized to all rows, and the row's record
// is padded to the current column count, so the returned pointer stays valid until the next
// structural change.
Table::CellStyle* Table::styleFor(int row, int column) {
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return nullptr;
    if (rowStyles_.empty()) rowStyles_.resize(size_t(rows_));
    auto& rs = rowStyles_[row];
    if (!rs) rs = std::make_unique<RowStyle>();
    if (int(rs->size()) < columns_) rs->resize(size_t(columns_));
    return &(*rs)[column];
}

// Bit 31 marks a colour as set, and the low 24 bits are the colour. This is how a set black
// (0x80000000) is told apart from no colour (0).
std::optional<Rgb> Table::textColour(int row, int column) const {
    const CellStyle* s = styleAt(row, column);
    if (!s || !(s->text >> 31)) return std::nullopt;
    return Rgb{s->text & 0xFFFFFF};
}

std::optional<Rgb> Table::backgroundColour(int row, int column) const {
    const CellStyle* s = styleAt(row, column);
    if (!s || !(s->background >> 31)) return std::nullopt;
    return Rgb{s->background & 0xFFFFFF};
}

// Clearing a colour on a cell that has no style record returns early, so no record is created just
// to hold "unset".
void Table::setTextColour(int row, int column, std::optional<Rgb> colour) {
    ++revision_;
    if (!colour && !styleAt(row, column)) return;
    if (CellStyle* s = styleFor(row, column)) s->text = colour ? (0x80000000u | colour->value) : 0;
}

void Table::setBackgroundColour(int row, int column, std::optional<Rgb> colour) {
    ++revision_;
    if (!colour && !styleAt(row, column)) return;
    if (CellStyle* s = styleFor(row, column))
        s->background = colour ? (0x80000000u | colour->value) : 0;
}

// styleFor(row, 0) makes sure the row's record exists and covers every column, so the loop below
// sets all of them.
void Table::setRowTextColour(int row, std::optional<Rgb> colour) {
    ++revision_;
    if (row < 0 || row >= rows_ || columns_ == 0) return;
    if (!colour && (rowStyles_.empty() || !rowStyles_[row])) return;
    styleFor(row, 0);
    for (CellStyle& s : *rowStyles_[row]) s.text = colour ? (0x80000000u | colour->value) : 0;
}

void Table::setRowBackgroundColour(int row, std::optional<Rgb> colour) {
    ++revision_;
    if (row < 0 || row >= rows_ || columns_ == 0) return;
    if (!colour && (rowStyles_.empty() || !rowStyles_[row])) return;
    styleFor(row, 0);
    for (CellStyle& s : *rowStyles_[row])
        s.background = colour ? (0x80000000u | colour->value) : 0;
}

Rgb Table::effectiveTextColour(int row, int column) const {
    return textColour(row, column).value_or(defaultTextColour_);
}

void Table::clearStyles() {
    ++revision_;
    rowStyles_.clear();
}

bool Table::hasStyles() const {
    for (const auto& rs : rowStyles_)
        if (rs)
            for (const CellStyle& s : *rs)
                if (!s.empty()) return true;
    return false;
}

Alignment Table::alignment(int row, int column) const {
    const CellStyle* s = styleAt(row, column);
    return s ? s->alignment : Alignment::Default;
}

void Table::setAlignment(int row, int column, Alignment alignment) {
    ++revision_;
    if (alignment == Alignment::Default && !styleAt(row, column)) return;
    if (CellStyle* s = styleFor(row, column)) s->alignment = alignment;
}

// Applying the current cell again moves it down to the first row below the fixed rows, or clears
// it if there is no such row.
void Table::setFixedRows(int rows) {
    ++revision_;
    fixedRows_ = std::max(rows, 0);
    if (current_.valid() && current_.row < fixedRows_) setCurrentCell(current_.row, current_.column);
}

bool Table::isColumnReadOnly(int column) const {
    return column >= 0 && column < int(readOnlyColumns_.size()) && readOnlyColumns_[column];
}

// Read-only flags are stored only up to the highest column ever set. Clearing a column beyond that
// stores nothing.
void Table::setColumnReadOnly(int column, bool readOnly) {
    ++revision_;
    if (column < 0 || column >= columns_) return;
    if (int(readOnlyColumns_.size()) <= column) {
        if (!readOnly) return;
        readOnlyColumns_.resize(size_t(column) + 1, false);
    }
    readOnlyColumns_[column] = readOnly;
}

int Table::columnWidth(int column) const {
    if (column < 0 || column >= int(columnWidths_.size())) return kDefaultColumnWidth;
    return columnWidths_[column];
}

// viewStateChanges_ advances even when the column is out of range and no width is stored.
void Table::setColumnWidth(int column, int width) {
    ++revision_;
    ++viewStateChanges_;
    if (column < 0 || column >= columns_) return;
    if (int(columnWidths_.size()) <= column) columnWidths_.resize(size_t(column) + 1, kDefaultColumnWidth);
    columnWidths_[column] = width;
}

// A row inside the fixed rows is moved to the first non-fixed row. For example, with one fixed
// row, (0, 2) becomes (1, 2), and it is cleared if that row does not exist.
void Table::setCurrentCell(int row, int column) {
    ++revision_;
    ++viewStateChanges_;
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_) {
        current_ = CellPos{};
        return;
    }
    if (row < fixedRows_) row = fixedRows_;
    if (row >= rows_) {
        current_ = CellPos{};
        return;
    }
    current_ = CellPos{row, column};
}

// The top is raised past the fixed rows, and the bottom and right are cut to the last row and
// column. A range that is no longer valid() clears the selection.
void Table::setSelection(CellRange range) {
    ++revision_;
    ++viewStateChanges_;
    if (range.top < fixedRows_) range.top = fixedRows_;
    range.bottom = std::min(range.bottom, rows_ - 1);
    range.right = std::min(range.right, columns_ - 1);
    if (!range.valid()) {
        selection_ = CellRange{};
        return;
    }
    selection_ = range;
}

// Only tells the observer which cells were rewritten. It does not advance the revision.
void Table::cellsRewritten(CellRange range) {
    range.bottom = std::min(range.bottom, rows_ - 1);
    range.right = std::min(range.right, columns_ - 1);
    if (!range.valid()) return;
    GridObserverSlot::Step step(observer_,
                                GridChange::cellsChanged(range.top, range.left, range.bottom, range.right));
}

// setSelection raises row 0 past the fixed rows, so fixed rows are never selected.
void Table::selectAll() { setSelection(CellRange{0, 0, rows_ - 1, columns_ - 1}); }

std::string_view Table::note(int row, int column) const {
    const auto it = notes_.find({row, column});
    return it == notes_.end() ? std::string_view() : std::string_view(it->second);
}

// Unlike setCell, a position outside the table is ignored without advancing the revision. An empty
// text removes the note.
void Table::setNote(int row, int column, std::string_view text) {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
    ++revision_;
    if (text.empty())
        notes_.erase({row, column});
    else
        notes_[{row, column}] = std::string(text);
}

// Notes in the removed band [at, at + removed) are dropped, and those at or after `at` move by
// `shift`. The map is rebuilt because its keys change. For example, after removing rows 2..4, a
// note on row 6 moves to row 3 and a note on row 3 is gone.
void Table::shiftNotes(bool byRows, int at, int removed, int shift) {
    if (notes_.empty()) return;
    std::map<std::pair<int, int>, std::string> moved;
    for (auto& [pos, text] : notes_) {
        auto [row, column] = pos;
        int& index = byRows ? row : column;
        if (index >= at && index < at + removed) continue;
        if (index >= at) index += shift;
        moved.emplace(std::pair{row, column}, std::move(text));
    }
    notes_.swap(moved);
}

// Adds up the capacities of the cell words, arena blocks and style records.
size_t Table::memoryUsage() const {
    size_t total = cells_.capacity() * sizeof(uint64_t) + arena_->allocated() +
                   arena_->blocks.capacity() * sizeof(Arena::Block) +
                   rowStyles_.capacity() * sizeof(std::unique_ptr<RowStyle>);
    for (const auto& rs : rowStyles_)
        if (rs) total += sizeof(RowStyle) + rs->capacity() * sizeof(CellStyle);
    return total;
}

// Compares texts, cell colours, alignment, read-only columns, notes, the default colour and fixed
// rows. Column widths, the current cell, the selection and editability are not compared.
bool Table::sameContent(const Table& other) const {
    if (rows_ != other.rows_ || columns_ != other.columns_) return false;
    if (defaultTextColour_ != other.defaultTextColour_ || fixedRows_ != other.fixedRows_) return false;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            if (cell(r, c) != other.cell(r, c)) return false;
            if (textColour(r, c) != other.textColour(r, c)) return false;
            if (backgroundColour(r, c) != other.backgroundColour(r, c)) return false;
            if (alignment(r, c) != other.alignment(r, c)) return false;
        }
    for (int c = 0; c < columns_; ++c)
        if (isColumnReadOnly(c) != other.isColumnReadOnly(c)) return false;
    return notes_ == other.notes_;
}

}  // namespace corrivo
