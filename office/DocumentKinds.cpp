#include "office/DocumentKinds.h"

#include <array>

namespace corrivo::office {

namespace {

constexpr DocumentType W(std::string_view ext, std::string_view importName, std::string_view listName,
                         ReadAs readAs = ReadAs::Content) {
    return {ext, DocumentFamily::Workbook, readAs, importName, listName};
}

constexpr std::array kTypes{
    W(".xls", "Excel2000-2003文档", "Excel2000-2003文件"),
    W(".xlsx", "Excel2007-2010文档", "Excel2007-2010文件"),
    W(".xlsm", "", ""),
    W(".xlsb", "Excel二进制工作簿", "Excel二进制工作簿文件"),
    DocumentType{".mdb", DocumentFamily::Access, ReadAs::Content, "Access2003文档", "Access2000-2003文件"},
    DocumentType{".accdb", DocumentFamily::Access, ReadAs::Content, "Access2007-2010文档", "Access2007-2010文件"},
    W(".et", "WPS表格文档", "WPS表格文件"),
    W(".ett", "WPS表格模板", "WPS表格模板"),
    W(".ods", "OpenDocument表格文档", "OpenDocument表格文件"),
    W(".fods", "OpenDocument平面表格文档", "OpenDocument平面表格文件"),
    W(".csv", "逗号分隔的文本名单", "逗号分隔的文本名单", ReadAs::TextList),
    W(".tsv", "制表符分隔的文本名单", "制表符分隔的文本名单", ReadAs::TextList),
    W(".txt", "文本名单", "文本名单", ReadAs::TextList),
};

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

std::span<const DocumentType> readableDocumentTypes() { return kTypes; }

std::string lowerExtension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(name.substr(dot));
    for (char& c : ext) c = lowerAscii(c);
    return ext;
}

const DocumentType* documentTypeOf(std::string_view path) {
    const std::string ext = lowerExtension(path);
    for (const DocumentType& t : kTypes)
        if (t.extension == ext) return &t;
    return nullptr;
}

DocumentFamily documentFamilyOf(std::string_view path) {
    const DocumentType* t = documentTypeOf(path);
    return t ? t->family : DocumentFamily::None;
}

}  // namespace corrivo::office
