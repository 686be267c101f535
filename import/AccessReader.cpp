// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/AccessReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>
#include <string>

#include <mdbtools.h>

#include "import/AccessDatabase.h"
#include "office/BiffRecords.h"
#include "import/AccessFieldText.h"
#include "import/ChildProcess.h"
#include "office/Codepage.h"

namespace corrivo::access {

namespace {

// glib ends the process when an allocation fails: at the child's memory
// limit, that is running out of memory, not a crash.
void onGlibError(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    if (message && std::strstr(message, "allocate")) ::_exit(kChildOutOfMemory);
    ::abort();
}

// libmdb reports trouble on stderr; a damaged file must not flood the
// caller's terminal.
void silenceStderr() {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 2);
        ::close(null);
    }
    g_log_set_handler("GLib", GLogLevelFlags(G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL), onGlibError, nullptr);
}

using office::biff::u32;

struct Database {
    MdbHandle* mdb = nullptr;
    explicit Database(const std::string& path) { mdb = mdb_open(path.c_str(), MDB_NOFLAGS); }
    ~Database() {
        if (mdb) mdb_close(mdb);
    }
};

// The stored bytes of a memo value whose 12-byte head lies at `start` of
// the current page: inline, on one long-value page, or on a chain of them.
bool memoBytes(MdbHandle* mdb, int start, int size, std::string& out) {
    out.clear();
    const size_t pageSize = size_t(mdb->fmt->pg_size);
    if (size < MDB_MEMO_OVERHEAD) return false;
    const unsigned char* head = mdb->pg_buf + start;
    const uint32_t memoLength = u32(head);
    if (memoLength & 0x80000000u) {
        out.assign(reinterpret_cast<const char*>(head) + MDB_MEMO_OVERHEAD, size_t(size - MDB_MEMO_OVERHEAD));
        return true;
    }
    int32_t pageRow = int32_t(u32(head + 4));
    if (memoLength & 0x40000000u) {
        void* buf = nullptr;
        int rowStart = 0;
        size_t length = 0;
        if (mdb_find_pg_row(mdb, pageRow, &buf, &rowStart, &length)) return false;
        if (rowStart < 0 || size_t(rowStart) + length > pageSize) return false;
        out.assign(static_cast<const char*>(buf) + rowStart, length);
        return true;
    }
    if ((memoLength & 0xFF000000u) != 0) return false;
    // A chain: each piece starts with the page and row of the next one.
    for (size_t pieces = 0; pageRow != 0; ++pieces) {
        if (pieces > (size_t(1) << 20) || out.size() > memoLength) return false;
        void* buf = nullptr;
        int rowStart = 0;
        size_t length = 0;
        if (mdb_find_pg_row(mdb, pageRow, &buf, &rowStart, &length)) return false;
        if (rowStart < 0 || length < 4 || size_t(rowStart) + length > pageSize) return false;
        const unsigned char* piece = static_cast<const unsigned char*>(buf) + rowStart;
        pageRow = int32_t(u32(piece));
        out.append(reinterpret_cast<const char*>(piece) + 4, length - 4);
    }
    if (out.size() > memoLength) out.resize(memoLength);
    return true;
}

// Extended Date/Time (Access 2016 and later), which libmdb does not name.
constexpr int kExtendedDateTime = 0x14;
// The extended flags of a column definition that mark a calculated field.
constexpr unsigned char kCalculatedFlags = 0xC0;

// How one field is read: its libmdb column, and for a calculated field the
// type of its stored result.
struct FieldReader {
    MdbColumn* col = nullptr;
    bool calculated = false;
    int resultType = 0;  // the field's own type, or a calculated field's result type
};

class CellReader {
public:
    explicit CellReader(MdbHandle* mdb) : mdb_(mdb), jet3_(mdb->f->jet_version == MDB_VER_JET3) {
        if (jet3_) codepage_.setCodepage(mdb->f->code_page ? mdb->f->code_page : 1252);
    }

    std::string text(MdbColumn* col) { return cleanCellText(raw(col)); }

    std::string text(const FieldReader& field) {
        if (!field.calculated) return text(field.col);
        return cleanCellText(calculated(field));
    }

