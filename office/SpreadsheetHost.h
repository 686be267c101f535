// SPDX-License-Identifier: GPL-3.0-or-later
// SpreadsheetHost: the spreadsheet application as import, export and
// keyword-column deletion use it, built on our own readers and writers.
//
// One host is one application instance holding at most one workbook at a
// time, with a current worksheet. Each use runs
//     create → bindNewWorkbook → [open] → work → closeAll → quit
// and isCreated() is true from create() to quit(); import and export read it
// as their shared busy flag.
//
// Sheets are numbered from 1, as the callers count them. Cell coordinates are
// sheet coordinates counted from 0 (A1 = row 0, column 0).
//
// Nothing fails silently: open and save return an OfficeStatus whose reason a
// person can act on (file missing, no permission, not a workbook, encrypted,
// damaged at a named part, format limit exceeded); queries that have to load
// a sheet answer −1 / "" on failure and keep the reason in lastStatus().
//
// Workbooks come in two kinds:
//  * A new workbook (bindNewWorkbook) starts with one empty worksheet
//    "Sheet1". Export adds and deletes sheets, names them, gives each a
//    borrowed Table (setSheetCells) and saves it with saveAs(): ".xls" →
//    BIFF8, ".xlsx" → Office Open XML, chosen by the extension (ASCII letter
//    case ignored). Any other extension is refused with Unsupported, so a
//    caller bug can never write one format under another's name; the caller
//    decides the name (export appends ".xlsx").
//  * An opened workbook (open) keeps its origin — path, format and the open
//    reader. Its structure (sheet names and order) is read at open, the cells
//    of a sheet when first asked for (usedRows, cellText, worksheet,
//    takeWorksheet). Import takes each loaded sheet's Table as it is: the
//    cells move intact, with the sheet coordinates of their top-left cell.
//
// Editing an opened workbook (the seam keyword-column deletion builds on):
// the file must be saved with everything else it holds kept — styles, other
// sheets, formulas, pictures — so it is never rebuilt from cell texts.
// Instead each structural change made through the host is recorded as a
// WorkbookEdit against the original package (pendingEdits()), and saving
// applies those operations to a copy of the original file, part by part,
// written through AtomicFile. Sheet renames, additions and deletions are
// recorded already; column deletion will join them as a further kind
// (sheet, first column, count), together with the code that applies the
// edits to each format's package. Until that code exists, save() and
// saveAs() refuse an opened workbook with Unsupported and leave its file
// untouched.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Table.h"
#include "engine/UserPort.h"
#include "office/OfficeStatus.h"
#include "office/WorkbookReader.h"

namespace corrivo::office {

// One structural change made to an opened workbook, to be applied to its
// original package when it is saved.
struct WorkbookEdit {
    enum class Kind { RenameSheet, AddSheet, DeleteSheet };
    Kind kind;
    int sheet;         // 1-based position of the sheet when the edit was made
    std::string name;  // the new name (RenameSheet, AddSheet)
};

class SpreadsheetHost {
public:
    SpreadsheetHost();
    ~SpreadsheetHost();
    SpreadsheetHost(const SpreadsheetHost&) = delete;
    SpreadsheetHost& operator=(const SpreadsheetHost&) = delete;

    // --- The instance ------------------------------------------------------
    // Starts the instance. No outside program runs, so it always succeeds.
    bool create();
    bool isCreated() const { return created_; }
    // Closes the workbook without saving and ends the instance.
    void quit();

    // --- Workbooks ---------------------------------------------------------
    // A new blank workbook with one empty worksheet "Sheet1" becomes current,
    // its sheet 1 current.
    void bindNewWorkbook();
    // Opens the workbook at `path` (its kind taken from its content, not its
    // name); it becomes current, sheet 1 current (none when the workbook has
    // no worksheet, e.g. only chart sheets). On failure the workbook that was
    // current stays current and the status says why. `port` (may be null)
    // gets progress while sheets load, now and later.
    OfficeStatus open(const std::string& path, UserPort* port);
    bool hasWorkbook() const { return hasWorkbook_; }
    bool isOpenedWorkbook() const { return reader_ != nullptr; }
    // Closes the current workbook without saving.
    void closeAll();
    // The file of the current workbook: the opened file, the last path saved
    // to, or "" for a new workbook never saved.
    const std::string& path() const { return path_; }
    // The format of path(): the opened file's kind, or the format last saved.
    WorkbookFormat format() const { return format_; }

