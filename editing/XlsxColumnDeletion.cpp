// Column deletion in an .xlsx/.xlsm package.
//
// The package is read with libzip. The parts that change (the worksheets
// that lose columns, worksheets whose formulas point into them, the
// workbook part for its defined names and recalculation flag, the content
// types and workbook relationships when calcChain.xml is dropped) are edited
// as text (XmlEdit.h); every other entry is copied in its stored, compressed
// form, so its name, place, bytes and CRC stay exactly as they were.
//
// Before anything is written every worksheet that loses a column is checked
// against what we know how to shift; anything else (tables, drawings,
// comments, protection, extension lists, …) refuses the whole workbook.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "editing/CellReferences.h"
#include "editing/ColumnDeletion.h"
#include "editing/XmlEdit.h"
#include "office/OleFile.h"
#include "office/XlsxPackage.h"
#include "office/XlsxReader.h"
#include "office/XlsxSharedStrings.h"
#include "office/XlsxStyles.h"

namespace corrivo::editing {

namespace {

using office::OfficeStatus;
using Status = FormatEditResult::Status;

constexpr uint64_t kMaxPartBytes = uint64_t{2} << 30;

struct ZipCloser {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The part name as the package index keys it.
std::string partKey(std::string_view name) {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    std::string s = lower(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string_view lastSegment(std::string_view type) {
    const size_t slash = type.rfind('/');
    return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

std::string folderOf(std::string_view part) {
    const size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash));
}

std::string relsOf(std::string_view part) {
    const size_t slash = part.rfind('/');
    if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
    return std::string(part.substr(0, slash)) + "/_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

// Resolves a relationship target against the folder of its source part.
std::string resolve(std::string_view sourcePart, std::string_view target) {
    std::string t = xml::unescape(target);
    std::vector<std::string> segments;
    std::string base = t.size() && t[0] == '/' ? std::string() : folderOf(sourcePart);
    std::string whole = base.empty() ? t : base + "/" + t;
    size_t i = 0;
    while (i <= whole.size()) {
        size_t j = whole.find('/', i);
        if (j == std::string::npos) j = whole.size();
        const std::string seg = whole.substr(i, j - i);
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& s : segments) out += (out.empty() ? "" : "/") + s;
    return out;
}

struct Rel {
    std::string id, type, target;  // target resolved (part name) unless external
    bool external = false;
};

struct Package {
    zip_t* zip = nullptr;
    std::unordered_map<std::string, zip_uint64_t> index;  // partKey → entry
    std::vector<std::string> names;                        // entry names in order

    bool has(std::string_view part) const { return index.count(partKey(part)) != 0; }

    OfficeStatus read(std::string_view part, std::string& out) const {
        const auto it = index.find(partKey(part));
        if (it == index.end())
            return OfficeStatus::failure(office::OfficeError::Damaged,
                                         "文件已损坏（缺少 " + std::string(part) + "）");
        zip_stat_t st;
        if (zip_stat_index(zip, it->second, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return OfficeStatus::failure(office::OfficeError::Damaged,
                                         "文件已损坏（" + std::string(part) + "）");
        if (st.size > kMaxPartBytes ||
            ((st.valid & ZIP_STAT_COMP_SIZE) && st.size > (uint64_t{1} << 20) && st.size / 1000 > st.comp_size))
            return OfficeStatus::failure(office::OfficeError::TooLarge,
                                         "文件过大或已损坏（" + std::string(part) + "）");
        zip_file_t* f = zip_fopen_index(zip, it->second, 0);
        if (!f)
            return OfficeStatus::failure(office::OfficeError::Damaged,
                                         "文件已损坏（无法解压 " + std::string(part) + "）");
        out.resize(st.size);
        zip_int64_t got = 0;
        while (uint64_t(got) < st.size) {
            const zip_int64_t n = zip_fread(f, out.data() + got, st.size - uint64_t(got));
            if (n <= 0) break;
            got += n;
        }
        char extra;
        const bool more = zip_fread(f, &extra, 1) > 0;
        const bool failed = zip_fclose(f) != 0;
        if (uint64_t(got) != st.size || more || failed)
            return OfficeStatus::failure(office::OfficeError::Damaged,
                                         "文件已损坏（无法解压 " + std::string(part) + "）");
        return OfficeStatus::success();
    }

    // The part, checked to be well-formed XML.
    OfficeStatus readXml(std::string_view part, std::string& out) const {
        if (OfficeStatus s = read(part, out); !s) return s;
        office::MemorySource source(out);
        office::XmlScanner scanner(source, std::string(part), size_t{64} << 20, out.size());
        while (true) {
            const office::XmlToken t = scanner.next();
            if (t == office::XmlToken::EndOfDocument) return OfficeStatus::success();
            if (t == office::XmlToken::Error) return scanner.status();
        }
    }

    OfficeStatus rels(std::string_view sourcePart, std::vector<Rel>& out) const {
        out.clear();
        const std::string relsPart = sourcePart.empty() ? "_rels/.rels" : relsOf(sourcePart);
        if (!has(relsPart)) return OfficeStatus::success();
        std::string doc;
        if (OfficeStatus s = readXml(relsPart, doc); !s) return s;
        size_t pos = 0;
        xml::Tag t;
        while (xml::nextTag(doc, pos, t)) {
            if (t.closing || t.local != "Relationship") continue;
            Rel r;
            r.id = xml::unescape(xml::attributeOr(t.text, "Id"));
            r.type = std::string(lastSegment(xml::unescape(xml::attributeOr(t.text, "Type"))));
            r.external = xml::attributeOr(t.text, "TargetMode") == "External";
            const std::string_view target = xml::attributeOr(t.text, "Target");
            r.target = r.external ? xml::unescape(target) : resolve(sourcePart, target);
            out.push_back(std::move(r));
        }
        return OfficeStatus::success();
    }
};

struct SheetInfo {
    std::string name;
    std::string part;        // "" for chart sheets and dialog sheets
    std::string xml;         // the part, once read
    ColumnRemoval removal;
    bool rewritten = false;
    std::string output;
};

// The displayed text of the row-1 cells of a worksheet, by column.
struct HeaderReader {
    const Package& pkg;
    office::ZipArchive* archive;
    std::string stringsPart, stylesPart;
    bool date1904 = false;
    std::unique_ptr<office::XlsxSharedStrings> strings;
    std::unique_ptr<office::XlsxStyles> styles;

    OfficeStatus loadStrings(UserPort* port) {
        if (strings) return OfficeStatus::success();
        strings = std::make_unique<office::XlsxSharedStrings>();
        if (stringsPart.empty() || !archive->contains(stringsPart)) return OfficeStatus::success();
        office::XlsxPart part;
        office::XlsxLimits limits;
        if (OfficeStatus s = part.open(*archive, stringsPart, limits); !s) return s;
        return strings->read(part, port, limits.maxTokenBytes);
    }
    OfficeStatus loadStyles() {
        if (styles) return OfficeStatus::success();
        styles = std::make_unique<office::XlsxStyles>();
        if (stylesPart.empty() || !archive->contains(stylesPart)) return OfficeStatus::success();
        office::XlsxPart part;
        office::XlsxLimits limits;
        if (OfficeStatus s = part.open(*archive, stylesPart, limits); !s) return s;
        return styles->read(part);
    }

    // Calls `visit(column, text)` for each cell of row 1.
    template <class Visit>
    OfficeStatus rowOne(std::string_view doc, UserPort* port, Visit visit) {
        size_t pos = 0;
        xml::Tag t;
        bool inData = false;
        int row = 0;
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
            row = xml::attribute(t.text, "r", r) ? std::atoi(std::string(r).c_str()) : row + 1;
            if (row > 1) return OfficeStatus::success();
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
                p = cellEnd;
            }
            return OfficeStatus::success();
        }
        return OfficeStatus::success();
    }

    static OfficeStatus damaged() {
        return OfficeStatus::failure(office::OfficeError::Damaged, "文件已损坏（工作表数据不完整）");
    }

    OfficeStatus cellText(std::string_view cell, std::string_view startTag, UserPort* port, std::string& out) {
        const std::string_view type = xml::attributeOr(startTag, "t", "n");
        const size_t style = size_t(std::atol(std::string(xml::attributeOr(startTag, "s", "0")).c_str()));
        // Character data of the first child element named `name` (and of the
        // <t> elements inside <is>, phonetic runs excepted).
        auto childText = [&](std::string_view name) {
            std::string text;
            size_t p = startTag.size();
            xml::Tag t;
            bool inPhonetic = false;
            while (xml::nextTag(cell, p, t)) {
                if (t.local == "rPh") inPhonetic = !t.closing && !t.empty;
                if (t.closing || t.empty || t.local != name || inPhonetic) continue;
                const size_t end = xml::elementEnd(cell, t);
                if (end == std::string_view::npos) break;
                const size_t close = cell.rfind('<', end - 1);
                text += xml::unescape(cell.substr(t.end, close - t.end));
                if (name == "v") break;
            }
            return text;
        };
        if (type == "inlineStr") {
            if (OfficeStatus s = loadStyles(); !s) return s;
            out = styles->format(style).format.renderText(childText("t"));
            return OfficeStatus::success();
        }
        const std::string v = childText("v");
        if (type == "s") {
            if (OfficeStatus s = loadStrings(port); !s) return s;
            if (OfficeStatus s = loadStyles(); !s) return s;
            const size_t i = size_t(std::atol(v.c_str()));
            if (v.empty() || i >= strings->size()) {
                out.clear();
                return OfficeStatus::success();
            }
            const auto& f = styles->format(style);
            out = f.textAsIs ? std::string(strings->at(i)) : f.format.renderText(strings->at(i));
        } else if (type == "str" || type == "e") {
            out = v;
        } else if (type == "b") {
            out = v == "1" ? "TRUE" : v.empty() ? "" : "FALSE";
        } else {
            if (v.empty()) {
                out.clear();
                return OfficeStatus::success();
            }
            if (OfficeStatus s = loadStyles(); !s) return s;
            char* end = nullptr;
            const double d = std::strtod(v.c_str(), &end);
            out = end && *end == 0 ? styles->format(style).format.render(d, date1904) : v;
        }
        return OfficeStatus::success();
    }
};

// Names the worksheet elements and relationship kinds that refuse a sheet.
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
    return "无法识别的关联部件（" + std::string(type) + "）";
}

const std::set<std::string_view> kShiftedElements = {
    "sheetPr",      "dimension",        "sheetViews",    "sheetFormatPr", "cols",
    "sheetData",    "sheetCalcPr",      "protectedRanges", "autoFilter", "mergeCells",
    "phoneticPr",   "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions",
    "pageMargins",  "pageSetup",        "headerFooter",  "rowBreaks",     "colBreaks",
    "ignoredErrors", "legacyDrawingHF", "picture",       "drawingHF",
};

const std::set<std::string_view> kAllowedRelationships = {"hyperlink", "printerSettings", "vmlDrawing",
                                                          "image"};

// "<x …/>" as the start tag "<x …>".
std::string openTag(std::string tag) {
    if (tag.size() >= 2 && tag[tag.size() - 2] == '/') {
        tag.erase(tag.size() - 2, 1);
        while (tag.size() >= 2 && (tag[tag.size() - 2] == ' ')) tag.erase(tag.size() - 2, 1);
    }
    return tag;
}

struct SharedMaster {
    std::string formula;
    int row = 0, column = 0;
};

// Rewrites one worksheet: with `removal` non-empty its columns go; in any
// case formulas that point into changed sheets are shifted. Returns false
// with `refusal` set when the sheet holds something that cannot be shifted.
class SheetRewriter {
public:
    SheetRewriter(std::string_view doc, const ColumnRemoval& removal, const FormulaPlace& place)
        : doc_(doc), removal_(removal), place_(place) {}

    bool run(std::string& out, bool& changed, std::string& refusal);

private:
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
    // A formula's new text; false on an unsupported reference.
    bool shift(std::string_view raw, std::string& shifted, bool& didChange, bool* wholeRef = nullptr);
    bool cell(const xml::Tag& start, int row, int& column);
    bool collectShared();
    std::string shiftCellRef(std::string_view ref) const;

    std::string_view doc_;
    const ColumnRemoval& removal_;
    const FormulaPlace& place_;
    std::string* out_ = nullptr;
    size_t copied_ = 0;
    bool changed_ = false;
    std::string refusal_;
    std::unordered_map<std::string, SharedMaster> shared_;
};

bool SheetRewriter::shift(std::string_view raw, std::string& shifted, bool& didChange, bool* wholeRef) {
    const std::string formula = xml::unescape(raw);
    std::string out;
    switch (shiftFormula(formula, place_, out, wholeRef)) {
        case FormulaShift::Unsupported:
            refusal_ = "含有跨多个工作表的引用";
            return false;
        case FormulaShift::Changed:
            shifted = xml::escape(out);
            didChange = true;
            return true;
        case FormulaShift::Unchanged:
            shifted = std::string(raw);
            didChange = false;
            return true;
    }
    return true;
}

// A cell position after the deletion; a deleted column gives the column
// that takes its place.
std::string SheetRewriter::shiftCellRef(std::string_view ref) const {
    CellRange r;
    if (!parseRange(ref, r)) return std::string(ref);
    r.firstColumn = std::max(1, removal_.moved(r.firstColumn));
    r.lastColumn = std::max(1, removal_.moved(r.lastColumn));
    return rangeText(r);
}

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

bool SheetRewriter::cell(const xml::Tag& start, int row, int& column) {
    std::string_view r;
    CellRange pos;
    const bool hasRef = xml::attribute(start.text, "r", r) && parseRange(r, pos);
    column = hasRef ? pos.firstColumn : column + 1;
    const size_t end = xml::elementEnd(doc_, start);
    if (end == std::string_view::npos) {
        refusal_ = "工作表数据不完整";
        return false;
    }
    const std::string_view whole = doc_.substr(start.begin, end - start.begin);
    const bool hasFormula = !start.empty && (whole.find("<f", start.text.size()) != std::string_view::npos ||
                                             whole.find(":f", start.text.size()) != std::string_view::npos);
    const bool deleted = removing() && removal_.isDeleted(column);
    const int newColumn = removing() ? removal_.moved(column) : column;

    // Formula, if any.
    std::string newStart;
    std::string fTag, fText;     // rebuilt <f> element ("" = keep as is)
    bool formulaChanged = false, refError = false, rebuildF = false;
    size_t fBegin = 0, fEnd = 0;  // offsets of the <f> element inside `whole`
    if (hasFormula) {
        size_t p = start.text.size();
        xml::Tag t;
        while (xml::nextTag(whole, p, t)) {
            if (t.closing || t.local != "f") continue;
            fBegin = t.begin;
            fEnd = xml::elementEnd(whole, t);
            if (fEnd == std::string_view::npos) {
                refusal_ = "工作表数据不完整";
                return false;
            }
            const std::string_view kind = xml::attributeOr(t.text, "t", "normal");
            std::string_view raw;
            if (!t.empty) {
                const size_t close = whole.rfind('<', fEnd - 1);
                raw = whole.substr(t.end, close - t.end);
            }
            std::string rawFormula(raw);
            std::string fStart(t.text);
            if (kind == "shared") {
                const auto it = shared_.find(std::string(xml::attributeOr(t.text, "si")));
                if (it == shared_.end()) {
                    refusal_ = "含有无法识别的共享公式";
                    return false;
                }
                rawFormula = xml::escape(translateFormula(it->second.formula, row - it->second.row,
                                                          column - it->second.column));
                fStart = openTag(xml::removeAttribute(
                    xml::removeAttribute(xml::removeAttribute(fStart, "t"), "ref"), "si"));
                rebuildF = true;
            } else if (kind == "array" || kind == "dataTable") {
                std::string_view ref;
                CellRange range;
                if (removing() && xml::attribute(t.text, "ref", ref) && parseRange(ref, range)) {
                    bool any = false, all = true;
                    for (int c = range.firstColumn; c <= range.lastColumn; ++c) {
                        if (removal_.isDeleted(c)) any = true;
                        else all = false;
                    }
                    if (kind == "dataTable" && !removal_.deleted().empty() &&
                        removal_.deleted().front() <= range.lastColumn) {
                        refusal_ = "含有受影响的模拟运算表";
                        return false;
                    }
                    if (any && !all) {
                        refusal_ = "含有跨越被删除列的数组公式";
                        return false;
                    }
                    if (!deleted && removal_.shrink(range.firstColumn, range.lastColumn)) {
                        const std::string moved = rangeText(range);
                        if (moved != ref) {
                            fStart = xml::setAttribute(fStart, "ref", moved);
                            rebuildF = true;
                        }
                    }
                }
            }
            if (deleted) break;
            std::string shifted;
            bool didChange = false;
            if (kind == "dataTable") {
                shifted = rawFormula;
            } else if (!shift(rawFormula, shifted, didChange, &refError)) {
                return false;
            }
            if (didChange) formulaChanged = rebuildF = true;
            if (rebuildF) {
                fTag = openTag(fStart) + shifted + "</" + std::string(t.qname) + ">";
            }
            break;
        }
    }
    if (deleted) {
        drop(start.begin, end);
        return true;
    }
    if (!rebuildF && newColumn == column && hasRef) return true;  // nothing to change: copied as is

    newStart = std::string(start.text);
    newStart = xml::setAttribute(newStart, "r", columnName(newColumn) + std::to_string(row));
    std::string body;
    if (!start.empty) {
        const size_t inner = start.text.size();
        const size_t close = whole.rfind('<');
        if (formulaChanged) {
            // The cached value no longer belongs to the formula: drop it, or
            // cache the #REF! error the formula now gives.
            if (refError) newStart = xml::setAttribute(newStart, "t", "e");
            else newStart = xml::removeAttribute(newStart, "t");
            body.append(fTag);
            size_t p = inner;
            xml::Tag t;
            while (xml::nextTag(whole, p, t)) {
                if (t.closing || t.local == "f" || t.begin >= close) continue;
                const size_t e = xml::elementEnd(whole, t);
                if (t.local != "v") body.append(whole.substr(t.begin, e - t.begin));
                p = e;
            }
            if (refError) body += "<v>#REF!</v>";
        } else if (rebuildF) {
            body.append(whole.substr(inner, fBegin - inner));
            body.append(fTag);
            body.append(whole.substr(fEnd, close - fEnd));
        } else {
            body.append(whole.substr(inner, close - inner));
        }
        if (!body.empty() || !start.empty) {
            newStart = openTag(newStart) + body;
            newStart += "</" + std::string(start.qname) + ">";
        }
    }
    copyTo(start.begin);
    out_->append(newStart);
    copied_ = end;
    changed_ = true;
    return true;
}

bool SheetRewriter::run(std::string& out, bool& changed, std::string& refusal) {
    out.clear();
    out.reserve(doc_.size());
    out_ = &out;
    if (doc_.find("shared") != std::string_view::npos && !collectShared()) {
        refusal = "工作表数据不完整";
        return false;
    }
    size_t pos = 0;
    xml::Tag t;
    int depth = 0;  // 1 = children of <worksheet>
    int row = 0, column = 0;
    std::string_view container;  // the list element being walked (mergeCells, …)
    size_t containerBegin = 0, containerKept = 0;
    while (xml::nextTag(doc_, pos, t)) {
        if (t.closing) {
            --depth;
            if (!container.empty() && t.local == container) {
                // A list left empty goes as a whole.
                if (containerKept == 0) {
                    copyTo(t.begin);
                    out.resize(containerBegin);
                    copied_ = t.end;
                    changed_ = true;
                }
                container = {};
            }
            continue;
        }
        const int level = depth + 1;
        if (!t.empty) ++depth;
        const std::string_view name = t.local;

        if (level == 2 && removing() && !kShiftedElements.count(name)) {
            const size_t e = xml::elementEnd(doc_, t);
            refusal = "含有" + featureOfElement(name, doc_.substr(t.begin, e == std::string_view::npos
                                                                          ? t.end - t.begin
                                                                          : e - t.begin));
            return false;
        }
        if (name == "row") {
            std::string_view r;
            row = xml::attribute(t.text, "r", r) ? std::atoi(std::string(r).c_str()) : row + 1;
            column = 0;
            std::string_view spans;
            if (removing() && xml::attribute(t.text, "spans", spans)) {
                const size_t colon = spans.find(':');
                int a = std::atoi(std::string(spans.substr(0, colon)).c_str());
                int b = colon == std::string_view::npos ? a : std::atoi(std::string(spans.substr(colon + 1)).c_str());
                const std::string tag = removal_.shrink(a, b)
                                            ? xml::setAttribute(t.text, "spans", std::to_string(a) + ":" + std::to_string(b))
                                            : xml::removeAttribute(t.text, "spans");
                if (tag != t.text) replace(t, tag);
            }
            continue;
        }
        if (name == "c" && level >= 3) {
            if (!t.empty) --depth;  // the cell is handled whole
            if (!cell(t, row, column)) {
                refusal = refusal_;
                return false;
            }
            pos = xml::elementEnd(doc_, t);
            continue;
        }
        if (removing()) {
            if (name == "dimension" || name == "autoFilter" || name == "mergeCell" || name == "hyperlink" ||
                name == "conditionalFormatting" || name == "dataValidation" || name == "ignoredError" ||
                name == "protectedRange" || name == "col") {
                const bool isList = name == "conditionalFormatting";
                bool gone = false;
                std::string tag(t.text);
                if (name == "col") {
                    int a = std::atoi(std::string(xml::attributeOr(t.text, "min", "0")).c_str());
                    int b = std::atoi(std::string(xml::attributeOr(t.text, "max", "0")).c_str());
                    if (a >= 1 && b >= a) {
                        if (!removal_.shrink(a, b)) gone = true;
                        else tag = xml::setAttribute(xml::setAttribute(tag, "min", std::to_string(a)), "max",
                                                     std::to_string(b));
                    }
                } else {
                    const char* attr = (name == "conditionalFormatting" || name == "dataValidation" ||
                                        name == "ignoredError" || name == "protectedRange")
                                           ? "sqref"
                                           : "ref";
                    std::string_view value;
                    if (xml::attribute(t.text, attr, value)) {
                        std::string moved = shiftRangeList(value, removal_);
                        if (name == "mergeCell") {
                            CellRange m;
                            if (parseRange(moved, m) && m.firstColumn == m.lastColumn && m.firstRow == m.lastRow)
                                moved.clear();  // a merge of one cell is no merge
                        }
                        if (moved.empty() && name == "dimension") moved = "A1";
                        if (moved.empty()) gone = true;
                        else if (moved != value) tag = xml::setAttribute(tag, attr, moved);
                    }
                    if (name == "autoFilter" && !gone && !t.empty) {
                        // Filter columns are counted from the filter's first column.
                        CellRange before, after;
                        parseRange(value, before);
                        parseRange(xml::attributeOr(tag, "ref"), after);
                        const size_t e = xml::elementEnd(doc_, t);
                        std::string inner;
                        size_t p = t.end;
                        xml::Tag ft;
                        size_t innerCopied = t.end;
                        const size_t close = doc_.rfind('<', e - 1);
                        while (xml::nextTag(doc_, p, ft) && ft.begin < close) {
                            if (ft.closing) continue;
                            const size_t fe = xml::elementEnd(doc_, ft);
                            if (ft.local == "sortState") {
                                refusal = "含有排序状态";
                                return false;
                            }
                            if (ft.local == "filterColumn") {
                                const int abs = before.firstColumn +
                                                std::atoi(std::string(xml::attributeOr(ft.text, "colId", "0")).c_str());
                                inner.append(doc_.substr(innerCopied, ft.begin - innerCopied));
                                if (!removal_.isDeleted(abs)) {
                                    inner.append(xml::setAttribute(
                                        ft.text, "colId", std::to_string(removal_.moved(abs) - after.firstColumn)));
                                    inner.append(doc_.substr(ft.end, fe - ft.end));
                                }
                                innerCopied = fe;
                            }
                            p = fe;
                        }
                        inner.append(doc_.substr(innerCopied, close - innerCopied));
                        copyTo(t.begin);
                        out.append(tag);
                        out.append(inner);
                        out.append(doc_.substr(close, e - close));
                        copied_ = e;
                        changed_ = true;
                        pos = e;
                        --depth;
                        continue;
                    }
                }
                if (gone) {
                    const size_t e = xml::elementEnd(doc_, t);
                    drop(t.begin, e);
                    pos = e;
                    if (!t.empty) --depth;
                    continue;
                }
                if (name == "hyperlink") {
                    std::string_view loc;
                    if (xml::attribute(t.text, "location", loc)) {
                        std::string shifted;
                        bool did = false;
                        if (!shift(loc, shifted, did)) {
                            refusal = refusal_;
                            return false;
                        }
                        if (did) tag = xml::setAttribute(tag, "location", shifted);
                    }
                }
                if (tag != t.text) replace(t, tag);
                if (!container.empty()) ++containerKept;
                (void)isList;
                continue;
            }
            if (name == "mergeCells" || name == "dataValidations" || name == "hyperlinks" ||
                name == "ignoredErrors" || name == "protectedRanges" || name == "cols") {
                if (!t.empty) {
                    container = name;
                    copyTo(t.begin);
                    containerBegin = out.size();  // where the list starts in the output
                    containerKept = 0;
                    std::string tag = xml::removeAttribute(t.text, "count");
                    if (tag != t.text) replace(t, tag);
                }
                continue;
            }
            if (name == "pane") {
                std::string tag(t.text);
                const std::string_view state = xml::attributeOr(t.text, "state");
                std::string_view x;
                if ((state == "frozen" || state == "frozenSplit") && xml::attribute(t.text, "xSplit", x)) {
                    const int split = std::atoi(std::string(x).c_str());
                    int lost = 0;
                    for (int c : removal_.deleted())
                        if (c <= split) ++lost;
                    if (split - lost <= 0) tag = xml::removeAttribute(tag, "xSplit");
                    else tag = xml::setAttribute(tag, "xSplit", std::to_string(split - lost));
                }
                std::string_view cellRef;
                if (xml::attribute(t.text, "topLeftCell", cellRef))
                    tag = xml::setAttribute(tag, "topLeftCell", shiftCellRef(cellRef));
                if (tag != t.text) replace(t, tag);
                continue;
            }
            if (name == "selection" || name == "sheetView") {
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
                continue;
            }
        }
        // Formulas of conditional formats and validations; internal links.
        if ((name == "formula" || name == "formula1" || name == "formula2") && !t.empty) {
            const size_t e = xml::elementEnd(doc_, t);
            const size_t close = doc_.rfind('<', e - 1);
            std::string shifted;
            bool did = false;
            if (!shift(doc_.substr(t.end, close - t.end), shifted, did)) {
                refusal = refusal_;
                return false;
            }
            if (did) {
                copyTo(t.end);
                out.append(shifted);
                copied_ = close;
                changed_ = true;
            }
            continue;
        }
        if (name == "hyperlink" && !removing()) {
            std::string_view loc;
            if (xml::attribute(t.text, "location", loc)) {
                std::string shifted;
                bool did = false;
                if (!shift(loc, shifted, did)) {
                    refusal = refusal_;
                    return false;
                }
                if (did) replace(t, xml::setAttribute(t.text, "location", shifted));
            }
        }
    }
    copyTo(doc_.size());
    changed = changed_;
    return true;
}

std::string sheetReason(const std::string& sheet, const std::string& what) {
    return "工作表“" + sheet + "”" + what + "，为避免损坏工作簿，未作修改";
}

}  // namespace

FormatEditResult deleteColumnsXlsx(const std::string& source, const std::string& output,
                                   const HeaderMatcher& matches, UserPort* port) {
    FormatEditResult result;
    auto fail = [&](const std::string& reason) {
        result.status = Status::Failed;
        result.reason = reason;
        result.sheets.clear();
        return result;
    };
    auto refuse = [&](const std::string& reason) {
        result.status = Status::Refused;
        result.reason = reason;
        return result;
    };

    // An encrypted workbook is an OLE2 file, not a zip package.
    {
        const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return fail(std::string("无法打开文件：") + std::strerror(errno));
        char head[8] = {};
        const ssize_t n = ::read(fd, head, sizeof head);
        ::close(fd);
        if (n == 8 && office::hasOleSignature(std::string_view(head, 8)))
            return fail("工作簿有密码保护，或不是 .xlsx 格式的文件");
    }

    int zipError = 0;
    ZipPtr zip(zip_open(source.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zipError));
    if (!zip) return fail("不是有效的 .xlsx 工作簿（无法作为 zip 包打开）");
    Package pkg;
    pkg.zip = zip.get();
    const zip_int64_t entries = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* name = zip_get_name(zip.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!name) return fail("文件已损坏（zip 目录无法读取）");
        pkg.names.emplace_back(name);
        pkg.index.emplace(partKey(name), zip_uint64_t(i));
    }

