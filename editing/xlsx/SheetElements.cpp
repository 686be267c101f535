// SPDX-License-Identifier: GPL-3.0-or-later
// The worksheet elements other than cells that name columns or cells: each
// element kind's function, called by SheetRewriter::element().
#include <algorithm>
#include <cstdlib>

#include "editing/xlsx/SheetRewriter.h"

namespace corrivo::editing::xlsx {

namespace {

int number(std::string_view text) { return std::atoi(std::string(text).c_str()); }

}  // namespace

// A cell position after the deletion; a deleted column gives the column
// that takes its place.
std::string SheetRewriter::shiftCellRef(std::string_view ref) const {
    CellRange r;
    if (!parseRange(ref, r)) return std::string(ref);
    r.firstColumn = std::max(1, removal_.moved(r.firstColumn));
    r.lastColumn = std::max(1, removal_.moved(r.lastColumn));
    return rangeText(r);
}

// <row r spans="a:b">: the row number for its cells; the spans shrink.
void SheetRewriter::rowStart(const xml::Tag& t) {
    std::string_view r;
    row_ = xml::attribute(t.text, "r", r) ? number(r) : row_ + 1;
    column_ = 0;
    std::string_view spans;
    if (!removing() || !xml::attribute(t.text, "spans", spans)) return;
    const size_t colon = spans.find(':');
    int a = number(spans.substr(0, colon));
    int b = colon == std::string_view::npos ? a : number(spans.substr(colon + 1));
    const std::string tag = removal_.shrink(a, b)
                                ? xml::setAttribute(t.text, "spans", std::to_string(a) + ":" + std::to_string(b))
                                : xml::removeAttribute(t.text, "spans");
    if (tag != t.text) replace(t, tag);
}

// <col min max>: the column range shrinks; false when it goes.
bool SheetRewriter::columnRange(const xml::Tag& t, std::string& tag) {
    int a = number(xml::attributeOr(t.text, "min", "0"));
    int b = number(xml::attributeOr(t.text, "max", "0"));
    if (a < 1 || b < a) return true;
    if (!removal_.shrink(a, b)) return false;
    tag = xml::setAttribute(xml::setAttribute(tag, "min", std::to_string(a)), "max", std::to_string(b));
    return true;
}

// The ref or sqref of an element shrinks; false when all of it goes. A merge
// left with one cell goes too; a dimension never goes (it becomes A1).
// `before` receives the attribute's old value.
bool SheetRewriter::rangeAttribute(const xml::Tag& t, std::string& tag, std::string_view& before) {
    const std::string_view name = t.local;
    const char* attr = (name == "conditionalFormatting" || name == "dataValidation" || name == "ignoredError" ||
                        name == "protectedRange")
                           ? "sqref"
                           : "ref";
    if (!xml::attribute(t.text, attr, before)) return true;
    std::string moved = shiftRangeList(before, removal_);
    if (name == "mergeCell") {
        CellRange m;
        if (parseRange(moved, m) && m.firstColumn == m.lastColumn && m.firstRow == m.lastRow)
            moved.clear();  // a merge of one cell is no merge
    }
    if (moved.empty() && name == "dimension") moved = "A1";
    if (moved.empty()) return false;
    if (moved != before) tag = xml::setAttribute(tag, attr, moved);
    return true;
}

// An element naming columns or a range on a sheet that loses columns:
// dimension, autoFilter, mergeCell, hyperlink, conditionalFormatting,
// dataValidation, ignoredError, protectedRange, col.
bool SheetRewriter::rangedElement(const xml::Tag& t) {
    const std::string_view name = t.local;
    std::string tag(t.text);
    std::string_view before;
    const bool kept = name == "col" ? columnRange(t, tag) : rangeAttribute(t, tag, before);
    if (kept && name == "autoFilter" && !t.empty) return autoFilter(t, before, tag);
    if (!kept) {
        const size_t e = xml::elementEnd(doc_, t);
        drop(t.begin, e);
        pos_ = e;
        if (!t.empty) --depth_;
        return true;
    }
    if (name == "hyperlink" && !hyperlinkLocation(t, tag)) return false;
    if (tag != t.text) replace(t, tag);
    if (!container_.empty()) ++containerKept_;
    return true;
}

// <autoFilter ref> with its children: filterColumn colId counts from the
// filter's first column; a deleted column's filter goes.
bool SheetRewriter::autoFilter(const xml::Tag& t, std::string_view before, const std::string& tag) {
    CellRange old, now;
    parseRange(before, old);
    parseRange(xml::attributeOr(tag, "ref"), now);
    const size_t e = xml::elementEnd(doc_, t);
    const size_t close = doc_.rfind('<', e - 1);
    std::string inner;
    size_t p = t.end, innerCopied = t.end;
    xml::Tag ft;
    while (xml::nextTag(doc_, p, ft) && ft.begin < close) {
        if (ft.closing) continue;
        const size_t fe = xml::elementEnd(doc_, ft);
        if (ft.local == "sortState") return refuse("含有排序状态");
        if (ft.local == "filterColumn") {
            const int abs = old.firstColumn + number(xml::attributeOr(ft.text, "colId", "0"));
            inner.append(doc_.substr(innerCopied, ft.begin - innerCopied));
            if (!removal_.isDeleted(abs)) {
                inner.append(
                    xml::setAttribute(ft.text, "colId", std::to_string(removal_.moved(abs) - now.firstColumn)));
                inner.append(doc_.substr(ft.end, fe - ft.end));
            }
            innerCopied = fe;
        }
        p = fe;
    }
    inner.append(doc_.substr(innerCopied, close - innerCopied));
    copyTo(t.begin);
    out_->append(tag);
    out_->append(inner);
    out_->append(doc_.substr(close, e - close));
    copied_ = e;
    changed_ = true;
    pos_ = e;
    --depth_;
    return true;
}

// A list whose items may all go (mergeCells, cols, …): its count is dropped
// (readers count the items), and closeElement() removes it when empty.
void SheetRewriter::listStart(const xml::Tag& t) {
    if (t.empty) return;
    container_ = t.local;
    copyTo(t.begin);
    containerBegin_ = out_->size();
    containerKept_ = 0;
    const std::string tag = xml::removeAttribute(t.text, "count");
    if (tag != t.text) replace(t, tag);
}

// <pane>: a frozen split keeps the surviving columns left of it; the top-left
// cell of the right pane moves.
void SheetRewriter::pane(const xml::Tag& t) {
    std::string tag(t.text);
    const std::string_view state = xml::attributeOr(t.text, "state");
    std::string_view x;
    if ((state == "frozen" || state == "frozenSplit") && xml::attribute(t.text, "xSplit", x)) {
        const int split = number(x);
        int lost = 0;
        for (int c : removal_.deleted())
            if (c <= split) ++lost;
        if (split - lost <= 0) tag = xml::removeAttribute(tag, "xSplit");
        else tag = xml::setAttribute(tag, "xSplit", std::to_string(split - lost));
    }
    std::string_view cellRef;
    if (xml::attribute(t.text, "topLeftCell", cellRef)) tag = xml::setAttribute(tag, "topLeftCell", shiftCellRef(cellRef));
    if (tag != t.text) replace(t, tag);
}

// <selection> and <sheetView>: the active cell, the top-left cell and the
// selected cells move to surviving columns.
void SheetRewriter::viewCells(const xml::Tag& t) {
    std::string tag(t.text);
    std::string_view v;
    if (xml::attribute(t.text, "activeCell", v)) tag = xml::setAttribute(tag, "activeCell", shiftCellRef(v));
    if (xml::attribute(t.text, "topLeftCell", v)) tag = xml::setAttribute(tag, "topLeftCell", shiftCellRef(v));
    if (xml::attribute(t.text, "sqref", v)) {
        std::string list;
        size_t i = 0;
        while (i < v.size()) {
            size_t j = v.find(' ', i);
            if (j == std::string_view::npos) j = v.size();
            if (j > i) list += (list.empty() ? "" : " ") + shiftCellRef(v.substr(i, j - i));
            i = j + 1;
        }
        tag = xml::setAttribute(tag, "sqref", list);
    }
    if (tag != t.text) replace(t, tag);
}

// <formula>, <formula1>, <formula2> of conditional formats and validations.
bool SheetRewriter::formulaElement(const xml::Tag& t) {
    const size_t e = xml::elementEnd(doc_, t);
    const size_t close = doc_.rfind('<', e - 1);
    std::string shifted;
    bool did = false;
    if (!shift(doc_.substr(t.end, close - t.end), shifted, did)) return false;
    if (did) {
        copyTo(t.end);
        out_->append(shifted);
        copied_ = close;
        changed_ = true;
    }
    return true;
}

// <hyperlink location="Sheet!A1">: a link into the workbook moves.
bool SheetRewriter::hyperlinkLocation(const xml::Tag& t, std::string& tag) {
    std::string_view loc;
    if (!xml::attribute(t.text, "location", loc)) return true;
    std::string shifted;
    bool did = false;
    if (!shift(loc, shifted, did)) return false;
    if (did) tag = xml::setAttribute(tag, "location", shifted);
    return true;
}

}  // namespace corrivo::editing::xlsx
