// SPDX-License-Identifier: GPL-3.0-or-later
// The steps extract and reconcile share over one query and one source
// document: the result file checked, both documents imported, the tables
// chosen and those left out named, the pass run, a missing header named,
// and the result exported.
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "app/cli/Cli.h"
#include "app/cli/ConsolePort.h"
#include "engine/Workspace.h"
#include "import/WorkbookImport.h"

namespace corrivo::cli {

class JsonWriter;

// A document read only in part, with the tables it lacks.
struct Incomplete {
    std::string document;
    std::string reason;
};

// What a run gathered about its documents besides its result.
struct DocumentTroubles {
    std::vector<Incomplete> incomplete;
    std::vector<OmittedSheets> omitted;
    // A run over a document read in part is no success, even when its result
    // was written: `code`, or kExitFile.
    int status(int code) const { return incomplete.empty() ? code : int(kExitFile); }
};

// The "incomplete" member of a JSON report, present only when some document
// was read in part.
void writeIncomplete(JsonWriter& json, const std::vector<Incomplete>& incomplete);

// Imports `path` into the query or source set of `ws`. True when tables
// were loaded; a document read only in part is added to `troubles`, and so is
// one with sheets past the tenth.
bool importDocument(Workspace& ws, UserPort& port, SetRole role, const std::string& path,
                    DocumentTroubles& troubles);

// The run over o.query and o.source with the panel as set: `pass` runs the
// extraction or reconciliation. Returns the exit status before the report
// is printed: kExitOk, kExitNothingFound (-o wrote nothing), kExitFile,
// kExitStopped.
int runPair(Workspace& ws, ConsolePort& port, const ExtractOptions& o, std::ostream& err,
            DocumentTroubles& troubles, const std::function<void()>& pass);

}  // namespace corrivo::cli

namespace corrivo::cli {

// The options naming the pair of documents (-q, -s) and those choosing its
// tables and its output (--query-tables, --source-tables, -o, --json), as
// extract and reconcile take them.
std::span<const Option<ExtractOptions>> pairDocumentOptions();
std::span<const Option<ExtractOptions>> pairOutputOptions();
// What the declarations cannot check alone: both documents and header 1
// given, and the conditions (checkConditions). "" or the usage error.
std::string checkPairOptions(const ExtractOptions& o, std::string_view command);

}  // namespace corrivo::cli
