/*
 * Tests the pure helpers that prepare Python interpreter runs. They cover the environment built
 * from an inherited one, the diagnostics ProcessRun, and the argument lists for the probe, CNN
 * training, evaluation and automatic training. They also cover the checks on an interpreter path
 * and on a list of working folders. Each helper takes plain values and returns a result, so no
 * process is started here.
 */
#include "training/InterpreterInvocation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(InterpreterInvocation, EnvironmentEntries)
{
    // A hand-built environment keeps the expectations independent of the machine running the test.
    QProcessEnvironment inherited;
    inherited.insert("PATH", "/bin");
    inherited.insert("TMPDIR", "/elsewhere");
    inherited.insert("OMP_NUM_THREADS", "8");
    // In both thread modes PATH is kept, and the temp and cache variables point at the given
    // folders in native form. The thread variables depend only on the flag: with the limit,
    // OMP_NUM_THREADS changes from 8 to 3 and MKL_NUM_THREADS is added.
    for (const bool limit : {false, true}) {
        const QProcessEnvironment env = interpreterEnvironment(inherited, "/p/tmp", "/p/cache", limit);
        EXPECT_EQ(env.value("PATH"), "/bin");
        for (const char *name : {"TEMP", "TMP", "TMPDIR"})
            EXPECT_EQ(env.value(name), QDir::toNativeSeparators("/p/tmp")) << name;
        for (const char *name : {"TORCH_HOME", "XDG_CACHE_HOME", "CUDA_CACHE_PATH", "TORCHINDUCTOR_CACHE_DIR",
                                 "TRITON_CACHE_DIR"})
            EXPECT_EQ(env.value(name), QDir::toNativeSeparators("/p/cache")) << name;
        EXPECT_EQ(env.value("PYTHONDONTWRITEBYTECODE"), "1");
        EXPECT_EQ(env.value("PYTHONIOENCODING"), "utf-8");
        EXPECT_EQ(env.value("OMP_NUM_THREADS"), limit ? "3" : "8");
        EXPECT_EQ(env.contains("MKL_NUM_THREADS"), limit);
    }
}

TEST(InterpreterInvocation, DiagnosticsRun)
{
    const ProcessRun run = diagnosticsRun("/usr/bin/python3", {"-B", "x"}, "/p/tmp", "/p/cache");
    EXPECT_EQ(run.program, "/usr/bin/python3");
    EXPECT_EQ(run.arguments, (QStringList{"-B", "x"}));
    EXPECT_EQ(run.workingDirectory, "/p/tmp");
    EXPECT_EQ(run.environment.value("TMPDIR"), QDir::toNativeSeparators("/p/tmp"));
    EXPECT_EQ(run.environment.value("TORCH_HOME"), QDir::toNativeSeparators("/p/cache"));
    // MKL_NUM_THREADS is expected to equal the system value, so the diagnostics run takes the
    // system environment without the thread limit.
    EXPECT_EQ(run.environment.value("MKL_NUM_THREADS"), QProcessEnvironment::systemEnvironment().value("MKL_NUM_THREADS"));
    EXPECT_EQ(run.watchdogMs, 0);
}

TEST(InterpreterInvocation, ArgumentLists)
{
    // Every list starts with -B -u. An inline script follows -c, and the positional values come
    // after it.
    EXPECT_EQ(probeArguments("print(1)", "cuda"), (QStringList{"-B", "-u", "-c", "print(1)", "cuda"}));

    // The values in order are manifest, run folder, backend, 30, 64, learning rate 0.001, 7 and
    // architecture, and they appear as text in that order.
    CnnTrainingRequest cnn{"/m.json", "/run", "cpu", 30, 64, 0.001, 7, "cnn_a"};
    EXPECT_EQ(cnnTrainingArguments("T", cnn),
              (QStringList{"-B", "-u", "-c", "T", "/m.json", "/run", "cpu", "30", "64", "0.001", "7", "cnn_a"}));
    struct Rate {
        double value;
        const char *text;
    };
    // The learning rate at index 9 has at most nine significant digits and no trailing zeros:
    // 0.12345678901234 becomes 0.123456789, 2.0 becomes 2, and 1e-05 keeps its exponent form.
    for (const Rate &rate : {Rate{0.0003, "0.0003"}, Rate{1e-05, "1e-05"}, Rate{0.12345678901234, "0.123456789"},
                             Rate{2.0, "2"}}) {
        cnn.learningRate = rate.value;
        EXPECT_EQ(cnnTrainingArguments("T", cnn)[9], QString::fromLatin1(rate.text));
    }

    EXPECT_EQ(evaluationArguments("T", "/run", "/m.json", "cuda"),
              (QStringList{"-B", "-u", "-c", "T", "--evaluate", "/run", "/m.json", "cuda"}));

    // The script and output paths come from the run folder: /c/simple_v1/id gives
    // /c/simple_v1/id/train.py and /c/simple_v1/id/model. Acoustic variants false passes 0, and
    // true passes 2.
    AutoTrainingRequest automatic{"/c/simple_v1/id", "/p/x.snx.json", "cpu", "200-5000", false};
    EXPECT_EQ(autoTrainingArguments(automatic),
              (QStringList{"-B", "-u", "/c/simple_v1/id/train.py", "--project", "/p/x.snx.json", "--out",
                           "/c/simple_v1/id/model", "--device", "cpu", "--band", "200-5000",
                           "--acoustic-variants", "0"}));
    automatic.acousticVariants = true;
    EXPECT_EQ(autoTrainingArguments(automatic).last(), "2");
}

TEST(InterpreterInvocation, InterpreterPathChecks)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("python");
    QFile(file).open(QIODevice::WriteOnly);
    // Leading and trailing spaces and tabs are trimmed.
    EXPECT_EQ(normalisedInterpreterPath("  " + file + " \t"), file);
    EXPECT_TRUE(isUsableInterpreterPath(file));
    // Only the existing file is accepted; a folder, a missing file, a relative name and an empty
    // string are rejected.
    EXPECT_FALSE(isUsableInterpreterPath(dir.path()));             // a folder, not the interpreter
    EXPECT_FALSE(isUsableInterpreterPath(dir.filePath("missing")));
    EXPECT_FALSE(isUsableInterpreterPath("python"));                 // relative
    EXPECT_FALSE(isUsableInterpreterPath(QString()));
}

TEST(InterpreterInvocation, FirstUnusableDirectory)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a");
    const QString locked = dir.filePath("locked");
    QDir().mkpath(a);
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    const QString file = dir.filePath("file");
    QFile(file).open(QIODevice::WriteOnly);
    // The result is the index of the first entry that is not an existing, absolute, writable
    // folder, or -1 if every entry is. A repeated entry is allowed. The missing folder gives 1
    // before the relative "x" is reached.
    EXPECT_EQ(firstUnusableDirectory({a, a}), -1);
    EXPECT_EQ(firstUnusableDirectory({a, "relative/dir"}), 1);
    EXPECT_EQ(firstUnusableDirectory({a, dir.filePath("missing"), "x"}), 1);
    EXPECT_EQ(firstUnusableDirectory({file, a}), 0);
    EXPECT_EQ(firstUnusableDirectory({QString(), a}), 0);
    if (!QFileInfo(locked).isWritable()) // running as root writes anywhere
        EXPECT_EQ(firstUnusableDirectory({a, locked}), 1);
    // Write permission is given back so the temporary directory can be removed.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
