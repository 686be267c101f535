// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo-cli delete-columns: deletes the columns whose row-1 header holds a
// keyword in the given workbooks, in place.
//
//   corrivo-cli delete-columns -k 姓名，电话 FILE… | --folder DIR [--json]
//
// Exit status: 0 every file was handled (also one without a matching column),
// 2 usage error, 3 some file was refused or failed (each named on stderr with
// its reason).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace corrivo::cli {

// `args` starts with "delete-columns".
int runDeleteColumns(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     bool showProgress);

}  // namespace corrivo::cli