    // Memo values whose pages could not be followed (shown empty).
    unsigned long unreadValues() const { return unread_; }

private:
    std::string raw(MdbColumn* col) {
        if (col->col_type == MDB_BOOL) return col->cur_value_len ? "FALSE" : "TRUE";
        const int start = col->cur_value_start;
        const int len = col->cur_value_len;
        if (len <= 0 || start < 0 || size_t(start) + size_t(len) > size_t(mdb_->fmt->pg_size)) return {};
        const unsigned char* p = mdb_->pg_buf + start;
        if (col->col_type == kExtendedDateTime) return extendedDateText(p, size_t(len));
        if (col->col_type == MDB_MEMO) {
            if (!memoBytes(mdb_, start, len, memo_)) {
                ++unread_;
                return {};
            }
            return decode(reinterpret_cast<const unsigned char*>(memo_.data()), memo_.size());
        }
        if (col->col_type == MDB_COMPLEX) return {};  // an id into hidden tables, not the value
        return value(col->col_type, p, size_t(len), col->col_prec);
    }

    // A calculated field stores its last result behind a 16-byte head and a
    // 32-bit length; a memo result does so inside the memo's bytes.
    std::string calculated(const FieldReader& field) {
        MdbColumn* col = field.col;
        const int start = col->cur_value_start;
        const int len = col->cur_value_len;
        if (len <= 0 || start < 0 || size_t(start) + size_t(len) > size_t(mdb_->fmt->pg_size)) return {};
        std::string_view stored(reinterpret_cast<const char*>(mdb_->pg_buf) + start, size_t(len));
        const bool memo = field.resultType == MDB_MEMO || col->col_type == MDB_MEMO ||
                          (col->col_type == MDB_TEXT && col->col_size == 0);
        if (memo) {
            if (!memoBytes(mdb_, start, len, memo_)) {
                ++unread_;
                return {};
            }
            stored = memo_;
        }
        if (stored.size() < 20) return {};
        const auto* head = reinterpret_cast<const unsigned char*>(stored.data());
        const uint32_t length = u32(head + 16);
        if (length > stored.size() - 20) return {};
        const unsigned char* p = head + 20;
        switch (field.resultType) {
            case MDB_BOOL: return length >= 1 ? (p[0] ? "TRUE" : "FALSE") : std::string();
            case MDB_TEXT:
            case MDB_MEMO: return decode(p, length);
            case MDB_NUMERIC:
                if (length >= 16) return packedDecimalText(p);
                if (length == 8) {  // a Large Number result
                    int64_t v;
                    std::memcpy(&v, p, 8);
                    return std::to_string(v);
                }
                return {};
            default: return value(field.resultType, p, length, 0);
        }
    }

    // A fixed-size value of `type` (or a text) from its bytes.
    std::string value(int type, const unsigned char* p, size_t len, int scale) {
        auto need = [&](size_t n) { return len >= n; };
        switch (type) {
            case MDB_BYTE: return std::to_string(unsigned(p[0]));
            case MDB_INT:
                if (!need(2)) return {};
                return std::to_string(int16_t(uint16_t(p[0] | p[1] << 8)));
            case MDB_LONGINT:
                if (!need(4)) return {};
                return std::to_string(int32_t(u32(p)));
            case MDB_MONEY:
                if (!need(8)) return {};
                return currencyText(p);
            case MDB_FLOAT: {
                if (!need(4)) return {};
                float f;
                std::memcpy(&f, p, 4);
                return singleText(f);
            }
            case MDB_DOUBLE:
            case MDB_DATETIME: {
                if (!need(8)) return {};
                double d;
                std::memcpy(&d, p, 8);
                return type == MDB_DOUBLE ? doubleText(d) : dateText(d);
            }
            case MDB_NUMERIC:
                if (!need(17)) return {};
                // libmdb's two names are the other way round: col_prec holds
                // the scale (digits after the point), col_scale the precision.
                return decimalText(p, scale);
            case MDB_REPID:
                if (!need(16)) return {};
                return guidText(p);
            case MDB_TEXT: return decode(p, len);
            default: return {};  // binary, OLE objects and anything unknown
        }
    }

    std::string decode(const unsigned char* p, size_t n) {
        if (jet3_) return codepage_.toUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
        return jet4Text(p, n);
    }

