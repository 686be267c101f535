// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ConditionPanel.h"

#include "engine/TextRules.h"

namespace corrivo {

// Sets both the caption and the query tables' text colour, so the shown colour always matches the
// operator in force.
void applyQueryColour(Workspace& ws, Rgb colour) {
    ws.queryCaption.colour = colour;
    ws.setQueryTextColour(colour);
}

namespace {
// Shared by the "不含" and "不等" states: condition 2 does not apply.
void enterExclusion(Workspace& ws) {
    ws.allSwitch.checked = false;
    ws.allSwitch.enabled = true;
    ws.allSwitch.caption = kPerTableCaption;
    ws.header2.enabled = false;
    ws.join.enabled = false;
    ws.operator2.enabled = false;
}
}  // namespace

// Each press moves operator 1 one step round its four-state cycle and sets the switch, colours and
// condition 2 to fit; a disabled label ignores the press. Example: from "包含" a press gives "不含",
// condition 2 disabled, blue.
void cycleOperator1(Workspace& ws) {
    if (!ws.operator1.enabled) return;
    switch (ws.matchOperator1()) {
    case MatchOperator::Equal:
        ws.setMatchOperator1(MatchOperator::Contains);
        // "包含" cannot take the all-tables switch, so it is unchecked and disabled.
        ws.allSwitch.checked = false;
        ws.allSwitch.enabled = false;
        applyQueryColour(ws, kMagenta);
        break;
    case MatchOperator::Contains:
        ws.setMatchOperator1(MatchOperator::NotContains);
        enterExclusion(ws);
        applyQueryColour(ws, kBlue);
        break;
    case MatchOperator::NotContains:
        ws.setMatchOperator1(MatchOperator::NotEqual);
        enterExclusion(ws);
        applyQueryColour(ws, kRed);
        break;
    case MatchOperator::NotEqual:
        ws.setMatchOperator1(MatchOperator::Equal);
        ws.allSwitch.caption = kAllCaption;
        // The raw text decides here, spaces included.
        if (!ws.header1.text.empty()) {
            ws.header2.enabled = true;
            ws.operator2.enabled = true;
            ws.join.enabled = true;
            ws.operator2.colour = kBlack;
        }
        // The switch is usable only when both operators are "等同"; only then does the colour return
        // to black.
        if (ws.matchOperator2() == MatchOperator::Equal) {
            ws.allSwitch.enabled = true;
            applyQueryColour(ws, kBlack);
        } else {
            ws.allSwitch.enabled = false;
        }
        break;
    }
}

// Operator 2 alternates between "等同" and "包含"; any other value is left unchanged.
void cycleOperator2(Workspace& ws) {
    if (!ws.operator2.enabled) return;
    if (ws.matchOperator2() == MatchOperator::Equal) {
        ws.setMatchOperator2(MatchOperator::Contains);
        ws.allSwitch.checked = false;
        // Disabled only under the "所有等同" caption; under "分表提取" (operator 1 "不含" or "不等") the
        // switch stays usable.
        if (ws.allSwitch.caption == kAllCaption) ws.allSwitch.enabled = false;
        applyQueryColour(ws, kMagenta);
    } else if (ws.matchOperator2() == MatchOperator::Contains) {
        ws.setMatchOperator2(MatchOperator::Equal);
        // Back at "等同", the switch is enabled only when operator 1 is also "等同".
        if (ws.matchOperator1() != MatchOperator::Equal) {
            ws.allSwitch.enabled = false;
        } else {
            ws.allSwitch.enabled = true;
            applyQueryColour(ws, kBlack);
        }
    }
}

void toggleJoin(Workspace& ws) {
    if (!ws.join.enabled) return;
    // Any join other than And becomes And, so a value outside the two also lands on And.
    ws.setConditionJoin(ws.conditionJoin() != ConditionJoin::And ? ConditionJoin::And : ConditionJoin::Or);
}

void selectOperator1(Workspace& ws, MatchOperator target) {
    // The cycle has four states: at most three presses reach any of them.
    for (int i = 0; i < 3 && ws.operator1.enabled && ws.matchOperator1() != target; ++i) cycleOperator1(ws);
}

void selectOperator2(Workspace& ws, MatchOperator target) {
    // Operator 2 can reach only these two values, and one press moves between them.
    if (target != MatchOperator::Equal && target != MatchOperator::Contains) return;
    if (ws.matchOperator2() != target) cycleOperator2(ws);
}

void selectJoin(Workspace& ws, ConditionJoin target) {
    // One toggle suffices since the join has two states; a disabled label leaves it unchanged.
    if (ws.conditionJoin() != target) toggleJoin(ws);
}

void clickAllSwitch(Workspace& ws) {
    if (!ws.allSwitch.enabled) return;
    ws.allSwitch.checked = !ws.allSwitch.checked;
    allSwitchReleased(ws);
}

void allSwitchReleased(Workspace& ws) {
    // A checked switch colours both header captions and the query side green; unchecked, black.
    const Rgb colour = ws.allSwitch.checked ? kGreen : kBlack;
    ws.header1Caption.colour = colour;
    ws.header2Caption.colour = colour;
    applyQueryColour(ws, colour);
}

void setHeader1Text(Workspace& ws, std::string text) {
    ws.header1.text = std::move(text);
    header1Changed(ws);
}

void header1Changed(Workspace& ws) {
    // Spaces are stripped here, unlike the raw test in cycleOperator1, so a header of spaces only
    // disables header 2; under "不含" or "不等" text alone does not enable condition 2.
    if (!stripSpaces(ws.header1.text).empty()) {
        if (ws.matchOperator1() != MatchOperator::NotContains &&
            ws.matchOperator1() != MatchOperator::NotEqual) {
            ws.header2.enabled = true;
            ws.operator2.enabled = true;
            ws.operator2.colour = kBlack;
            ws.join.enabled = true;
        }
    } else {
        // Only the header 2 box is disabled; operator 2 and the join keep their state.
        ws.header2.enabled = false;
    }
}

}  // namespace corrivo
