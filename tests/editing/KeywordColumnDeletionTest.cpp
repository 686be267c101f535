// SPDX-License-Identifier: GPL-3.0-or-later
// The keyword rules, the safe save around the engines, and the operation on
// the workspace.
#include "editing/KeywordColumnDeletion.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "CaseScript.h"
#include "engine/Workspace.h"
#include "support/RecordingPort.h"
#include "support/TempDir.h"

namespace corrivo::editing {
namespace {

using corrivo::testing::makeCase;
using corrivo::testing::RecordingPort;
using corrivo::testing::TempDir;
using Outcome = FileReport::Outcome;

// Reads the whole file in binary mode, so saved bytes compare exactly against the original; a file
// that cannot be opened reads as an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(KeywordText, NormalisesAndSplits) {
    struct Case {
        const char* text;
        const char* normalised;
        std::vector<std::string> keywords;
    };
    const Case cases[] = {
        {"姓名，电话", "姓名,电话", {"姓名", "电话"}},
        {" 姓 名 , 电　话 ", "姓名,电话", {"姓名", "电话"}},
        {",,姓名,,", ",,姓名,,", {"姓名"}},
        {"，,，", ",,,", {}},
        {"   ", "", {}},
        {"Name,name", "Name,name", {"Name", "name"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normaliseKeywordText(c.text), c.normalised) << c.text;
        // Splitting is always given the normalised text, so each case checks both steps in the
        // order they are chained.
        EXPECT_EQ(splitKeywords(normaliseKeywordText(c.text)), c.keywords) << c.text;
    }
}

TEST(KeywordText, HeaderMatchesWhenItHoldsAKeywordSpacesRemoved) {
    const std::vector<std::string> keywords = {"姓名", "Tel"};
    struct Case {
        const char* header;
        bool goes;
    };
    const Case cases[] = {
        {"姓名", true},  {"姓 名", true}, {"员工姓名", true}, {"姓　名（全称）", true}, {"Tel.", true},
        {"tel", false},  {"姓", false},   {"", false},        {"地址", false},
    };
    for (const Case& c : cases) EXPECT_EQ(headerHasKeyword(c.header, keywords), c.goes) << c.header;
    EXPECT_FALSE(headerHasKeyword("anything", {}));
}

// Each test gets a fresh directory holding book.xlsx built from the "basic" case, with its
// original bytes kept so untouched() can compare byte for byte after a refused or failed run.
class SafeSave : public ::testing::Test {
protected:
    void SetUp() override {
        work = dir / "book.xlsx";
        makeCase("basic", work);
        original = readAll(work);
    }
    FileReport run(const std::string& path) { return deleteKeywordColumnsInFile(path, {"电话"}, nullptr); }
    bool untouched() const { return readAll(work) == original; }

    TempDir dir;
    std::string work, original;
};

// The three lock names are the ".~lock.<name>#" form, "~$" before the full name, and "~$" before
// the name without its first two characters. Each one alone makes the run refuse, and the reason
// names the lock found. With every lock gone, the same workbook is changed.
TEST_F(SafeSave, RefusesWorkbookAnotherProgramHasOpen) {
    for (const std::string lock : {".~lock.book.xlsx#", "~$book.xlsx", "~$ok.xlsx"}) {
        corrivo::testing::writeFile(dir / lock, "x");
        const FileReport report = run(work);
        EXPECT_EQ(report.outcome, Outcome::Refused) << lock;
        EXPECT_NE(report.reason.find(lock), std::string::npos) << report.reason;
        EXPECT_TRUE(untouched());
        // The lock is removed before the next case, so each case is refused for exactly one lock.
        std::filesystem::remove(dir / lock);
    }
    EXPECT_EQ(run(work).outcome, Outcome::Changed);
}

// The workbook sits behind a symbolic link with mode 0640. The run must rewrite the target, leave
// the link a link, and keep the target's permission bits.
TEST_F(SafeSave, FollowsASymbolicLinkAndKeepsPermissions) {
    std::filesystem::create_directory(dir / "real");
    const std::string real = dir / "real/data.xlsx";
    std::filesystem::rename(work, real);
    chmod(real.c_str(), 0640);
    const std::string link = dir / "link.xlsx";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);

