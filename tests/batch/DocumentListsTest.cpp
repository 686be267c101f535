// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/DocumentLists.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/RecordingPort.h"
#include "support/TempDir.h"

namespace corrivo {
namespace {

using testing::RecordingPort;
using testing::TempDir;
using testing::writeFile;
namespace fs = std::filesystem;

// Collects each row's path in list order, so a test can check a whole list with one vector
// comparison.
std::vector<std::string> paths(const DocumentList& list) {
    std::vector<std::string> out;
    for (const DocumentRow& r : list.rows()) out.push_back(r.path);
    return out;
}

// Only the last extension decides, and case does not matter. "old.xls/f.pdf" is refused although a
// folder on its path ends in ".xls". "x.xls.bak", "x.mdbx" and the dotless "xls" are refused too,
// while "w.ET" and "名单.XLS" are kept.
TEST(DocumentPath, KeptByExtensionIgnoringCase) {
    struct Case {
        const char* path;
        bool kept;
    } cases[] = {
        {"/d/a.xls", true},          {"/d/b.XLSX", true},       {"/d/c.mdb", true},
        {"/d/e.Accdb", true},        {"/d/d.pdf", false},       {"/d/old.xls/f.pdf", false},
        {"/d/x.mdbx", false},        {"/d/x.xls.bak", false},   {"/d/xls", false},
        {"/d/名单.XLS", true},        {"/d/登记.csv", true},      {"/d/w.ET", true},
        {"/d/w.ett", true},          {"/d/o.ods", true},        {"/d/o.fods", true},
        {"/d/t.TSV", true},          {"/d/t.txt", true},        {"/d/m.xlsm", true},
        {"/d/x.csv.bak", false},
    };
    // The path is streamed into the failure message, so a failing case names itself.
    for (const Case& c : cases) EXPECT_EQ(isDocumentPath(c.path), c.kept) << c.path;
}

// The fixture builds a tree under a TempDir. The root holds three documents and a pdf, "sub" holds
// four documents of other kinds, ".hidden" holds a workbook, and a folder named "old.xls" holds a
// pdf and a workbook.
class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        // The names are written out of order, so any sorted listing comes from the code under test
        // and not from creation order.
        for (const char* name : {"b.XLSX", "a.xls", "d.pdf", "c.mdb"}) writeFile(dir / name, "x");
        fs::create_directories(dir / "sub");
        for (const char* name : {"sub/e.xlsx", "sub/f.csv", "sub/g.ET", "sub/h.ods"}) writeFile(dir / name, "x");
        fs::create_directories(dir / ".hidden");
        // This workbook must never show up in a listing; that is how the tests show dot-folders
        // are skipped.
        writeFile(dir / ".hidden/h.xls", "x");
        fs::create_directories(dir / "old.xls");
        writeFile(dir / "old.xls/f.pdf", "x");
        writeFile(dir / "old.xls/g.xls", "x");
    }
    TempDir dir;
    Workspace ws;
    RecordingPort port;
    std::string root() const { return dir.path().string(); }
};

TEST_F(Folder, CollectsFilesSortedThenSubFoldersSkippingDotFolders) {
    // A link to a folder is not followed; a link to a file is listed.
    ASSERT_EQ(symlink((dir / "sub").c_str(), (dir / "zlink").c_str()), 0);
    ASSERT_EQ(symlink((dir / "a.xls").c_str(), (dir / "alias.xls").c_str()), 0);
    const std::string r = root() + "/";
    // Root files come first in name order, with "a.xls" before "alias.xls" because '.' sorts
    // before 'l'. Then come the files of "old.xls" and then those of "sub". "d.pdf" and
    // "old.xls/f.pdf" are listed, so the listing itself keeps every file and the callers filter.
    EXPECT_EQ(CollectFolderFiles(root()),
              (std::vector<std::string>{r + "a.xls", r + "alias.xls", r + "b.XLSX", r + "c.mdb", r + "d.pdf",
                                        r + "old.xls/f.pdf", r + "old.xls/g.xls", r + "sub/e.xlsx", r + "sub/f.csv",
                                        r + "sub/g.ET", r + "sub/h.ods"}));
    // A folder that does not exist yields an empty list, not an error.
    EXPECT_TRUE(CollectFolderFiles(root() + "/missing").empty());
}

