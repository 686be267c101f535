// SPDX-License-Identifier: GPL-3.0-or-later
// The row-1 cells of an .xlsx worksheet as displayed text.
#include "editing/xlsx/HeaderReader.h"

#include <cstdlib>

#include "editing/CellReferences.h"
#include "editing/XmlEdit.h"
#include "office/XlsxPackage.h"
#include "office/XlsxReader.h"

namespace corrivo::editing::xlsx {

using office::OfficeStatus;

namespace {

OfficeStatus damaged() {
    return OfficeStatus::failure(office::OfficeError::Damaged, "文件已损坏（工作表数据不完整）");
}

}  // namespace

// Loaded at most once: strings_ is set before the part is opened, so later calls return success at
// once, and a missing part leaves an empty table that makes every shared-string index out of
// range.
OfficeStatus HeaderReader::loadStrings(UserPort* port) {
    if (strings_) return OfficeStatus::success();
    strings_ = std::make_unique<office::XlsxSharedStrings>();
    if (stringsPart.empty() || !archive->contains(stringsPart)) return OfficeStatus::success();
    office::XlsxPart part;
    office::XlsxLimits limits;
    if (OfficeStatus s = part.open(*archive, stringsPart, limits); !s) return s;
    return strings_->read(part, port, limits.maxTokenBytes);
}
OfficeStatus HeaderReader::loadStyles() {
    if (styles_) return OfficeStatus::success();
    styles_ = std::make_unique<office::XlsxStyles>();
    if (stylesPart.empty() || !archive->contains(stylesPart)) return OfficeStatus::success();
    office::XlsxPart part;
    office::XlsxLimits limits;
    if (OfficeStatus s = part.open(*archive, stylesPart, limits); !s) return s;
    return styles_->read(part);
}

OfficeStatus HeaderReader::rowOne(std::string_view doc, UserPort* port,
                                  const std::function<void(int, const std::string&)>& visit) {
    size_t pos = 0;
    xml::Tag t;
    bool inData = false;
    int row = 0;
    // Tags before sheetData are skipped; an empty sheetData, or its closing tag, ends the scan
    // without a visit.
    while (xml::nextTag(doc, pos, t)) {
        if (!inData) {
            if (t.local == "sheetData" && !t.closing) {
                if (t.empty) return OfficeStatus::success();
                inData = true;
            }
            continue;
        }
        if (t.local == "sheetData" && t.closing) return OfficeStatus::success();
        if (t.local != "row" || t.closing) continue;
        std::string_view r;
        // A row without r counts one past the previous row, so an unnumbered first row is row 1.
        // atoi gives 0 for an unreadable r, and such a row is skipped. The scan stops at the first
        // row past 1.
        row = xml::attribute(t.text, "r", r) ? std::atoi(std::string(r).c_str()) : row + 1;
        if (row > 1) return OfficeStatus::success();
        // An empty row 1 has no cells and ends the scan.
        if (row < 1 || t.empty) {
            if (row == 1) return OfficeStatus::success();
            continue;
        }
        const size_t rowEnd = xml::elementEnd(doc, t);
        if (rowEnd == std::string_view::npos) return damaged();
        int column = 0;
        size_t p = t.end;
        xml::Tag c;
        while (xml::nextTag(doc, p, c) && c.end <= rowEnd) {
            if (c.local != "c" || c.closing) continue;
            std::string_view ref;
            CellRange range;
            // A cell without a readable r takes the column after the previous cell, the first one
            // getting column 1.
            if (xml::attribute(c.text, "r", ref) && parseRange(ref, range))
                column = range.firstColumn;
            else
                ++column;
            const size_t cellEnd = xml::elementEnd(doc, c);
            if (cellEnd == std::string_view::npos) return damaged();
            std::string text;
            if (OfficeStatus s = cellText(doc.substr(c.begin, cellEnd - c.begin), c.text, port, text); !s)
                return s;
            visit(column, text);
            // Resuming after the cell's end skips its children, so a tag nested in it is never
            // taken for a cell.
            p = cellEnd;
        }
        return OfficeStatus::success();
    }
    return OfficeStatus::success();
}

OfficeStatus HeaderReader::cellText(std::string_view cell, std::string_view startTag, UserPort* port, std::string& out) {
    const std::string_view type = xml::attributeOr(startTag, "t", "n");
    const size_t style = size_t(std::atol(std::string(xml::attributeOr(startTag, "s", "0")).c_str()));
    // Character data of the first child element named `name` (and of the
    // <t> elements inside <is>, phonetic runs excepted).
    auto childText = [&](std::string_view name) {
        std::string text;
        // cell begins with its start tag, so the search starts just past it.
        size_t p = startTag.size();
        xml::Tag t;
        bool inPhonetic = false;
        while (xml::nextTag(cell, p, t)) {
            if (t.local == "rPh") inPhonetic = !t.closing && !t.empty;
            if (t.closing || t.empty || t.local != name || inPhonetic) continue;
            const size_t end = xml::elementEnd(cell, t);
            if (end == std::string_view::npos) break;
            // close is the '<' of the element's end tag, so the text is what lies between the
            // start and end tags, unescaped.
            const size_t close = cell.rfind('<', end - 1);
            text += xml::unescape(cell.substr(t.end, close - t.end));
            // Only the first v is used, while all t elements are joined, so rich-text runs give
            // one string.
            if (name == "v") break;
        }
        return text;
    };
    if (type == "inlineStr") {
        if (OfficeStatus s = loadStyles(); !s) return s;
        out = styles_->format(style).format.renderText(childText("t"));
        return OfficeStatus::success();
    }
    const std::string v = childText("v");
    if (type == "s") {
        if (OfficeStatus s = loadStrings(port); !s) return s;
        if (OfficeStatus s = loadStyles(); !s) return s;
        const size_t i = size_t(std::atol(v.c_str()));
        // A missing or out-of-range index gives empty text rather than an error.
        if (v.empty() || i >= strings_->size()) {
            out.clear();
            return OfficeStatus::success();
        }
        const auto& f = styles_->format(style);
        out = f.textAsIs ? std::string(strings_->at(i)) : f.format.renderText(strings_->at(i));
    } else if (type == "str" || type == "e") {
        out = v;
    } else if (type == "b") {
        // "1" shows as TRUE, an empty value as empty text, any other as FALSE.
        out = v == "1" ? "TRUE" : v.empty() ? "" : "FALSE";
    } else {
        if (v.empty()) {
            out.clear();
            return OfficeStatus::success();
        }
        if (OfficeStatus s = loadStyles(); !s) return s;
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        // A value goes through its number format only when strtod consumes all of it: "1.5" is
        // rendered, while "1.5x" stops at 'x' and is shown as written.
        out = end && *end == 0 ? styles_->format(style).format.render(d, date1904) : v;
    }
    return OfficeStatus::success();
}

}  // namespace corrivo::editing::xlsx
