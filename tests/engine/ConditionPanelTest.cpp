// SPDX-License-Identifier: GPL-3.0-or-later
// The condition panel's transitions and the control states around a run.
#include "engine/ConditionPanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Extraction.h"
#include "support/RecordingPort.h"
#include "support/TableBuilder.h"

namespace corrivo {
namespace {

using testing::makeTable;
using testing::RecordingPort;

// What the panel shows, compared as a whole after every step.
struct Panel {
    // Operator and join captions as shown. The colours are whatever the panel last applied.
    std::string op1, op2, join;
    Rgb joinColour, op2Colour;
    std::string allCaption;
    bool allChecked, allEnabled;
    bool header2Enabled, op2Enabled, joinEnabled;
    Rgb queryColour;  // 透明标签1 and the query tables' default text colour
    Rgb captionColour;  // 透明标签4 and 透明标签5

    // Defaulted equality compares every field, so a step fails if it changes anything its
    // expectation does not name.
    bool operator==(const Panel&) const = default;
};

// Besides taking the snapshot, checks colour rules that must hold in every state. The query
// caption follows the query text colour, both header captions share one colour, and each of the
// ten query tables uses that colour as its default text colour. These rules are asserted here
// rather than stored as fields.
Panel observe(const Workspace& ws) {
    EXPECT_EQ(ws.queryCaption.colour, ws.queryTextColour());
    EXPECT_EQ(ws.header1Caption.colour, ws.header2Caption.colour);
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(ws.query.table(k).defaultTextColour(), ws.queryCaption.colour);
    return Panel{ws.operator1.text, ws.operator2.text,   ws.join.text,         ws.join.colour,
                 ws.operator2.colour, ws.allSwitch.caption, ws.allSwitch.checked, ws.allSwitch.enabled,
                 ws.header2.enabled, ws.operator2.enabled, ws.join.enabled,    ws.queryCaption.colour,
                 ws.header1Caption.colour};
}

// Lets gtest print both panels when a comparison fails, with colours in hex.
std::ostream& operator<<(std::ostream& out, const Panel& p) {
    return out << p.op1 << "/" << p.op2 << "/" << p.join << " join " << toHex(p.joinColour) << " op2 "
               << toHex(p.op2Colour) << " all '" << p.allCaption << "' " << p.allChecked << p.allEnabled
               << " h2/op2/join enabled " << p.header2Enabled << p.op2Enabled << p.joinEnabled << " query "
               << toHex(p.queryColour) << " captions " << toHex(p.captionColour);
}

// Expectations accumulate: each one edits the panel left by the step before, starting from what
// observe saw before the first step.
struct Step {
    const char* what;
    std::function<void(Workspace&)> act;
    std::function<void(Panel&)> expect;  // changes to the previous panel
};

// ASSERT_EQ returns from runScript at the first mismatch, so later steps never run against a state
// that is already wrong.
void runScript(Workspace& ws, const std::vector<Step>& steps) {
    Panel expected = observe(ws);
    for (const Step& s : steps) {
        s.act(ws);
        s.expect(expected);
        ASSERT_EQ(observe(ws), expected) << "after " << s.what;
    }
}

// Adapt the cycling functions to the act signature of Step.
auto op1 = [](Workspace& ws) { cycleOperator1(ws); };
auto op2 = [](Workspace& ws) { cycleOperator2(ws); };

// The switch starts checked, so the first step shows that 包含 clears it as well as disabling it.
TEST(ConditionPanel, Operator1CyclesThroughFourStates) {
    Workspace ws;
    setHeader1Text(ws, "姓名");
    clickAllSwitch(ws);  // checked: green
    runScript(ws, {
        {"等同→包含", op1, [](Panel& p) { p.op1 = "包含"; p.allChecked = false; p.allEnabled = false; p.queryColour = kMagenta; }},
        {"包含→不含", op1, [](Panel& p) {
             p.op1 = "不含"; p.allEnabled = true; p.allCaption = "分表提取";
             p.header2Enabled = p.joinEnabled = p.op2Enabled = false; p.queryColour = kBlue; }},
        {"不含→不等", op1, [](Panel& p) { p.op1 = "不等"; p.queryColour = kRed; }},
        {"不等→等同", op1, [](Panel& p) {
             p.op1 = "等同"; p.allCaption = "所有等同"; p.header2Enabled = p.joinEnabled = p.op2Enabled = true;
             p.op2Colour = kBlack; p.queryColour = kBlack; }},
    });
}

// Returning to 等同 enables condition 2 when header 1's raw text is non-empty. So of the two
// headers, only "  " enables it.
TEST(ConditionPanel, BackToEqualTestsTheRawHeaderText) {
    for (const char* header : {"", "  "}) {
        Workspace ws;
        ws.header1.text = header;  // typed before: spaces only still count as text here
        header1Changed(ws);
        op1(ws); op1(ws); op1(ws);  // 不等
        ASSERT_FALSE(ws.header2.enabled);
        op1(ws);                    // 等同
        EXPECT_EQ(ws.header2.enabled, std::string(header) == "  ") << "'" << header << "'";
        EXPECT_EQ(ws.operator2.enabled, std::string(header) == "  ");
        EXPECT_TRUE(ws.allSwitch.enabled);  // operator 2 reads 等同
        EXPECT_EQ(ws.allSwitch.caption, "所有等同");
    }
}

// With operator 2 on 包含, the return to 等同 enables condition 2 but leaves the switch disabled and
// the query colour at the red of 不等.
TEST(ConditionPanel, BackToEqualWithOperator2ContainsKeepsColourAndLocksSwitch) {
    Workspace ws;
    setHeader1Text(ws, "姓名");
    op2(ws);                    // operator 2 包含
    op1(ws); op1(ws); op1(ws);  // 包含, 不含, 不等 (red)
    runScript(ws, {{"不等→等同", op1, [](Panel& p) {
                        p.op1 = "等同"; p.allCaption = "所有等同";
                        p.header2Enabled = p.joinEnabled = p.op2Enabled = true; p.op2Colour = kBlack;
                        p.allEnabled = false;  // no colour applied: stays red
                    }}});
    EXPECT_EQ(ws.queryCaption.colour, kRed);
}

// While operator 1 is 等同, toggling operator 2 moves the switch and the query colour. Once operator
// 1 is 包含, it changes only the operator 2 text.
TEST(ConditionPanel, Operator2AndJoin) {
    Workspace ws;
    setHeader1Text(ws, "姓名");
    runScript(ws, {
        {"op2 等同→包含", op2, [](Panel& p) { p.op2 = "包含"; p.allEnabled = false; p.queryColour = kMagenta; }},
        {"op2 包含→等同", op2, [](Panel& p) { p.op2 = "等同"; p.allEnabled = true; p.queryColour = kBlack; }},
        {"op1 包含", op1, [](Panel& p) { p.op1 = "包含"; p.allEnabled = false; p.queryColour = kMagenta; }},
        {"op2 等同→包含 again", op2, [](Panel& p) { p.op2 = "包含"; }},
        {"op2 back with op1 包含", op2, [](Panel& p) { p.op2 = "等同"; }},  // locked, no colour change
        {"join and→or", [](Workspace& w) { toggleJoin(w); }, [](Panel& p) { p.join = "or"; p.joinColour = kRed; }},
        {"join or→and", [](Workspace& w) { toggleJoin(w); }, [](Panel& p) { p.join = "and"; p.joinColour = kGreen; }},
    });
}

TEST(ConditionPanel, AllSwitchColoursFollowTheStateItIsLeftIn) {
    Workspace ws;
    runScript(ws, {
        {"check", [](Workspace& w) { clickAllSwitch(w); },
         [](Panel& p) { p.allChecked = true; p.queryColour = kGreen; p.captionColour = kGreen; }},
        {"uncheck", [](Workspace& w) { clickAllSwitch(w); },
         [](Panel& p) { p.allChecked = false; p.queryColour = kBlack; p.captionColour = kBlack; }},
    });
}

// setHeader1Text treats spaces only as empty, so "  " disables header 2 from the start.
TEST(ConditionPanel, Header1Changes) {
    Workspace ws;
    runScript(ws, {
        {"empty at start disables header 2", [](Workspace& w) { setHeader1Text(w, "  "); },
         [](Panel& p) { p.header2Enabled = false; }},
        {"text enables condition 2", [](Workspace& w) { setHeader1Text(w, "姓名"); },
         [](Panel& p) { p.header2Enabled = true; }},
        {"emptied again: only the edit box", [](Workspace& w) {
             // Operator 2 is set red first, to show that emptying header 1 disables only the
             // header 2 box and leaves that colour alone.
             w.operator2.colour = kRed;
             setHeader1Text(w, "");
         }, [](Panel& p) { p.header2Enabled = false; p.op2Colour = kRed; }},
        {"exclusion operator", [](Workspace& w) { cycleOperator1(w); cycleOperator1(w); },
         [](Panel& p) { p.op1 = "不含"; p.allCaption = "分表提取"; p.allEnabled = true; p.joinEnabled = false;
                        p.op2Enabled = false; p.queryColour = kBlue; }},
        {"text under 不含 enables nothing", [](Workspace& w) { setHeader1Text(w, "姓名"); }, [](Panel&) {}},
    });
}

// ---- control states around a run -------------------------------------------

struct Controls {
    // readOnly holds only when both header boxes are read-only.
    bool run, deep, allSwitch, maximise, op1, op2, join, readOnly, inProgress;
    bool operator==(const Controls&) const = default;
};

Controls controls(const Workspace& ws) {
    return {ws.runButton.enabled, ws.deepButton.enabled, ws.allSwitch.enabled, ws.maximiseLabel.enabled,
            ws.operator1.enabled, ws.operator2.enabled,  ws.join.enabled,      ws.header1.readOnly && ws.header2.readOnly,
            ws.runInProgress};
}

// One checked query table and one checked source table share the key A, and header 1 is set to
// their common column.
void loadSimpleTables(Workspace& ws) {
    ws.query.table(1) = makeTable({{"姓名"}, {"A"}});
    ws.source.table(1) = makeTable({{"姓名", "x"}, {"A", "1"}});
    ws.query.box(1).checked = ws.source.box(1).checked = true;
    setHeader1Text(ws, "姓名");
}

TEST(RunControls, BeforeDuringAndAfterARun) {
    // allAfter is whether the switch is enabled after the run, and buttonsAfter whether the run
    // and deep buttons are. A multi-document run leaves the buttons off, and operator 2 on 包含
    // leaves the switch off.
    struct Case { bool multiDocument; const char* op2; bool allAfter; bool buttonsAfter; };
    const Case cases[] = {{false, "等同", true, true}, {true, "等同", true, false}, {false, "包含", false, true}};
    for (const Case& c : cases) {
        Workspace ws;
        RecordingPort port;
        loadSimpleTables(ws);
        if (std::string(c.op2) == "包含") cycleOperator2(ws);
        ws.multiDocument.checked = c.multiDocument;
        // Colours are set red before the run to show that the run resets the operators to black
        // and the join to its own colour.
        ws.operator1.colour = ws.operator2.colour = ws.join.colour = kRed;
        // Set so the test can see that the run clears it.
        ws.batch.batchRunActive = true;
        // Before the run, the switch is enabled only when operator 2 is 等同.
        EXPECT_EQ(controls(ws), (Controls{true, true, c.op2 == std::string("等同"), true, true, true, true, false, false}));

        std::vector<Controls> during;
        // Each yield to the port records the controls, so every intermediate state of the run is
        // checked, not only the end.
        port.onYield = [&](const Progress&) { during.push_back(controls(ws)); };
        requestRun(ws, port);
        ASSERT_FALSE(during.empty());
        for (const Controls& d : during)
            EXPECT_EQ(d, (Controls{false, false, false, false, false, false, false, true, true}));

        EXPECT_FALSE(ws.batch.batchRunActive);
        EXPECT_EQ(controls(ws), (Controls{c.buttonsAfter, c.buttonsAfter, c.allAfter, true, true, true, true, false, false}));
        EXPECT_EQ(ws.operator1.colour, kBlack);
        EXPECT_EQ(ws.operator2.colour, kBlack);
        EXPECT_EQ(ws.join.colour, kGreen);  // "and" keeps its own colour
        EXPECT_EQ(ws.result.currentTab, 1);
        EXPECT_EQ(ws.statusCopy.text, ws.status.text);
    }
}

// The join label shows "or" in red and "and" in green whenever it is
// enabled: before a run, and after it, when an "or" matters most.
TEST(RunControls, JoinShowsItsColourBeforeAndAfterARun) {
    for (const ConditionJoin join : {ConditionJoin::And, ConditionJoin::Or}) {
        Workspace ws;
        RecordingPort port;
        loadSimpleTables(ws);
        selectJoin(ws, join);
        const Rgb colour = join == ConditionJoin::Or ? kRed : kGreen;
        ASSERT_TRUE(ws.join.enabled);
        EXPECT_EQ(ws.join.colour, colour);
        requestRun(ws, port);
        // The second run starts from the state the first left, showing the join colour survives
        // that as well.
        requestRun(ws, port);
        EXPECT_TRUE(ws.join.enabled);
        EXPECT_EQ(ws.join.text, join == ConditionJoin::Or ? "or" : "and");
        EXPECT_EQ(ws.join.colour, colour);
    }
}

// Operator 2 is 包含 and the join is "or" in every case. The summary includes condition 2 only when
// header 2 is enabled and not blank, with the ideographic space counting as blank. A blank header
// 1 stops the run before the summary is written, which keeps "old".
TEST(RunControls, ConditionSummary) {
    struct Case { const char* h1; const char* h2; bool h2Enabled; const char* before; const char* after; };
    const Case cases[] = {
        {"姓名", "", true, "", "等同"},
        {"姓名", "编号", true, "", "等同or包含"},
        {"姓名", "编号", false, "", "等同"},   // condition 2 disabled
        {"姓名", " 　", true, "", "等同"},     // only spaces
        {"  ", "编号", true, "old", "old"},   // header 1 empty: unchanged
    };
    for (const Case& c : cases) {
        Workspace ws;
        RecordingPort port;
        loadSimpleTables(ws);
        toggleJoin(ws);      // or
        cycleOperator2(ws);  // 包含
        ws.header1.text = c.h1;
        ws.header2.text = c.h2;
        ws.header2.enabled = c.h2Enabled;
        ws.conditionSummary = c.before;
        requestRun(ws, port);
        EXPECT_EQ(ws.conditionSummary, c.after) << c.h1 << "|" << c.h2;
    }
}

// Messages come back as "title|text" lines. With no tables checked, an interactive run warns while
// a batch pass stays silent, but a blank header warns in both.
TEST(RunControls, ChecksAndTheirMessages) {
    struct Case { bool query, source; const char* header; bool batch; std::vector<std::string> messages; };
    const Case cases[] = {
        {false, true, "姓名", false, {"温馨提示！|请选择需提取的文档表格"}},
        {true, false, "姓名", false, {"温馨提示！|请选择被提取的文档表格"}},
        {false, false, "姓名", false, {"温馨提示！|请选择 \"需提取的和被提取\" 文档表格"}},
        {false, false, "姓名", true, {}},
        {true, true, " 　 ", false, {"温馨提示！|请填入比对条件！然后继续！"}},
        {true, true, " 　 ", true, {"温馨提示！|请填入比对条件！然后继续！"}},  // shown in batch runs too
    };
    for (const Case& c : cases) {
        Workspace ws;
        RecordingPort port;
        loadSimpleTables(ws);
        ws.query.box(1).checked = c.query;
        ws.source.box(1).checked = c.source;
        ws.header1.text = c.header;
        ws.result.table(3).setCell(1, 1, "kept");
        if (c.batch) {
            ws.batch.batchRunActive = true;
            // A batch pass goes through beginPass with batchRunActive set, instead of through
            // requestRun.
            beginPass(ws, port);
        } else {
            requestRun(ws, port);
        }
        EXPECT_EQ(port.messageLines(), c.messages);
        // Every case stops before the run starts: the status keeps its plain caption, the result
        // table keeps its cell and the run button stays enabled.
        EXPECT_EQ(ws.status.text, "文档比对提取结果");
        EXPECT_EQ(ws.result.table(3).cell(1, 1), "kept");  // stopped before the reset
        EXPECT_TRUE(ws.runButton.enabled);
        EXPECT_FALSE(ws.runInProgress);
    }
}

// The count is the number of the last non-empty table. Query tables 1 and 3 hold data, so the
// count is 3 and boxes 4 to 10 are unchecked and disabled, while empty table 2 below it keeps its
// box.
TEST(RunControls, TableCountsUncheckAndDisableEmptyTablesAboveTheLast) {
    Workspace ws;
    RecordingPort port;
    loadSimpleTables(ws);
    ws.query.table(3) = makeTable({{"姓名"}, {"B"}});
    for (int k = 1; k <= 10; ++k) ws.query.box(k).checked = true;
    // Cells holding only ASCII or ideographic spaces make source table 2 count as empty, so the
    // source count stays 1.
    ws.source.table(2) = makeTable({{"姓名", "x"}, {" ", "　"}});  // spaces only: empty
    ws.source.box(2).checked = true;
    requestRun(ws, port);
    EXPECT_EQ(ws.queryTableCount, 3);
    EXPECT_EQ(ws.sourceTableCount, 1);
    EXPECT_TRUE(ws.query.box(2).checked && ws.query.box(2).enabled);  // below the last: untouched
    for (int k = 4; k <= 10; ++k) EXPECT_FALSE(ws.query.box(k).checked || ws.query.box(k).enabled) << k;
    EXPECT_FALSE(ws.source.box(2).checked || ws.source.box(2).enabled);
}

}  // namespace
}  // namespace corrivo
