#include "import/TextTransfer.h"

#include <algorithm>

namespace corrivo {

std::optional<std::string> copyText(const Table& table) {
    CellRange s = table.selection();
    if (!s.valid()) return std::nullopt;
    s.top = std::max(s.top, table.fixedRows());
    s.bottom = std::min(s.bottom, table.rowCount() - 1);
    s.right = std::min(s.right, table.columnCount() - 1);
    if (!s.valid()) return std::nullopt;

    std::string text;
    for (int r = s.top; r <= s.bottom; ++r) {
        if (r > s.top) text += "\r\n";
        bool first = true;
        for (int c = s.left; c <= s.right; ++c) {
            if (table.columnWidth(c) == 0) continue;
            if (!first) text += '\t';
            first = false;
            text += table.cell(r, c);
        }
    }
    return text;
}

CellRange pasteText(Table& table, std::string_view text, CellPos viewTopLeft) {
    CellRange written;
    if (!table.isEditable() || text.empty()) return written;
    CellPos start = table.currentCell();
    if (!start.valid()) start = viewTopLeft;
    if (!start.valid()) return written;
    start.row = std::max(start.row, table.fixedRows());

    auto note = [&](int r, int c) {
        if (!written.valid()) {
            written = CellRange{r, c, r, c};
            return;
        }
        written.top = std::min(written.top, r);
        written.left = std::min(written.left, c);
        written.bottom = std::max(written.bottom, r);
        written.right = std::max(written.right, c);
    };

    size_t pos = 0;
    for (int row = start.row; pos < text.size(); ++row) {
        size_t end = text.find('\n', pos);
        const bool lastLine = end == std::string_view::npos;
        if (lastLine) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!lastLine && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = lastLine ? text.size() : end + 1;
        if (row >= table.rowCount()) break;

        // A line holding a TAB came from a spreadsheet range: only TABs
        // separate its values, so "1,234.50" stays one cell. A line without
        // TAB is comma-separated text.
        const char separator = line.find('\t') != std::string_view::npos ? '\t' : ',';
        int column = start.column;
        size_t p = 0;
        while (true) {
            const size_t sep = line.find(separator, p);
            const std::string_view piece =
                line.substr(p, sep == std::string_view::npos ? std::string_view::npos : sep - p);
            const bool afterLastSeparator = sep == std::string_view::npos && p > 0;
            while (column < table.columnCount() && table.columnWidth(column) == 0) ++column;
            if (column >= table.columnCount()) break;
            if (!(afterLastSeparator && piece.empty())) {
                table.setCell(row, column, piece);
                note(row, column);
            }
            ++column;
            if (sep == std::string_view::npos) break;
            p = sep + 1;
        }
    }
    return written;
}

}  // namespace corrivo
