// SPDX-License-Identifier: GPL-3.0-or-later
// The kinds of document Corrivo reads, by file extension, in one place.
//
// The file dialogs, the drops, the document lists, a folder's collected files,
// the batch run and corrivo-cli all ask this table which names are documents;
// which reader then reads a workbook is decided by its content where the
// content tells (zip, OLE2, old BIFF, OpenDocument), by the extension where it
// cannot (text lists).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace corrivo::office {

enum class DocumentFamily { None, Workbook, Access };

// How a workbook of this extension is read when its content does not say.
enum class ReadAs { Content, TextList };

struct DocumentType {
    std::string_view extension;   // lower case, with its dot: ".xls"
    DocumentFamily family;
    ReadAs readAs;
    std::string_view importName;  // the "导入" dialog's description, "" when not listed there
    std::string_view listName;    // the document lists' description, "" when not listed there
    std::string_view group;       // the file dialogs' caption of its kind, e.g. "Excel 工作簿"
    bool rewritable = false;      // its columns can be deleted and the file written back in its format
};

// Every readable kind, in the order the file dialogs list them.
std::span<const DocumentType> readableDocumentTypes();

// The type of a path by its extension (ASCII letter case ignored), or null.
const DocumentType* documentTypeOf(std::string_view path);
DocumentFamily documentFamilyOf(std::string_view path);
// Whether a workbook of this path's kind can be rewritten in place (the
// keyword-column deletion edits those only).
bool isRewritableDocument(std::string_view path);

// The extension of a path's file name from its last "." (after the last "/"),
// dot included and letter case kept; "" without one.
std::string fileExtension(std::string_view path);
// The same, lower-cased in ASCII.
std::string lowerExtension(std::string_view path);

}  // namespace corrivo::office
