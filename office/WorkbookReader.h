// SPDX-License-Identifier: GPL-3.0-or-later
// WorkbookReader: reads the worksheets of one workbook file as displayed text.
//
// A worksheet is loaded as its used range: the smallest rectangle holding
// every cell with content, its top-left cell becoming cell (0, 0) of the
// table. An empty worksheet gives a one-cell table holding "".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Table.h"
#include "engine/UserPort.h"
#include "office/OfficeStatus.h"

namespace corrivo::office {

struct Worksheet {
    std::string name;
    Table cells;
    // Sheet coordinates (0-based) of cell (0, 0) of `cells`; -1 when the sheet
    // has no cell with content.
    int firstRow = -1;
    int firstColumn = -1;
    bool hasUsedRange() const { return firstRow >= 0; }
};

// Xls is BIFF5/8 in an OLE2 compound file (Excel 97-2003, and WPS .et/.ett);
// OldBiff an Excel 2.x–4.0 file (BIFF2/3/4 records straight in the file);
// Ods an OpenDocument spreadsheet package (a zip whose first entry names
// its media type).
enum class WorkbookFormat { Unknown, Xlsx, Xls, OldBiff, Ods };

// Sniffs the file's first bytes (zip or OLE2 signature, OpenDocument media
// type, or the BOF record of an old worksheet), not its name.
WorkbookFormat detectFormat(const std::string& path);

class WorkbookReader {
public:
    virtual ~WorkbookReader() = default;

    // Opens the file and reads its structure (sheet names and order, styles,
    // shared strings where the format keeps them apart).
    virtual OfficeStatus open(const std::string& path, UserPort* port) = 0;
    // Worksheets only (hidden ones included; chart sheets are not worksheets).
    virtual int sheetCount() const = 0;
    virtual std::string sheetName(int index) const = 0;  // 0-based
    // Loads the cells of worksheet `index` (0-based) as displayed text.
    // `port` (may be null) gets yield() calls with progress per block of rows.
    virtual OfficeStatus loadSheet(int index, Worksheet& out, UserPort* port) = 0;
};

std::unique_ptr<WorkbookReader> makeXlsxReader();
std::unique_ptr<WorkbookReader> makeXlsReader();
std::unique_ptr<WorkbookReader> makeTextListReader();  // .csv, .tsv, .txt
std::unique_ptr<WorkbookReader> makeOdsReader();       // .ods package
std::unique_ptr<WorkbookReader> makeFlatOdsReader();   // .fods (one XML document)
// Reads a whole regular file into `out`; the status says why not (missing,
// no permission, a folder, a read error).
OfficeStatus readWholeFile(const std::string& path, std::string& out);
// The same into the caller's memory: `room(n)` gives room for n bytes that
// keeps the bytes read so far (it is asked again when the file grows while
// read); `size` is the number of bytes read.
OfficeStatus readWholeFile(const std::string& path, const std::function<char*(size_t)>& room, size_t& size);

// The reader for the file's kind, already opened on `path`, or null with the
// reason in `status` (missing, unreadable, not a workbook, encrypted, or the
// reader's own reason for refusing it). The content decides where it can
// (zip, OLE2, old BIFF, OpenDocument): a workbook saved under another
// extension is still read as what it is. Otherwise the extension decides
// (see DocumentKinds.h): a text list, or a flat OpenDocument spreadsheet.
std::unique_ptr<WorkbookReader> openWorkbook(const std::string& path, UserPort* port,
                                             OfficeStatus& status);

}  // namespace corrivo::office
