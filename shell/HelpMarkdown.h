// SPDX-License-Identifier: GPL-3.0-or-later
// The help page made from the README: the parts of its Chinese user sections
// between "<!-- 帮助页 -->" and "<!-- /帮助页 -->" become the page, so the
// page and the README say the same things. The Markdown the README uses is
// understood: headings, paragraphs, "- " lists with indented continuation
// lines, tables, code blocks indented by four spaces, `code` and **bold**.
// No Qt here: the build makes the page with this before the program exists.
#pragma once

#include <string>
#include <string_view>

namespace corrivo::shell {

inline constexpr std::string_view kHelpBegin = "<!-- 帮助页 -->";
inline constexpr std::string_view kHelpEnd = "<!-- /帮助页 -->";

// The lines of `readme` inside the help markers, the parts joined by a blank
// line; empty when there is no marked part.
std::string helpMarkdown(std::string_view readme);

// HTML for the Markdown subset above (no <html> frame). Lines are joined
// without a space where either side is not ASCII, as Chinese text is.
std::string markdownToHtml(std::string_view markdown);

// The whole page: a frame with the title "Corrivo 使用说明" and the README's
// marked parts, with the build-tree paths of the programs (build/app/…,
// build/shell/…) written as the installed commands.
std::string helpPageFromReadme(std::string_view readme);

}  // namespace corrivo::shell
