/*
 * Runs short python3 scripts through a ProcessSlot and records what the slot reports on its three
 * signals: each complete output line, each error text and one final ProcessEnd. The helpers build
 * a ProcessRun, connect the recorders, start the slot and spin the event loop until the end
 * arrives. The checks cover how merged standard output and standard error are cut into lines,
 * endings by crash, watchdog and cancellation, a failed start, a second start while a run is busy,
 * the working directory and environment, and killing the child when the slot is destroyed.
 * takeCompleteLines is also tested on its own with in-memory buffers.
 */
#include "EventLoop.h"
#include "training/ProcessSlot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <optional>

namespace {

// Every run in these tests goes through the interpreter at this fixed path.
const QString kPython = QStringLiteral("/usr/bin/python3");

// One run of a slot with everything it reported.
struct Recorded {
    // Lines from lineReceived in arrival order, each without its newline byte.
    QList<QByteArray> lines;
    QStringList errors;
    // Stays empty until finished fires; the tests spin the event loop until it is set.
    std::optional<ProcessEnd> end;
};

// The -u flag keeps python unbuffered, so output reaches the slot as soon as it is written, which
// the piecewise-line case relies on. Callers that do not test the watchdog leave watchdogMs at 0.
ProcessRun pythonRun(const QString &script, int watchdogMs = 0)
{
    ProcessRun run;
    run.program = kPython;
    run.arguments = QStringList{QStringLiteral("-u"), QStringLiteral("-c"), script};
    run.workingDirectory = QDir::tempPath();
    // The child sees the test process's variables, and a test can insert more on top.
    run.environment = QProcessEnvironment::systemEnvironment();
    run.watchdogMs = watchdogMs;
    return run;
}

// The lambdas capture recorded by reference, so it must outlive every emission of the slot;
// callers keep both in the same scope.
void record(ProcessSlot &slot, Recorded &recorded)
{
    QObject::connect(&slot, &ProcessSlot::lineReceived, [&recorded](const QByteArray &line) { recorded.lines << line; });
    QObject::connect(&slot, &ProcessSlot::errorOccurred, [&recorded](const QString &text) { recorded.errors << text; });
    QObject::connect(&slot, &ProcessSlot::finished, [&recorded](const ProcessEnd &end) { recorded.end = end; });
}

// The slot must count as running right after start and as not running once finished has been seen,
// so the end is emitted only after the slot stops running.
Recorded runToEnd(const ProcessRun &run)
{
    testApplication();
    ProcessSlot slot;
    Recorded recorded;
    record(slot, recorded);
    slot.start(run);
    EXPECT_TRUE(slot.isRunning());
    // If the run never finishes, this check fails; callers then stop at their own assertion on
    // end.
    EXPECT_TRUE(spinUntil([&] { return recorded.end.has_value(); }));
    EXPECT_FALSE(slot.isRunning());
    return recorded;
}

// lines holds every complete line expected, remaining the unterminated tail expected after them,
// and exitCode the code of the normal exit.
struct OutputCase {
    const char *name;
    const char *script;
    QList<QByteArray> lines;
    QByteArray remaining;
    int exitCode;
};

TEST(ProcessSlot, CutsMergedOutputIntoLines)
{
    // Only '\n' cuts, so "a\r\nb\r\n" gives "a\r" and "b\r". "par", a 0.3 s pause, then "tial\n"
    // must still give the single line "partial", so a chunk is held until its newline comes. "err"
    // follows "out" because stdout is flushed first.
    const OutputCase cases[] = {
        {"protocol lines", "print('Epoch 1/2'); print('SNX_AUTO_PASS')", {"Epoch 1/2", "SNX_AUTO_PASS"}, "", 0},
        {"carriage returns stay in the line", "import sys; sys.stdout.write('a\\r\\nb\\r\\n')", {"a\r", "b\r"}, "", 0},
        {"tail without newline", "import sys; sys.stdout.write('one\\nSNX_PROBE_PASS')", {"one"}, "SNX_PROBE_PASS", 0},
        {"line written in pieces",
         "import sys, time; sys.stdout.write('par'); sys.stdout.flush(); time.sleep(0.3); sys.stdout.write('tial\\n')",
         {"partial"}, "", 0},
        {"standard error merged", "import sys; print('out', flush=True); sys.stderr.write('err\\n'); sys.exit(3)",
         {"out", "err"}, "", 3},
        {"empty lines kept", "print(); print('x')", {"", "x"}, "", 0},
    };
    for (const OutputCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Recorded recorded = runToEnd(pythonRun(QString::fromLatin1(c.script)));
        ASSERT_TRUE(recorded.end);
        // Lines that arrived with the end are still in `remaining`; together they are the whole output.
        QByteArray remaining = recorded.end->remaining;
        // Worked case "one\nSNX_PROBE_PASS": if "one" was signalled, remaining holds only the
        // tail; if everything came with the end, takeCompleteLines pulls "one" out of it. Either
        // way lines is {"one"} and the tail is left.
        QList<QByteArray> lines = recorded.lines + takeCompleteLines(remaining);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(remaining, c.remaining);
        EXPECT_TRUE(recorded.end->started);
        EXPECT_TRUE(recorded.end->normalExit);
        // sys.exit(3) is still a normal exit; only the exit code changes.
        EXPECT_EQ(recorded.end->exitCode, c.exitCode);
        EXPECT_TRUE(recorded.end->failureReason.isEmpty());
    }
}

TEST(ProcessSlot, CrashIsAnAbnormalExit)
{
    // os.abort ends python by a signal, which must show as an abnormal exit with no failure
    // reason.
    const Recorded recorded = runToEnd(pythonRun(QStringLiteral("import os; print('before'); os.abort()")));
    ASSERT_TRUE(recorded.end);
    EXPECT_FALSE(recorded.end->normalExit);
    EXPECT_TRUE(recorded.end->failureReason.isEmpty());
    EXPECT_EQ(recorded.errors.size(), 1); // the crash is reported, the end follows
}

TEST(ProcessSlot, WatchdogKillsAHangingRun)
{
    // The script sleeps 60 s, but the watchdog is 300 ms, so the watchdog must end the run well
    // inside the spin wait.
    const Recorded recorded = runToEnd(pythonRun(QStringLiteral("import time; print('waiting'); time.sleep(60)"), 300));
    ASSERT_TRUE(recorded.end);
    EXPECT_EQ(recorded.end->failureReason, QStringLiteral("Timed out (180 s)"));
    EXPECT_FALSE(recorded.end->normalExit);
}

TEST(ProcessSlot, WatchdogLeavesAQuickRunAlone)
{
    // A 20 s watchdog over a script that exits at once must leave no failure reason and exit code
    // 0.
    const Recorded recorded = runToEnd(pythonRun(QStringLiteral("print('done')"), 20000));
    ASSERT_TRUE(recorded.end);
    EXPECT_TRUE(recorded.end->failureReason.isEmpty());
    EXPECT_EQ(recorded.end->exitCode, 0);
}

TEST(ProcessSlot, StopCancelsTheRun)
{
    testApplication();
    ProcessSlot slot;
    Recorded recorded;
    record(slot, recorded);
    // Qt calls slots in connection order, so the recorder has already stored "started" when stop
    // is called, while the child sleeps.
    QObject::connect(&slot, &ProcessSlot::lineReceived, [&slot] { slot.stop(); });
    slot.start(pythonRun(QStringLiteral("import time; print('started'); time.sleep(60)")));
    ASSERT_TRUE(spinUntil([&] { return recorded.end.has_value(); }));
    // The child is stopped during its sleep, so only the line before it arrives.
    EXPECT_EQ(recorded.lines, QList<QByteArray>{"started"});
    EXPECT_EQ(recorded.end->failureReason, QStringLiteral("Cancelled"));
    EXPECT_FALSE(recorded.end->normalExit);
}

TEST(ProcessSlot, StartFailureEndsTheRunAtOnce)
{
    ProcessRun run = pythonRun(QString());
    run.program = QStringLiteral("/nonexistent/python3");
    // Going through runToEnd means the slot counts as running right after start even for a missing
    // program. The end, with started false, comes later from the event loop.
    const Recorded recorded = runToEnd(run);
    ASSERT_TRUE(recorded.end);
    // started false marks a child that never ran. normalExit and exitCode describe a child that
    // did run.
    EXPECT_FALSE(recorded.end->started);
    ASSERT_EQ(recorded.errors.size(), 1);
    EXPECT_FALSE(recorded.errors[0].isEmpty());
}

TEST(ProcessSlot, SecondStartWhileRunningIsIgnored)
{
    testApplication();
    ProcessSlot slot;
    Recorded recorded;
    record(slot, recorded);
    slot.start(pythonRun(QStringLiteral("print('first')")));
    // This start comes while the first run is still busy, so it must be dropped and only "first"
    // may appear.
    slot.start(pythonRun(QStringLiteral("print('second')")));
    ASSERT_TRUE(spinUntil([&] { return recorded.end.has_value(); }));
    // As in CutsMergedOutputIntoLines, lines still held in remaining are joined with the signalled
    // ones before comparing.
    QByteArray remaining = recorded.end->remaining;
    EXPECT_EQ(recorded.lines + takeCompleteLines(remaining), QList<QByteArray>{"first"});
}

TEST(ProcessSlot, RunsInTheGivenDirectoryAndEnvironment)
{
    QTemporaryDir dir;
    ProcessRun run = pythonRun(QStringLiteral("import os; print(os.getcwd()); print(os.environ['SNX_TEST_VALUE'])"));
    run.workingDirectory = dir.path();
    run.environment.insert(QStringLiteral("SNX_TEST_VALUE"), QStringLiteral("forty two"));
    const Recorded recorded = runToEnd(run);
    ASSERT_TRUE(recorded.end);
    QByteArray remaining = recorded.end->remaining;
    const QList<QByteArray> lines = recorded.lines + takeCompleteLines(remaining);
    ASSERT_EQ(lines.size(), 2);
    // Both paths are made canonical because the temporary directory may be reached through a
    // symbolic link, so the two paths can differ as text.
    EXPECT_EQ(QDir(QString::fromUtf8(lines[0])).canonicalPath(), QDir(dir.path()).canonicalPath());
    EXPECT_EQ(lines[1], QByteArray("forty two"));
}

TEST(ProcessSlot, DestroyingTheSlotKillsTheChild)
{
    testApplication();
    qint64 pid = 0;
    {
        ProcessSlot slot;
        Recorded recorded;
        record(slot, recorded);
        slot.start(pythonRun(QStringLiteral("import os, time; print(os.getpid()); time.sleep(60)")));
        ASSERT_TRUE(spinUntil([&] { return !recorded.lines.isEmpty(); }));
        pid = recorded.lines[0].toLongLong();
        ASSERT_GT(pid, 0);
        // kill with signal 0 sends nothing; it returns 0 only while a process with that id exists.
        ASSERT_EQ(::kill(pid_t(pid), 0), 0);
    }
    // The child was killed and reaped, so its process id is gone.
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

// An empty buffer gives no lines. "a\n\nb" gives "a" and an empty line and leaves "b". "x\r\ny\n"
// keeps the '\r' because only '\n' splits.
TEST(TakeCompleteLines, KeepsThePartialLine)
{
    struct Case {
        QByteArray buffer;
        QList<QByteArray> lines;
        QByteArray rest;
    };
    const Case cases[] = {
        {"", {}, ""},
        {"abc", {}, "abc"},
        {"a\n", {"a"}, ""},
        {"a\n\nb", {"a", ""}, "b"},
        {"x\r\ny\n", {"x\r", "y"}, ""},
    };
    for (const Case &c : cases) {
        QByteArray buffer = c.buffer;
        // The buffer is passed by reference and cut down to its unterminated rest, which the next
        // check compares.
        EXPECT_EQ(takeCompleteLines(buffer), c.lines) << c.buffer.constData();
        EXPECT_EQ(buffer, c.rest) << c.buffer.constData();
    }
}

} // namespace
