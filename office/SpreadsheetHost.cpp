// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/SpreadsheetHost.h"

#include "office/SheetNames.h"
#include "office/WorkbookWriter.h"

namespace corrivo::office {

namespace {

// The extension after the last '.' of the file name, ASCII lower-cased.
std::string extensionOf(const std::string& path) {
    // Only '/' counts as a directory separator, so a dot in a folder name gives no extension: for
    // "out.v2/list" the dot lies before the slash and the result is "", which saveAs then refuses.
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    // Only ASCII letters are lowered, so "List.XLSX" gives "xlsx" while non-ASCII bytes stay as
    // they are.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

// Shared by setSheetName, loadSheet and worksheet whenever sheetAt finds no sheet at the asked
// index.
const OfficeStatus kNoSheet =
    OfficeStatus::failure(OfficeError::Unsupported, "工作簿中没有这个工作表");

}  // namespace

SpreadsheetHost::SpreadsheetHost() = default;
SpreadsheetHost::~SpreadsheetHost() = default;

bool SpreadsheetHost::create() {
    created_ = true;
    return true;
}

// closeAll runs before created_ drops, so no workbook is still held once the instance has ended.
void SpreadsheetHost::quit() {
    closeAll();
    created_ = false;
}

// closeAll drops any reader, so the new workbook's sheets keep source −1 and recordEdit records
// nothing for them.
void SpreadsheetHost::bindNewWorkbook() {
    closeAll();
    hasWorkbook_ = true;
    Sheet first;
    first.name = "Sheet1";
    sheets_.push_back(std::move(first));
    current_ = 1;
}

// The reader and the sheet list are built before closeAll, so a failing openWorkbook returns early
// and leaves the workbook that was current untouched.
OfficeStatus SpreadsheetHost::open(const std::string& path, UserPort* port) {
    OfficeStatus status;
    std::unique_ptr<WorkbookReader> reader = openWorkbook(path, port, status);
    if (!reader) return status;

    std::vector<Sheet> sheets;
    for (int i = 0; i < reader->sheetCount(); ++i) {
        Sheet s;
        s.name = reader->sheetName(i);
        // source keeps the reader's index, so later renames, additions and deletions still find
        // each sheet's cells in the file.
        s.source = i;
        sheets.push_back(std::move(s));
    }
    closeAll();
    hasWorkbook_ = true;
    path_ = path;
    format_ = detectFormat(path);
    reader_ = std::move(reader);
    port_ = port;
    sheets_ = std::move(sheets);
    current_ = sheets_.empty() ? 0 : 1;  // a workbook of chart sheets only has no worksheet
    return OfficeStatus::success();
}

void SpreadsheetHost::closeAll() {
    hasWorkbook_ = false;
    path_.clear();
    format_ = WorkbookFormat::Unknown;
    reader_.reset();
    port_ = nullptr;
    sheets_.clear();
    current_ = 0;
    edits_.clear();
    lastStatus_ = OfficeStatus::success();
}

// Index 0, which current_ holds without a workbook, falls outside 1…size and gives null, as does
// any index past the last sheet.
SpreadsheetHost::Sheet* SpreadsheetHost::sheetAt(int index) {
    if (index < 1 || index > int(sheets_.size())) return nullptr;
    return &sheets_[size_t(index - 1)];
}

const SpreadsheetHost::Sheet* SpreadsheetHost::sheetAt(int index) const {
    if (index < 1 || index > int(sheets_.size())) return nullptr;
    return &sheets_[size_t(index - 1)];
}

bool SpreadsheetHost::selectSheet(int index) {
    if (!sheetAt(index)) return false;
    current_ = index;
    return true;
}

std::string SpreadsheetHost::sheetName(int index) const {
    const Sheet* s = sheetAt(index);
    return s ? s->name : std::string();
}

// The snapshot includes the current sheet's own name; checkRename skips it, so renaming "Sheet1"
// to "SHEET1" is not refused as a duplicate.
OfficeStatus SpreadsheetHost::setSheetName(std::string_view name) {
    Sheet* sheet = sheetAt(current_);
    if (!sheet) return kNoSheet;
    std::vector<std::string> names;
    for (const Sheet& s : sheets_) names.push_back(s.name);
    const SheetNameProblem problem = checkRename(names, size_t(current_ - 1), name);
    if (problem != SheetNameProblem::None)
        return OfficeStatus::failure(OfficeError::Unsupported,
                                     "不能把工作表命名为“" + std::string(name) + "”：" +
                                         describeSheetNameProblem(problem));
    // An unchanged name succeeds without recording an edit.
    if (sheet->name != name) {
        sheet->name = std::string(name);
        recordEdit(WorkbookEdit::Kind::RenameSheet, current_, sheet->name);
    }
    return OfficeStatus::success();
}

// Tries "Sheet1", "Sheet2", … ignoring case: with sheets "sheet1" and "Sheet3" the new sheet is
// "Sheet2". The search ends, since only as many numbers as there are sheets can be taken.
void SpreadsheetHost::addSheet() {
    if (!hasWorkbook_) return;
    std::string name;
    for (int n = 1;; ++n) {
        name = "Sheet" + std::to_string(n);
        bool used = false;
        for (const Sheet& s : sheets_) used = used || sameSheetName(s.name, name);
        if (!used) break;
    }
    Sheet sheet;
    sheet.name = name;
    sheets_.push_back(std::move(sheet));
    current_ = int(sheets_.size());
    recordEdit(WorkbookEdit::Kind::AddSheet, current_, name);
}

bool SpreadsheetHost::deleteSheet() {
    if (!sheetAt(current_) || sheets_.size() <= 1) return false;
    // Recorded before the erase, so the edit holds the sheet's position at the time it was
    // deleted.
    recordEdit(WorkbookEdit::Kind::DeleteSheet, current_, {});
    sheets_.erase(sheets_.begin() + (current_ - 1));
    // Deleting sheet 3 of 3 leaves 2 sheets, so current_ moves from 3 to 2; otherwise the next
    // sheet has slid into the same position.
    if (current_ > int(sheets_.size())) current_ = int(sheets_.size());
    return true;
}

// Edits are kept only for an opened workbook; a new workbook is written whole by saveAs.
void SpreadsheetHost::recordEdit(WorkbookEdit::Kind kind, int sheet, std::string name) {
    if (reader_) edits_.push_back(WorkbookEdit{kind, sheet, std::move(name)});
}

OfficeStatus SpreadsheetHost::ensureLoaded(Sheet& sheet) {
    // Sheets made here, sheets already loaded and hosts without a reader count as loaded, with
    // nothing read.
    if (sheet.loaded || sheet.source < 0 || !reader_) return OfficeStatus::success();
    Worksheet data;
    OfficeStatus status = reader_->loadSheet(sheet.source, data, port_);
    if (!status) {
        // Kept for callers that answer only −1 or "" and read the reason from lastStatus().
        lastStatus_ = status;
        return status;
    }
    sheet.data = std::move(data);
    sheet.loaded = true;
    // The size is copied out of data, so it survives takeWorksheet moving the cells away.
    sheet.rows = sheet.data.cells.rowCount();
    sheet.columns = sheet.data.cells.columnCount();
    sheet.firstRow = sheet.data.firstRow;
    sheet.firstColumn = sheet.data.firstColumn;
    return status;
}

OfficeStatus SpreadsheetHost::loadSheet(int index) {
    Sheet* sheet = sheetAt(index);
    if (!sheet) return kNoSheet;
    return ensureLoaded(*sheet);
}

std::optional<SpreadsheetHost::UsedRange> SpreadsheetHost::usedRange(int index) {
    Sheet* sheet = sheetAt(index);
    if (!sheet) return std::nullopt;
    // A sheet made here reports its borrowed Table: 3 × 2 cells give {3, 2, 0, 0}, and no table or
    // an empty one gives 1 × 1 with first row and column −1.
    if (sheet->source < 0) {
        const Table* t = sheet->cells;
        if (t && t->rowCount() > 0 && t->columnCount() > 0) return UsedRange{t->rowCount(), t->columnCount(), 0, 0};
        return UsedRange{1, 1, -1, -1};
    }
    // rows stays −1 until the first load, so a size known from an earlier load, even of a taken
    // sheet, is answered without reading the file again.
    if (sheet->rows < 0 && !ensureLoaded(*sheet)) return std::nullopt;
    return UsedRange{sheet->rows, sheet->columns, sheet->firstRow, sheet->firstColumn};
}

int SpreadsheetHost::usedRows(int index) {
    const std::optional<UsedRange> used = usedRange(index);
    return used ? used->rows : -1;
}

int SpreadsheetHost::usedColumns(int index) {
    const std::optional<UsedRange> used = usedRange(index);
    return used ? used->columns : -1;
}

int SpreadsheetHost::usedFirstRow(int index) {
    const std::optional<UsedRange> used = usedRange(index);
    return used ? used->firstRow : -1;
}

int SpreadsheetHost::usedFirstColumn(int index) {
    const std::optional<UsedRange> used = usedRange(index);
    return used ? used->firstColumn : -1;
}

std::string SpreadsheetHost::cellText(int row, int column) {
    Sheet* sheet = sheetAt(current_);
    if (!sheet || row < 0 || column < 0) return {};
    if (sheet->source < 0) return sheet->cells ? sheet->cells->cellString(row, column) : "";
    if (!ensureLoaded(*sheet) || !sheet->data.hasUsedRange()) return {};
    // Sheet coordinates become table coordinates: with a used range starting at row 2, column 1,
    // cell (5, 1) is table cell (3, 0).
    return sheet->data.cells.cellString(row - sheet->data.firstRow, column - sheet->data.firstColumn);
}

const Worksheet* SpreadsheetHost::worksheet(int index, OfficeStatus& status) {
    Sheet* sheet = sheetAt(index);
    if (!sheet || sheet->source < 0) {
        status = kNoSheet;
        return nullptr;
    }
    status = ensureLoaded(*sheet);
    if (!status) return nullptr;
    // Copies the host's name so that a rename since open shows in the worksheet handed out.
    sheet->data.name = sheet->name;
    return &sheet->data;
}

OfficeStatus SpreadsheetHost::takeWorksheet(int index, Worksheet& out) {
    OfficeStatus status;
    if (!worksheet(index, status)) return status;
    // worksheet() succeeded, so the sheet exists and the dereference is backed.
    Sheet& sheet = *sheetAt(index);
    out = std::move(sheet.data);
    sheet.data = Worksheet{};
    // With loaded false the next cell query reads the sheet from the reader again.
    sheet.loaded = false;  // the remembered size stays
    return status;
}

bool SpreadsheetHost::setSheetCells(int index, const Table* cells, bool styled) {
    Sheet* sheet = sheetAt(index);
    // Opened workbooks take their cells from the reader, so borrowed tables are refused for them.
    if (!sheet || reader_) return false;
    sheet->cells = cells;
    sheet->styled = styled;
    return true;
}

OfficeStatus SpreadsheetHost::saveAs(const std::string& path, UserPort* port) {
    if (!hasWorkbook_)
        return OfficeStatus::failure(OfficeError::WriteFailed, "没有可保存的工作簿");
    // Refused before the extension is looked at, so an opened workbook is never written, whatever
    // the path.
    if (reader_)
        return OfficeStatus::failure(OfficeError::Unsupported,
                                     "暂不支持保存打开的工作簿，原文件未作改动");
    const std::string ext = extensionOf(path);
    if (ext != "xls" && ext != "xlsx")
        return OfficeStatus::failure(OfficeError::Unsupported,
                                     "不支持的文件类型，只能保存为 .xls 或 .xlsx 文件");

    std::vector<SheetToWrite> sheets;
    sheets.reserve(sheets_.size());
    for (const Sheet& s : sheets_) sheets.push_back(SheetToWrite{s.name, s.cells, s.styled});
    // Checked here as well as by the writers, so both formats refuse with
    // the same messages.
    OfficeStatus status = checkLimits(ext == "xls", sheets);
    if (!status) return status;
    status = ext == "xls" ? writeXls(path, sheets, port) : writeXlsx(path, sheets, port);
    // path_ and format_ change only after a successful write; a failed saveAs keeps the previous
    // ones.
    if (status) {
        path_ = path;
        format_ = ext == "xls" ? WorkbookFormat::Xls : WorkbookFormat::Xlsx;
    }
    return status;
}

OfficeStatus SpreadsheetHost::save(UserPort* port) {
    // A new workbook without a path gets this message instead of the extension refusal that
    // saveAs("") would give; the other cases fall through to saveAs's own checks.
    if (hasWorkbook_ && !reader_ && path_.empty())
        return OfficeStatus::failure(OfficeError::WriteFailed, "工作簿还没有文件名，请先另存为");
    return saveAs(path_, port);
}

}  // namespace corrivo::office
