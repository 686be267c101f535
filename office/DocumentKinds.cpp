// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/DocumentKinds.h"

#include <array>

namespace corrivo::office {

namespace {

constexpr std::string_view kExcel = "Excel 工作簿";
constexpr std::string_view kWps = "WPS 表格";
constexpr std::string_view kOds = "OpenDocument 表格";
constexpr std::string_view kText = "文本名单";
constexpr std::string_view kAccess = "Access 数据库";

// Builds a Workbook-family entry with its fields in DocumentType's order; rewritable keeps its
// default of false.
constexpr DocumentType W(std::string_view group, std::string_view ext, std::string_view importName,
                         std::string_view listName, ReadAs readAs = ReadAs::Content) {
    return {ext, DocumentFamily::Workbook, readAs, importName, listName, group};
}
// A kind whose workbooks the keyword-column deletion rewrites in place.
constexpr DocumentType rewritable(DocumentType t) {
    t.rewritable = true;
    return t;
}
// Access entries are always read by content and always grouped under kAccess.
constexpr DocumentType A(std::string_view ext, std::string_view importName, std::string_view listName) {
    return {ext, DocumentFamily::Access, ReadAs::Content, importName, listName, kAccess};
}

// Kinds of one group stay together: the dialogs show a group as one filter.
constexpr std::array kTypes{
    rewritable(W(kExcel, ".xls", "Excel2000-2003文档", "Excel2000-2003文件")),
    rewritable(W(kExcel, ".xlsx", "Excel2007-2010文档", "Excel2007-2010文件")),
    rewritable(W(kExcel, ".xlsm", "", "")),
    W(kExcel, ".xlsb", "Excel二进制工作簿", "Excel二进制工作簿文件"),
    A(".mdb", "Access2003文档", "Access2000-2003文件"),
    A(".accdb", "Access2007-2010文档", "Access2007-2010文件"),
    W(kWps, ".et", "WPS表格文档", "WPS表格文件"),
    W(kWps, ".ett", "WPS表格模板", "WPS表格模板"),
    W(kOds, ".ods", "OpenDocument表格文档", "OpenDocument表格文件"),
    W(kOds, ".fods", "OpenDocument平面表格文档", "OpenDocument平面表格文件"),
    W(kText, ".csv", "逗号分隔的文本名单", "逗号分隔的文本名单", ReadAs::TextList),
    W(kText, ".tsv", "制表符分隔的文本名单", "制表符分隔的文本名单", ReadAs::TextList),
    W(kText, ".txt", "文本名单", "文本名单", ReadAs::TextList),
};

// Lowers only A–Z, so bytes of non-ASCII characters stay as they are.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

// Returns the whole table, including .xlsm, whose empty names keep it out of the import dialog and
// document lists, though documentTypeOf still recognises it.
std::span<const DocumentType> readableDocumentTypes() { return kTypes; }

// Only '/' separates folders. "a/Book.XLS" gives ".XLS", "x.tar.gz" gives ".gz", "dir.v2/data"
// gives "", and a name that is just ".csv" gives ".csv".
std::string fileExtension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    return std::string(name.substr(dot));
}

std::string lowerExtension(std::string_view path) {
    std::string ext = fileExtension(path);
    for (char& c : ext) c = lowerAscii(c);
    return ext;
}

// A linear scan over the lower-cased extension, so "BOOK.XLS" finds ".xls". The pointer refers to
// the static table and stays valid for the whole program.
const DocumentType* documentTypeOf(std::string_view path) {
    const std::string ext = lowerExtension(path);
    for (const DocumentType& t : kTypes)
        if (t.extension == ext) return &t;
    return nullptr;
}

DocumentFamily documentFamilyOf(std::string_view path) {
    // A path of no listed kind gives DocumentFamily::None.
    const DocumentType* t = documentTypeOf(path);
    return t ? t->family : DocumentFamily::None;
}

bool isRewritableDocument(std::string_view path) {
    // False both for an unknown extension and for a known kind that is not rewritable.
    const DocumentType* t = documentTypeOf(path);
    return t && t->rewritable;
}

}  // namespace corrivo::office