    ASSERT_EQ(run(link).outcome, Outcome::Changed);
    struct stat st {};
    // lstat looks at the link itself; stat follows it to the real file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(readAll(real), original);
}

TEST_F(SafeSave, KeepsTheOwner) {
    // Only root can hand a file to other ids, so otherwise the test is skipped. As root, the
    // replaced workbook must keep uid 4321 and gid 4322.
    if (geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
    ASSERT_EQ(chown(work.c_str(), 4321, 4322), 0);
    ASSERT_EQ(run(work).outcome, Outcome::Changed);
    struct stat st {};
    ASSERT_EQ(stat(work.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
}

// With mode 0444, a run that would delete a column fails with a reason containing "只读" and leaves
// the bytes unchanged. A keyword matching no header gives Unchanged. Neither run leaves a
// temporary file in the folder.
TEST_F(SafeSave, ReadOnlyWorkbookFailsOnlyWhenAColumnWouldGo) {
    chmod(work.c_str(), 0444);
    const FileReport report = run(work);
    EXPECT_EQ(report.outcome, Outcome::Failed);
    EXPECT_NE(report.reason.find("只读"), std::string::npos) << report.reason;
    EXPECT_TRUE(untouched());
    EXPECT_EQ(deleteKeywordColumnsInFile(work, {"无此列"}, nullptr).outcome, Outcome::Unchanged);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"book.xlsx"});
}

// Another program saves the workbook while the run reads it (the port's
// first yield, inside the engine, appends to the file): the workbook it
// wrote stays, the run's result is not renamed over it.
TEST_F(SafeSave, WorkbookChangedDuringTheRunIsNotReplaced) {
    // The .xls copy checks that the same guard holds for the other engine.
    const std::string xls = dir / "book.xls";
    std::filesystem::copy_file(CORRIVO_SOURCE_DIR "/tests/editing/data/keyword_columns.xls", xls);
    for (const std::string& path : {work, xls}) {
        SCOPED_TRACE(path);
        RecordingPort port;
        int yields = 0;
        // Only the first yield appends, so the file changes exactly once, in the middle of the
        // run.
        port.onYield = [&](const Progress&) {
            if (yields++ == 0) std::ofstream(path, std::ios::binary | std::ios::app) << "saved by another program";
        };
        const std::string before = readAll(path);
        const FileReport report = deleteKeywordColumnsInFile(path, {"电话"}, &port);
        EXPECT_GT(yields, 0);
        EXPECT_EQ(report.outcome, Outcome::Failed);
        EXPECT_NE(report.reason.find("被其他程序修改"), std::string::npos) << report.reason;
        // The appended bytes are still there, so the run's result was not renamed over the newer
        // workbook.
        EXPECT_EQ(readAll(path), before + "saved by another program");
    }
    // A refused replacement leaves no temporary file behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"book.xls", "book.xlsx"}));
}

// Another program rewrites the workbook in place while the run reads it:
// the same bytes into the same file (same size, same inode), so only the
// modification time tells. It is set explicitly, a second or a single
// nanosecond later, so that the test does not hang on the clock's grain.
TEST_F(SafeSave, WorkbookRewrittenInPlaceWithTheSameSizeIsNotReplaced) {
    const std::string xls = dir / "book.xls";
    std::filesystem::copy_file(CORRIVO_SOURCE_DIR "/tests/editing/data/keyword_columns.xls", xls);
    struct Case {
        const char* what;
        // Each case moves the modification time by a fixed step away from the time read before the
        // run.
        long seconds, nanoseconds;
    } cases[] = {{"a second later", 1, 0}, {"a nanosecond later", 0, 1}};
    for (const std::string& path : {work, xls}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(path + ", " + c.what);
            const std::string before = readAll(path);
            struct stat old {};
            ASSERT_EQ(stat(path.c_str(), &old), 0);
            RecordingPort port;
            int yields = 0;
            timespec rewritten{};
            port.onYield = [&](const Progress&) {
                if (yields++ != 0) return;
                // Written over in place: no truncation, no new file.
                FILE* f = std::fopen(path.c_str(), "r+b");
                ASSERT_TRUE(f);
                std::fwrite(before.data(), 1, before.size(), f);
                std::fclose(f);
                rewritten = old.st_mtim;
                rewritten.tv_sec += c.seconds;
                rewritten.tv_nsec += c.nanoseconds;
                // Adding a nanosecond can reach a full second. In that case the time steps back
                // one nanosecond instead: 999999999 + 1 = 1000000000, minus 2 gives 999999998,
                // which is still a different time. The one-second case adds 0 ns, so it never
                // takes this branch.
                if (rewritten.tv_nsec >= 1000000000L) rewritten.tv_nsec -= 2 * c.nanoseconds;
                // The access time keeps its old value; only the modification time is set.
                const timespec times[2] = {old.st_atim, rewritten};
                ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            };
            const FileReport report = deleteKeywordColumnsInFile(path, {"电话"}, &port);
            EXPECT_GT(yields, 0);
            struct stat now {};
            ASSERT_EQ(stat(path.c_str(), &now), 0);
            // The checks show that inode and size are unchanged and only the modification time
            // moved. The run must therefore compare modification times to the nanosecond to notice
            // the rewrite.
            EXPECT_EQ(now.st_ino, old.st_ino);
            EXPECT_EQ(now.st_size, old.st_size);
            EXPECT_EQ(now.st_mtim.tv_sec, rewritten.tv_sec);
            EXPECT_EQ(now.st_mtim.tv_nsec, rewritten.tv_nsec);
            EXPECT_EQ(report.outcome, Outcome::Failed);
            EXPECT_NE(report.reason.find("被其他程序修改"), std::string::npos) << report.reason;
            EXPECT_EQ(readAll(path), before);
        }
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"book.xls", "book.xlsx"}));
}