    MdbHandle* mdb_;
    bool jet3_;
    office::CodepageConverter codepage_;
    std::string memo_;
    unsigned long unread_ = 0;
};

// The names of the catalogue's entries in its order, decoded from the raw
// bytes of MSysObjects: libmdb's own conversion turns every character
// beyond the Basic Multilingual Plane into "?". Empty when MSysObjects
// cannot be read the way mdb_read_catalog read it.
std::vector<std::string> catalogNames(MdbHandle* mdb) {
    std::vector<std::string> names;
    MdbCatalogEntry sys;
    std::memset(&sys, 0, sizeof sys);
    sys.mdb = mdb;
    sys.object_type = MDB_TABLE;
    sys.table_pg = 2;
    std::snprintf(sys.object_name, sizeof sys.object_name, "%s", "MSysObjects");
    MdbTableDef* table = mdb_read_table(&sys);
    if (!table) return names;
    if (mdb_read_columns(table)) {
        MdbColumn* nameCol = nullptr;
        MdbColumn* typeCol = nullptr;
        for (unsigned c = 0; c < table->num_cols; ++c) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
            if (std::strcmp(col->name, "Name") == 0) nameCol = col;
            if (std::strcmp(col->name, "Type") == 0) typeCol = col;
        }
        if (nameCol && typeCol) {
            CellReader cells(mdb);
            mdb_rewind_table(table);
            while (mdb_fetch_row(table)) {
                if (std::atoi(cells.text(typeCol).c_str()) == MDB_TABLE) names.push_back(cells.text(nameCol));
            }
        }
    }
    mdb_free_tabledef(table);
    if (names.size() != mdb->num_catalog) names.clear();
    return names;
}

// The bytes of a table definition, its continuation pages joined as libmdb
// joins them (each after its 8-byte head). Empty when the chain is broken.
std::string tableDefinition(MdbHandle* mdb, uint32_t page) {
    std::string bytes;
    const size_t pageSize = size_t(mdb->fmt->pg_size);
    for (int pages = 0; page != 0; ++pages) {
        if (pages > 256 || !mdb_read_pg(mdb, page) || mdb->pg_buf[0] != MDB_PAGE_TABLE) return {};
        const size_t from = pages == 0 ? 0 : 8;
        bytes.append(reinterpret_cast<const char*>(mdb->pg_buf) + from, pageSize - from);
        page = u32(mdb->pg_buf + 4);
    }
    return bytes;
}

// How each column of `table` is read: the calculated fields are marked in
// the extended flags of their column definitions, which libmdb skips, and
// their result type is the "ResultType" property.
std::vector<FieldReader> fieldReaders(MdbHandle* mdb, MdbTableDef* table) {
    std::vector<FieldReader> fields;
    for (unsigned c = 0; c < table->num_cols; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
        fields.push_back(FieldReader{col, false, col->col_type});
    }
    if (mdb->f->jet_version == MDB_VER_JET3) return fields;  // no calculated fields before ACE
    const std::string def = tableDefinition(mdb, uint32_t(table->entry->table_pg));
    const MdbFormatConstants* fmt = mdb->fmt;
    const size_t first = size_t(fmt->tab_cols_start_offset) + size_t(table->num_real_idxs) * fmt->tab_ridx_entry_size;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const size_t at = first + size_t(i) * fmt->tab_col_entry_size;
        if (at + fmt->tab_col_entry_size > def.size()) break;
        const auto* entry = reinterpret_cast<const unsigned char*>(def.data()) + at;
        if ((entry[fmt->col_flags_offset + 1] & kCalculatedFlags) == 0) continue;
        // The same entry libmdb made its column from.
        for (FieldReader& f : fields) {
            if (f.col->col_num != entry[fmt->col_num_offset] || f.col->col_type != entry[0]) continue;
            f.calculated = true;
            const char* type = f.col->props ? static_cast<const char*>(g_hash_table_lookup(f.col->props->hash, "ResultType"))
                                            : nullptr;
            if (type && std::atoi(type) > 0) f.resultType = std::atoi(type);
        }
    }
    return fields;
}