    // The workbook and its sheets, found through the relationships.
    std::vector<Rel> rels;
    if (OfficeStatus s = pkg.rels("", rels); !s) return fail(s.reason);
    std::string workbookPart;
    for (const Rel& r : rels)
        if (r.type == "officeDocument" && !r.external) workbookPart = r.target;
    if (workbookPart.empty() || !pkg.has(workbookPart) || !pkg.has("[Content_Types].xml"))
        return fail("不是有效的 .xlsx 工作簿（找不到工作簿部件）");
    std::string workbook;
    if (OfficeStatus s = pkg.readXml(workbookPart, workbook); !s) return fail(s.reason);
    std::vector<Rel> workbookRels;
    if (OfficeStatus s = pkg.rels(workbookPart, workbookRels); !s) return fail(s.reason);

    std::map<std::string, const Rel*> relById;
    HeaderReader headers{pkg, nullptr, {}, {}, false, nullptr, nullptr};
    std::string calcChainPart;
    for (const Rel& r : workbookRels) {
        relById[r.id] = &r;
        if (r.type == "sharedStrings") headers.stringsPart = r.target;
        if (r.type == "styles") headers.stylesPart = r.target;
        if (r.type == "calcChain") calcChainPart = r.target;
    }
    std::vector<SheetInfo> sheets;
    {
        size_t pos = 0;
        xml::Tag t;
        while (xml::nextTag(workbook, pos, t)) {
            if (t.closing) continue;
            if (t.local == "workbookPr")
                headers.date1904 = xml::attributeOr(t.text, "date1904") == "1" ||
                                   xml::attributeOr(t.text, "date1904") == "true";
            if (t.local != "sheet") continue;
            SheetInfo sheet;
            sheet.name = xml::unescape(xml::attributeOr(t.text, "name"));
            std::string_view id;
            for (const char* q : {"r:id", "relationships:id"})
                if (xml::attribute(t.text, q, id)) break;
            if (id.empty()) {
                // Any prefix bound to the relationships namespace.
                const size_t at = t.text.find(":id=");
                if (at != std::string_view::npos) {
                    size_t b = t.text.rfind(' ', at);
                    xml::attribute(t.text, t.text.substr(b + 1, at + 3 - b - 1), id);
                }
            }
            const auto it = relById.find(xml::unescape(id));
            if (it != relById.end() && it->second->type == "worksheet" && !it->second->external)
                sheet.part = it->second->target;
            sheets.push_back(std::move(sheet));
        }
    }
    if (sheets.empty()) return fail("不是有效的 .xlsx 工作簿（没有工作表）");

