// SPDX-License-Identifier: GPL-3.0-or-later
// <c> cells of a worksheet part: moved or dropped with their column, and
// their <f> formulas shifted; a cell of a shared formula gets the formula
// written out for itself, an array formula's range moves with it.
#include <cstdlib>

#include "editing/xlsx/SheetRewriter.h"

namespace corrivo::editing::xlsx {

namespace {

// "<x …/>" as the start tag "<x …>".
std::string openTag(std::string tag) {
    if (tag.size() >= 2 && tag[tag.size() - 2] == '/') {
        tag.erase(tag.size() - 2, 1);
        while (tag.size() >= 2 && (tag[tag.size() - 2] == ' ')) tag.erase(tag.size() - 2, 1);
    }
    return tag;
}

}  // namespace

// The <f> element of a cell as it will be written.
struct SheetRewriter::CellFormula {
    std::string tag;             // the rebuilt <f> element ("" = keep as is)
    bool changed = false;        // its references moved: the cached value goes
    bool refError = false;       // it is now one #REF! reference
    bool rebuild = false;        // `tag` replaces the element
    size_t begin = 0, end = 0;   // the element inside the cell's text
};

// The master formula of every shared group, by si, with its cell.
bool SheetRewriter::collectShared() {
    size_t pos = 0;
    xml::Tag t;
    int row = 0, column = 0;
    while (xml::nextTag(doc_, pos, t)) {
        if (t.closing) continue;
        if (t.local == "row") {
            std::string_view r;
            row = xml::attribute(t.text, "r", r) ? std::atoi(std::string(r).c_str()) : row + 1;
            column = 0;
        } else if (t.local == "c") {
            std::string_view r;
            CellRange range;
            column = xml::attribute(t.text, "r", r) && parseRange(r, range) ? range.firstColumn : column + 1;
        } else if (t.local == "f" && !t.empty && xml::attributeOr(t.text, "t") == "shared") {
            std::string_view ref;
            if (!xml::attribute(t.text, "ref", ref)) continue;
            const size_t end = xml::elementEnd(doc_, t);
            if (end == std::string_view::npos) return false;
            const size_t close = doc_.rfind('<', end - 1);
            SharedMaster m;
            m.formula = xml::unescape(doc_.substr(t.end, close - t.end));
            m.row = row;
            m.column = column;
            shared_[std::string(xml::attributeOr(t.text, "si"))] = std::move(m);
        }
    }
    return true;
}

// An array formula (or data table) on a sheet that loses columns: it must
// lie wholly inside or outside the deleted columns; its ref moves.
bool SheetRewriter::arrayRange(const xml::Tag& f, std::string_view kind, bool deleted, std::string& fStart,
                               bool& rebuild) {
    std::string_view ref;
    CellRange range;
    if (!removing() || !xml::attribute(f.text, "ref", ref) || !parseRange(ref, range)) return true;
    bool any = false, all = true;
    for (int c = range.firstColumn; c <= range.lastColumn; ++c) {
        if (removal_.isDeleted(c)) any = true;
        else all = false;
    }
    if (kind == "dataTable" && !removal_.deleted().empty() && removal_.deleted().front() <= range.lastColumn)
        return refuse("含有受影响的模拟运算表");
    if (any && !all) return refuse("含有跨越被删除列的数组公式");
    if (!deleted && removal_.shrink(range.firstColumn, range.lastColumn)) {
        const std::string moved = rangeText(range);
        if (moved != ref) {
            fStart = xml::setAttribute(fStart, "ref", moved);
            rebuild = true;
        }
    }
    return true;
}

// Finds the cell's <f> in `whole` and works out its new form.
bool SheetRewriter::cellFormula(std::string_view whole, const xml::Tag& start, bool deleted, CellFormula& f) {
    size_t p = start.text.size();
    xml::Tag t;
    while (xml::nextTag(whole, p, t)) {
        if (t.closing || t.local != "f") continue;
        f.begin = t.begin;
        f.end = xml::elementEnd(whole, t);
        if (f.end == std::string_view::npos) return refuse("工作表数据不完整");
        const std::string_view kind = xml::attributeOr(t.text, "t", "normal");
        std::string_view raw;
        if (!t.empty) {
            const size_t close = whole.rfind('<', f.end - 1);
            raw = whole.substr(t.end, close - t.end);
        }
        std::string rawFormula(raw);
        std::string fStart(t.text);
        if (kind == "shared") {
            const auto it = shared_.find(std::string(xml::attributeOr(t.text, "si")));
            if (it == shared_.end()) return refuse("含有无法识别的共享公式");
            rawFormula = xml::escape(
                translateFormula(it->second.formula, row_ - it->second.row, column_ - it->second.column));
            fStart = openTag(
                xml::removeAttribute(xml::removeAttribute(xml::removeAttribute(fStart, "t"), "ref"), "si"));
            f.rebuild = true;
        } else if ((kind == "array" || kind == "dataTable") && !arrayRange(t, kind, deleted, fStart, f.rebuild)) {
            return false;
        }
        if (deleted) return true;
        std::string shifted;
        bool didChange = false;
        if (kind == "dataTable") {
            shifted = rawFormula;
        } else if (!shift(rawFormula, shifted, didChange, &f.refError)) {
            return false;
        }
        if (didChange) f.changed = f.rebuild = true;
        if (f.rebuild) f.tag = openTag(fStart) + shifted + "</" + std::string(t.qname) + ">";
        return true;
    }
    return true;
}

bool SheetRewriter::cell(const xml::Tag& start) {
    std::string_view r;
    CellRange pos;
    const bool hasRef = xml::attribute(start.text, "r", r) && parseRange(r, pos);
    column_ = hasRef ? pos.firstColumn : column_ + 1;
    const size_t end = xml::elementEnd(doc_, start);
    if (end == std::string_view::npos) return refuse("工作表数据不完整");
    const std::string_view whole = doc_.substr(start.begin, end - start.begin);
    const bool hasFormula = !start.empty && (whole.find("<f", start.text.size()) != std::string_view::npos ||
                                             whole.find(":f", start.text.size()) != std::string_view::npos);
    const bool deleted = removing() && removal_.isDeleted(column_);
    const int newColumn = removing() ? removal_.moved(column_) : column_;

    CellFormula f;
    if (hasFormula && !cellFormula(whole, start, deleted, f)) return false;
    if (deleted) {
        drop(start.begin, end);
        return true;
    }
    if (!f.rebuild && newColumn == column_ && hasRef) return true;  // nothing to change: copied as is

    std::string newStart = xml::setAttribute(start.text, "r", columnName(newColumn) + std::to_string(row_));
    if (!start.empty) {
        std::string body;
        const size_t inner = start.text.size();
        const size_t close = whole.rfind('<');
        if (f.changed) {
            // The cached value no longer belongs to the formula: drop it, or
            // cache the #REF! error the formula now gives.
            if (f.refError) newStart = xml::setAttribute(newStart, "t", "e");
            else newStart = xml::removeAttribute(newStart, "t");
            body.append(f.tag);
            size_t p = inner;
            xml::Tag t;
            while (xml::nextTag(whole, p, t)) {
                if (t.closing || t.local == "f" || t.begin >= close) continue;
                const size_t e = xml::elementEnd(whole, t);
                if (t.local != "v") body.append(whole.substr(t.begin, e - t.begin));
                p = e;
            }
            if (f.refError) body += "<v>#REF!</v>";
        } else if (f.rebuild) {
            body.append(whole.substr(inner, f.begin - inner));
            body.append(f.tag);
            body.append(whole.substr(f.end, close - f.end));
        } else {
            body.append(whole.substr(inner, close - inner));
        }
        newStart = openTag(newStart) + body + "</" + std::string(start.qname) + ">";
    }
    copyTo(start.begin);
    out_->append(newStart);
    copied_ = end;
    changed_ = true;
    return true;
}

}  // namespace corrivo::editing::xlsx
