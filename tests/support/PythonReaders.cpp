// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PythonReaders.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/JsonValue.h"

// Declared here so posix_spawn in run() can hand the test process's own environment to the child.
extern char** environ;

namespace corrivo::testing {

namespace {

// Runs argv[0] (an absolute path) with `argv`; returns its standard output,
// or nullopt-like false when it could not start. `exitCode` gets its status.
bool run(const std::vector<std::string>& argv, std::string& output, int& exitCode) {
    // The outputs are reset first, so a start that fails leaves empty output and exit code -1.
    output.clear();
    exitCode = -1;
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end. Both original descriptors are
    // then closed there, so the dup'd stdout is the child's only writer.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);

    std::vector<char*> args;
    // posix_spawn takes non-const char pointers. The strings are owned by `argv` and outlive the
    // call; the list must end with nullptr.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a full path. Standard error is not
    // redirected and goes to the test's own stderr.
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed before reading. Otherwise read() never
    // returns 0, because a writer would still exist after the child exits.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }
    char buffer[65536];
    // Reads until end of file (n == 0) or a real error; a read interrupted by a signal is retried.
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    close(fds[0]);
    int status = 0;
    // Retried on EINTR so an interrupted wait does not leave the child unreaped and the status
    // unknown.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports -1, the same value as one that never started.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

// Each script defines read(path), which returns {"sheets": [{"name": …,
// "rows": [[[present, value, decoded, type, format], …], …]}, …]};
// kPrintResult runs it and prints that, or {"error": text}, as JSON.
const char* const kPrintResult = R"PY(
try:
    result = read(sys.argv[1])
except Exception:
    import traceback
    result = {"error": traceback.format_exc()}
sys.stdout.write(json.dumps(result))
)PY";

const char* const kOpenpyxlScript = R"PY(
import json, sys
def read(path):
    import openpyxl
    from openpyxl.utils.escape import unescape
    wb = openpyxl.load_workbook(path)
    sheets = []
    for ws in wb.worksheets:
        rows = []
        for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column):
            cells = []
            for c in row:
                v = c.value
                if v is None:
                    cells.append([False, "", "", c.data_type, c.number_format])
                else:
                    s = v if isinstance(v, str) else str(v)
                    d = unescape(s) if isinstance(v, str) else s
                    cells.append([True, s, d, c.data_type, c.number_format])
            rows.append(cells)
        sheets.append({"name": ws.title, "rows": rows})
    return {"sheets": sheets}
)PY";

const char* const kXlrdScript = R"PY(
import json, sys
def read(path):
    import xlrd
    formatting = path.lower().endswith(".xls")
    book = xlrd.open_workbook(path, formatting_info=formatting)
    names = {0: "empty", 1: "text", 2: "number", 3: "date", 4: "boolean", 5: "error", 6: "blank"}
    sheets = []
    for sh in book.sheets():
        rows = []
        for r in range(sh.nrows):
            cells = []
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                fmt = ""
                if formatting:
                    xf = book.xf_list[cell.xf_index]
                    fmt = book.format_map[xf.format_key].format_str
                present = cell.ctype not in (0, 6)
                v = cell.value if isinstance(cell.value, str) else repr(cell.value)
                if not present:
                    v = ""
                cells.append([present, v, v, names.get(cell.ctype, str(cell.ctype)), fmt])
            rows.append(cells)
        sheets.append({"name": sh.name, "rows": rows})
    return {"sheets": sheets}
)PY";