    office::ZipArchive archive;
    {
        const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            if (fd >= 0) ::close(fd);
            return fail("无法读取文件");
        }
        if (OfficeStatus s = archive.openDescriptor(fd, uint64_t(st.st_size), office::ZipLimits{}); !s)
            return fail(s.reason);
    }
    headers.archive = &archive;

    // Which columns go, sheet by sheet.
    bool anyRemoval = false;
    for (size_t i = 0; i < sheets.size(); ++i) {
        SheetInfo& sheet = sheets[i];
        if (port) port->yield(Progress{"正在检查工作表", (long long)i, (long long)sheets.size()});
        if (sheet.part.empty()) continue;
        if (!pkg.has(sheet.part)) return fail("文件已损坏（缺少工作表“" + sheet.name + "”）");
        if (OfficeStatus s = pkg.readXml(sheet.part, sheet.xml); !s) return fail(s.reason);
        std::vector<int> gone;
        if (OfficeStatus s = headers.rowOne(sheet.xml, port,
                                            [&](int column, const std::string& text) {
                                                if (matches(text)) gone.push_back(column);
                                            });
            !s)
            return fail(s.reason);
        sheet.removal = ColumnRemoval(std::move(gone));
        // A sheet that loses nothing and names no other sheet is copied as
        // it is: its text is not needed any more.
        if (sheet.removal.empty() && sheet.xml.find('!') == std::string::npos) {
            sheet.xml.clear();
            sheet.xml.shrink_to_fit();
        }
        if (!sheet.removal.empty()) {
            anyRemoval = true;
            result.sheets.push_back(SheetDeletion{sheet.name, int(sheet.removal.deleted().size())});
        }
    }
    if (!anyRemoval) {
        result.status = Status::Unchanged;
        return result;
    }

