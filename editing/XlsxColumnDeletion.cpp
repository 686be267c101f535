// SPDX-License-Identifier: GPL-3.0-or-later
// Column deletion in an .xlsx/.xlsm package: the steps from reading the
// package to writing the new one.
//
// The package is read with libzip (xlsx/Package). The parts that change (the
// worksheets that lose columns, worksheets whose formulas point into them,
// the workbook part for its defined names and recalculation flag, the
// content types and workbook relationships when calcChain.xml is dropped)
// are edited as text (xlsx/SheetRewriter, xlsx/WorkbookPart); every other
// entry is copied in its stored, compressed form, so its name, place, bytes
// and CRC stay exactly as they were.
//
// Before anything is written every worksheet that loses a column is checked
// against what we know how to shift; anything else (tables, drawings,
// comments, protection, extension lists, …) refuses the whole workbook.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <unordered_map>

#include "editing/CellReferences.h"
#include "editing/ColumnDeletion.h"
#include "editing/XmlEdit.h"
#include "editing/xlsx/HeaderReader.h"
#include "editing/xlsx/Package.h"
#include "editing/xlsx/SheetRewriter.h"
#include "editing/xlsx/WorkbookPart.h"
#include "engine/TextRules.h"

namespace corrivo::editing {

namespace {

using office::OfficeStatus;
using Status = FormatEditResult::Status;
using namespace xlsx;

struct SheetInfo {
    std::string name;
    std::string part;  // "" for chart sheets and dialog sheets
    std::string xml;   // the part, while it is needed
    ColumnRemoval removal;
    bool emptyDrawing = false;  // its <drawing> draws nothing
};

// The workbook part and what it lists.
struct Workbook {
    std::string part, xml, calcChainPart;
    std::vector<SheetInfo> sheets;
    HeaderReader headers;
};

std::string sheetReason(const std::string& sheet, const std::string& what) {
    return "工作表“" + sheet + "”" + what + "，为避免损坏工作簿，未作修改";
}

// The relationship id of a <sheet>, under whatever prefix the
// relationships namespace has.
std::string_view sheetRelId(std::string_view tag) {
    std::string_view id;
    for (const char* q : {"r:id", "relationships:id"})
        if (xml::attribute(tag, q, id)) return id;
    const size_t at = tag.find(":id=");
    if (at != std::string_view::npos) {
        const size_t b = tag.rfind(' ', at);
        xml::attribute(tag, tag.substr(b + 1, at + 3 - b - 1), id);
    }
    return id;
}

// The workbook, found through the package relationships, and its sheets.
bool readWorkbook(const Package& pkg, Workbook& wb, std::string& reason) {
    std::vector<Rel> rels;
    if (OfficeStatus s = pkg.rels("", rels); !s) return reason = s.reason, false;
    for (const Rel& r : rels)
        if (r.type == "officeDocument" && !r.external) wb.part = r.target;
    if (wb.part.empty() || !pkg.has(wb.part) || !pkg.has("[Content_Types].xml"))
        return reason = "不是有效的 .xlsx 工作簿（找不到工作簿部件）", false;
    if (OfficeStatus s = pkg.readXml(wb.part, wb.xml); !s) return reason = s.reason, false;
    std::vector<Rel> workbookRels;
    if (OfficeStatus s = pkg.rels(wb.part, workbookRels); !s) return reason = s.reason, false;
    std::map<std::string, const Rel*> relById;
    for (const Rel& r : workbookRels) {
        relById[r.id] = &r;
        if (r.type == "sharedStrings") wb.headers.stringsPart = r.target;
        if (r.type == "styles") wb.headers.stylesPart = r.target;
        if (r.type == "calcChain") wb.calcChainPart = r.target;
    }
    size_t pos = 0;
    xml::Tag t;
    while (xml::nextTag(wb.xml, pos, t)) {
        if (t.closing) continue;
        if (t.local == "workbookPr") {
            const std::string_view v = xml::attributeOr(t.text, "date1904");
            wb.headers.date1904 = v == "1" || v == "true";
        }
        if (t.local != "sheet") continue;
        SheetInfo sheet;
        sheet.name = xml::unescape(xml::attributeOr(t.text, "name"));
        const auto it = relById.find(xml::unescape(sheetRelId(t.text)));
        if (it != relById.end() && it->second->type == "worksheet" && !it->second->external)
            sheet.part = it->second->target;
        wb.sheets.push_back(std::move(sheet));
    }
    if (wb.sheets.empty()) return reason = "不是有效的 .xlsx 工作簿（没有工作表）", false;
    return true;
}

bool openArchive(const std::string& source, office::ZipArchive& archive, std::string& reason) {
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        return reason = "无法读取文件", false;
    }
    if (OfficeStatus s = archive.openDescriptor(fd, uint64_t(st.st_size), office::ZipLimits{}); !s)
        return reason = s.reason, false;
    return true;
}

// Which columns go, sheet by sheet (their row-1 texts against `matches`).
bool decideColumns(const Package& pkg, Workbook& wb, const HeaderMatcher& matches, UserPort* port,
                   FormatEditResult& result, std::string& reason) {
    for (size_t i = 0; i < wb.sheets.size(); ++i) {
        SheetInfo& sheet = wb.sheets[i];
        if (port) port->yield(Progress{"正在检查工作表", (long long)i, (long long)wb.sheets.size()});
        if (sheet.part.empty()) continue;
        if (!pkg.has(sheet.part)) return reason = "文件已损坏（缺少工作表“" + sheet.name + "”）", false;
        if (OfficeStatus s = pkg.readXml(sheet.part, sheet.xml); !s) return reason = s.reason, false;
        std::vector<int> gone;
        const auto visit = [&](int column, const std::string& text) {
            if (matches(text)) gone.push_back(column);
        };
        if (OfficeStatus s = wb.headers.rowOne(sheet.xml, port, visit); !s) return reason = s.reason, false;
        sheet.removal = ColumnRemoval(std::move(gone));
        // A sheet that loses nothing and names no other sheet is copied as
        // it is: its text is not needed any more.
        if (sheet.removal.empty() && sheet.xml.find('!') == std::string::npos) {
            sheet.xml.clear();
            sheet.xml.shrink_to_fit();
        }
        if (!sheet.removal.empty())
            result.sheets.push_back(SheetDeletion{sheet.name, int(sheet.removal.deleted().size())});
    }
    return true;
}

// A sheet's relationships that refuse it; a drawing that draws nothing is
// kept (and noted for the rewriter).
bool checkRelationships(const Package& pkg, SheetInfo& sheet, std::string& refusal, std::string& reason) {
    std::vector<Rel> rels;
    if (OfficeStatus s = pkg.rels(sheet.part, rels); !s) return reason = s.reason, false;
    int drawings = 0;
    for (const Rel& r : rels) {
        if (isAllowedRelationship(r.type)) continue;
        if (r.type == "drawing" && !r.external && pkg.has(r.target)) {
            std::string drawing;
            if (OfficeStatus s = pkg.readXml(r.target, drawing); !s) return reason = s.reason, false;
            if (isEmptyDrawing(drawing)) {
                ++drawings;
                continue;
            }
        }
        refusal = sheetReason(sheet.name, "含有" + featureOfRelationship(r.type));
        return false;
    }
    sheet.emptyDrawing = drawings > 0;
    return true;
}

// Parts elsewhere in the package whose formulas may name the sheet.
bool checkOtherParts(const Package& pkg, const SheetInfo& sheet, std::string& refusal, std::string& reason) {
    struct Kind {
        const char* prefix;
        const char* feature;
    };
    static const Kind kinds[] = {
        {"xl/charts/", "图表"},          {"xl/chartsheets/", "图表"},
        {"xl/pivotcache/", "数据透视表"}, {"xl/pivottables/", "数据透视表"},
        {"xl/tables/", "表格"},          {"xl/slicercaches/", "切片器"},
        {"xl/querytables/", "外部数据查询"}, {"xl/connections.xml", "外部数据连接"},
        {"xl/timelinecaches/", "日程表"},
    };
    const std::string escapedName = xml::escape(sheet.name);
    for (const std::string& name : pkg.names) {
        const std::string key = partKey(name);
        for (const Kind& k : kinds) {
            if (key.compare(0, std::strlen(k.prefix), k.prefix) != 0) continue;
            if (key.size() < 4 || key.compare(key.size() - 4, 4, ".xml") != 0) continue;
            std::string text;
            if (OfficeStatus s = pkg.read(name, text); !s) return reason = s.reason, false;
            if (text.find(escapedName) != std::string::npos || text.find(sheet.name) != std::string::npos) {
                refusal = sheetReason(sheet.name, std::string("被") + k.feature + "引用");
                return false;
            }
        }
    }
    return true;
}

// Every sheet that loses columns or names another sheet, rewritten.
bool rewriteSheets(Workbook& wb, UserPort* port, PackageChanges& changes, std::string& refusal) {
    std::unordered_map<std::string, const ColumnRemoval*> removalByName;
    for (const SheetInfo& sheet : wb.sheets)
        if (!sheet.removal.empty()) removalByName[asciiLower(sheet.name)] = &sheet.removal;
    const auto removalOf = [&](std::string_view name) -> const ColumnRemoval* {
        const auto it = removalByName.find(asciiLower(name));
        return it == removalByName.end() ? nullptr : it->second;
    };
    const ColumnRemoval none;
    for (size_t i = 0; i < wb.sheets.size(); ++i) {
        SheetInfo& sheet = wb.sheets[i];
        if (port) port->yield(Progress{"正在删除列", (long long)i, (long long)wb.sheets.size()});
        if (sheet.part.empty()) continue;
        // A sheet without a reference to another sheet and without columns to
        // lose keeps its bytes.
        if (sheet.removal.empty() && (sheet.xml.empty() || sheet.xml.find('!') == std::string::npos)) continue;
        const FormulaPlace place{sheet.name, removalOf};
        SheetRewriter rewriter(sheet.xml, sheet.removal.empty() ? none : sheet.removal, place, sheet.emptyDrawing);
        std::string out, why;
        bool changed = false;
        if (!rewriter.run(out, changed, why)) return refusal = sheetReason(sheet.name, why), false;
        if (changed) changes.replaced[sheet.part] = std::move(out);
        sheet.xml.clear();
        sheet.xml.shrink_to_fit();
    }
    const FormulaPlace names{"", removalOf};
    std::string workbook;
    if (!rewriteWorkbook(wb.xml, names, workbook, refusal)) return false;
    changes.replaced[wb.part] = std::move(workbook);
    return true;
}

}  // namespace

