#include "import/AccessReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include <mdbtools.h>

#include "import/AccessDatabase.h"
#include "import/AccessFieldText.h"
#include "import/ChildProcess.h"
#include "office/Codepage.h"

namespace corrivo::access {

namespace {

// libmdb reports trouble on stderr; a damaged file must not flood the
// caller's terminal.
void silenceStderr() {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 2);
        ::close(null);
    }
}

uint32_t u32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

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

class CellReader {
public:
    explicit CellReader(MdbHandle* mdb) : mdb_(mdb), jet3_(mdb->f->jet_version == MDB_VER_JET3) {
        if (jet3_) codepage_.setCodepage(mdb->f->code_page ? mdb->f->code_page : 1252);
    }

    std::string text(MdbColumn* col) {
        if (col->col_type == MDB_BOOL) return col->cur_value_len ? "FALSE" : "TRUE";
        const int start = col->cur_value_start;
        const int len = col->cur_value_len;
        if (len <= 0 || start < 0 || size_t(start) + size_t(len) > size_t(mdb_->fmt->pg_size)) return {};
        const unsigned char* p = mdb_->pg_buf + start;
        auto need = [&](int n) { return len >= n; };
        switch (col->col_type) {
            case MDB_BYTE: return std::to_string(unsigned(p[0]));
            case MDB_INT:
                if (!need(2)) return {};
                return std::to_string(int16_t(uint16_t(p[0] | p[1] << 8)));
            case MDB_LONGINT:
            case MDB_COMPLEX:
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
                return col->col_type == MDB_DOUBLE ? doubleText(d) : dateText(d);
            }
            case MDB_NUMERIC:
                if (!need(17)) return {};
                // libmdb's two names are the other way round: col_prec holds
                // the scale (digits after the point), col_scale the precision.
                return decimalText(p, col->col_prec);
            case MDB_REPID:
                if (!need(16)) return {};
                return guidText(p);
            case MDB_TEXT: return decode(p, size_t(len));
            case MDB_MEMO: {
                if (!memoBytes(mdb_, start, len, memo_)) return {};
                return decode(reinterpret_cast<const unsigned char*>(memo_.data()), memo_.size());
            }
            default: return {};  // binary, OLE objects and anything unknown
        }
    }

private:
    std::string decode(const unsigned char* p, size_t n) {
        if (jet3_) return codepage_.toUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
        return jet4Text(p, n);
    }

    MdbHandle* mdb_;
    bool jet3_;
    office::CodepageConverter codepage_;
    std::string memo_;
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
        if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry)) continue;
        out.frame('T', entryName(db.mdb, raw, i));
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

    CellReader cells(db.mdb);
    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) {
        out.begin('R');
        for (unsigned c = 0; c < table->num_cols; ++c)
            out.appendField(cells.text(static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c))));
        out.end();
    }
    mdb_free_tabledef(table);
    out.frame('Z', {});
    return 0;
}

}  // namespace corrivo::access