// Finds an interpreter that imports `module`, then runs `script` with kPrintResult appended, so
// read() is defined before it is called. The workbook path is passed as sys.argv[1]; with -c,
// sys.argv[0] is "-c". Every failure comes back as a ReadWorkbook with `error` set and no sheets,
// never as an exception.
ReadWorkbook readWith(const std::string& module, const char* script, const std::string& path) {
    ReadWorkbook book;
    const std::string python = pythonWith({module});
    if (python.empty()) {
        book.error = "no python3 on this machine can import " + module +
                     " (Debian package python3-" + module + ")";
        return book;
    }
    std::string output;
    int exitCode = 0;
    if (!run({python, "-c", std::string(script) + kPrintResult, path}, output, exitCode)) {
        book.error = "could not start " + python;
        return book;
    }
    JsonValue root;
    try {
        root = parseJson(output);
    } catch (const std::runtime_error&) {
        // Left Null: reported below with the output itself.
    }
    // Empty or non-JSON output, for example from an interpreter that crashed, ends up here. The
    // exit code and the first 2000 characters of output are reported.
    if (root.kind != JsonValue::Object) {
        book.error = "unreadable output of " + module + " (exit " + std::to_string(exitCode) +
                     "): " + output.substr(0, 2000);
        return book;
    }
    // The "error" key is written by kPrintResult when read() raised, and holds the Python
    // traceback.
    if (const JsonValue* error = root.find("error")) {
        book.error = module + ": " + error->text;
        return book;
    }
    const JsonValue* sheets = root.find("sheets");
    if (!sheets) {
        book.error = "no sheets in the output of " + module;
        return book;
    }
    // A sheet without "name" or "rows" keeps the defaults of ReadSheet instead of failing the
    // read.
    for (const JsonValue& s : sheets->items) {
        ReadSheet sheet;
        if (const JsonValue* name = s.find("name")) sheet.name = name->text;
        if (const JsonValue* rows = s.find("rows")) {
            for (const JsonValue& r : rows->items) {
                std::vector<ReadCell> cells;
                for (const JsonValue& c : r.items) {
                    ReadCell cell;
                    // A cell that is not a 5-item list stays a default, absent ReadCell. It still
                    // takes its place in the row, so later columns keep their indices.
                    if (c.items.size() == 5) {
                        cell.present = c.items[0].flag;
                        cell.value = c.items[1].text;
                        cell.decoded = c.items[2].text;
                        cell.type = c.items[3].text;
                        cell.numberFormat = c.items[4].text;
                    }
                    cells.push_back(std::move(cell));
                }
                sheet.rows.push_back(std::move(cells));
            }
        }
        book.sheets.push_back(std::move(sheet));
    }
    return book;
}

}  // namespace

// Results are cached per exact module list, so {"a","b"} and {"b","a"} are looked up separately. A
// failed search is cached as "" too, and is not retried later in the same process.
std::string pythonWith(const std::vector<std::string>& modules) {
    static std::map<std::vector<std::string>, std::string> found;
    if (auto it = found.find(modules); it != found.end()) return it->second;

    // Debian's interpreter first, then whatever PATH offers.
    std::vector<std::string> candidates = {"/usr/bin/python3", "/bin/python3"};
    // Each non-empty PATH entry adds "<dir>/python3" after the two fixed paths. The same
    // interpreter may therefore be tried more than once.
    if (const char* path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        std::string dir;
        while (std::getline(dirs, dir, ':'))
            if (!dir.empty()) candidates.push_back(dir + "/python3");
    }
    // For example, {"openpyxl", "xlrd"} gives "import openpyxl, xlrd". Exit status 0 from `python3
    // -c` then means every import succeeded.
    std::string imports = "import ";
    for (size_t i = 0; i < modules.size(); ++i) imports += (i ? ", " : "") + modules[i];

    std::string result;
    for (const std::string& candidate : candidates) {
        // Candidates that do not exist or are not executable are skipped without spawning
        // anything.
        if (access(candidate.c_str(), X_OK) != 0) continue;
        std::string output;
        int exitCode = -1;
        if (run({candidate, "-c", imports}, output, exitCode) && exitCode == 0) {
            result = candidate;
            break;
        }
    }
    found[modules] = result;
    return result;
}

// The widest row sets the count; a sheet with no rows gives 0.
int ReadSheet::columnCount() const {
    size_t columns = 0;
    for (const auto& r : rows) columns = std::max(columns, r.size());
    return int(columns);
}