FormatEditResult deleteColumnsXlsx(const std::string& source, const std::string& output,
                                   const HeaderMatcher& matches, UserPort* port) {
    FormatEditResult result;
    std::string reason, refusal;
    auto fail = [&]() {
        result.status = Status::Failed;
        result.reason = reason;
        result.sheets.clear();
        return result;
    };
    auto refuse = [&]() {
        result.status = Status::Refused;
        result.reason = refusal;
        return result;
    };

    Package pkg;
    const ZipPtr zip = Package::open(source, pkg, reason);
    if (!zip) return fail();
    Workbook wb;
    office::ZipArchive archive;
    if (!readWorkbook(pkg, wb, reason) || !openArchive(source, archive, reason)) return fail();
    wb.headers.archive = &archive;
    if (!decideColumns(pkg, wb, matches, port, result, reason)) return fail();
    if (result.sheets.empty()) {
        result.status = Status::Unchanged;
        return result;
    }
    for (SheetInfo& sheet : wb.sheets) {
        if (sheet.removal.empty()) continue;
        if (!checkRelationships(pkg, sheet, refusal, reason) || !checkOtherParts(pkg, sheet, refusal, reason))
            return refusal.empty() ? fail() : refuse();
    }
    PackageChanges changes;
    if (!rewriteSheets(wb, port, changes, refusal)) return refuse();
    if (!dropCalcChain(pkg, wb.calcChainPart, wb.part, changes, reason)) return fail();
    if (!writePackage(zip.get(), pkg, output, changes, port, (long long)wb.sheets.size(), reason)) return fail();
    result.status = Status::Changed;
    return result;
}

}  // namespace corrivo::editing