// A second hard link to the workbook makes the run refuse with a reason naming "硬链接", and neither
// name's content changes.
TEST_F(SafeSave, LeavesAFileWithOtherHardLinksAlone) {
    ASSERT_EQ(link(work.c_str(), (dir / "other.xlsx").c_str()), 0);
    const FileReport report = run(work);
    EXPECT_EQ(report.outcome, Outcome::Refused);
    EXPECT_NE(report.reason.find("硬链接"), std::string::npos);
    EXPECT_TRUE(untouched());
}

// Content that is not a zip package, a truncated package, an empty file, or real workbook bytes
// under an unaccepted extension: each fails with a reason and is never written.
TEST_F(SafeSave, NeverWritesAFileThatIsNotAWorkbook) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"text.xlsx", "just some text, not a zip package"},
        {"truncated.xlsm", original.substr(0, original.size() / 2)},
        {"empty.xlsx", ""},
        {"notes.txt", original},
        {"book.ods", original},
    };
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        corrivo::testing::writeFile(path, c.bytes);
        const FileReport report = run(path);
        EXPECT_EQ(report.outcome, Outcome::Failed) << c.name;
        EXPECT_FALSE(report.reason.empty()) << c.name;
        EXPECT_EQ(readAll(path), c.bytes) << c.name;
    }
    // The kinds that are read but never rewritten are named as not supported.
    const std::pair<const char*, const char*> readOnly[] = {{"名单.csv", ".csv"}, {"w.ET", ".et"}, {"o.ods", ".ods"}};
    for (const auto& [name, ext] : readOnly) {
        const std::string path = dir / name;
        corrivo::testing::writeFile(path, original);
        const FileReport report = run(path);
        EXPECT_EQ(report.outcome, Outcome::Failed) << name;
        EXPECT_EQ(report.reason, std::string("不支持删除 ") + ext + " 文件中的列（只处理 .xls、.xlsx 和 .xlsm 文件）");
        EXPECT_EQ(readAll(path), original) << name;
    }
    // Upper-case extensions are workbooks all the same.
    const std::string upper = dir / "BOOK2.XLSX";
    std::filesystem::copy_file(work, upper);
    EXPECT_EQ(run(upper).outcome, Outcome::Changed);
}

