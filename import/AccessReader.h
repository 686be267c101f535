// SPDX-License-Identifier: GPL-3.0-or-later
// The part of the Access reading that runs inside the child process: opens
// the database with libmdb and writes frames to `fd`.
//   'T' name          one per user table (listing)
//   'H' fields…       the field names (loading)
//   'N' name          a field whose values cannot be shown (attachment,
//                     multi-value, version history): its cells stay empty
//   'R' fields…       one per record (loading)
//   'X' reason        the database or table could not be read
//   'P' reason        the table could be read only in part (a damaged data
//                     page): rows already sent do not count
//   'Z'               the end
// Returns the child's exit code.
#pragma once

#include <string>

namespace corrivo::access {

int writeTableList(const std::string& path, int fd);
int writeTable(const std::string& path, const std::string& table, int fd);

}  // namespace corrivo::access
