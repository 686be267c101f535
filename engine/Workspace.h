// SPDX-License-Identifier: GPL-3.0-or-later
// Workspace: all application state of one program instance.
//
// The window is a view of this model. Every control whose state the
// operations read or change is mirrored here under a plain member name; the
// object name of the matching Qt control is given beside it and returned by
// controlObjectNames(). Operations (requestRun, beginPass, import, export, …)
// are free functions over a Workspace and a UserPort.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/DocumentList.h"
#include "engine/KeyNormalisation.h"
#include "engine/Table.h"

namespace corrivo {

struct Reconciliation;

struct Label {
    std::string text;
    Rgb colour = kBlack;
    bool enabled = true;
    bool operator==(const Label&) const = default;
};

struct CheckBox {
    std::string caption;
    bool checked = false;
    bool enabled = true;
    bool operator==(const CheckBox&) const = default;
};

struct EditBox {
    std::string text;
    bool enabled = true;
    bool readOnly = false;
    bool operator==(const EditBox&) const = default;
};

struct Button {
    std::string caption;
    bool enabled = true;
    bool operator==(const Button&) const = default;
};

enum class SetRole { Query, Source, Result };

// The view mode of the main window: the normal view, or the result pane
// enlarged over the query and source tables. The mode label 透明标签最大化
// shows the caption of the mode it switches to.
enum class ViewMode { Normal, Maximised };
// "最大化" in the normal view, "还原" in the maximised view.
const char* viewModeCaption(ViewMode mode);

// The operator of an extraction condition; its label shows the caption.
enum class MatchOperator { Equal, Contains, NotEqual, NotContains };
// "等同", "包含", "不等", "不含".
const char* matchOperatorCaption(MatchOperator op);

// How the two conditions combine; the join label shows the caption.
enum class ConditionJoin { And, Or };
// "and", "or".
const char* conditionJoinCaption(ConditionJoin join);
// The join label's colour: green for "and", red for "or".
Rgb joinColour(ConditionJoin join);

// "表一" … "表十": the design name of tab k (1-based).
const std::string& designTabName(int k);

// Ten tables of one role, shown as the ten tabs of one tab control.
// Tables, tabs and boxes are addressed by 1-based number.
class TableSet {
public:
    static constexpr int kTables = 10;

    explicit TableSet(SetRole role);

    SetRole role() const { return role_; }

    Table& table(int k) { return tables_[k - 1]; }
    const Table& table(int k) const { return tables_[k - 1]; }
    std::string& tabName(int k) { return tabNames_[k - 1]; }
    const std::string& tabName(int k) const { return tabNames_[k - 1]; }
    // Participation box of table k (query and source sets only).
    CheckBox& box(int k) { return boxes_[k - 1]; }
    const CheckBox& box(int k) const { return boxes_[k - 1]; }

    // The selected tab (1-based).
    int currentTab = 1;

private:
    SetRole role_;
    std::array<Table, kTables> tables_;
    std::array<std::string, kTables> tabNames_;
    std::array<CheckBox, kTables> boxes_;
};

// What the batch run tells the pass, import and export.
struct BatchContext {
    bool batchRunActive = false;
    bool isLastDocument = false;
    std::array<int, 11> summaryRowCounts{};  // index 1..10; [0] unused
    // For a first-match run gathering a 1-to-N summary in a batch: per result
    // table, whether query data row i (index i) was found in an earlier source
    // document. Empty until the first document of a query document has run;
    // cleared with summaryRowCounts.
    std::array<std::vector<char>, 11> summaryFound{};

    int summaryRowCount(int k) const { return summaryRowCounts[k]; }
    int summaryTotal() const;
    bool anySummaryRows() const;
};

// The table a run stopped at because a condition's header is missing there.
struct HeaderStop {
    SetRole set = SetRole::Query;
    int table = 0;  // 1..10; 0 when the last run did not stop for a header
};

// The batch run's progress window (its own small window): the texts of its
// labels and whether it is open. Closing it by hand only clears `open`; the
// run goes on and stops writing the labels.
struct BatchProgressState {
    bool open = false;
    bool minimised = false;
    std::string caption;     // 透明标签1 "努力提取过程中，请稍候……进度是："
    std::string pair;        // 透明标签2, the current pair: "1/3"
    std::string total;       // 透明标签3, "总数：2/3"
    std::string stopCaption; // 按钮停止 "停止"
    bool stopEnabled = true;
    bool operator==(const BatchProgressState&) const = default;
};

struct Workspace {
    Workspace();

