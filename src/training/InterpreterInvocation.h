#pragma once

#include "training/ProcessSlot.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// How every interpreter run is started: the environment entries it gets on top of the program's own,
// and the argument lists of the four kinds of run.

// The inherited environment with the temporary and cache variables pointed at the project's
// directories (native separators), byte-code writing off and UTF-8 output; with `limitThreads` (automatic
// training) OMP_NUM_THREADS and MKL_NUM_THREADS are 3.
QProcessEnvironment interpreterEnvironment(const QProcessEnvironment &inherited, const QString &temporaryDir,
                                           const QString &cacheDir, bool limitThreads);

// A diagnostics run of the interpreter: the arguments, the project's temporary directory as working
// directory and the environment above (without the thread limit), no time limit.
ProcessRun diagnosticsRun(const QString &interpreter, const QStringList &arguments, const QString &temporaryDir,
                          const QString &cacheDir);

// -B -u -c <probe script> <cpu|cuda>
QStringList probeArguments(const QString &probeScript, const QString &target);

struct CnnTrainingRequest {
    QString manifestPath;
    QString runDirectory;
    QString target; // cpu or cuda
    int epochs = 0;
    int batch = 0;
    double learningRate = 0.0;
    int seed = 0;
    QString architecture;
};

// -B -u -c <trainer> <manifest> <run> <target> <epochs> <batch> <learning rate> <seed> <architecture>
QStringList cnnTrainingArguments(const QString &trainerScript, const CnnTrainingRequest &request);

// -B -u -c <trainer> --evaluate <run> <manifest> <target>
QStringList evaluationArguments(const QString &trainerScript, const QString &runDirectory,
                                const QString &manifestPath, const QString &target);

struct AutoTrainingRequest {
    QString runDirectory;
    QString projectFile;
    QString device; // cuda or cpu
    QString band;   // off or low-high
    bool acousticVariants = false;
};

// -B -u <run>/train.py --project <file> --out <run>/model --device <d> --band <b> --acoustic-variants <0|2>
QStringList autoTrainingArguments(const AutoTrainingRequest &request);

// The interpreter path as typed: trimmed, with separators as '/'.
QString normalisedInterpreterPath(const QString &text);
// An absolute path naming an existing file.
bool isUsableInterpreterPath(const QString &path);
// The index of the first directory that is not absolute, not an existing directory or not writable; -1
// when all are usable.
int firstUnusableDirectory(const QStringList &directories);
