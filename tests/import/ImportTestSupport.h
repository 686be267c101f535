// Helpers shared by the import, export and command-line tests: the fixture
// paths and the golden sheet texts (the temporary folder and file helpers come
// from support/TempDir.h).
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/TableBuilder.h"
#include "support/TempDir.h"

namespace corrivo::testing {

namespace fs = std::filesystem;

inline const fs::path kFixtures = CORRIVO_FIXTURES;
inline const fs::path kCn = kFixtures / "cn";
inline const fs::path kGoldenSheets = fs::path(CORRIVO_SOURCE_DIR) / "tests/office/data/golden";

// A golden sheet of tests/office/data/golden (TAB between cells, one line per
// row, "\\", "\t", "\n", "\r" escaped inside a cell).
inline Rows goldenSheet(const std::string& workbook, const std::string& sheet) {
    Rows rows;
    std::istringstream in(readFile((kGoldenSheets / workbook / (sheet + ".tsv")).string()));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells(1);
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '\t') {
                cells.emplace_back();
            } else if (c == '\\' && i + 1 < line.size()) {
                const char e = line[++i];
                cells.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
            } else {
                cells.back() += c;
            }
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

}  // namespace corrivo::testing
