// Reading Access databases (.mdb, .accdb) through mdbtools' libmdb.
//
// libmdb has crashed and looped on damaged files, so it never runs in this
// process: every listing and every table load forks a child that opens the
// database, reads it and writes the result back over a pipe, bounded by the
// limits below. A child that dies, overruns or writes nonsense makes the file
// count as damaged; nothing of it reaches the caller's tables.
//
// The file's header is checked here first: a file that is not a Jet or ACE
// database, and a database with a password (which libmdb would read anyway,
// ignoring it), are refused without starting a child.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Table.h"
#include "import/ChildProcess.h"

namespace corrivo {

// The limits of one reading child. Settings of the program; the defaults
// leave room for a million-row table and stop a looping reader.
struct AccessLimits {
    uint64_t memoryBytes = uint64_t(2) << 30;  // address space the child may add
    int cpuSeconds = 120;
    int wallSeconds = 300;
};
AccessLimits accessLimits();
void setAccessLimits(const AccessLimits& limits);

struct AccessStatus {
    bool ok = true;
    std::string reason;  // why not, for the user ("数据库设有密码，无法读取", …)
    explicit operator bool() const { return ok; }
    static AccessStatus failure(std::string why) { return AccessStatus{false, std::move(why)}; }
};

// Checks the first page: a Jet 3, Jet 4 or ACE database without a password.
AccessStatus checkAccessHeader(const std::string& path);

// The names of the user tables, in the order of the database's catalogue
// (MSysObjects, as libmdb reads it): system tables, queries and linked
// tables are left out. The header is checked first.
AccessStatus listAccessTables(const std::string& path, std::vector<std::string>& names,
                              const AccessLimits& limits = accessLimits(),
                              const std::function<void()>& idle = {});

// Loads one table: row 0 the field names in field order, then one row per
// record in stored order, each field in its text form (AccessFieldText.h).
// `out` is only written when the whole table was read.
AccessStatus loadAccessTable(const std::string& path, const std::string& table, Table& out,
                             const AccessLimits& limits = accessLimits(),
                             const std::function<void()>& idle = {});

namespace accessText {
inline constexpr const char* kNotDatabase = "不是 Access 数据库（文件头不符）";
inline constexpr const char* kUnknownVersion = "不支持的 Access 数据库版本";
inline constexpr const char* kPassword = "数据库设有密码，无法读取";
inline constexpr const char* kCannotOpen = "无法打开文件";
inline constexpr const char* kDamaged = "数据库已损坏，无法读取";
inline constexpr const char* kNoTable = "数据库中找不到该表";
inline constexpr const char* kNoUserTables = "数据库中没有用户表";
}  // namespace accessText

}  // namespace corrivo
