// SPDX-License-Identifier: GPL-3.0-or-later
// The help page behind "帮助更新": an HTML page carried in the program (made
// from the README at build time, see HelpMarkdown.h),
// written on demand (replacing an older copy completely or not at all) and
// opened with the desktop's handler. No Qt here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corrivo::shell {

inline constexpr const char* kHelpFileName = "corrivo-help.html";

// The page's HTML (UTF-8).
const std::string& helpPageHtml();

// Writes the page into the first of `folders` that takes it; returns the
// path written, or nothing when no folder could take it.
std::optional<std::string> writeHelpPage(const std::vector<std::string>& folders);

}  // namespace corrivo::shell