TEST_F(Folder, AddFolderKeepsDocumentsAndAddingItAgainChangesNothing) {
    // Two folder answers are queued: the root, then the same root with a trailing slash. The third
    // call finds no answer left, which is the cancelled case below.
    port.dialogAnswers = {root(), root() + "/"};
    addFolderToList(ws, ws.queryDocuments, port);
    // Exactly one dialog per call; the port records the request, so the title can be checked word
    // for word.
    ASSERT_EQ(port.dialogs.size(), 1u);
    EXPECT_EQ(port.dialogs[0].request.title, "选择包含能支持的文件的文件夹");
    const std::string r = root() + "/";
    // Text lists, WPS and OpenDocument files are documents too.
    const std::vector<std::string> expected = {r + "a.xls",      r + "b.XLSX",    r + "c.mdb",
                                               r + "old.xls/g.xls", r + "sub/e.xlsx", r + "sub/f.csv",
                                               r + "sub/g.ET",   r + "sub/h.ods"};
    // Only documents remain: both pdfs and the dot-folder's workbook are gone. "old.xls/g.xls" is
    // kept on its own extension.
    EXPECT_EQ(paths(ws.queryDocuments), expected);
    for (const DocumentRow& row : ws.queryDocuments.rows()) EXPECT_TRUE(row.checked);
    // The second add, given "root/", yields the same eight rows. Paths reached through the
    // trailing slash are recognised as already listed, not added as "//" variants.
    addFolderToList(ws, ws.queryDocuments, port);
    EXPECT_EQ(paths(ws.queryDocuments), expected);
    // The command clears the busy state before it returns.
    EXPECT_FALSE(ws.isBusy());
    // Cancelled: nothing added.
    addFolderToList(ws, ws.sourceDocuments, port);
    EXPECT_EQ(ws.sourceDocuments.rowCount(), 0);
}

TEST(DocumentLists, AppendPathsSkipsListedAndRepeatedPathsAndChecksEveryRow) {
    DocumentList list;
    list.append("/a.xls");
    list.setChecked(0, false);
    // "/a.xls" is already listed and the second "/b.xls" repeats the first, so only two are added.
    // "/A.XLS" counts as new because it differs in case.
    EXPECT_EQ(AppendPaths(list, {"/a.xls", "/b.xls", "/b.xls", "/A.XLS"}), 2);
    EXPECT_EQ(paths(list), (std::vector<std::string>{"/a.xls", "/b.xls", "/A.XLS"}));
    // This includes the row that was unchecked beforehand: appending re-checks every row, not only
    // the new ones.
    for (const DocumentRow& row : list.rows()) EXPECT_TRUE(row.checked);
}

TEST(DocumentLists, AddFilesUsesTheMultiSelectDialog) {
    Workspace ws;
    RecordingPort port;
    ws.sourceDocuments.append("/d/1.xls");
    // The first answer holds two paths separated by a newline, as the multi-select dialog returns
    // them. "/d/1.xls" is already listed, so one row is added. The nullopt answer is the cancelled
    // dialog.
    port.dialogAnswers = {std::string("/d/1.xls\n/d/2.xlsx"), std::nullopt};
    addFilesToList(ws, ws.sourceDocuments, port);
    EXPECT_EQ(paths(ws.sourceDocuments), (std::vector<std::string>{"/d/1.xls", "/d/2.xlsx"}));
    addFilesToList(ws, ws.sourceDocuments, port);  // cancelled
    EXPECT_EQ(ws.sourceDocuments.rowCount(), 2);
    ASSERT_EQ(port.dialogs.size(), 2u);
    const FileDialogRequest& r = port.dialogs[0].request;
    EXPECT_EQ(port.dialogs[0].kind, RecordingPort::DialogCall::OpenMany);
    EXPECT_EQ(r.title, "请选择文件");
    // The first filter takes every readable kind; each caption shows its patterns.
    std::vector<std::string> filters;
    // Description and pattern are joined with "|", so the whole filter list compares as a single
    // vector.
    for (const FileFilter& f : r.filters) filters.push_back(f.description + "|" + f.pattern);
    EXPECT_EQ(filters, (std::vector<std::string>{
                           "所有能读取的文档 (*.xls *.xlsx *.xlsm *.xlsb *.mdb *.accdb *.et *.ett *.ods *.fods *.csv *.tsv *.txt)|*.xls *.xlsx *.xlsm *.xlsb *.mdb *.accdb *.et *.ett *.ods *.fods *.csv *.tsv *.txt",
                           "Excel 工作簿 (*.xls *.xlsx *.xlsm *.xlsb)|*.xls *.xlsx *.xlsm *.xlsb",
                           "Access 数据库 (*.mdb *.accdb)|*.mdb *.accdb",
                           "WPS 表格 (*.et *.ett)|*.et *.ett",
                           "OpenDocument 表格 (*.ods *.fods)|*.ods *.fods",
                           "文本名单 (*.csv *.tsv *.txt)|*.csv *.tsv *.txt",
                       }));
}

