#include "engine/ConditionPanel.h"

#include "engine/TextRules.h"

namespace corrivo {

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

void cycleOperator1(Workspace& ws) {
    if (!ws.operator1.enabled) return;
    const std::string from = ws.operator1.text;
    if (from == op::kEqual) {
        ws.operator1.text = op::kContains;
        ws.allSwitch.checked = false;
        ws.allSwitch.enabled = false;
        applyQueryColour(ws, kMagenta);
    } else if (from == op::kContains) {
        ws.operator1.text = op::kNotContains;
        enterExclusion(ws);
        applyQueryColour(ws, kBlue);
    } else if (from == op::kNotContains) {
        ws.operator1.text = op::kNotEqual;
        enterExclusion(ws);
        applyQueryColour(ws, kRed);
    } else if (from == op::kNotEqual) {
        ws.operator1.text = op::kEqual;
        ws.allSwitch.caption = kAllCaption;
        // The raw text decides here, spaces included.
        if (!ws.header1.text.empty()) {
            ws.header2.enabled = true;
            ws.operator2.enabled = true;
            ws.join.enabled = true;
            ws.operator2.colour = kBlack;
        }
        if (ws.operator2.text == op::kEqual) {
            ws.allSwitch.enabled = true;
            applyQueryColour(ws, kBlack);
        } else {
            ws.allSwitch.enabled = false;
        }
    }
}

void cycleOperator2(Workspace& ws) {
    if (!ws.operator2.enabled) return;
    if (ws.operator2.text == op::kEqual) {
        ws.operator2.text = op::kContains;
        ws.allSwitch.checked = false;
        if (ws.allSwitch.caption == kAllCaption) ws.allSwitch.enabled = false;
        applyQueryColour(ws, kMagenta);
    } else if (ws.operator2.text == op::kContains) {
        ws.operator2.text = op::kEqual;
        if (ws.operator1.text != op::kEqual) {
            ws.allSwitch.enabled = false;
        } else {
            ws.allSwitch.enabled = true;
            applyQueryColour(ws, kBlack);
        }
    }
}

void toggleJoin(Workspace& ws) {
    if (!ws.join.enabled) return;
    if (ws.join.text != op::kAnd) {
        ws.join.text = op::kAnd;
        ws.join.colour = kGreen;
    } else {
        ws.join.text = op::kOr;
        ws.join.colour = kRed;
    }
}

void clickAllSwitch(Workspace& ws) {
    if (!ws.allSwitch.enabled) return;
    ws.allSwitch.checked = !ws.allSwitch.checked;
    allSwitchReleased(ws);
}

void allSwitchReleased(Workspace& ws) {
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
    if (!stripSpaces(ws.header1.text).empty()) {
        if (ws.operator1.text != op::kNotContains && ws.operator1.text != op::kNotEqual) {
            ws.header2.enabled = true;
            ws.operator2.enabled = true;
            ws.operator2.colour = kBlack;
            ws.join.enabled = true;
        }
    } else {
        ws.header2.enabled = false;
    }
}

}  // namespace corrivo
