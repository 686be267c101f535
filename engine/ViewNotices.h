// SPDX-License-Identifier: GPL-3.0-or-later
// ViewNotices: what of the workspace changed, as typed notices for a view.
//
// The operations of the core change the Workspace in place (a pass writes
// the status line, an import the file labels and tables, a batch run the
// progress window's texts), from many floors and at many depths. Rather than
// have each of them report what it touched, which a forgotten report would
// turn into a stale control, a ViewWatcher compares the parts a view shows
// with what it saw at its last take(): tables and document lists by their
// revision counters, the panel's fields by value. The window takes the
// notices after each handler and at each pause of long work, and each of
// its panels updates only the controls of the parts named.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Workspace.h"

namespace corrivo {

// The parts of the workspace a view shows, one notice each.
enum class ViewPart {
    QueryBoxes,       // the participation boxes of the query set
    SourceBoxes,      // … of the source set
    Header1,          // 编辑框_比对列1
    Header2,          // 编辑框_比对列2
    Operators,        // the two operator labels and the join label
    Captions,         // the colours of 透明标签1 and 透明标签14
    AllSwitch,        // 选择框所有 (caption, check, enabled)
    FuzzyHeader,      // 选择框模糊条件
    Summary,          // 选择框1toN
    MultiDocument,    // 选择框开启多文档
    AutoNaming,       // 选择框自动命名
    Reconcile,        // the reconciliation box, its ignored headers and tolerance
    RunButtons,       // 比对提取, 深入提取
    ViewMode,         // the mode label: caption and enabled state
    KeyFolds,         // the key normalisation options
    Status,           // the status line and its copy
    FileLabels,       // the two file-name labels
    KeywordText,      // 编辑框1
    MultiDocButtons,  // 添加多文档 / 返回设置, 自动比对
    Panels,           // which of 选择夹3 and 分组框5 shows
    WindowVisible,    // the main window shown or stepped aside for a batch run
    BatchProgress,    // the batch run's progress window
    Busy,             // whether long work runs
    Count
};

struct ViewChanges {
    std::bitset<size_t(ViewPart::Count)> parts;
    // Per set (query, source, result): the tables (bit k-1) whose revision
    // moved, and whether the set's tab names, selected tab or hidden tables
    // changed.
    std::array<std::bitset<10>, 3> tables{};
    std::array<bool, 3> tabs{};
    // Query document list, source document list, keyword file list.
    std::array<bool, 3> lists{};

    bool has(ViewPart part) const { return parts.test(size_t(part)); }
    // Whether anything of a set changed: its tables or its tabs.
    bool setChanged(SetRole role) const { return tables[size_t(role)].any() || tabs[size_t(role)]; }
    bool any() const;
    void merge(const ViewChanges& other);
    // Every notice at once (the first take, or a view built anew).
    static ViewChanges everything();
};

class ViewWatcher {
public:
    explicit ViewWatcher(const Workspace& ws) : ws_(ws) {}

    // What changed since the last take (everything at the first), then
    // remembers the workspace as it is now.
    ViewChanges take();
    // Names `part` at the next take even when its value did not change: a
    // control the user changed whose change the workspace refused shows the
    // workspace's value again.
    void touch(ViewPart part) { pending_.parts.set(size_t(part)); }

private:
    struct SetSeen {
        std::array<uint64_t, 10> revisions{};
        std::array<std::string, 10> tabNames;
        std::array<CheckBox, 10> boxes;
        int currentTab = 0;
    };
    struct Seen {
        std::array<SetSeen, 3> sets;
        std::array<bool, 11> resultHidden{};
        EditBox header1, header2, keywordText;
        Label operator1, join, operator2, status, statusCopy, queryFileLabel, sourceFileLabel, maximiseLabel;
        Rgb queryCaption, fuzzyCaption;
        CheckBox allSwitch, fuzzyHeader, summary, multiDocument, autoNaming, reconcileMode;
        std::vector<std::string> reconcileIgnoreColumns;
        double reconcileTolerance = 0;
        Button runButton, deepButton, multiDocButton, batchButton;
        corrivo::ViewMode viewMode = corrivo::ViewMode::Normal;
        KeyNormalisation keyNormalisation;
        bool resultTabsVisible = true, multiDocPanelVisible = false, mainWindowVisible = true;
        BatchProgressState batchProgress;
        bool busy = false;
        std::array<uint64_t, 3> listRevisions{};
    };
    static Seen look(const Workspace& ws);

    const Workspace& ws_;
    Seen seen_;
    bool first_ = true;
    ViewChanges pending_;
};

}  // namespace corrivo
