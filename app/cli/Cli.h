// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo-cli: the workspace without a window, for scripting and for testing
// the whole chain (import → extraction → export) on real files.
//
//   corrivo-cli extract -q QUERY -s SOURCE -1 HEADER [options]
//   corrivo-cli show DOC [--json]
//   corrivo-cli batch --queries DOC… --sources DOC… -1 HEADER [options]
//   corrivo-cli reconcile -q QUERY -s SOURCE -1 HEADER [options]
//   corrivo-cli delete-columns -k KEYWORDS FILE…|--folder DIR
//   corrivo-cli --help | --version
//
// Exit status: 0 the run completed (found or not), 2 usage error, 3 a
// document could not be read or the result could not be written, 4 the run
// stopped with a message (missing header, nothing selected).
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/Conditions.h"
#include "engine/UserPort.h"
#include "engine/Workspace.h"
#include "import/WorkbookImport.h"

namespace corrivo::cli {

class JsonWriter;

enum ExitCode { kExitOk = 0, kExitNothingFound = 1, kExitUsage = 2, kExitFile = 3, kExitStopped = 4 };

// extract's options; reconcile reads the same pair of documents.
struct ExtractOptions : ConditionOptions {
    std::string query, source;
    std::optional<std::vector<int>> queryTables, sourceTables;
    std::string output;
    bool json = false;
};

struct ShowOptions {
    std::string document;
    bool json = false;
};

struct Command {
    enum Kind { Help, Version, Extract, Show } kind = Help;
    ExtractOptions extract;
    ShowOptions show;
};

// Parses the arguments after the program name. nullopt with `error` set on a
// usage error.
std::optional<Command> parseArguments(const std::vector<std::string>& args, std::string& error);

// The usage text, Chinese first, then English.
const std::string& usageText();

// A cell on one line: backslash, TAB, LF and CR escaped.
std::string escapedCell(std::string_view text);

// The "messages" member of a JSON report: every message shown, title and text.
void writeMessages(JsonWriter& json, const std::vector<Message>& messages);

// The "omitted" member of a JSON report: each document whose sheets past the
// tenth were not loaded, with their names; left out when there is none, so
// that other reports stay as they were.
void writeOmitted(JsonWriter& json, const std::vector<OmittedSheets>& omitted);

// What runs a command: `args` starts with the command's name.
using CommandRun = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                           bool showProgress);

// One command of the program: its name, what runs it, its line in the
// overview's synopsis and in its list of commands ("" for none).
struct CommandEntry {
    std::string_view name;
    CommandRun run;
    Text synopsis;  // after "corrivo-cli "
    Text summary;
};
// The commands, in the order the overview lists them; runCli looks the
// first argument up here (-h and help stand for --help).
std::span<const CommandEntry> commands();

// corrivo-cli batch … (BatchCommand.cpp).
int runBatchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool showProgress);
// corrivo-cli reconcile … (ReconcileCommand.cpp).
int runReconcileCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        bool showProgress);

// Runs the program: results and JSON on `out`, messages, progress and usage
// on `err`. Returns the exit status.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool showProgress);

}  // namespace corrivo::cli
