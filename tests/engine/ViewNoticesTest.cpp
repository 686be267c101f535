// SPDX-License-Identifier: GPL-3.0-or-later
// The watcher names exactly the parts of the workspace that changed since it
// last looked: the first look names everything, an unchanged workspace
// nothing, and each change its own part (or table, or list) only.
#include <gtest/gtest.h>

#include <functional>

#include "engine/ConditionPanel.h"
#include "engine/ViewNotices.h"

namespace corrivo {
namespace {

// One parameter of the suite: a labelled edit applied to a fresh workspace, and the single
// ViewPart that edit must raise.
struct PartCase {
    const char* what;
    std::function<void(Workspace&)> change;
    ViewPart part;
};

class ViewNoticesTest : public ::testing::TestWithParam<PartCase> {};

TEST(ViewNotices, FirstLookNamesEverythingThenNothingUntilAChange) {
    Workspace ws;
    ViewWatcher watcher(ws);
    const ViewChanges first = watcher.take();
    EXPECT_TRUE(first.parts.all());
    // The first look also marks the result table set and list index 2 as changed.
    EXPECT_TRUE(first.setChanged(SetRole::Result) && first.lists[2]);
    // A second take with no edits in between reports nothing, so take resets what has been
    // recorded.
    EXPECT_FALSE(watcher.take().any());
}

TEST_P(ViewNoticesTest, EachChangeNamesItsOwnPartOnly) {
    Workspace ws;
    ViewWatcher watcher(ws);
    // Discards the first look, which names everything, so only the edit's own part can show.
    watcher.take();
    GetParam().change(ws);
    const ViewChanges c = watcher.take();
    // Goes through every ViewPart below Count. The expected part must be set and all others clear.
    for (int p = 0; p < int(ViewPart::Count); ++p)
        EXPECT_EQ(c.has(ViewPart(p)), ViewPart(p) == GetParam().part) << GetParam().what << ", part " << p;
    // These edits touch boxes, labels and flags only, so no table set may be reported.
    EXPECT_FALSE(c.setChanged(SetRole::Query) || c.setChanged(SetRole::Source) || c.setChanged(SetRole::Result));
    EXPECT_FALSE(watcher.take().any()) << GetParam().what;
}

// Several edits share one part. The operator and join edits both raise Operators, and the
// reconcile box, ignored headers and tolerance all raise Reconcile.
INSTANTIATE_TEST_SUITE_P(
    Parts, ViewNoticesTest,
    ::testing::Values(PartCase{"query box", [](Workspace& ws) { ws.query.box(3).checked = true; }, ViewPart::QueryBoxes},
                      PartCase{"source box", [](Workspace& ws) { ws.source.box(1).enabled = false; }, ViewPart::SourceBoxes},
                      PartCase{"header 1", [](Workspace& ws) { ws.header1.text = "姓名"; }, ViewPart::Header1},
                      PartCase{"operator", [](Workspace& ws) { ws.setMatchOperator2(MatchOperator::Contains); }, ViewPart::Operators},
                      PartCase{"join", [](Workspace& ws) { ws.setConditionJoin(ConditionJoin::Or); }, ViewPart::Operators},
                      PartCase{"status", [](Workspace& ws) { ws.status.text = "完成"; }, ViewPart::Status},
                      PartCase{"file label", [](Workspace& ws) { ws.sourceFileLabel.text = "户籍.xls"; }, ViewPart::FileLabels},
                      PartCase{"reconcile box", [](Workspace& ws) { ws.reconcileMode.checked = true; }, ViewPart::Reconcile},
                      PartCase{"ignored headers", [](Workspace& ws) { ws.reconcileIgnoreColumns = {"序号"}; }, ViewPart::Reconcile},
                      PartCase{"tolerance", [](Workspace& ws) { ws.reconcileTolerance = 0.5; }, ViewPart::Reconcile},
                      PartCase{"fold", [](Workspace& ws) { ws.keyNormalisation.width = true; }, ViewPart::KeyFolds},
                      PartCase{"view mode", [](Workspace& ws) { ws.viewMode = ViewMode::Maximised; }, ViewPart::ViewMode},
                      PartCase{"busy", [](Workspace& ws) { ws.importBusy = true; }, ViewPart::Busy},
                      PartCase{"progress window", [](Workspace& ws) { ws.batchProgress.pair = "1/3"; }, ViewPart::BatchProgress},
                      PartCase{"panels", [](Workspace& ws) { ws.multiDocPanelVisible = true; }, ViewPart::Panels},
                      PartCase{"window", [](Workspace& ws) { ws.mainWindowVisible = false; }, ViewPart::WindowVisible}));

TEST(ViewNotices, TablesAndListsAreNamedOneByOne) {
    Workspace ws;
    ViewWatcher watcher(ws);
    watcher.take();
    ws.result.table(4).setCell(0, 0, "x");
    ws.sourceDocuments.append("/tmp/a.xlsx");
    ViewChanges c = watcher.take();
    EXPECT_FALSE(c.parts.any());
    // Editing result table 4 sets bit 3, i.e. 1 << 3 == 8: the bit index is one less than the
    // table's number.
    EXPECT_EQ(c.tables[size_t(SetRole::Result)].to_ulong(), 1ul << 3);
    EXPECT_FALSE(c.setChanged(SetRole::Query) || c.setChanged(SetRole::Source));
    // Appending a source document flags list 1 and no other list.
    EXPECT_TRUE(!c.lists[0] && c.lists[1] && !c.lists[2]);

    ws.resultHidden[2] = true;
    ws.query.currentTab = 2;
    c = watcher.take();
    EXPECT_TRUE(c.tabs[size_t(SetRole::Result)] && c.tabs[size_t(SetRole::Query)] && !c.tabs[size_t(SetRole::Source)]);
    EXPECT_FALSE(c.tables[0].any() || c.tables[2].any());
}

TEST(ViewNotices, ATouchedPartIsNamedOnceThoughUnchanged) {
    Workspace ws;
    ViewWatcher watcher(ws);
    watcher.take();
    // touch forces a part into the next take although nothing in the workspace changed.
    watcher.touch(ViewPart::MultiDocument);
    const ViewChanges c = watcher.take();
    EXPECT_TRUE(c.has(ViewPart::MultiDocument));
    EXPECT_EQ(c.parts.count(), 1u);
    EXPECT_FALSE(watcher.take().any());
}

}  // namespace
}  // namespace corrivo
