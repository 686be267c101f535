// SPDX-License-Identifier: GPL-3.0-or-later
// The download-manager check over a fake /proc tree: nothing real is
// signalled.
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fstream>
#include <sys/stat.h>

#include "shell/ProcessCheck.h"
#include "shell/QtPort.h"

using namespace corrivo;
using namespace corrivo::shell;

// Runs ProcessCheck against a temporary folder laid out like /proc, with numbered folders that
// each hold a comm file. sendSignal is replaced so that signals are only recorded, never sent.
// init builds a fresh tree before every test: two processes whose names differ only in case, plus
// unrelated ones. Each test sets the QtPort's answer to the question, then checks the PID that run
// returns, the signals recorded and the messages shown. The tree is created by the test's own
// user, so check.user decides whether any of it counts.
class ProcessCheckTest : public QObject {
    Q_OBJECT

    QTemporaryDir* root = nullptr;
    // Each PID and signal given to sendSignal, in call order; init empties it.
    std::vector<std::pair<pid_t, int>> signalled;
    ProcessCheck check;

    void process(int pid, const char* name) {
        const std::string dir = root->path().toStdString() + "/" + std::to_string(pid);
        mkdir(dir.c_str(), 0755);
        std::ofstream(dir + "/comm") << name << "\n";
    }
    QtPort answering(Answer answer) {
        QtPort port;
        port.messageAnswerer = [answer](const Message&) { return answer; };
        return port;
    }

private slots:
    void init() {
        root = new QTemporaryDir;
        signalled.clear();
        check.procRoot = root->path().toStdString();
        check.user = getuid();
        check.sendSignal = [this](pid_t pid, int sig) {
            signalled.emplace_back(pid, sig);
            return 0;
        };
        process(1, "systemd");
        process(4100, "thunder.EXE");
        process(377, "THUNDER.exe");
        process(52, "bash");
        // A folder whose name is no number, as real /proc has, which the scan must pass over.
        mkdir((root->path().toStdString() + "/self").c_str(), 0755);
    }
    void cleanup() { delete root; }

    void yesEndsOnlyTheLowestMatchingPid() {
        QtPort port = answering(Answer::Yes);
        // 377 and 4100 both match, differing only in case; only the lower PID, 377, gets SIGTERM.
        QCOMPARE(check.run(port), std::optional<pid_t>(377));
        QCOMPARE(signalled, (std::vector<std::pair<pid_t, int>>{{377, SIGTERM}}));
        QCOMPARE(port.messages.size(), size_t(1));
        QCOMPARE(port.messages[0].title, std::string("温馨提示"));
        QCOMPARE(port.messages[0].text, std::string("系统中迅雷已开启，将影响程序正确操作，请问是否关闭迅雷？"));
        QCOMPARE(port.messages[0].buttons, MessageButtons::YesNo);
    }

    void noEndsNothing() {
        QtPort port = answering(Answer::No);
        QCOMPARE(check.run(port), std::nullopt);
        QVERIFY(signalled.empty());
    }

    void withoutAMatchNothingIsAsked() {
        // Process 1's folder holds only a comm file, so this root has no process folders at all.
        check.procRoot = root->path().toStdString() + "/1";  // no numeric folders below
        QtPort port = answering(Answer::Yes);
        QCOMPARE(check.run(port), std::nullopt);
        QVERIFY(port.messages.empty());
        check.procRoot = "/no/such/proc";
        QCOMPARE(check.run(port), std::nullopt);
        QVERIFY(port.messages.empty());
    }

    void otherUsersProcessesAreLeftAlone() {
        // The fake folders belong to the running user, so another uid makes none of them count.
        check.user = getuid() + 1;
        QtPort port = answering(Answer::Yes);
        QCOMPARE(check.run(port), std::nullopt);
        QVERIFY(port.messages.empty());
        QVERIFY(signalled.empty());
    }

    void yesLooksAgainAtTheProcesses() {
        // The answer comes while process 377 ends and its PID goes to another program.
        QtPort port;
        port.messageAnswerer = [this](const Message&) {
            std::ofstream(root->path().toStdString() + "/377/comm") << "editor\n";
            return Answer::Yes;
        };
        // The processes are read again after Yes: 377 now reads "editor", so the remaining match,
        // 4100, is ended.
        QCOMPARE(check.run(port), std::optional<pid_t>(4100));
        QCOMPARE(signalled, (std::vector<std::pair<pid_t, int>>{{4100, SIGTERM}}));
    }

    void namesCompareIgnoringCaseOnly() {
        QVERIFY(sameNameIgnoringCase("thunder.exe", "Thunder.exe"));
        QVERIFY(!sameNameIgnoringCase("Thunder.ex", "Thunder.exe"));
        // A trailing space is a real difference; only letter case is ignored.
        QVERIFY(!sameNameIgnoringCase("Thunder.exe ", "Thunder.exe"));
    }
};

QTEST_MAIN(ProcessCheckTest)
#include "ProcessCheckTest.moc"