// The child process runs the deletion and kills itself with SIGKILL as soon as progress reports
// the replace step, so none of its cleanup code can run. The parent then checks that the workbook
// is intact.
TEST_F(SafeSave, KilledJustBeforeTheRenameLeavesTheOriginal) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordingPort port;
        port.onYield = [](const Progress& p) {
            if (std::string_view(p.what) == "正在替换原文件") raise(SIGKILL);
        };
        deleteKeywordColumnsInFile(work, {"电话"}, &port);
        // This line is reached only if the replace step never arrives; the parent's WIFSIGNALED
        // check then fails.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_TRUE(untouched());
    // Whatever was left behind is hidden beside it, never under the final name.
    for (const std::string& e : dir.entries()) {
        if (e != "book.xlsx") {
            EXPECT_EQ(e.rfind(".book.xlsx.corrivo-", 0), 0u) << e;
        }
    }
}

class KeywordRun : public ::testing::Test {
protected:
    Workspace ws;
    RecordingPort port;
    TempDir dir;
};

// Each case uses its own workspace and port, so the message counts do not pile up. Blank keywords
// or an empty file list give the first message, and keywords that are only commas give the second.
// Only the comma case rewrites the box, with its normalised text ",,,". The running flag is
// cleared after every refusal.
TEST_F(KeywordRun, CheckMessages) {
    struct Case {
        const char* text;
        bool withFile;
        const char* message;
        const char* leftInBox;
    };
    const Case cases[] = {
        {"   ", true, "处理表头关键字为空或未添加需要处理的表", "   "},
        {"姓名", false, "处理表头关键字为空或未添加需要处理的表", "姓名"},
        {" ，, ，", true, "处理表头关键字添加错误", ",,,"},
    };
    for (const Case& c : cases) {
        Workspace w;
        RecordingPort p;
        w.keywordText.text = c.text;
        if (c.withFile) w.keywordFiles.append(dir / "missing.xlsx");
        runKeywordDeletion(w, p);
        ASSERT_EQ(p.messages.size(), 1u) << c.text;
        EXPECT_EQ(p.messages[0].title, "温馨提示");
        EXPECT_EQ(p.messages[0].text, c.message);
        EXPECT_EQ(p.messages[0].icon, MessageIcon::Critical);
        EXPECT_EQ(w.keywordText.text, c.leftInBox);
        EXPECT_FALSE(w.keywordDeletionRunning);
    }
}