// Any position outside the stored rows returns the shared static kAbsent: present is false and all
// texts are empty. This covers negative indices and columns past a short row's end, and the
// reference stays valid for the whole program.
const ReadCell& ReadSheet::at(int row, int column) const {
    static const ReadCell kAbsent;
    if (row < 0 || column < 0 || row >= int(rows.size()) || column >= int(rows[size_t(row)].size()))
        return kAbsent;
    return rows[size_t(row)][size_t(column)];
}

ReadWorkbook readWithOpenpyxl(const std::string& path) {
    return readWith("openpyxl", kOpenpyxlScript, path);
}

ReadWorkbook readWithXlrd(const std::string& path) {
    return readWith("xlrd", kXlrdScript, path);
}

namespace {

// Prints one "|"-joined line for each cell that has a solid fill, an rgb-typed font colour, or a
// comment. Colours are the last six characters of openpyxl's rgb string. openpyxl's 1-based row
// and column are made 0-based, and newlines in notes become a literal \n.
const char* const kOpenpyxlStyles = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            fill = c.fill.fgColor.rgb[-6:] if c.fill is not None and c.fill.fill_type == "solid" else ""
            color = c.font.color if c.font is not None else None
            font = color.rgb[-6:] if color is not None and color.type == "rgb" else ""
            note = c.comment.text if c.comment is not None else ""
            if fill or font or note:
                print("|".join([ws.title, str(c.row - 1), str(c.column - 1), fill, font, note.replace("\n", "\\n")]))
)PY";

// Builds an entry for every cell in the used range first, then merges in notes. setdefault covers
// notes on cells outside that range. Entries are then printed sorted by (row, column), skipping
// those with no fill, font colour or note.
const char* const kXlrdStyles = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
def rgb(index):
    c = book.colour_map.get(index)
    return "" if c is None else "%02X%02X%02X" % c
for sh in book.sheets():
    cells = {}
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            xf = book.xf_list[sh.cell_xf_index(r, c)]
            fill = rgb(xf.background.pattern_colour_index) if xf.background.fill_pattern == 1 else ""
            font = rgb(book.font_list[xf.font_index].colour_index)
            cells[(r, c)] = [fill, font, ""]
    for (r, c), note in sh.cell_note_map.items():
        cells.setdefault((r, c), ["", "", ""])[2] = note.text
    for (r, c), (fill, font, note) in sorted(cells.items()):
        if fill or font or note:
            print("|".join([sh.name, str(r), str(c), fill, font, note.replace("\n", "\\n")]))
)PY";

}  // namespace

std::vector<std::string> styledCellLines(const std::string& path) {
    // The extension test is case-sensitive, so "x.XLS" goes to openpyxl, whereas the xlrd script's
    // own check lowercases the path.
    const bool xls = path.size() >= 4 && path.compare(path.size() - 4, 4, ".xls") == 0;
    const std::string module = xls ? "xlrd" : "openpyxl";
    const std::string python = pythonWith({module});
    if (python.empty()) {
        ADD_FAILURE() << "no python3 with " << module;
        return {};
    }
    // The script goes to a temporary file named after this process id. It is run with the
    // interpreter found by pythonWith and removed afterwards.
    const std::string script = (std::filesystem::temp_directory_path() /
                                ("corrivo-styles-" + std::to_string(getpid()) + ".py")).string();
    {
        std::ofstream out(script);
        out << (xls ? kXlrdStyles : kOpenpyxlStyles);
    }
    // Run through the shell with both paths in single quotes. Standard error is merged into the
    // output, so a Python traceback appears in the failure message below.
    FILE* p = popen((python + " '" + script + "' '" + path + "' 2>&1").c_str(), "r");
    std::string out;
    char buf[65536];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = p ? pclose(p) : -1;
    // Removed before the status is checked, so the script file is deleted whether or not the run
    // succeeded.
    std::filesystem::remove(script);
    EXPECT_EQ(status, 0) << out.substr(0, 2000);
    std::vector<std::string> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // Sorting makes the result independent of the order in which each library walks sheets and
    // cells.
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace corrivo::testing
