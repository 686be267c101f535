// Helpers shared by the import, export and command-line tests: a fresh
// temporary folder, the fixture paths and the golden sheet texts.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TableBuilder.h"

namespace corrivo::testing {

namespace fs = std::filesystem;

inline const fs::path kFixtures = CORRIVO_FIXTURES;
inline const fs::path kCn = kFixtures / "cn";
inline const fs::path kGoldenSheets = fs::path(CORRIVO_SOURCE_DIR) / "tests/office/data/golden";

// A fresh folder under /tmp, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/corrivo-io-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) {
            // Read-only folders made by a test must not stop the clean-up.
            for (auto& e : fs::recursive_directory_iterator(path_, ec))
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(path_, ec);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
