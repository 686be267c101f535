// SPDX-License-Identifier: GPL-3.0-or-later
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

// The limits of one reading child. The defaults are the ceiling: a file
// gets limits in proportion to its size (accessLimitsFor), so that a small
// damaged file that makes libmdb loop or hoard is refused within seconds
// while a large sound one has room.
struct AccessLimits {
    uint64_t memoryBytes = uint64_t(2) << 30;  // address space the child may add
    int cpuSeconds = 120;
    int wallSeconds = 300;
};
AccessLimits accessLimits();
void setAccessLimits(const AccessLimits& limits);

// The limits for a file of `fileSize` bytes: 2 s of processor time plus
// 1 s per 2 MB, 256 MB of memory plus 8 times the size, and a wall-clock
// limit of 5 s plus three times the processor time; none above `ceiling`.
AccessLimits accessLimitsFor(uint64_t fileSize, const AccessLimits& ceiling = accessLimits());
// The same for the file at `path` (the floor when it cannot be examined).
AccessLimits accessLimitsFor(const std::string& path);

struct AccessStatus {
    bool ok = true;
    std::string reason;  // why not, for the user ("数据库设有密码，无法读取", …)
    // A table refused because only some of its records could be read (a
    // damaged data page), not because nothing of it could.
    bool partlyRead = false;
    explicit operator bool() const { return ok; }
    static AccessStatus failure(std::string why) {
        AccessStatus status;
        status.ok = false;
        status.reason = std::move(why);
        return status;
    }
};

// The reason a reading child's end gives, "" when it ran to its end. A
// limit that ended it is named: "读取超时" (processor time or wall clock) or
// "内存超限".
std::string accessChildFailure(const ChildOutcome& outcome, const AccessLimits& limits);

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
// `out` is only written when the whole table was read: a table of which
// only some records could be read (a damaged data page) is a failure.
// `hiddenFields`, when given, receives the names of the fields whose
// values cannot be shown (attachment, multi-value, version history); their
// cells are empty.
AccessStatus loadAccessTable(const std::string& path, const std::string& table, Table& out,
                             const AccessLimits& limits = accessLimits(),
                             const std::function<void()>& idle = {},
                             std::vector<std::string>* hiddenFields = nullptr);

namespace accessText {
inline constexpr const char* kNotDatabase = "不是 Access 数据库（文件头不符）";
inline constexpr const char* kEmptyFile = "文件是空的，不是 Access 数据库";
inline constexpr const char* kUnknownVersion = "不支持的 Access 数据库版本";
inline constexpr const char* kPassword = "数据库设有密码，无法读取";
inline constexpr const char* kCannotOpen = "无法打开文件";
inline constexpr const char* kDamaged = "数据库已损坏，无法读取";
inline constexpr const char* kNoTable = "数据库中找不到该表";
inline constexpr const char* kNoUserTables = "数据库中没有用户表";
inline constexpr const char* kPartRead = "数据页损坏，只能读出部分记录";
// A table read in part where the number of lost records cannot be known.
inline constexpr const char* kPartReadUncounted = "数据页损坏，部分记录无法读取";
inline constexpr const char* kTimeLimit = "读取超时";
inline constexpr const char* kMemoryLimit = "内存超限";
}  // namespace accessText

}  // namespace corrivo