    // --- Sheets ------------------------------------------------------------
    int sheetCount() const { return int(sheets_.size()); }
    // Makes sheet `index` current; false (nothing changes) when it is missing.
    bool selectSheet(int index);
    int currentSheet() const { return current_; }  // 0 without a workbook
    std::string sheetName() const { return sheetName(current_); }
    std::string sheetName(int index) const;  // "" for a missing sheet
    // Renames the current sheet. A name a spreadsheet refuses (see
    // SheetNames.h: empty, too long, forbidden characters, "History", a
    // duplicate ignoring case …) leaves the name as it was; the status says
    // why (Unsupported).
    OfficeStatus setSheetName(std::string_view name);
    // Adds an empty worksheet after the last one, named "Sheet" + the first
    // free number, and makes it current.
    void addSheet();
    // Deletes the current sheet; the sheet now at its place (or the one
    // before, when it was the last) becomes current. A workbook keeps at
    // least one sheet: deleting the only one is refused (false).
    bool deleteSheet();

    // --- Cells -------------------------------------------------------------
    // Loads the cells of sheet `index` of an opened workbook (nothing to do
    // for a sheet already loaded or a sheet of a new workbook).
    OfficeStatus loadSheet(int index);
    // Size of sheet `index`'s used range: the smallest rectangle holding
    // every cell with content; 1 × 1 for an empty sheet (as a spreadsheet
    // reports it), −1 when the sheet is missing or cannot be loaded.
    int usedRows(int index);
    int usedColumns(int index);
    // Sheet coordinates (0-based) of the used range's top-left cell; −1 when
    // the sheet is missing or has no cell with content.
    int usedFirstRow(int index);
    int usedFirstColumn(int index);
    // Displayed text of a cell of the current sheet; "" outside the used
    // range or when the sheet cannot be loaded.
    std::string cellText(int row, int column);
    // The reason of the last failed lazy load (usedRows, cellText …).
    const OfficeStatus& lastStatus() const { return lastStatus_; }

    // Import: the loaded worksheet, borrowed; valid until the sheet is taken
    // or deleted or the workbook closed. Null (reason in `status`) when the
    // sheet is missing, cannot be loaded or belongs to a new workbook.
    const Worksheet* worksheet(int index, OfficeStatus& status);
    // Import: moves the loaded worksheet out (loading it first). The host
    // remembers its used-range size; its cells would be loaded again if asked.
    OfficeStatus takeWorksheet(int index, Worksheet& out);

    // Structural changes recorded against an opened workbook's original file.
    const std::vector<WorkbookEdit>& pendingEdits() const { return edits_; }

    // --- Export ------------------------------------------------------------
    // Gives sheet `index` of a new workbook the cells to write: table row 0
    // becomes the sheet's first row. Borrowed: the Table must outlive the
    // save. `styled`: the table's fills, text colours and notes are written
    // too (as comments). False for a missing sheet or an opened workbook.
    bool setSheetCells(int index, const Table* cells, bool styled = false);
    // Writes the workbook to `path` (".xls" → BIFF8, ".xlsx" → Office Open
    // XML, anything else refused). The format's limits are checked before
    // anything is written, the file is replaced only once complete, and a
    // failure leaves an existing file untouched.
    OfficeStatus saveAs(const std::string& path, UserPort* port);
    // Writes the workbook again to path().
    OfficeStatus save(UserPort* port);

private:
    struct Sheet {
        std::string name;
        int source = -1;        // index in the opened workbook's reader; −1 = made here
        bool loaded = false;
        Worksheet data;         // the loaded cells (opened workbooks)
        int rows = -1, columns = -1, firstRow = -1, firstColumn = -1;  // known size
        const Table* cells = nullptr;  // cells to write (new workbooks)
        bool styled = false;           // with their fills, colours and notes
    };

    // A sheet's used range as usedRows … usedFirstColumn report it.
    struct UsedRange {
        int rows, columns, firstRow, firstColumn;
    };

    Sheet* sheetAt(int index);
    const Sheet* sheetAt(int index) const;
    OfficeStatus ensureLoaded(Sheet& sheet);
    // The used range of sheet `index`, loading its cells when the size is not
    // known yet; nullopt when the sheet is missing or cannot be loaded.
    std::optional<UsedRange> usedRange(int index);
    void recordEdit(WorkbookEdit::Kind kind, int sheet, std::string name);

    bool created_ = false;
    bool hasWorkbook_ = false;
    std::string path_;
    WorkbookFormat format_ = WorkbookFormat::Unknown;
    std::unique_ptr<WorkbookReader> reader_;
    UserPort* port_ = nullptr;
    std::vector<Sheet> sheets_;
    int current_ = 0;
    std::vector<WorkbookEdit> edits_;
    OfficeStatus lastStatus_;
};

}  // namespace corrivo::office