    // What refers to a sheet that loses columns.
    for (const SheetInfo& sheet : sheets) {
        if (sheet.removal.empty()) continue;
        std::vector<Rel> sheetRels;
        if (OfficeStatus s = pkg.rels(sheet.part, sheetRels); !s) return fail(s.reason);
        for (const Rel& r : sheetRels)
            if (!kAllowedRelationships.count(r.type))
                return refuse(sheetReason(sheet.name, "含有" + featureOfRelationship(r.type)));
        // Parts elsewhere in the package whose formulas may name the sheet.
        const std::string escapedName = xml::escape(sheet.name);
        for (const std::string& name : pkg.names) {
            const std::string key = partKey(name);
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
            for (const Kind& k : kinds) {
                if (key.compare(0, std::strlen(k.prefix), k.prefix) != 0) continue;
                if (key.size() < 4 || key.compare(key.size() - 4, 4, ".xml") != 0) continue;
                std::string text;
                if (OfficeStatus s = pkg.read(name, text); !s) return fail(s.reason);
                if (text.find(escapedName) != std::string::npos || text.find(sheet.name) != std::string::npos)
                    return refuse(sheetReason(sheet.name, std::string("被") + k.feature + "引用"));
            }
        }
    }

    // The new parts.
    std::map<std::string, std::string> replaced;  // entry name → new content
    std::set<std::string> droppedParts;
    std::unordered_map<std::string, const ColumnRemoval*> removalByName;
    for (const SheetInfo& sheet : sheets)
        if (!sheet.removal.empty()) removalByName[lower(sheet.name)] = &sheet.removal;
    const auto removalOf = [&](std::string_view name) -> const ColumnRemoval* {
        const auto it = removalByName.find(lower(name));
        return it == removalByName.end() ? nullptr : it->second;
    };
    const ColumnRemoval none;
    for (size_t i = 0; i < sheets.size(); ++i) {
        SheetInfo& sheet = sheets[i];
        if (port) port->yield(Progress{"正在删除列", (long long)i, (long long)sheets.size()});
        if (sheet.part.empty()) continue;
        // A sheet without a reference to another sheet and without columns to
        // lose keeps its bytes.
        if (sheet.removal.empty() && (sheet.xml.empty() || sheet.xml.find('!') == std::string::npos)) continue;
        FormulaPlace place{sheet.name, removalOf};
        SheetRewriter rewriter(sheet.xml, sheet.removal.empty() ? none : sheet.removal, place);
        std::string out, refusal;
        bool changed = false;
        if (!rewriter.run(out, changed, refusal)) return refuse(sheetReason(sheet.name, refusal));
        if (changed) replaced[sheet.part] = std::move(out);
        sheet.xml.clear();
        sheet.xml.shrink_to_fit();
    }