// A name typed in the dialog outside its filter: listed when its kind is
// readable, otherwise refused with one message naming every such file.
TEST(DocumentLists, AddFilesTakesReadableKindsAndNamesTheOthers) {
    struct Case {
        bool keywordList;
        std::string chosen;
        std::vector<std::string> listed;
        std::string refused;  // "" for no message
    } cases[] = {
        {false, "/d/a.xls\n/d/b.MDB\n/d/c.xlsm", {"/d/a.xls", "/d/b.MDB", "/d/c.xlsm"}, ""},
        {false, "/d/a.xls\n/d/说明.doc\n/d/b.accdb\n/d/x.xls.bak", {"/d/a.xls", "/d/b.accdb"},
         "\n/d/说明.doc\n/d/x.xls.bak\n\n能添加的文档：Excel 工作簿（.xls、.xlsx、.xlsm、.xlsb）、Access 数据库（.mdb、.accdb）、"
         "WPS 表格（.et、.ett）、OpenDocument 表格（.ods、.fods）、文本名单（.csv、.tsv、.txt）"},
        {true, "/d/a.XLS\n/d/库.mdb", {"/d/a.XLS"}, "\n/d/库.mdb\n\n能添加的文档：Excel 工作簿（.xls、.xlsx、.xlsm）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        Workspace ws;
        RecordingPort port;
        port.dialogAnswers = {c.chosen};
        // The keyword list has its own command, which takes no list argument. Its refusal text
        // names only .xls, .xlsx and .xlsm, so "库.mdb" is refused there although the source list
        // accepts .mdb.
        DocumentList& list = c.keywordList ? ws.keywordFiles : ws.sourceDocuments;
        if (c.keywordList)
            addFilesToKeywordList(ws, port);
        else
            addFilesToList(ws, list, port);
        EXPECT_EQ(paths(list), c.listed);
        if (c.refused.empty()) {
            EXPECT_TRUE(port.messages.empty());
        } else {
            ASSERT_EQ(port.messages.size(), 1u);
            // messageLines renders a message as title, "|", text. The refused part starts with a
            // newline, has one path per line, then a blank line and the accepted kinds.
            EXPECT_EQ(port.messageLines()[0], "温馨提示|以下文件不是能读取的文档，没有添加：" + c.refused);
        }
    }
}

TEST(DocumentLists, DeleteSelectedRemovesTheCurrentRowOnly) {
    Workspace ws;
    DocumentList& list = ws.queryDocuments;
    AppendPaths(list, {"/1.xls", "/2.xls", "/3.xls", "/4.xls"});
    // With no current row, deleting does nothing.
    deleteSelectedFile(ws, list);  // no current row
    EXPECT_EQ(list.rowCount(), 4);
    list.setCurrentRow(2);  // the third data row
    deleteSelectedFile(ws, list);
    EXPECT_EQ(paths(list), (std::vector<std::string>{"/1.xls", "/2.xls", "/4.xls"}));
    // After the third row is removed, the current index stays at 2, which now points at "/4.xls".
    EXPECT_EQ(list.currentRow(), 2);
    clearList(ws, list);
    EXPECT_EQ(list.rowCount(), 0);
    // The revision counter shows whether the list changed. Clearing a list that is already empty
    // must leave it alone, so watchers see no change.
    const uint64_t revision = list.revision();
    clearList(ws, list);  // only the header row: nothing happens
    EXPECT_EQ(list.revision(), revision);
}

TEST(DocumentLists, CommandsRefuseWhileALongOperationRuns) {
    Workspace ws;
    RecordingPort port;
    AppendPaths(ws.queryDocuments, {"/1.xls", "/2.xls"});
    ws.queryDocuments.setCurrentRow(0);
    // With batchRunning set, every list command returns before it opens a dialog or touches a row.
    ws.batchRunning = true;
    // Answers are queued so that "/3.xls" would be added if a command went ahead. The empty dialog
    // record and the unchanged rows show that none did.
    port.dialogAnswers = {std::string("/3.xls"), std::string("/3.xls")};
    addFilesToList(ws, ws.queryDocuments, port);
    addFolderToList(ws, ws.queryDocuments, port);
    deleteSelectedFile(ws, ws.queryDocuments);
    clearList(ws, ws.queryDocuments);
    EXPECT_TRUE(port.dialogs.empty());
    EXPECT_EQ(paths(ws.queryDocuments), (std::vector<std::string>{"/1.xls", "/2.xls"}));
}

TEST(MultiDocumentMode, SwitchesTheControlsAndThePanel) {
    Workspace ws;
    // As the window opens.
    EXPECT_FALSE(ws.multiDocButton.enabled);
    EXPECT_FALSE(ws.batchButton.enabled);
    EXPECT_FALSE(ws.summary1toN.enabled);
    EXPECT_FALSE(ws.autoNaming.enabled);
    EXPECT_TRUE(ws.resultTabsVisible);
    EXPECT_FALSE(ws.multiDocPanelVisible);
    EXPECT_EQ(ws.multiDocButton.caption, "添加多文档");
    EXPECT_EQ(ws.batchButton.caption, "自动比对");

    // One document is listed before switching, so the later row count shows the lists keep their
    // contents through the mode change.
    AppendPaths(ws.queryDocuments, {"/1.xls"});
    // Switching on enables the four multi-document controls and disables the run and deep buttons.
    setMultiDocumentMode(ws, true);
    EXPECT_TRUE(ws.multiDocButton.enabled && ws.batchButton.enabled && ws.summary1toN.enabled &&
                ws.autoNaming.enabled);
    EXPECT_FALSE(ws.runButton.enabled || ws.deepButton.enabled);

    // Swapping hides the result tabs, shows the panel and sets the button caption to "返回设置".
    swapMultiDocumentPanel(ws);
    EXPECT_EQ(ws.multiDocButton.caption, "返回设置");
    EXPECT_FALSE(ws.resultTabsVisible);
    EXPECT_TRUE(ws.multiDocPanelVisible);
    // Both boxes are ticked so that switching off can be seen clearing them as well as disabling
    // them.
    ws.summary1toN.checked = ws.autoNaming.checked = true;

    // Unchecked while the panel shows: the result tabs come back.
    setMultiDocumentMode(ws, false);
    EXPECT_EQ(ws.multiDocButton.caption, "添加多文档");
    EXPECT_TRUE(ws.resultTabsVisible);
    EXPECT_FALSE(ws.multiDocPanelVisible);
    EXPECT_FALSE(ws.summary1toN.checked || ws.summary1toN.enabled || ws.autoNaming.checked ||
                 ws.autoNaming.enabled || ws.multiDocButton.enabled || ws.batchButton.enabled);
    // Leaving the mode re-enables the run and deep buttons.
    EXPECT_TRUE(ws.runButton.enabled && ws.deepButton.enabled);
    EXPECT_EQ(ws.queryDocuments.rowCount(), 1);  // the lists keep their contents

    // The swap goes by the visibility of the result tabs, not the caption.
    ws.multiDocButton.caption = "返回设置";
    // The tabs are visible, so the swap shows the panel even though the caption was already set by
    // hand.
    swapMultiDocumentPanel(ws);
    EXPECT_FALSE(ws.resultTabsVisible);
    EXPECT_EQ(ws.multiDocButton.caption, "返回设置");
}

}  // namespace
}  // namespace corrivo
