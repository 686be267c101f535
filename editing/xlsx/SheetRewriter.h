// SPDX-License-Identifier: GPL-3.0-or-later
// SheetRewriter: one .xlsx worksheet part rewritten as text. With a
// non-empty removal its columns go; in any case formulas that point into
// sheets that lose columns are shifted. Everything not edited is copied byte
// for byte. Each element kind has its function:
//
//   SheetRewriter.cpp  the walk over the part and the dispatch
//   SheetCells.cpp     <c> cells with their <f> formulas (shared ones written
//                      out per cell, array ranges)
//   SheetElements.cpp  <row spans>, range attributes (dimension, mergeCell,
//                      conditionalFormatting, dataValidation, ignoredError,
//                      protectedRange), <col>, <autoFilter> and its
//                      filterColumn, lists left empty, <pane>, <selection>,
//                      <sheetView>, <formula>/<formula1>/<formula2>,
//                      <hyperlink location>
//   SheetFeatures.cpp  which elements and relationships a sheet that loses
//                      columns may hold, named for the user when not
//
// Internal to editing/.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "editing/CellReferences.h"
#include "editing/XmlEdit.h"

namespace corrivo::editing::xlsx {

// Whether a worksheet element (child of <worksheet>) is one the rewriter
// shifts or that names no cells.
bool isShiftedElement(std::string_view local);
// Whether a worksheet relationship may stay on a sheet that loses columns.
bool isAllowedRelationship(std::string_view type);
// What the user calls the element or relationship that refuses a sheet.
std::string featureOfElement(std::string_view local, std::string_view element);
std::string featureOfRelationship(std::string_view type);
// Whether a drawing part draws nothing (no anchored shape, picture or
// chart), as LibreOffice leaves on a sheet whose drawings were removed.
bool isEmptyDrawing(std::string_view drawingXml);

class SheetRewriter {
public:
    // `emptyDrawing`: the sheet's <drawing> names an empty drawing part and
    // may stay.
    SheetRewriter(std::string_view doc, const ColumnRemoval& removal, const FormulaPlace& place,
                  bool emptyDrawing = false)
        : doc_(doc), removal_(removal), place_(place), emptyDrawing_(emptyDrawing) {}

    // False with `refusal` set when the sheet holds something that cannot be
    // shifted; `changed` says whether `out` differs from the part.
    bool run(std::string& out, bool& changed, std::string& refusal);

private:
    // ---- SheetRewriter.cpp
    bool element(const xml::Tag& t, int level);
    void closeElement(const xml::Tag& t);
    bool refuse(std::string why) {
        refusal_ = std::move(why);
        return false;
    }

    // ---- SheetCells.cpp
    struct CellFormula;
    bool collectShared();
    bool cell(const xml::Tag& start);
    bool cellFormula(std::string_view whole, const xml::Tag& start, bool deleted, CellFormula& f);
    bool arrayRange(const xml::Tag& f, std::string_view kind, bool deleted, std::string& fStart, bool& rebuild);

    // ---- SheetElements.cpp
    void rowStart(const xml::Tag& t);
    bool rangedElement(const xml::Tag& t);
    bool columnRange(const xml::Tag& t, std::string& tag);
    bool rangeAttribute(const xml::Tag& t, std::string& tag, std::string_view& before);
    bool autoFilter(const xml::Tag& t, std::string_view before, const std::string& tag);
    void listStart(const xml::Tag& t);
    void pane(const xml::Tag& t);
    void viewCells(const xml::Tag& t);
    bool formulaElement(const xml::Tag& t);
    bool hyperlinkLocation(const xml::Tag& t, std::string& tag);
    std::string shiftCellRef(std::string_view ref) const;

    // ---- output
    void copyTo(size_t end) {
        if (end <= copied_) return;
        out_->append(doc_.substr(copied_, end - copied_));
        copied_ = end;
    }
    void replace(const xml::Tag& tag, std::string_view text) {
        copyTo(tag.begin);
        out_->append(text);
        copied_ = tag.end;
        changed_ = true;
    }
    void drop(size_t begin, size_t end) {
        copyTo(begin);
        copied_ = end;
        changed_ = true;
    }
    bool removing() const { return !removal_.empty(); }
    // A formula's new text (escaped); false on an unsupported reference.
    bool shift(std::string_view raw, std::string& shifted, bool& didChange, bool* wholeRef = nullptr);

    std::string_view doc_;
    const ColumnRemoval& removal_;
    const FormulaPlace& place_;
    const bool emptyDrawing_;
    std::string* out_ = nullptr;
    size_t copied_ = 0;
    bool changed_ = false;
    std::string refusal_;

    // ---- the walk
    size_t pos_ = 0;
    int depth_ = 0;  // 1 = children of <worksheet>
    int row_ = 0, column_ = 0;
    std::string_view container_;  // the list element being walked (mergeCells, …)
    size_t containerBegin_ = 0, containerKept_ = 0;

    struct SharedMaster {
        std::string formula;
        int row = 0, column = 0;
    };
    std::unordered_map<std::string, SharedMaster> shared_;  // si → master formula
};

}  // namespace corrivo::editing::xlsx
