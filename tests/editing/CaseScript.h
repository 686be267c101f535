// SPDX-License-Identifier: GPL-3.0-or-later
// Runs tests/editing/xlsx_column_cases.py (openpyxl) to make input workbooks
// and to check results with an independent reader.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "support/PythonReaders.h"

namespace corrivo::testing {

struct ScriptResult {
    int exitCode = -1;
    std::string output;
};

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline ScriptResult runCases(const std::vector<std::string>& args) {
    ScriptResult result;
    const std::string python = pythonWith({"openpyxl"});
    if (python.empty()) {
        result.output = "no python3 with openpyxl (Debian package python3-openpyxl)";
        return result;
    }
    std::string command = shellQuote(python) + " " + shellQuote(CASES_SCRIPT);
    for (const std::string& a : args) command += " " + shellQuote(a);
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Makes the workbook `kind` at `path`; fails the test when it cannot.
inline void makeCase(const std::string& kind, const std::string& path) {
    const ScriptResult r = runCases({"make", kind, path});
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace corrivo::testing
