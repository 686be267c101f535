// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/HelpMarkdown.h"

#include <vector>

namespace corrivo::shell {

namespace {

// Splits on '\n' and drops one '\r' before it, so CRLF text gives the same lines. The views point
// into `text`, which must outlive them. "a\nb" gives ["a", "b"], "a\n" gives ["a", ""], and empty
// text gives one empty line.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

// Only spaces and tabs count as blank; other whitespace, such as '\r' or a full-width space,
// stays.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool blank(std::string_view line) { return trim(line).empty(); }

// Works byte by byte, so multi-byte UTF-8 characters pass through unchanged; only &, <, > and "
// are replaced.
void escapeInto(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

// `code` and **bold**; everything else escaped.
std::string inlineHtml(std::string_view text) {
    // A backtick with no closing backtick is copied as a plain character. Text inside a code span
    // is escaped but not scanned for **. An unmatched ** is closed at the end: "a **b" gives "a
    // <strong>b</strong>", and "`x" gives "`x".
    std::string out;
    bool bold = false;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '`') {
            const size_t close = text.find('`', i + 1);
            if (close != std::string_view::npos) {
                out += "<code>";
                escapeInto(out, text.substr(i + 1, close - i - 1));
                out += "</code>";
                i = close + 1;
                continue;
            }
        }
        // substr clamps at the end of text, so a single trailing '*' compares as "*" and is
        // escaped as itself.
        if (text.substr(i, 2) == "**") {
            out += bold ? "</strong>" : "<strong>";
            bold = !bold;
            i += 2;
            continue;
        }
        escapeInto(out, text.substr(i, 1));
        ++i;
    }
    if (bold) out += "</strong>";
    return out;
}

// Joins the lines of a paragraph: no space between lines where either side is
// not ASCII (Chinese text breaks lines anywhere), a space otherwise.
std::string joinLines(const std::vector<std::string_view>& lines) {
    // Only the last byte already written and the first byte of the next line are tested. Every
    // byte of a multi-byte UTF-8 character is 0x80 or above, so "中文" then "text" joins as
    // "中文text", while "see" then "here" becomes "see here". Blank lines add nothing.
    std::string out;
    for (std::string_view raw : lines) {
        const std::string_view line = trim(raw);
        if (line.empty()) continue;
        if (!out.empty()) {
            const bool wide = static_cast<unsigned char>(out.back()) >= 0x80 ||
                              static_cast<unsigned char>(line.front()) >= 0x80;
            if (!wide) out += ' ';
        }
        out += line;
    }
    return out;
}

// After trimming, one outer bar is removed from each side and every remaining '|' splits a cell:
// "| a | b |" gives ["a", "b"]. A row of just "|" or "||" yields one empty cell.
std::vector<std::string_view> tableCells(std::string_view row) {
    row = trim(row);
    if (!row.empty() && row.front() == '|') row.remove_prefix(1);
    if (!row.empty() && row.back() == '|') row.remove_suffix(1);
    std::vector<std::string_view> cells;
    size_t start = 0;
    while (true) {
        const size_t bar = row.find('|', start);
        cells.push_back(trim(row.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start)));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return cells;
}

// A row passes if its trimmed text holds only |, -, : and spaces, so "|---|:--:|" passes. An empty
// row passes too, because the loop never runs.
bool separatorRow(std::string_view row) {
    for (char c : trim(row))
        if (c != '|' && c != '-' && c != ':' && c != ' ') return false;
    return true;
}

// Needs more than four characters, so a line of exactly four spaces is not code; tab indentation
// is not code either.
bool isCode(std::string_view line) { return line.size() > 4 && line.substr(0, 4) == "    "; }
// Markers count only at the very start of the line; "  - x" is not an item, though it can be an
// item's continuation line.
bool isItem(std::string_view line) { return line.substr(0, 2) == "- " || line.substr(0, 2) == "* "; }
bool isTableRow(std::string_view line) { return !trim(line).empty() && trim(line).front() == '|'; }
bool isComment(std::string_view line) { return trim(line).substr(0, 4) == "<!--"; }
// One to six '#' followed by a space: "## 安装" gives 2, while "#安装" and "####### x" give 0, which
// callers read as "not a heading".
int headingLevel(std::string_view line) {
    int level = 0;
    while (level < static_cast<int>(line.size()) && line[level] == '#') ++level;
    return level > 0 && level <= 6 && static_cast<int>(line.size()) > level && line[level] == ' ' ? level : 0;
}

// The next search starts after the inserted text, so a replacement that itself contains `from` is
// not replaced again.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

// Markers are matched after trimming, while kept lines are copied untrimmed so that indentation
// for code and continuation lines survives. Each later begin marker adds a '\n' after the previous
// part's final '\n', leaving one blank line between parts. An end marker outside a part is
// ignored, and a begin marker with no end takes the rest of the README.
std::string helpMarkdown(std::string_view readme) {
    std::string out;
    bool inside = false;
    for (std::string_view line : splitLines(readme)) {
        if (trim(line) == kHelpBegin) {
            inside = true;
            if (!out.empty()) out += '\n';
        } else if (trim(line) == kHelpEnd) {
            inside = false;
        } else if (inside) {
            out += line;
            out += '\n';
        }
    }
    return out;
}

// Each pass looks at the first line of a block and picks its kind in this order. The branch then
// consumes the whole block, so i advances on every pass.
std::string markdownToHtml(std::string_view markdown) {
    const std::vector<std::string_view> lines = splitLines(markdown);
    std::string html;
    size_t i = 0;
    while (i < lines.size()) {
        const std::string_view line = lines[i];
        if (blank(line) || isComment(line)) {
            ++i;
        } else if (const int level = headingLevel(line)) {
            const std::string tag = "h" + std::to_string(level);
            // level + 1 skips the hashes and the required space: "## 安装" becomes "<h2>安装</h2>".
            html += "<" + tag + ">" + inlineHtml(trim(line.substr(level + 1))) + "</" + tag + ">\n";
            ++i;
        } else if (isCode(line)) {
            html += "<pre>";
            // A blank line stays inside the block only when a code line follows it. Blank lines
            // between two indented parts therefore join them into one <pre>, and a trailing blank
            // line ends the block.
            while (i < lines.size() && (isCode(lines[i]) || (blank(lines[i]) && i + 1 < lines.size() &&
                                                              isCode(lines[i + 1])))) {
                // Exactly four spaces are removed and deeper indentation stays in the code; lines
                // of four characters or fewer become empty lines.
                escapeInto(html, lines[i].size() > 4 ? lines[i].substr(4) : std::string_view());
                html += '\n';
                ++i;
            }
            html += "</pre>\n";
        } else if (isItem(line)) {
            html += "<ul>\n";
            while (i < lines.size() && isItem(lines[i])) {
                // The marker and its space are dropped, so the item's text starts at the third
                // character.
                std::vector<std::string_view> item = {lines[i].substr(2)};
                // A continuation must be non-blank and start with a space or tab, but must not be
                // code. A line indented by four or more spaces therefore ends the list and starts
                // a <pre> on the next pass.
                ++i;
                // Continuation lines are indented.
                while (i < lines.size() && !blank(lines[i]) && (lines[i][0] == ' ' || lines[i][0] == '\t') &&
                       !isCode(lines[i]))
                    item.push_back(lines[i++]);
                html += "<li>" + inlineHtml(joinLines(item)) + "</li>\n";
            }
            html += "</ul>\n";
        } else if (isTableRow(line)) {
            html += "<table>\n";
            // The first row is a header only when the line after it is a separator row. Separator
            // rows anywhere in the table are skipped, and only the first non-separator row can use
            // th.
            bool header = i + 1 < lines.size() && separatorRow(lines[i + 1]) && isTableRow(lines[i + 1]);
            while (i < lines.size() && isTableRow(lines[i])) {
                if (separatorRow(lines[i])) {
                    ++i;
                    continue;
                }
                const char* cell = header ? "th" : "td";
                html += "<tr>";
                for (std::string_view c : tableCells(lines[i]))
                    html += std::string("<") + cell + ">" + inlineHtml(c) + "</" + cell + ">";
                html += "</tr>\n";
                header = false;
                ++i;
            }
            html += "</table>\n";
        } else {
            // Each stop condition mirrors a branch above, so the first line always enters and i
            // advances. A stop condition added here without a matching branch above would give an
            // empty <p> and stall the loop. Inside a paragraph, a line indented by four spaces is
            // a continuation, not code.
            std::vector<std::string_view> paragraph;
            while (i < lines.size() && !blank(lines[i]) && !isComment(lines[i]) && !headingLevel(lines[i]) &&
                   !isItem(lines[i]) && !isTableRow(lines[i]) && !(isCode(lines[i]) && paragraph.empty()))
                paragraph.push_back(lines[i++]);
            html += "<p>" + inlineHtml(joinLines(paragraph)) + "</p>\n";
        }
    }
    return html;
}

std::string helpPageFromReadme(std::string_view readme) {
    // The paths are replaced in the finished HTML. They hold none of the escaped characters, so
    // they match alike in paragraphs, code spans and code blocks.
    std::string body = markdownToHtml(helpMarkdown(readme));
    // The page goes with the installed programs.
    replaceAll(body, "build/app/corrivo-cli", "corrivo-cli");
    replaceAll(body, "build/shell/corrivo", "corrivo");
    // The README's marked part follows the fixed h1, so any heading of its own sits below the page
    // title.
    return R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>Corrivo 使用说明</title>
<style>
body { font-family: "WenQuanYi Micro Hei", "Noto Sans CJK SC", sans-serif; max-width: 56em; margin: 2em auto; padding: 0 1em; line-height: 1.6; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #ddd; } h3 { font-size: 1.05em; }
code, pre { background: #f2f2f2; } code { padding: 0 .25em; } pre { padding: .5em 1em; overflow-x: auto; }
td, th { border: 1px solid #ccc; padding: .2em .6em; } table { border-collapse: collapse; }
</style>
</head>
<body>
<h1>Corrivo 使用说明</h1>
)" + body + "</body>\n</html>\n";
}

}  // namespace corrivo::shell
