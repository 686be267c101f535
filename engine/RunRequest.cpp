// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ConditionPanel.h"
#include "engine/Extraction.h"
#include "engine/ResultTables.h"
#include "engine/Reconciliation.h"
#include "engine/TextRules.h"

namespace corrivo {

ExtractionRequest readRequest(const Workspace& ws) {
    ExtractionRequest r;
    r.header1 = stripSpaces(ws.header1.text);
    r.header2 = stripSpaces(ws.header2.text);
    r.op1 = ws.matchOperator1();
    r.op2 = ws.matchOperator2();
    r.join = ws.conditionJoin();
    r.allOrPerTable = ws.allSwitch.checked;
    r.normalisation = ws.keyNormalisation;
    return r;
}

bool lockPanelForRun(Workspace& ws) {
    // Refused while any long operation runs: nothing at all happens.
    if (ws.isBusy() || !ws.runButton.enabled) return false;
    ws.stopRequested = false;
    ws.batch.batchRunActive = false;
    ws.deepButton.enabled = false;
    ws.runButton.enabled = false;
    ws.runInProgress = true;
    ws.header1.readOnly = true;
    ws.header2.readOnly = true;
    return true;
}

PassOutcome requestRun(Workspace& ws, UserPort& port) {
    if (!lockPanelForRun(ws)) return PassOutcome::Refused;
    if (!stripSpaces(ws.header1.text).empty()) {
        if (ws.header2.enabled && !stripSpaces(ws.header2.text).empty())
            ws.conditionSummary = std::string(matchOperatorCaption(ws.matchOperator1())) +
                                  conditionJoinCaption(ws.conditionJoin()) +
                                  matchOperatorCaption(ws.matchOperator2());
        else
            ws.conditionSummary = matchOperatorCaption(ws.matchOperator1());
    }
    return beginPass(ws, port);
}

namespace {
bool anyChecked(const TableSet& set) {
    for (int k = 1; k <= TableSet::kTables; ++k)
        if (set.box(k).checked) return true;
    return false;
}

// The highest non-empty table; boxes of the empty tables above it are
// unchecked and disabled.
int countTables(TableSet& set, TableRole role) {
    for (int k = TableSet::kTables; k >= 1; --k) {
        if (isNonEmpty(set.table(k), role)) return k;
        set.box(k).checked = false;
        set.box(k).enabled = false;
    }
    return 0;
}
}  // namespace

PassOutcome preparePass(Workspace& ws, UserPort& port, const ExtractionRequest& request) {
    // Whatever this run leaves in the result tables, it is no reconciliation.
    ws.reconciliation.reset();
    ws.maximiseLabel.enabled = false;
    ws.join.enabled = false;
    ws.operator1.enabled = false;
    ws.operator2.enabled = false;
    ws.allSwitch.enabled = false;
    setResultsStatus(ws, status::kReset);
    mirrorStatus(ws);
    ws.missingHeader = HeaderStop{};

    const bool query = anyChecked(ws.query);
    const bool source = anyChecked(ws.source);
    if (!query || !source) {
        if (!ws.batch.batchRunActive) {
            const char* text = !query && source   ? message::kChooseQuery
                               : query && !source ? message::kChooseSource
                                                  : message::kChooseBoth;
            port.message(message::kHintTitle, text);
        }
        endRun(ws);
        return PassOutcome::NoTables;
    }

    if (request.header1.empty()) {
        port.message(message::kHintTitle, message::kNoCondition);
        endRun(ws);
        return PassOutcome::NoCondition;
    }

    ws.queryTableCount = countTables(ws.query, TableRole::Query);
    ws.sourceTableCount = countTables(ws.source, TableRole::Source);

    // The 1-to-N summary keeps the rows it gathered; its first run (nothing
    // gathered yet) starts from blank result tables like any other, so no
    // row of an earlier, uncounted run stays among its results. A batch run
    // resets the tables itself before each query document.
    if (!ws.summary1toN.checked || (!ws.batch.batchRunActive && !ws.batch.anySummaryRows()))
        resetResultTables(ws);
    return PassOutcome::Ran;
}

PassOutcome beginPass(Workspace& ws, UserPort& port) {
    const ExtractionRequest request = readRequest(ws);
    if (const PassOutcome prepared = preparePass(ws, port, request); prepared != PassOutcome::Ran) return prepared;

    PassOutcome outcome = runPass(ws, port, request);
    if (outcome == PassOutcome::Stopped) {
        // No half-filled result stays on view, except in 1-to-N summary
        // mode, whose tables hold earlier documents' results too.
        if (!ws.summary1toN.checked)
            resetResultTables(ws);
        else
            setResultsStatus(ws, status::kReset);
    }
    endRun(ws);
    // Nothing to compare on one side: the pass went over no table pair.
    if (outcome == PassOutcome::Ran && (ws.queryTableCount == 0 || ws.sourceTableCount == 0))
        outcome = PassOutcome::NoTables;
    if (outcome == PassOutcome::Ran && request.normalisation.any()) {
        setResultsStatus(ws, ws.status.text + status::kNormalisedSuffix);
        mirrorStatus(ws);
    }
    return outcome;
}

void endRun(Workspace& ws) {
    if (!ws.multiDocument.checked) {
        ws.deepButton.enabled = true;
        ws.runButton.enabled = true;
    }
    if (ws.matchOperator1() != MatchOperator::Contains && ws.matchOperator2() != MatchOperator::Contains)
        ws.allSwitch.enabled = true;
    ws.runInProgress = false;
    ws.header1.readOnly = false;
    ws.header2.readOnly = false;
    for (Label* l : {&ws.operator1, &ws.operator2}) {
        l->enabled = true;
        l->colour = kBlack;
    }
    // The join keeps the colour of its value ("or" red, "and" green): after a
    // run is when a user most needs to see an "or".
    ws.join.enabled = true;
    ws.join.colour = joinColour(ws.conditionJoin());
    // A table left hidden by an aborted run is shown again.
    for (int k = 1; k <= TableSet::kTables; ++k) ws.resultHidden[k] = false;
    ws.result.currentTab = 1;
    mirrorStatus(ws);
    ws.maximiseLabel.enabled = true;
}

}  // namespace corrivo
