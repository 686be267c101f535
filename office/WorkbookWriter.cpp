// SPDX-License-Identifier: GPL-3.0-or-later
#include "office/WorkbookWriter.h"

#include <algorithm>

#include "office/SheetNames.h"

namespace corrivo::office {

namespace {

constexpr int kXlsRows = 65536;
constexpr int kXlsColumns = 256;
constexpr int kXlsxRows = 1048576;
constexpr int kXlsxColumns = 16384;
constexpr size_t kCellCharacters = 32767;

// "A", "Z", "AA", … "XFD" for a 0-based column.
std::string columnName(int column) {
    std::string letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    return letters;
}

}  // namespace

// Rows and columns count up to the last cell holding text: empty cells are
// never written, so trailing empty rows or columns do not make a table too
// large for a format.
OfficeStatus checkLimits(bool xls, const std::vector<SheetToWrite>& sheets) {
    const int maxRows = xls ? kXlsRows : kXlsxRows;
    const int maxColumns = xls ? kXlsColumns : kXlsxColumns;
    const std::string format = xls ? ".xls" : ".xlsx";
    for (const SheetToWrite& sheet : sheets) {
        if (!sheet.cells) continue;
        const Table& t = *sheet.cells;
        int usedRows = 0, usedColumns = 0;
        int longRow = -1, longColumn = -1;
        size_t longUnits = 0;
        for (int r = 0; r < t.rowCount(); ++r) {
            for (int c = 0; c < t.columnCount(); ++c) {
                const std::string_view text = t.cell(r, c);
                if (text.empty()) continue;
                usedRows = r + 1;
                usedColumns = std::max(usedColumns, c + 1);
                // A UTF-16 unit takes at least one byte, so only long texts
                // need counting.
                if (longRow < 0 && text.size() > kCellCharacters) {
                    const size_t units = utf16Length(text);
                    if (units > kCellCharacters) longRow = r, longColumn = c, longUnits = units;
                }
            }
        }
        const std::string where = "工作表“" + sheet.name + "”";
        if (usedRows > maxRows)
            return OfficeStatus::failure(
                OfficeError::TooLarge, where + "有 " + std::to_string(usedRows) + " 行，超出 " +
                                           format + " 格式的上限 " + std::to_string(maxRows) + " 行");
        if (usedColumns > maxColumns)
            return OfficeStatus::failure(
                OfficeError::TooLarge, where + "有 " + std::to_string(usedColumns) + " 列，超出 " +
                                           format + " 格式的上限 " + std::to_string(maxColumns) +
                                           " 列");
        if (longRow >= 0)
            return OfficeStatus::failure(
                OfficeError::TooLarge,
                where + "的单元格 " + columnName(longColumn) + std::to_string(longRow + 1) + " 有 " +
                    std::to_string(longUnits) + " 个字符，超出单元格的上限 " +
                    std::to_string(kCellCharacters) + " 个字符");
    }
    return OfficeStatus::success();
}

}  // namespace corrivo::office
