/*
 * Tests InterpreterSearch, which tries candidate interpreters in order and reports the first that
 * passes, and the probe script run through ProcessSlot. Fake interpreters are shell scripts, and
 * their exit status and output decide the result. Each test spins the shared event loop until
 * finished arrives. The probe tests run /usr/bin/python3 with the probe arguments and an
 * environment whose temp and cache folders point at a temporary directory. They collect every
 * output line and check the pass tag, the messages and the exit code.
 */
#include "EventLoop.h"
#include "training/InterpreterSearch.h"
#include "training/InterpreterInvocation.h"
#include "training/LineProtocol.h"
#include "training/ProcessSlot.h"
#include "training/TrainingScripts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace {

// An executable shell script standing in for an interpreter.
QString fakeInterpreter(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    // The script needs owner execute permission to be run directly as a program.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Returns the path sent with finished, which is empty when no candidate passes. An unset optional
// means finished did not arrive before the spin timeout.
std::optional<QString> search(const QStringList &candidates)
{
    testApplication();
    InterpreterSearch finder;
    std::optional<QString> found;
    // Connecting before start catches finished even if it is emitted during start.
    QObject::connect(&finder, &InterpreterSearch::finished, [&found](const QString &path) { found = path; });
    finder.start(candidates);
    spinUntil([&] { return found.has_value(); });
    return found;
}

TEST(InterpreterSearch, TakesTheFirstInterpreterThatImportsThePackages)
{
    QTemporaryDir dir;
    const QString failing = fakeInterpreter(dir, "no-torch", "exit 1");
    const QString passing = fakeInterpreter(dir, "fake-ok", "exit 0");
    struct Case {
        const char *name;
        QStringList candidates;
        QString expected;
    };
    // A missing file and a script that exits 1 are skipped. This case expects /usr/bin/python3 to
    // pass on the test machine, and a later passing candidate is never reached.
    const Case cases[] = {
        {"missing, failing, then the system python", {dir.filePath("missing"), failing, "/usr/bin/python3", passing},
         "/usr/bin/python3"},
        {"first one wins", {passing, "/usr/bin/python3"}, passing},
        {"none usable", {failing, dir.filePath("missing")}, ""},
        {"no candidates", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> found = search(c.candidates);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, c.expected);
    }
}

TEST(InterpreterSearch, ReportsWhetherTorchSeesCuda)
{
    QTemporaryDir dir;
    struct Case {
        const char *body;
        bool cuda;
    };
    // Only an output line "cuda=1" makes cudaAvailable true; "cuda=0" or no output leaves it
    // false.
    const Case cases[] = {{"echo cuda=1", true}, {"echo cuda=0", false}, {"exit 0", false}};
    for (const Case &c : cases) {
        testApplication();
        InterpreterSearch finder;
        bool done = false;
        QObject::connect(&finder, &InterpreterSearch::finished, [&done](const QString &) { done = true; });
        finder.start({fakeInterpreter(dir, "fake", c.body)});
        spinUntil([&] { return done; });
        EXPECT_EQ(finder.cudaAvailable(), c.cuda) << c.body;
    }
}

TEST(InterpreterSearch, DefaultCandidatesEndWithTheSystemPython)
{
    const QStringList candidates = InterpreterSearch::defaultCandidates();
    ASSERT_FALSE(candidates.isEmpty());
    // The system python appears once and last, so it is tried only after every other candidate.
    EXPECT_EQ(candidates.last(), "/usr/bin/python3");
    EXPECT_EQ(candidates.count("/usr/bin/python3"), 1);
}

// The probe script as carried, run the way the Advanced training tab runs it.
QList<QByteArray> runProbe(const QString &target, ProcessEnd *end)
{
    testApplication();
    QTemporaryDir dir;
    ProcessSlot slot;
    QList<QByteArray> lines;
    std::optional<ProcessEnd> ended;
    QObject::connect(&slot, &ProcessSlot::lineReceived, [&lines](const QByteArray &line) { lines << line; });
    QObject::connect(&slot, &ProcessSlot::finished, [&ended](const ProcessEnd &e) { ended = e; });
    ProcessRun run;
    run.program = "/usr/bin/python3";
    run.arguments = probeArguments(probeScript(), target);
    run.workingDirectory = dir.path();
    // Temp and cache both point at the temporary directory, and the thread limit is off.
    run.environment = interpreterEnvironment(QProcessEnvironment::systemEnvironment(), dir.path(), dir.path(), false);
    run.watchdogMs = kWatchdogMs;
    slot.start(run);
    // The wait is capped at the same watchdog period given to the run.
    EXPECT_TRUE(spinUntil([&] { return ended.has_value(); }, kWatchdogMs));
    *end = ended.value_or(ProcessEnd());
    // Lines still buffered in remaining when the process ended are added after the lines already
    // received.
    QByteArray remaining = end->remaining;
    return lines + takeCompleteLines(remaining);
}

TEST(ProbeScript, PassesOnTheProcessor)
{
    ProcessEnd end;
    const QList<QByteArray> lines = runProbe("cpu", &end);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(end.exitCode, 0);
    // The last line must be the probe pass tag. The backend line, the synthetic step line and a
    // Loss line must appear among the output.
    EXPECT_TRUE(isPassLine(lines.last(), kProbePassTag));
    EXPECT_TRUE(lines.contains("Requested backend: CPU"));
    EXPECT_TRUE(lines.contains("Running synthetic CNN forward/backward/optimizer step on cpu"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QByteArray &l) { return l.startsWith("Loss: "); }));
}

TEST(ProbeScript, RefusesAnUnknownBackendAndMissingCuda)
{
    struct Case {
        const char *target;
        const char *message;
    };
    const Case cases[] = {{"gpu", "RuntimeError: Invalid backend: gpu"},
                          {"cuda", "RuntimeError: CUDA requested but unavailable; no CPU fallback."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        ProcessEnd end;
        const QList<QByteArray> lines = runProbe(c.target, &end);
        if (QString::fromLatin1(c.target) == "cuda" && lines.contains("CUDA available: True"))
            continue; // a machine with a GPU passes instead
        // Each refusal exits with code 1, prints the Python error line, and prints no pass tag on
        // any line.
        EXPECT_EQ(end.exitCode, 1);
        EXPECT_TRUE(lines.contains(c.message));
        EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const QByteArray &l) { return isPassLine(l, kProbePassTag); }));
    }
}

} // namespace
