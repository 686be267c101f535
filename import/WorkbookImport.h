// SPDX-License-Identifier: GPL-3.0-or-later
// Importing a document into the query or the source table set.
//
// Every worksheet of a workbook, up to ten, becomes one table of the set; its
// tab takes the worksheet's name and its participation box is set from
// whether the table holds anything. The cells move from the loaded sheet into
// the table directly and intact: the sheet's used range, from its top-left
// cell, with no text round trip (a cell holding "1,234" or a line break stays
// one cell).
//
// The document is read in full before the set changes: only a document that
// loads clears the set and fills it. One that cannot be loaded is reported
// through the port as a message of kind ImportFailure naming the file and
// the reason; the set then keeps the tables, tabs, boxes and file-name label
// it had (edits included), the deep extraction button its state, and
// ResultFileName its value. An
// import asked for while another import or an export holds the spreadsheet
// layer shows the busy message and changes nothing at all; one asked for
// while another long operation runs (see Workspace::busyBesidesBatch) changes
// nothing either, without a message. A stop request (Workspace::
// stopRequested) ends it at its next pause, the set left as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo {

namespace office {
class SpreadsheetHost;
}

// The kind of document a path names. A known extension decides, ignoring
// case: .xls, .xlsx, .xlsm, .et, .ett, .ods, .fods, .csv, .tsv, .txt →
// Workbook (every table-holding file is read through the workbook readers);
// .mdb, .accdb → Access (office/DocumentKinds.h holds the list). A name
// without one falls back to a substring search of its lower-cased text: ".xls"
// anywhere (as in "x.xls.bak") → Workbook, else ".mdb" or ".accdb" anywhere
// → Access, else None. The workbook reader itself is chosen by the file's
// content.
enum class DocumentKind { None, Workbook, Access };
DocumentKind documentKind(std::string_view path);

// One kind of document the program reads, as the file dialogs and the
// document lists offer it: its caption and its extensions (lower case, dot
// included). readableKinds() is the one list that decides which extensions
// name a readable document; documentKind, the lists' filters and every
// open-file dialog's filters are made from it.
struct ReadableKind {
    DocumentKind kind;
    std::string_view caption;                  // e.g. "Excel 工作簿"
    std::vector<std::string_view> extensions;  // e.g. ".xls", ".xlsx", ".xlsm"
};
const std::vector<ReadableKind>& readableKinds();
// The kind `path`'s extension names in readableKinds(), in any letter case;
// None when no kind lists it (no fallback on the rest of the name).
DocumentKind kindByExtension(std::string_view path);
// Open-file dialog filters for `kinds`, each caption showing its patterns:
// first one taking every kind ("所有能读取的文档 (*.xls … *.accdb)") when
// there is more than one kind, then one per kind ("Excel 工作簿 (*.xls
// *.xlsx *.xlsm)").
std::vector<FileFilter> fileFiltersFor(const std::vector<ReadableKind>& kinds);
inline constexpr const char* kAllReadableCaption = "所有能读取的文档";
// The kinds in words for a message: "Excel 工作簿（.xls、.xlsx、.xlsm）、
// Access 数据库（.mdb、.accdb）".
std::string kindsInWords(const std::vector<ReadableKind>& kinds);

enum class ImportOutcome {
    Loaded,  // the document's sheets are in the set
    Partial, // read in part: the readable tables are in the set, the others are
             // named in the message (kind ImportFailure) and left cleared and disabled
    Busy,    // another import or an export was running; nothing changed
    Failed,  // reported to the user; the set is as it was
    Stopped, // a stop request ended it at a pause: the set is as it was, no message
};

// The filters of the "导入" file dialog and of "添加文件": every readable
// kind (fileFiltersFor(readableKinds())).
std::vector<FileFilter> importFileFilters();

// Import the document at ws.documentPath into the query or the source set.
// `problem`, when given, receives what the message says went wrong, without
// the file name: the reason of a failure, or for a document read in part the
// tables not read with their reasons ("数据表“名”：原因", joined by "；");
// "" when the document loaded whole.
//
// Only ten sheets (or Access tables) are loaded. The names of those past
// the tenth go to `omitted`, when given, and are never left out silently:
// a document that loads shows a notice (title "信息：", text kOmittedPrefix,
// the path, a line break and omittedSheetsText), one read in part has the
// same line at the end of its message.
ImportOutcome importQueryDocument(Workspace& ws, UserPort& port, std::string* problem = nullptr,
                                  std::vector<std::string>* omitted = nullptr);
ImportOutcome importSourceDocument(Workspace& ws, UserPort& port, std::string* problem = nullptr,
                                   std::vector<std::string>* omitted = nullptr);

// A document whose sheets (or Access tables) past the tenth were not
// loaded, as reports name it.
struct OmittedSheets {
    std::string document;
    std::vector<std::string> sheets;
};

// "以下工作表超出十张表，未载入：“名一”、“名二”".
std::string omittedSheetsText(const std::vector<std::string>& names);

// The spreadsheet column letters of column n (1-based): 1 → A, 26 → Z,
// 27 → AA, 702 → ZZ, 703 → AAA, … up to the last column of any format.
// "" for n < 1.
std::string columnLetters(int n);

// Size of the used range of sheet `sheet` (1-based; 0 counts as 1) of the
// host's current workbook, −1 when the sheet is missing or cannot be loaded.
// The host's current sheet is the same afterwards.
int usedRowCount(office::SpreadsheetHost& host, int sheet);
int usedColumnCount(office::SpreadsheetHost& host, int sheet);

// The part of a path after its last "/".
std::string fileNamePart(std::string_view path);
// A file name up to its last "."; "" when it holds no ".".
std::string fileStem(std::string_view name);

// ResultFileName as an import leaves it: the folder of ws.documentPath, the
// stem of the query file-name label, "﹤——﹥", the stem of the source
// file-name label, and the extension of ws.documentPath's file name.
std::string composeResultFileName(const Workspace& ws);

inline constexpr const char* kNameSeparator = "﹤——﹥";

namespace importText {
inline constexpr const char* kBusyTitle = "温馨提示！";
inline constexpr const char* kBusy = "正在导入或导出，请稍候继续……";
inline constexpr const char* kFailureTitle = "信息：";
inline constexpr const char* kFailurePrefix = "导入失败：";
inline constexpr const char* kPartialPrefix = "部分导入：";
inline constexpr const char* kPartialLead = "以下数据表无法读取，未载入：";
inline constexpr const char* kOmittedPrefix = "只载入了前十张表：";
inline constexpr const char* kOmittedLead = "以下工作表超出十张表，未载入：";
inline constexpr const char* kUnknownKind =
    "只能导入 Excel 工作簿（.xls、.xlsx、.xlsm、.xlsb）、WPS 表格（.et、.ett）、OpenDocument 表格（.ods、.fods）、"
    "文本名单（.csv、.tsv、.txt）或 Access 数据库（.mdb、.accdb），文件名中没有这些扩展名";
}  // namespace importText

}  // namespace corrivo
