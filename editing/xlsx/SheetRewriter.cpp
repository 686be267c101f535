// SPDX-License-Identifier: GPL-3.0-or-later
// The walk over a worksheet part and the dispatch to each element's function.
#include "editing/xlsx/SheetRewriter.h"

namespace corrivo::editing::xlsx {

bool SheetRewriter::shift(std::string_view raw, std::string& shifted, bool& didChange, bool* wholeRef) {
    // The text is unescaped for shiftFormula and escaped again only when it changed. Unchanged
    // text comes back byte for byte as `raw`, entities and all. `wholeRef` is passed through so a
    // caller can learn the formula became one #REF!.
    const std::string formula = xml::unescape(raw);
    std::string out;
    switch (shiftFormula(formula, place_, out, wholeRef)) {
        case FormulaShift::Unsupported:
            return refuse("含有跨多个工作表的引用");
        case FormulaShift::Changed:
            shifted = xml::escape(out);
            didChange = true;
            return true;
        case FormulaShift::Unchanged:
            shifted = std::string(raw);
            didChange = false;
            return true;
    }
    // Reached only if shiftFormula returns a value outside the three cases; it counts as success.
    return true;
}

bool SheetRewriter::run(std::string& out, bool& changed, std::string& refusal) {
    out.clear();
    out.reserve(doc_.size());
    out_ = &out;
    // Shared masters are gathered in a separate pass before the walk, so cell() can look any si
    // up. The pass is skipped when the text never contains "shared". It fails only when a master's
    // <f> has no end.
    if (doc_.find("shared") != std::string_view::npos && !collectShared()) {
        refusal = "工作表数据不完整";
        return false;
    }
    xml::Tag t;
    while (xml::nextTag(doc_, pos_, t)) {
        if (t.closing) {
            closeElement(t);
            continue;
        }
        // Level is taken before depth rises. For example, <worksheet> at depth_ 0 gets level 1,
        // and its children get 2.
        const int level = depth_ + 1;
        if (!t.empty) ++depth_;
        if (!element(t, level)) {
            refusal = refusal_;
            return false;
        }
    }
    copyTo(doc_.size());
    changed = changed_;
    return true;
}

// A list (mergeCells, cols, …) whose every item went goes as a whole.
void SheetRewriter::closeElement(const xml::Tag& t) {
    // Handlers that consume a whole element (cell, a dropped ranged element, autoFilter) skip its
    // end tag, so they lower depth_ themselves.
    --depth_;
    if (container_.empty() || t.local != container_) return;
    // No item of the list was kept. The output is cut back to containerBegin_, its size before the
    // list's start tag, and copying resumes after the end tag, so the list vanishes entirely.
    if (containerKept_ == 0) {
        copyTo(t.begin);
        out_->resize(containerBegin_);
        copied_ = t.end;
        changed_ = true;
    }
    container_ = {};
}

// One start tag at `level` (2 = a child of <worksheet>).
bool SheetRewriter::element(const xml::Tag& t, int level) {
    const std::string_view name = t.local;
    if (level == 2 && removing() && !isShiftedElement(name) && !(name == "drawing" && emptyDrawing_)) {
        const size_t e = xml::elementEnd(doc_, t);
        return refuse("含有" + featureOfElement(name, doc_.substr(t.begin, e == std::string_view::npos
                                                                              ? t.end - t.begin
                                                                              : e - t.begin)));
    }
    if (name == "row") {
        rowStart(t);
        return true;
    }
    // Level 3 or deeper keeps this to cells inside rows. pos_ then jumps past the cell, so its
    // <f>, <v> and other children never reach element().
    if (name == "c" && level >= 3) {
        if (!t.empty) --depth_;  // the cell is handled whole
        if (!cell(t)) return false;
        pos_ = xml::elementEnd(doc_, t);
        return true;
    }
    // Without a removal only formulas and hyperlink locations change, for formulas that point into
    // other sheets losing columns.
    if (removing()) {
        if (name == "dimension" || name == "autoFilter" || name == "mergeCell" || name == "hyperlink" ||
            name == "conditionalFormatting" || name == "dataValidation" || name == "ignoredError" ||
            name == "protectedRange" || name == "col")
            return rangedElement(t);
        if (name == "mergeCells" || name == "dataValidations" || name == "hyperlinks" || name == "ignoredErrors" ||
            name == "protectedRanges" || name == "cols") {
            listStart(t);
            return true;
        }
        if (name == "pane") {
            pane(t);
            return true;
        }
        if (name == "selection" || name == "sheetView") {
            viewCells(t);
            return true;
        }
    }
    // Formulas of conditional formats and validations; internal links.
    if ((name == "formula" || name == "formula1" || name == "formula2") && !t.empty) return formulaElement(t);
    // When removing, rangedElement already shifts the location, so this path serves only sheets
    // that keep their columns.
    if (name == "hyperlink" && !removing()) {
        std::string tag(t.text);
        if (!hyperlinkLocation(t, tag)) return false;
        if (tag != t.text) replace(t, tag);
    }
    return true;
}

}  // namespace corrivo::editing::xlsx
