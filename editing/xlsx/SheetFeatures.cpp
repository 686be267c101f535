// SPDX-License-Identifier: GPL-3.0-or-later
// What a worksheet that loses columns may hold: the elements the rewriter
// shifts, the relationships that name no cells, and the user's words for
// everything else.
#include <set>

#include "editing/XmlEdit.h"
#include "editing/xlsx/SheetRewriter.h"

namespace corrivo::editing::xlsx {

namespace {

// Worksheet children that element() lets through on a sheet losing columns. They are either
// shifted by the rewriter or copied untouched because they name no cells, such as pageMargins. Any
// other child of <worksheet> refuses the sheet, except a <drawing> that names an empty drawing
// part.
const std::set<std::string_view> kShiftedElements = {
    "sheetPr",      "dimension",        "sheetViews",    "sheetFormatPr", "cols",
    "sheetData",    "sheetCalcPr",      "protectedRanges", "autoFilter", "mergeCells",
    "phoneticPr",   "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions",
    "pageMargins",  "pageSetup",        "headerFooter",  "rowBreaks",     "colBreaks",
    "ignoredErrors", "legacyDrawingHF", "picture",       "drawingHF",
};

// Relationship types are matched by the last segment of the type URI, as Rel::type holds it.
const std::set<std::string_view> kAllowedRelationships = {"hyperlink", "printerSettings", "vmlDrawing", "image"};

}  // namespace

bool isShiftedElement(std::string_view local) { return kShiftedElements.count(local) != 0; }

bool isAllowedRelationship(std::string_view type) { return kAllowedRelationships.count(type) != 0; }

// The user's name for a refused element. An extLst is named by searching its whole text for each
// marker in turn, so the first match wins: an extLst holding both sparklines and slicers is named
// for sparklines.
std::string featureOfElement(std::string_view local, std::string_view element) {
    if (local == "sheetProtection") return "工作表保护";
    if (local == "drawing") return "图表或图形";
    if (local == "legacyDrawing") return "批注或控件";
    if (local == "tableParts") return "表格";
    if (local == "oleObjects") return "嵌入对象";
    if (local == "controls") return "控件";
    if (local == "scenarios") return "方案";
    if (local == "sortState") return "排序状态";
    if (local == "customSheetViews") return "自定义视图";
    if (local == "extLst") {
        if (element.find("sparklineGroup") != std::string_view::npos) return "迷你图";
        if (element.find("slicer") != std::string_view::npos) return "切片器";
        if (element.find("conditionalFormatting") != std::string_view::npos) return "扩展条件格式";
        if (element.find("dataValidation") != std::string_view::npos) return "扩展数据验证";
        return "无法识别的扩展内容";
    }
    // An unknown element is named with its local name in brackets, so the user can still see what
    // blocked the edit.
    return "无法识别的内容（" + std::string(local) + "）";
}

std::string featureOfRelationship(std::string_view type) {
    if (type == "table") return "表格";
    if (type == "pivotTable") return "数据透视表";
    if (type == "drawing") return "图表或图形";
    if (type == "comments" || type == "threadedComment") return "批注";
    if (type == "slicer") return "切片器";
    if (type == "timeline") return "日程表";
    if (type == "oleObject" || type == "package") return "嵌入对象";
    if (type == "ctrlProp") return "控件";
    if (type == "queryTable") return "外部数据查询";
    // Both comments and threadedComment map to the same name; any other unknown type is shown in
    // brackets.
    return "无法识别的关联部件（" + std::string(type) + "）";
}

// A drawing whose root (xdr:wsDr) has no child element: no anchor, so no
// shape, picture, control or chart.
bool isEmptyDrawing(std::string_view drawingXml) {
    size_t pos = 0;
    xml::Tag t;
    int opened = 0;
    // Counts every start tag, self-closing ones included, at any depth. The root counts as one, so
    // a second tag means a child and the answer is false at once. Input with no tags gives 0,
    // which is not an empty drawing.
    while (xml::nextTag(drawingXml, pos, t)) {
        if (t.closing) continue;
        if (++opened > 1) return false;
    }
    return opened == 1;
}

}  // namespace corrivo::editing::xlsx