    // The workbook: defined names shift, recalculation on load.
    {
        std::string out;
        out.reserve(workbook.size() + 64);
        size_t pos = 0, copied = 0;
        xml::Tag t;
        bool haveCalcPr = false;
        size_t insertCalcPr = std::string::npos;
        static const std::set<std::string_view> afterCalcPr = {
            "oleSize",      "customWorkbookViews", "pivotCaches",        "smartTagPr", "smartTagTypes",
            "webPublishing", "fileRecoveryPr",     "webPublishObjects",  "extLst"};
        while (xml::nextTag(workbook, pos, t)) {
            if (t.local == "workbook" && t.closing && insertCalcPr == std::string::npos) insertCalcPr = t.begin;
            if (t.closing) continue;
            if (!haveCalcPr && insertCalcPr == std::string::npos && afterCalcPr.count(t.local))
                insertCalcPr = t.begin;
            if (t.local == "calcPr") {
                haveCalcPr = true;
                out.append(workbook.substr(copied, t.begin - copied));
                out.append(xml::setAttribute(t.text, "fullCalcOnLoad", "1"));
                copied = t.end;
            } else if (t.local == "definedName" && !t.empty) {
                const size_t e = xml::elementEnd(workbook, t);
                const size_t close = workbook.rfind('<', e - 1);
                FormulaPlace place{"", removalOf};
                std::string shifted;
                const std::string text = xml::unescape(std::string_view(workbook).substr(t.end, close - t.end));
                const FormulaShift how = shiftFormula(text, place, shifted);
                if (how == FormulaShift::Unsupported)
                    return refuse("名称“" + xml::unescape(xml::attributeOr(t.text, "name")) +
                                  "”含有跨多个工作表的引用，为避免损坏工作簿，未作修改");
                if (how == FormulaShift::Changed) {
                    out.append(workbook.substr(copied, t.end - copied));
                    out.append(xml::escape(shifted));
                    copied = close;
                }
                pos = e;
            }
        }
        if (!haveCalcPr && insertCalcPr != std::string::npos) {
            out.append(workbook.substr(copied, insertCalcPr - copied));
            // Same prefix as the root element.
            std::string prefix;
            size_t p0 = 0;
            xml::Tag root;
            while (xml::nextTag(workbook, p0, root))
                if (!root.closing) break;
            if (root.qname.size() > root.local.size()) prefix = std::string(root.qname.substr(0, root.qname.size() - root.local.size()));
            out.append("<" + prefix + "calcPr fullCalcOnLoad=\"1\"/>");
            copied = insertCalcPr;
        }
        out.append(workbook.substr(copied));
        replaced[workbookPart] = std::move(out);
    }