    // Table sets.
    TableSet query{SetRole::Query};    // 高级表格_需提取1…10, 选择夹1, 选择框_需1…10
    TableSet source{SetRole::Source};  // 高级表格_被提取1…10, 选择夹2, 选择框_被1…10
    TableSet result{SetRole::Result};  // 高级表格_被提出1…10, 选择夹3
    // Result table k is hidden while a run fills it (index 1..10).
    std::array<bool, 11> resultHidden{};

    // Condition panel.
    EditBox header1;              // 编辑框_比对列1
    EditBox header2;              // 编辑框_比对列2
    Label header1Caption;         // 透明标签4 "提取条件1:列头"
    Label header2Caption;         // 透明标签5 "提取条件2:列头"
    // The two operators and the join are held as enums (matchOperator1(), …);
    // these labels carry what the window draws: the caption of that state as
    // text, a colour and an enabled state. Change the state only through
    // setMatchOperator1/2 and setConditionJoin, which keep the text in step.
    Label operator1;              // 透明标签12
    Label join;                   // 透明标签11
    Label operator2;              // 透明标签13
    Label queryCaption;           // 透明标签1
    Label fuzzyCaption;           // 透明标签14
    CheckBox allSwitch;           // 选择框所有 "所有等同" / "分表提取"
    CheckBox fuzzyHeader;         // 选择框模糊条件
    CheckBox summary1toN;         // 选择框1toN "开启1对N汇总"
    // The folds key texts are compared under (the condition panel's context
    // menu); all off by default.
    KeyNormalisation keyNormalisation;
    CheckBox multiDocument;       // 选择框开启多文档 "开启多个文档"
    CheckBox autoNaming;          // 选择框自动命名 "开启自动命名功能"
    Button runButton;             // 按钮_比对提取 "比对提取"
    Button deepButton;            // 按钮_深入提取 "深入提取"
    Label maximiseLabel;          // 透明标签最大化 (enabled state; caption from viewMode)
    ViewMode viewMode = ViewMode::Normal;

    // Status line and its copy for the maximised view.
    Label status;                 // 透明标签3
    Label statusCopy;             // 透明标签16
    // The status text about the result tables (the found count, …) while the
    // status line begins with it, else empty: an export's text follows it.
    std::string statusResults;

    // Scratch fields cleared by the reset and the pass.
    EditBox scratch;              // 编辑框_暂存
    EditBox scratch2;             // 编辑框_暂存2

    // File-name labels of the two sets.
    Label queryFileLabel;         // 导入的需文件名
    Label sourceFileLabel;        // 导入的被文件名

    // Run state.
    bool runInProgress = false;
    bool deepExtractionRunning = false;
    bool sortRunning = false;  // a result table sorted with progress (sortResultTable)
    BatchContext batch;
    std::string conditionSummary;
    int queryTableCount = 0;
    int sourceTableCount = 0;
    // Set by the pass when it stops for a missing header; the message box
    // keeps its fixed text, callers that can say more (the command line)
    // name the table from here.
    HeaderStop missingHeader;
    // Reconciliation (核对差异) instead of extraction: while `reconcileMode`
    // is checked, 比对提取 and the batch run reconcile the tables. Headers
    // named in `reconcileIgnoreColumns` are not compared; numbers within
    // `reconcileTolerance` are equal.
    CheckBox reconcileMode;       // 选择框核对差异 "核对差异"
    std::vector<std::string> reconcileIgnoreColumns;
    double reconcileTolerance = 0;
    // The classes, rows and cells of the last reconciliation (核对差异) that
    // filled the result tables; empty after any other run or a reset.
    std::shared_ptr<const Reconciliation> reconciliation;

    // Document lists: multi-document mode and the keyword-deletion tab.
    DocumentList queryDocuments;   // 高级表格多文档需提取
    DocumentList sourceDocuments;  // 高级表格多文档被提取
    DocumentList keywordFiles;     // 高级表格删除指定列
    bool documentListBusy = false; // a list command is adding or removing rows