// One workbook has keyword columns, one holds a table on sheet "数据", one has none, and one path
// does not exist. The keyword box is rewritten to its normalised form. The final warning names
// each file left untouched and counts the deleted columns per sheet for the changed one.
TEST_F(KeywordRun, RunsOverTheListAndNamesWhatWasLeftUntouched) {
    const std::string good = dir / "good.xlsx", table = dir / "table.xlsx", none = dir / "none.xlsx";
    makeCase("basic", good);
    makeCase("table", table);
    makeCase("headers", none);
    ws.keywordText.text = "电 话，备注";
    for (const auto& p : {good, table, none}) ws.keywordFiles.append(p);
    ws.keywordFiles.append(dir / "gone.xls");
    bool busyDuringRun = false;
    // The flag is OR-ed over every yield, so a single yield seen while running is enough.
    port.onYield = [&](const Progress&) { busyDuringRun = busyDuringRun || ws.keywordDeletionRunning; };

    runKeywordDeletion(ws, port);
    EXPECT_EQ(ws.keywordText.text, "电话,备注");
    EXPECT_TRUE(busyDuringRun);
    EXPECT_FALSE(ws.keywordDeletionRunning);
    ASSERT_EQ(port.messages.size(), 2u);  // the question first, answered Yes
    EXPECT_EQ(port.reports.size(), 1u);  // a report: the window shows a long one in a scrolling dialog
    const Message& m = port.messages[1];
    EXPECT_EQ(m.title, "温馨提示");
    EXPECT_EQ(m.icon, MessageIcon::Warning);
    EXPECT_NE(m.text.find(table + "：工作表“数据”含有表格"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find(dir / "gone.xls"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find(good + "：删除 3 列（Sheet1 2 列，Sheet2 1 列）"), std::string::npos) << m.text;
}

TEST_F(KeywordRun, AllHandledGivesTheCompletionMessage) {
    makeCase("basic", dir / "a.xlsx");
    ws.keywordText.text = "电话";
    ws.keywordFiles.append(dir / "a.xlsx");
    runKeywordDeletion(ws, port);
    ASSERT_EQ(port.messages.size(), 2u);
    EXPECT_EQ(port.messages[1].icon, MessageIcon::Information);
    // rfind at position 0 checks that the message starts with the completion text.
    EXPECT_EQ(port.messages[1].text.rfind("所有加入的文档的所有添加的含关键字的列处理完成！", 0), 0u);
}

// The workbooks are rewritten in place: one Yes/No question comes first,
// naming how many checked workbooks and the keywords; No changes no file.
TEST_F(KeywordRun, AsksOnceBeforeRewritingTheWorkbooks) {
    makeCase("basic", dir / "a.xlsx");
    makeCase("basic", dir / "b.xlsx");
    makeCase("basic", dir / "c.xlsx");
    const std::string before = readAll(dir / "a.xlsx"), beforeC = readAll(dir / "c.xlsx");
    ws.keywordText.text = "电话，备注";
    for (const char* name : {"a.xlsx", "b.xlsx", "c.xlsx"}) ws.keywordFiles.append(dir / name);
    // Index 2 is c.xlsx.
    ws.keywordFiles.setChecked(2, false);  // unchecked: not counted, not touched

    // The port answers questions from this queue, so the first run is told No.
    port.answers = {Answer::No};
    runKeywordDeletion(ws, port);
    ASSERT_EQ(port.messages.size(), 1u);
    const Message& question = port.messages[0];
    EXPECT_EQ(question.title, "温馨提示");
    // The question counts 2 workbooks because c.xlsx is unchecked, and it quotes the keywords in
    // normalised form.
    EXPECT_EQ(question.text, "将在 2 个工作簿中删除表头含关键字“电话,备注”的列，并直接保存回原文件，无法撤销。\r\n确定要继续吗？");
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(question.icon, MessageIcon::Question);
    EXPECT_EQ(question.kind, MessageKind::Question);
    EXPECT_TRUE(readAll(dir / "a.xlsx") == before);
    EXPECT_FALSE(ws.keywordDeletionRunning);

    // Clearing the messages lets the second run be counted from zero.
    port.messages.clear();
    port.answers = {Answer::Yes};
    runKeywordDeletion(ws, port);
    ASSERT_EQ(port.messages.size(), 2u);  // the question once, then the report
    EXPECT_EQ(port.messages[0].kind, MessageKind::Question);
    EXPECT_TRUE(readAll(dir / "a.xlsx") != before);
    EXPECT_TRUE(readAll(dir / "c.xlsx") == beforeC);
}

// With the running flag already set, the call returns before any message, including the question.
TEST_F(KeywordRun, DoesNothingWhileAnotherRunIsGoingOn) {
    ws.keywordText.text = "电话";
    ws.keywordFiles.append(dir / "a.xlsx");
    ws.keywordDeletionRunning = true;
    runKeywordDeletion(ws, port);
    EXPECT_TRUE(port.messages.empty());
}

// The stop flag is set once progress for the deletion step reports one file done. It is checked
// before the next file starts, so only a.xlsx is reported (and changed), b.xlsx keeps its bytes,
// and the report is marked stopped.
TEST_F(KeywordRun, StopRequestEndsTheRunBetweenFiles) {
    makeCase("basic", dir / "a.xlsx");
    makeCase("basic", dir / "b.xlsx");
    const std::string before = readAll(dir / "b.xlsx");
    std::vector<std::string> paths = {dir / "a.xlsx", dir / "b.xlsx"};
    bool stop = false;
    port.onYield = [&](const Progress& p) {
        if (std::string_view(p.what) == "正在删除关键字列" && p.done == 1) stop = true;
    };
    const DeletionReport report = deleteKeywordColumns(paths, {"电话"}, port, &stop);
    EXPECT_TRUE(report.stopped);
    ASSERT_EQ(report.files.size(), 1u);
    EXPECT_EQ(report.files[0].outcome, Outcome::Changed);
    EXPECT_EQ(readAll(dir / "b.xlsx"), before);
}

}  // namespace
}  // namespace corrivo::editing
