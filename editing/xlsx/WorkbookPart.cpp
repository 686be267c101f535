// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook part and calcChain.xml after columns are deleted.
#include "editing/xlsx/WorkbookPart.h"

#include <set>

#include "editing/XmlEdit.h"

namespace corrivo::editing::xlsx {

namespace {

// The workbook's children that come after calcPr, in schema order.
const std::set<std::string_view> kAfterCalcPr = {"oleSize",        "customWorkbookViews", "pivotCaches",
                                                 "smartTagPr",     "smartTagTypes",       "webPublishing",
                                                 "fileRecoveryPr", "webPublishObjects",   "extLst"};

// The namespace prefix of the document's root element, colon included.
std::string rootPrefix(std::string_view doc) {
    size_t pos = 0;
    xml::Tag root;
    while (xml::nextTag(doc, pos, root))
        if (!root.closing) break;
    if (root.qname.size() <= root.local.size()) return {};
    return std::string(root.qname.substr(0, root.qname.size() - root.local.size()));
}

// Copies `doc` without the elements `isIt` picks.
template <class Pick>
std::string withoutElements(std::string_view doc, Pick isIt) {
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
    return out;
}

}  // namespace

bool rewriteWorkbook(std::string_view workbook, const FormulaPlace& names, std::string& out, std::string& refusal) {
    out.clear();
    out.reserve(workbook.size() + 64);
    size_t pos = 0, copied = 0;
    xml::Tag t;
    bool haveCalcPr = false;
    size_t insertCalcPr = std::string::npos;
    while (xml::nextTag(workbook, pos, t)) {
        if (t.local == "workbook" && t.closing && insertCalcPr == std::string::npos) insertCalcPr = t.begin;
        if (t.closing) continue;
        if (!haveCalcPr && insertCalcPr == std::string::npos && kAfterCalcPr.count(t.local)) insertCalcPr = t.begin;
        if (t.local == "calcPr") {
            haveCalcPr = true;
            out.append(workbook.substr(copied, t.begin - copied));
            out.append(xml::setAttribute(t.text, "fullCalcOnLoad", "1"));
            copied = t.end;
        } else if (t.local == "definedName" && !t.empty) {
            const size_t e = xml::elementEnd(workbook, t);
            const size_t close = workbook.rfind('<', e - 1);
            std::string shifted;
            const std::string text = xml::unescape(workbook.substr(t.end, close - t.end));
            const FormulaShift how = shiftFormula(text, names, shifted);
            if (how == FormulaShift::Unsupported) {
                refusal = "名称“" + xml::unescape(xml::attributeOr(t.text, "name")) +
                          "”含有跨多个工作表的引用，为避免损坏工作簿，未作修改";
                return false;
            }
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
        out.append("<" + rootPrefix(workbook) + "calcPr fullCalcOnLoad=\"1\"/>");
        copied = insertCalcPr;
    }
    out.append(workbook.substr(copied));
    return true;
}

bool dropCalcChain(const Package& pkg, const std::string& calcChainPart, const std::string& workbookPart,
                   PackageChanges& changes, std::string& reason) {
    if (calcChainPart.empty() || !pkg.has(calcChainPart)) return true;
    const std::string calcKey = partKey(calcChainPart);
    changes.dropped.insert(calcKey);
    std::string doc;
    if (!pkg.readXml("[Content_Types].xml", doc)) {
        reason = "文件已损坏（[Content_Types].xml）";
        return false;
    }
    changes.replaced["[Content_Types].xml"] = withoutElements(doc, [&](const xml::Tag& t) {
        return t.local == "Override" && partKey(xml::unescape(xml::attributeOr(t.text, "PartName"))) == calcKey;
    });
    const std::string rels = relsOf(workbookPart);
    if (!pkg.readXml(rels, doc)) {
        reason = "文件已损坏（工作簿关系部件）";
        return false;
    }
    changes.replaced[rels] = withoutElements(doc, [&](const xml::Tag& t) {
        return t.local == "Relationship" && lastSegment(xml::unescape(xml::attributeOr(t.text, "Type"))) == "calcChain";
    });
    return true;
}

bool writePackage(zip_t* source, const Package& pkg, const std::string& output, PackageChanges& changes,
                  UserPort* port, long long sheets, std::string& reason) {
    std::map<std::string, std::string> replacedByKey;
    for (auto& [part, text] : changes.replaced) replacedByKey[partKey(part)] = std::move(text);
    int zipError = 0;
    ZipPtr out(zip_open(output.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zipError));
    reason = "无法写入新的工作簿文件";
    if (!out) {
        reason = "无法创建新的工作簿文件";
        return false;
    }
    for (zip_uint64_t i = 0; i < pkg.names.size(); ++i) {
        const std::string& name = pkg.names[i];
        const std::string key = partKey(name);
        if (changes.dropped.count(key)) continue;
        zip_stat_t st;
        zip_stat_index(source, i, 0, &st);
        const auto it = replacedByKey.find(key);
        const bool isReplaced = it != replacedByKey.end();
        zip_source_t* src = isReplaced ? zip_source_buffer(out.get(), it->second.data(), it->second.size(), 0)
                                       : zip_source_zip(out.get(), source, i, ZIP_FL_COMPRESSED, 0, -1);
        if (!src) return false;
        const zip_int64_t idx = zip_file_add(out.get(), name.c_str(), src, ZIP_FL_ENC_RAW);
        if (idx < 0) {
            zip_source_free(src);
            return false;
        }
        zip_set_file_compression(out.get(), zip_uint64_t(idx), isReplaced ? ZIP_CM_DEFLATE : zip_int32_t(st.comp_method),
                                 isReplaced ? 1 : 0);  // fastest deflate: parts can be large
        if (st.valid & ZIP_STAT_MTIME) zip_file_set_mtime(out.get(), zip_uint64_t(idx), st.mtime, 0);
    }
    if (port) port->yield(Progress{"正在保存", sheets, sheets});
    if (zip_close(out.get()) != 0) {
        reason = "无法写入新的工作簿文件（" + std::string(zip_error_strerror(zip_get_error(out.get()))) + "）";
        return false;
    }
    out.release();
    return true;
}

}  // namespace corrivo::editing::xlsx
