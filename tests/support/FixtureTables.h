// SPDX-License-Identifier: GPL-3.0-or-later
// The data tables under tests/office/data: the recorded outcome of reading
// each fixture workbook, and the golden texts of the Chinese workbooks.
//
// All are TAB-separated text, one line per row. In the golden tables a
// backslash, TAB, LF and CR inside a cell are written as \\, \t, \n and \r.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "office/OfficeStatus.h"
#include "support/TableBuilder.h"

namespace corrivo::testing {

inline const std::filesystem::path kOfficeData = std::filesystem::path(CORRIVO_SOURCE_DIR) / "tests/office/data";

// The fields of one line; an empty line is one empty field.
inline std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == '\t') fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
}

// A golden cell with its escapes undone.
inline std::string unescapeCell(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 1 < field.size()) {
            const char c = field[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Every line of `path` split into fields; lines starting with '#' are left
// out when `comments` is set. A file that cannot be read fails the test.
inline Rows readTabSeparated(const std::filesystem::path& path, bool comments) {
    Rows rows;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::string line;
    while (std::getline(in, line))
        if (!comments || line.empty() || line[0] != '#') rows.push_back(splitTabs(line));
    return rows;
}

// An outcome table of tests/office/data (`name`, e.g. "xls_outcomes.tsv"):
// fixture file name → the fields after it. Comment and empty lines are left out.
inline std::map<std::string, std::vector<std::string>> readOutcomeTable(const std::string& name) {
    std::map<std::string, std::vector<std::string>> outcomes;
    for (Rows::value_type& fields : readTabSeparated(kOfficeData / name, true)) {
        if (fields.size() == 1 && fields[0].empty()) continue;
        const std::string file = fields[0];
        outcomes[file] = std::vector<std::string>(fields.begin() + 1, fields.end());
    }
    return outcomes;
}

// The OfficeError names the outcome tables use.
inline std::string errorName(office::OfficeError e) {
    using office::OfficeError;
    switch (e) {
        case OfficeError::None: return "None";
        case OfficeError::FileMissing: return "FileMissing";
        case OfficeError::NoPermission: return "NoPermission";
        case OfficeError::NotAWorkbook: return "NotAWorkbook";
        case OfficeError::Encrypted: return "Encrypted";
        case OfficeError::Damaged: return "Damaged";
        case OfficeError::TooLarge: return "TooLarge";
        case OfficeError::WriteFailed: return "WriteFailed";
        case OfficeError::Unsupported: return "Unsupported";
        case OfficeError::Stopped: return "Stopped";
    }
    return "?";
}

// The golden texts of one sheet of a workbook (golden/<workbook>/<sheet>.tsv).
inline Rows goldenSheet(const std::string& workbook, const std::string& sheet) {
    Rows rows = readTabSeparated(kOfficeData / "golden" / workbook / (sheet + ".tsv"), false);
    for (auto& row : rows)
        for (std::string& cell : row) cell = unescapeCell(cell);
    return rows;
}

// One sheet of a golden workbook as golden/<workbook>/sheets.tsv lists it.
struct GoldenSheet {
    int index;  // the sheet's position in the workbook, from 0
    std::string name;
    int firstRow, firstColumn, rows, columns;  // the used range
    Rows cells;                                // its texts, one row per line
};

// Every sheet of a golden workbook, in the order listed.
inline std::vector<GoldenSheet> goldenWorkbook(const std::string& workbook) {
    std::vector<GoldenSheet> sheets;
    for (const auto& f : readTabSeparated(kOfficeData / "golden" / workbook / "sheets.tsv", true)) {
        EXPECT_EQ(f.size(), 6u) << "golden/" << workbook << "/sheets.tsv";
        if (f.size() != 6) continue;
        sheets.push_back(GoldenSheet{std::stoi(f[0]), f[1], std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]),
                                     std::stoi(f[5]), goldenSheet(workbook, f[1])});
    }
    return sheets;
}

}  // namespace corrivo::testing