    // calcChain.xml lists formula cells by position: dropped, and with it its
    // content type and relationship (the program rebuilds it).
    if (!calcChainPart.empty() && pkg.has(calcChainPart)) {
        droppedParts.insert(partKey(calcChainPart));
        auto dropTag = [&](const std::string& part, auto isIt) -> bool {
            std::string doc;
            if (!pkg.readXml(part, doc)) return false;
            size_t pos = 0, copied = 0;
            std::string out;
            xml::Tag t;
            while (xml::nextTag(doc, pos, t)) {
                if (t.closing || !isIt(t)) continue;
                const size_t e = xml::elementEnd(doc, t);
                out.append(doc.substr(copied, t.begin - copied));
                copied = e;
                pos = e;
            }
            out.append(doc.substr(copied));
            replaced[part] = std::move(out);
            return true;
        };
        const std::string calcKey = partKey(calcChainPart);
        if (!dropTag("[Content_Types].xml", [&](const xml::Tag& t) {
                return t.local == "Override" && partKey(xml::unescape(xml::attributeOr(t.text, "PartName"))) == calcKey;
            }))
            return fail("文件已损坏（[Content_Types].xml）");
        if (!dropTag(relsOf(workbookPart), [&](const xml::Tag& t) {
                return t.local == "Relationship" &&
                       lastSegment(xml::unescape(xml::attributeOr(t.text, "Type"))) == "calcChain";
            }))
            return fail("文件已损坏（工作簿关系部件）");
    }

