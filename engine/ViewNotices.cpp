// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ViewNotices.h"

namespace corrivo {

// True when any part bit, any table bit of the three sets, or any tab or list flag is set.
bool ViewChanges::any() const {
    if (parts.any()) return true;
    for (size_t s = 0; s < 3; ++s)
        if (tables[s].any() || tabs[s] || lists[s]) return true;
    return false;
}

// Combines by OR, so notices gathered in two takes are never lost; nothing is ever cleared here.
void ViewChanges::merge(const ViewChanges& other) {
    parts |= other.parts;
    for (size_t s = 0; s < 3; ++s) {
        tables[s] |= other.tables[s];
        tabs[s] = tabs[s] || other.tabs[s];
        lists[s] = lists[s] || other.lists[s];
    }
}

// Sets all ten table bits of each set, not only the tables that exist.
ViewChanges ViewChanges::everything() {
    ViewChanges c;
    c.parts.set();
    for (size_t s = 0; s < 3; ++s) {
        c.tables[s].set();
        c.tabs[s] = true;
        c.lists[s] = true;
    }
    return c;
}

// A snapshot for comparison. Tables and document lists are recorded by their revision counters,
// not their cells, so only a revision bump shows a table change. Tab names and boxes are copied by
// value, with table k stored at index k − 1. Each set lands at the index given by its role, which
// take() walks as 0, 1, 2.
ViewWatcher::Seen ViewWatcher::look(const Workspace& ws) {
    Seen s;
    for (SetRole role : {SetRole::Query, SetRole::Source, SetRole::Result}) {
        const TableSet& set = ws.set(role);
        SetSeen& seen = s.sets[size_t(role)];
        for (int k = 1; k <= TableSet::kTables; ++k) {
            seen.revisions[size_t(k - 1)] = set.table(k).revision();
            seen.tabNames[size_t(k - 1)] = set.tabName(k);
            seen.boxes[size_t(k - 1)] = set.box(k);
        }
        seen.currentTab = set.currentTab;
    }
    s.resultHidden = ws.resultHidden;
    s.header1 = ws.header1;
    s.header2 = ws.header2;
    s.keywordText = ws.keywordText;
    s.operator1 = ws.operator1;
    s.join = ws.join;
    s.operator2 = ws.operator2;
    s.status = ws.status;
    s.statusCopy = ws.statusCopy;
    s.queryFileLabel = ws.queryFileLabel;
    s.sourceFileLabel = ws.sourceFileLabel;
    s.maximiseLabel = ws.maximiseLabel;
    s.queryCaption = ws.queryCaption.colour;
    s.fuzzyCaption = ws.fuzzyCaption.colour;
    s.allSwitch = ws.allSwitch;
    s.fuzzyHeader = ws.fuzzyHeader;
    s.summary = ws.summary1toN;
    s.multiDocument = ws.multiDocument;
    s.autoNaming = ws.autoNaming;
    s.reconcileMode = ws.reconcileMode;
    s.reconcileIgnoreColumns = ws.reconcileIgnoreColumns;
    s.reconcileTolerance = ws.reconcileTolerance;
    s.runButton = ws.runButton;
    s.deepButton = ws.deepButton;
    s.multiDocButton = ws.multiDocButton;
    s.batchButton = ws.batchButton;
    s.viewMode = ws.viewMode;
    s.keyNormalisation = ws.keyNormalisation;
    s.resultTabsVisible = ws.resultTabsVisible;
    s.multiDocPanelVisible = ws.multiDocPanelVisible;
    s.mainWindowVisible = ws.mainWindowVisible;
    s.batchProgress = ws.batchProgress;
    s.busy = ws.isBusy();
    // The order here (query documents, source documents, keyword files) is the order of
    // ViewChanges::lists.
    s.listRevisions = {ws.queryDocuments.revision(), ws.sourceDocuments.revision(), ws.keywordFiles.revision()};
    return s;
}

// Notices from touch() start the result and are cleared before comparing, so each touched part is
// reported once. The first take returns everything and drops them, since everything already covers
// them.
ViewChanges ViewWatcher::take() {
    Seen now = look(ws_);
    ViewChanges c = pending_;
    pending_ = {};
    if (first_) {
        first_ = false;
        seen_ = std::move(now);
        return ViewChanges::everything();
    }
    const Seen& was = seen_;
    auto mark = [&c](ViewPart part, bool changed) {
        if (changed) c.parts.set(size_t(part));
    };
    for (size_t r = 0; r < 3; ++r) {
        const SetSeen& a = was.sets[r];
        const SetSeen& b = now.sets[r];
        // Ten slots per set, matching the ten bits of ViewChanges::tables and the arrays in
        // SetSeen.
        for (size_t i = 0; i < 10; ++i)
            if (a.revisions[i] != b.revisions[i]) c.tables[r].set(i);
        // A tab notice is raised when any of the set's tab names or its selected tab differs.
        c.tabs[r] = c.tabs[r] || a.tabNames != b.tabNames || a.currentTab != b.currentTab;
    }
    // Hiding or showing result tables counts as a change of the result set's tabs, not as a
    // ViewPart.
    c.tabs[size_t(SetRole::Result)] = c.tabs[size_t(SetRole::Result)] || was.resultHidden != now.resultHidden;
    mark(ViewPart::QueryBoxes, was.sets[0].boxes != now.sets[0].boxes);
    mark(ViewPart::SourceBoxes, was.sets[1].boxes != now.sets[1].boxes);
    mark(ViewPart::Header1, !(was.header1 == now.header1));
    mark(ViewPart::Header2, !(was.header2 == now.header2));
    // The three labels share one notice: a change in any of them marks Operators.
    mark(ViewPart::Operators, !(was.operator1 == now.operator1 && was.join == now.join && was.operator2 == now.operator2));
    mark(ViewPart::Captions, was.queryCaption != now.queryCaption || was.fuzzyCaption != now.fuzzyCaption);
    mark(ViewPart::AllSwitch, !(was.allSwitch == now.allSwitch));
    mark(ViewPart::FuzzyHeader, !(was.fuzzyHeader == now.fuzzyHeader));
    mark(ViewPart::Summary, !(was.summary == now.summary));
    mark(ViewPart::MultiDocument, !(was.multiDocument == now.multiDocument));
    mark(ViewPart::AutoNaming, !(was.autoNaming == now.autoNaming));
    mark(ViewPart::Reconcile, !(was.reconcileMode == now.reconcileMode) ||
                                  was.reconcileIgnoreColumns != now.reconcileIgnoreColumns ||
                                  was.reconcileTolerance != now.reconcileTolerance);
    mark(ViewPart::RunButtons, !(was.runButton == now.runButton && was.deepButton == now.deepButton));
    // The mode notice also covers the maximise label's caption and enabled state, not just the
    // mode value.
    mark(ViewPart::ViewMode, was.viewMode != now.viewMode || !(was.maximiseLabel == now.maximiseLabel));
    mark(ViewPart::KeyFolds, !(was.keyNormalisation == now.keyNormalisation));
    // The status line and its copy are one notice; a change to either marks Status.
    mark(ViewPart::Status, !(was.status == now.status && was.statusCopy == now.statusCopy));
    mark(ViewPart::FileLabels, !(was.queryFileLabel == now.queryFileLabel && was.sourceFileLabel == now.sourceFileLabel));
    mark(ViewPart::KeywordText, !(was.keywordText == now.keywordText));
    mark(ViewPart::MultiDocButtons, !(was.multiDocButton == now.multiDocButton && was.batchButton == now.batchButton));
    mark(ViewPart::Panels, was.resultTabsVisible != now.resultTabsVisible ||
                               was.multiDocPanelVisible != now.multiDocPanelVisible);
    mark(ViewPart::WindowVisible, was.mainWindowVisible != now.mainWindowVisible);
    mark(ViewPart::BatchProgress, !(was.batchProgress == now.batchProgress));
    mark(ViewPart::Busy, was.busy != now.busy);
    for (size_t i = 0; i < 3; ++i)
        if (was.listRevisions[i] != now.listRevisions[i]) c.lists[i] = true;
    // The snapshot is replaced only after comparing, so the next take measures change from this
    // moment.
    seen_ = std::move(now);
    return c;
}

}  // namespace corrivo