// Whether Access hides a table from its user: flagged as a system object,
// or named as one ("MSys…", "USys…", and "~…" for its temporary tables).
bool hiddenTable(MdbCatalogEntry* entry, const std::string& name) {
    if (mdb_is_system_table(entry)) return true;
    auto startsWith = [&](const char* prefix) {
        const size_t n = std::strlen(prefix);
        return name.size() >= n && ::strncasecmp(name.c_str(), prefix, n) == 0;
    };
    return startsWith("MSys") || startsWith("USys") || startsWith("~");
}

// What a scan of a table passed over. A count is only given where it is
// known: a record whose place on a sound data page is listed but cannot be
// read is one record lost, a page that exists in the file and is listed in
// the table's usage map but is not one of its data pages is one page lost.
// Where the number of lost records cannot be known (a usage map naming
// pages past the end of the file, or a data page whose record count does
// not fit the page), `unknown` is set instead of a guess.
struct ScanDamage {
    unsigned long pages = 0;  // pages its usage map lists that are not its data pages
    unsigned long rows = 0;   // rows neither deleted nor moved that cannot be read
    bool unknown = false;     // some loss that cannot be counted
};

// Whether the record count of the data page in mdb->pg_buf fits the page:
// its offset table ends before the first record that is neither deleted
// nor moved begins, and every such record starts inside the page. A count
// that does not fit is damage, not that many records.
bool recordTableFits(MdbHandle* mdb, int rows) {
    const MdbFormatConstants* fmt = mdb->fmt;
    const int pageSize = int(fmt->pg_size);
    const int tableEnd = fmt->row_count_offset + 2 + 2 * rows;
    if (rows < 0 || tableEnd > pageSize) return false;
    for (int r = 0; r < rows; ++r) {
        const int raw = mdb_get_int16(mdb->pg_buf, fmt->row_count_offset + 2 + 2 * r);
        if (raw & 0x4000) continue;  // deleted or moved: its offset may be anything
        const int start = raw & 0x1FFF;
        if (start < tableEnd || start >= pageSize) return false;
    }
    return true;
}

// The number of whole pages in the database file.
uint64_t filePages(MdbHandle* mdb) {
    struct stat st {};
    if (!mdb->f || !mdb->f->stream || ::fstat(::fileno(mdb->f->stream), &st) != 0 || st.st_size <= 0) return 0;
    return uint64_t(st.st_size) / uint64_t(mdb->fmt->pg_size);
}

// Binds every record of `table` in turn and calls onRow, in the order
// mdb_fetch_row gives them (the pages of the usage map, the rows of each
// page). mdb_fetch_row passes over a damaged page or row without a word;
// this counts them. Each page is visited once, so that a damaged map that
// turns back on itself neither loops nor counts a page twice. A usage map
// libmdb cannot walk falls back to mdb_fetch_row.
template <class OnRow>
ScanDamage scanRows(MdbHandle* mdb, MdbTableDef* table, uint64_t filePages, OnRow onRow) {
    ScanDamage damage;
    mdb_rewind_table(table);
    const MdbFormatConstants* fmt = mdb->fmt;
    gint32 page = table->usage_map && table->map_sz > 0
                      ? mdb_map_find_next(mdb, table->usage_map, unsigned(table->map_sz), 0)
                      : -1;
    // Without a usage map to walk, or without the file's size to bound it
    // (fstat failed), libmdb's own walk is all there is.
    if (page < 0 || filePages == 0) {
        while (mdb_fetch_row(table)) onRow();
        return damage;
    }
    std::vector<bool> visited(size_t(filePages), false);
    for (uint64_t steps = 0; page > 0; ++steps) {
        if (steps >= (uint64_t(1) << 24)) {  // a map that never ends
            damage.unknown = true;
            break;
        }
        if (uint64_t(page) >= filePages) {
            // Past the end of the file: the map itself is damaged, and what
            // it should have named cannot be known (the pages it names
            // ascend, so none after this one lies in the file either).
            damage.unknown = true;
            break;
        } else if (visited[size_t(page)]) {
            damage.unknown = true;  // the map turns back on itself
            break;
        } else {
            visited[size_t(page)] = true;
            if (!mdb_read_pg(mdb, page) || mdb->pg_buf[0] != MDB_PAGE_DATA ||
                uint32_t(mdb_get_int32(mdb->pg_buf, 4)) != uint32_t(table->entry->table_pg)) {
                ++damage.pages;
            } else {
                const int rows = mdb_get_int16(mdb->pg_buf, fmt->row_count_offset);
                if (!recordTableFits(mdb, rows)) {
                    // Not one of its records can be trusted, nor their number.
                    damage.unknown = true;
                } else {
                    for (int r = 0; r < rows; ++r) {
                        // 0x4000: deleted, or moved elsewhere (read where it lies).
                        const int start = mdb_get_int16(mdb->pg_buf, fmt->row_count_offset + 2 + 2 * r);
                        if (start & 0x4000) continue;
                        if (mdb_read_row(table, unsigned(r)))
                            onRow();
                        else
                            ++damage.rows;
                    }
                }
            }
        }
        page = mdb_map_find_next(mdb, table->usage_map, unsigned(table->map_sz), guint32(page));
    }
    return damage;
}