    // The new package: changed entries rewritten, the others copied in their
    // stored form, in the original order.
    std::map<std::string, std::string> replacedByKey;
    for (auto& [part, text] : replaced) replacedByKey[partKey(part)] = std::move(text);
    ZipPtr out(zip_open(output.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zipError));
    if (!out) return fail("无法创建新的工作簿文件");
    for (zip_uint64_t i = 0; i < pkg.names.size(); ++i) {
        const std::string& name = pkg.names[i];
        const std::string key = partKey(name);
        if (droppedParts.count(key)) continue;
        zip_stat_t st;
        zip_stat_index(zip.get(), i, 0, &st);
        zip_source_t* src = nullptr;
        const auto it = replacedByKey.find(key);
        const bool isReplaced = it != replacedByKey.end();
        if (isReplaced)
            src = zip_source_buffer(out.get(), it->second.data(), it->second.size(), 0);
        else
            src = zip_source_zip(out.get(), zip.get(), i, ZIP_FL_COMPRESSED, 0, -1);
        if (!src) return fail("无法写入新的工作簿文件");
        const zip_int64_t idx = zip_file_add(out.get(), name.c_str(), src, ZIP_FL_ENC_RAW);
        if (idx < 0) {
            zip_source_free(src);
            return fail("无法写入新的工作簿文件");
        }
        zip_set_file_compression(out.get(), zip_uint64_t(idx),
                                 isReplaced ? ZIP_CM_DEFLATE : zip_int32_t(st.comp_method),
                                 isReplaced ? 1 : 0);  // fastest deflate: parts can be large
        if (st.valid & ZIP_STAT_MTIME) zip_file_set_mtime(out.get(), zip_uint64_t(idx), st.mtime, 0);
    }
    if (port) port->yield(Progress{"正在保存", (long long)sheets.size(), (long long)sheets.size()});
    if (zip_close(out.get()) != 0) {
        const std::string why = zip_error_strerror(zip_get_error(out.get()));
        return fail("无法写入新的工作簿文件（" + why + "）");
    }
    out.release();
    result.status = Status::Changed;
    return result;
}

}  // namespace corrivo::editing