    // Multi-document panel and the batch run. The panel 分组框5 and the
    // result tab control 选择夹3 share one place; one is visible at a time.
    Button multiDocButton;         // 按钮设置多文档 "添加多文档" / "返回设置"
    Button batchButton;            // 按钮自动比对 "自动比对"
    bool resultTabsVisible = true; // 选择夹3 shown
    bool multiDocPanelVisible = false;  // 分组框5 shown
    // The main window is shown and has its taskbar entry (a batch run hides it).
    bool mainWindowVisible = true;
    BatchProgressState batchProgress;
    EditBox keywordText;           // 编辑框1 on the tab "批量列删除"

    // Documents.
    std::string documentPath;     // DocumentPath
    std::string resultFileName;   // ResultFileName
    std::string outputFolder;     // OutputFolder
    // The documents whose tables the query and the source set hold ("" when
    // none): an export never writes over them.
    std::string queryDocumentFile;
    std::string sourceDocumentFile;
    bool importBusy = false;      // ImportBusy
    bool spreadsheetInUse = false;  // an import or export holds the spreadsheet layer (isCreated)
    bool batchRunning = false;      // a batch run over the document lists
    // Workers of the batch run: pairs run side by side on this many threads
    // or processes; 1 runs one pair after another.
    int batchJobs = 1;
    bool keywordDeletionRunning = false;  // the keyword-column deletion over many workbooks

    // Set when the user closes the window or presses "停止": every long loop
    // honours it at its next pause and ends without leaving half-written
    // files. Cleared when a long operation starts while nothing else runs
    // (the batch run's own steps keep it).
    bool stopRequested = false;
    // The batch run's "停止": read between pairs only, so the pair under way
    // runs to its end and is exported.
    bool batchStopRequested = false;

    // Whether any long operation (import, pass, export, deep extraction,
    // batch run, keyword deletion) is running. While it is, no other long
    // operation may start, and the window refuses drops, edits and menus.
    bool isBusy() const { return batchRunning || busyBesidesBatch(); }
    // The same without the batch run. The batch run drives import, pass and
    // export itself (with the main window hidden), so those check this
    // instead: a step of the batch run starts, anything else refuses.
    bool busyBesidesBatch() const {
        return runInProgress || deepExtractionRunning || sortRunning || importBusy || spreadsheetInUse ||
               keywordDeletionRunning || documentListBusy;
    }

    // The query tables' default text colour, which shows the operator in force.
    Rgb queryTextColour() const { return query.table(1).defaultTextColour(); }
    void setQueryTextColour(Rgb colour);

    TableSet& set(SetRole role);
    const TableSet& set(SetRole role) const;

    MatchOperator matchOperator1() const { return matchOperator1_; }
    MatchOperator matchOperator2() const { return matchOperator2_; }
    ConditionJoin conditionJoin() const { return conditionJoin_; }
    // Set the state and the label's text; colours and enabled states are the
    // condition panel's business (engine/ConditionPanel.h).
    void setMatchOperator1(MatchOperator op);
    void setMatchOperator2(MatchOperator op);
    void setConditionJoin(ConditionJoin join);

private:
    MatchOperator matchOperator1_ = MatchOperator::Equal;
    MatchOperator matchOperator2_ = MatchOperator::Equal;
    ConditionJoin conditionJoin_ = ConditionJoin::And;
};

// Object names of the controls mirrored above, for the window and for tests.
struct ControlName {
    const char* objectName;
    const char* member;
};
const std::vector<ControlName>& controlObjectNames();

// Object names of the tables, tab controls and boxes of a set.
std::string tableObjectName(SetRole role, int k);   // 高级表格_需提取k, …
std::string tabControlObjectName(SetRole role);     // 选择夹1/2/3
std::string boxObjectName(SetRole role, int k);     // 选择框_需k / 选择框_被k

// Status texts written by the pass.
namespace status {
inline constexpr const char* kInitial = "文档提取结果";  // the window's design text
inline constexpr const char* kReset = "文档比对提取结果";
inline constexpr const char* kWorking = "§文档比对提取结果§  正在提取中，请稍候…………";
inline constexpr const char* kNothingFound = "§文档比对提取结果§  未找到符合条件的项";
inline constexpr const char* kFoundPrefix = "§文档比对提取结果§  共找到项: ";
inline constexpr const char* kDeepDone = "复制文件过程完成，你可进行再次提取了！";
// Ends the status line after a run that compared normalised keys.
inline constexpr const char* kNormalisedSuffix = "（已规范化比对）";
}  // namespace status

}  // namespace corrivo