// The name of catalogue entry i: our own decoding where we have it.
std::string entryName(MdbHandle* mdb, const std::vector<std::string>& raw, unsigned i) {
    if (i < raw.size()) return raw[i];
    return static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i))->object_name;
}

}  // namespace

int writeTableList(const std::string& path, int fd) {
    silenceStderr();
    FrameWriter out(fd);
    Database db(path);
    if (!db.mdb) {
        out.frame('X', accessText::kDamaged);
        return 0;
    }
    if (!mdb_read_catalog(db.mdb, MDB_TABLE)) {
        out.frame('X', accessText::kDamaged);
        return 0;
    }
    const std::vector<std::string> raw = catalogNames(db.mdb);
    for (unsigned i = 0; i < db.mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(db.mdb->catalog, i));
        if (entry->object_type != MDB_TABLE) continue;
        const std::string name = entryName(db.mdb, raw, i);
        if (!hiddenTable(entry, name)) out.frame('T', name);
    }
    out.frame('Z', {});
    return 0;
}

int writeTable(const std::string& path, const std::string& name, int fd) {
    silenceStderr();
    FrameWriter out(fd);
    Database db(path);
    if (!db.mdb || !mdb_read_catalog(db.mdb, MDB_TABLE)) {
        out.frame('X', accessText::kDamaged);
        return 0;
    }
    MdbCatalogEntry* found = nullptr;
    const std::vector<std::string> raw = catalogNames(db.mdb);
    for (unsigned i = 0; i < db.mdb->num_catalog && !found; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(db.mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && name == entryName(db.mdb, raw, i)) found = entry;
    }
    if (!found) {
        out.frame('X', accessText::kNoTable);
        return 0;
    }
    MdbTableDef* table = mdb_read_table(found);
    if (!table || !mdb_read_columns(table)) {
        out.frame('X', accessText::kDamaged);
        return 0;
    }
    out.begin('H');
    for (unsigned c = 0; c < table->num_cols; ++c)
        out.appendField(static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c))->name);
    out.end();

    const std::vector<FieldReader> fields = fieldReaders(db.mdb, table);
    for (const FieldReader& f : fields)
        if (f.col->col_type == MDB_COMPLEX) out.frame('N', f.col->name);

    CellReader cells(db.mdb);
    const ScanDamage damage = scanRows(db.mdb, table, filePages(db.mdb), [&] {
        out.begin('R');
        for (const FieldReader& f : fields) out.appendField(cells.text(f));
        out.end();
    });
    mdb_free_tabledef(table);
    if (damage.unknown) {
        out.frame('P', accessText::kPartReadUncounted);
        return 0;
    }
    if (damage.pages > 0 || damage.rows > 0 || cells.unreadValues() > 0) {
        std::string what;
        auto add = [&](unsigned long n, const char* unit) {
            if (n == 0) return;
            what += (what.empty() ? "" : "，") + std::to_string(n) + unit;
        };
        add(damage.pages, " 个数据页");
        add(damage.rows, " 条记录");
        add(cells.unreadValues(), " 个备注值");
        out.frame('P', std::string(accessText::kPartRead) + "（" + what + "无法读取）");
        return 0;
    }
    out.frame('Z', {});
    return 0;
}

}  // namespace corrivo::access
