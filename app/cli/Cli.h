// SPDX-License-Identifier: GPL-3.0-or-later
// corrivo-cli: the workspace without a window, for scripting and for testing
// the whole chain (import → extraction → export) on real files.
//
//   corrivo-cli extract -q QUERY -s SOURCE -1 HEADER [options]
//   corrivo-cli show DOC [--json]
//   corrivo-cli batch --queries DOC… --sources DOC… -1 HEADER [options]
//   corrivo-cli delete-columns -k KEYWORDS FILE…|--folder DIR
//   corrivo-cli --help | --version
//
// Exit status: 0 the run completed (found or not), 2 usage error, 3 a
// document could not be read or the result could not be written, 4 the run
// stopped with a message (missing header, nothing selected).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/UserPort.h"
#include "engine/Workspace.h"
#include "import/WorkbookImport.h"

namespace corrivo::cli {

class JsonWriter;

enum ExitCode { kExitOk = 0, kExitNothingFound = 1, kExitUsage = 2, kExitFile = 3, kExitStopped = 4 };

struct ExtractOptions {
    std::string query, source;
    std::string header1, header2;
    MatchOperator op1 = MatchOperator::Equal;
    std::optional<MatchOperator> op2;  // Equal or Contains
    std::optional<ConditionJoin> join;
    bool all = false;                  // 选择框所有
    bool fuzzy = false;                // 选择框模糊条件
    bool summary = false;              // 选择框1toN
    KeyNormalisation normalisation;    // --normalize: the folds keys are compared under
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

// The operator named by its caption "等同"/"包含"/"不等"/"不含" or by eq /
// contains / ne / notcontains; nullopt for anything else.
std::optional<MatchOperator> parseOperator(const std::string& word);

// The folds named by "width,case,invisible,variant" (any of them, comma
// separated) or "all"; nullopt for an unknown or missing word.
std::optional<KeyNormalisation> parseNormalisation(const std::string& list);
// The "normalize" member of a JSON report: the words of the folds in force
// (left out when none is).
void writeNormalisation(JsonWriter& json, const KeyNormalisation& rules);

// The usage text, Chinese first, then English.
const std::string& usageText();

// Sets the condition panel the way a person's clicks would: the header of
// condition 1 typed, the operator labels clicked, the header of condition 2
// typed, then the check boxes. "" or a usage error.
std::string setPanel(Workspace& ws, const ExtractOptions& o);

// The "messages" member of a JSON report: every message shown, title and text.
void writeMessages(JsonWriter& json, const std::vector<Message>& messages);

// The "omitted" member of a JSON report: each document whose sheets past the
// tenth were not loaded, with their names; left out when there is none, so
// that other reports stay as they were.
void writeOmitted(JsonWriter& json, const std::vector<OmittedSheets>& omitted);

// corrivo-cli batch … (BatchCommand.cpp); `args` starts with "batch".
int runBatchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool showProgress);

// Runs the program: results and JSON on `out`, messages, progress and usage
// on `err`. Returns the exit status.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool showProgress);

}  // namespace corrivo::cli
