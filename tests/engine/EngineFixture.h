// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers for engine tests: load literal tables, set the panel the way
// a person's clicks would, run.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ConditionPanel.h"
#include "engine/Extraction.h"
#include "support/RecordingPort.h"
#include "support/TableBuilder.h"

namespace corrivo::testing {

// Holds one Workspace and one RecordingPort; each helper either writes into ws directly or passes
// ws to the engine's panel functions, so a test reads as a series of clicks followed by a run,
// then checks ws and port.messages.
struct EngineFixture {
    Workspace ws;
    RecordingPort port;

    void query(int k, const Rows& rows) {
        ws.query.table(k) = makeTable(rows);
        // Both flags are set, so the loaded table takes part in the next run like one the user has
        // ticked.
        ws.query.box(k).checked = ws.query.box(k).enabled = true;
    }
    void source(int k, const Rows& rows) {
        ws.source.table(k) = makeTable(rows);
        ws.source.box(k).checked = ws.source.box(k).enabled = true;
    }
    // Operators and the join named by their captions, reached by presses on
    // the labels.
    static MatchOperator operatorNamed(const std::string& caption) {
        for (MatchOperator op : {MatchOperator::Equal, MatchOperator::Contains, MatchOperator::NotEqual,
                                 MatchOperator::NotContains})
            if (caption == matchOperatorCaption(op)) return op;
        // An unknown caption fails the current test but still returns Equal, so the caller carries
        // on.
        ADD_FAILURE() << "no operator " << caption;
        return MatchOperator::Equal;
    }
    void operator1(const std::string& op) { selectOperator1(ws, operatorNamed(op)); }
    void operator2(const std::string& op) { selectOperator2(ws, operatorNamed(op)); }
    void join(const std::string& j) { selectJoin(ws, j == "or" ? ConditionJoin::Or : ConditionJoin::And); }
    void conditions(const std::string& h1, const std::string& h2 = "") {
        setHeader1Text(ws, h1);
        // Only header 1 goes through setHeader1Text; header 2 is plain text, and its default ""
        // leaves the run with one condition.
        ws.header2.text = h2;
    }
    void all(bool on) {
        // clickAllSwitch toggles the switch, so it is pressed only when the state differs, and
        // all(true) twice leaves it on.
        if (ws.allSwitch.checked != on) clickAllSwitch(ws);
    }
    void run() { requestRun(ws, port); }
    void batchRun(bool last = false) {
        // The batch flags are set before beginPass so that the pass runs as part of a batch; last
        // marks the final document.
        ws.batch.batchRunActive = true;
        ws.batch.isLastDocument = last;
        beginPass(ws, port);
    }
    // Gives the cell texts only; resultTable exposes colours, row counts and columns.
    Rows result(int k) const { return texts(ws.result.table(k)); }
    const Table& resultTable(int k) const { return ws.result.table(k); }
};

}  // namespace corrivo::testing
