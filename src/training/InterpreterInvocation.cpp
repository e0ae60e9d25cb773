/*
 * Builds the process setup for each interpreter run: an environment that sends temporary and cache
 * files into the project's directories, and the argument lists of the probe, CNN training,
 * evaluation and automatic training runs. Probe, CNN training and evaluation pass the script text
 * inline after -c. Automatic training instead runs the train.py written into the run directory.
 * The path checks at the end let prepareAutoRun refuse an unusable interpreter or directory before
 * anything is created.
 */
#include "training/InterpreterInvocation.h"

#include <QDir>
#include <QFileInfo>

QProcessEnvironment interpreterEnvironment(const QProcessEnvironment &inherited, const QString &temporaryDir,
                                           const QString &cacheDir, bool limitThreads)
{
    QProcessEnvironment environment = inherited;
    const QString temporary = QDir::toNativeSeparators(temporaryDir);
    const QString cache = QDir::toNativeSeparators(cacheDir);
    // All three names are set, so a temporary-directory lookup reaches the project whichever
    // variable it reads.
    for (const char *name : {"TEMP", "TMP", "TMPDIR"})
        environment.insert(QString::fromLatin1(name), temporary);
    // The torch, XDG, CUDA, inductor and Triton caches all share the project's cache directory.
    for (const char *name : {"TORCH_HOME", "XDG_CACHE_HOME", "CUDA_CACHE_PATH", "TORCHINDUCTOR_CACHE_DIR",
                             "TRITON_CACHE_DIR"})
        environment.insert(QString::fromLatin1(name), cache);
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    if (limitThreads) {
        environment.insert(QStringLiteral("OMP_NUM_THREADS"), QStringLiteral("3"));
        environment.insert(QStringLiteral("MKL_NUM_THREADS"), QStringLiteral("3"));
    }
    return environment;
}

namespace {

QStringList inlineScript(const QString &script)
{
    // -B stops byte-code writing, and -u unbuffers output so each line arrives as soon as it is
    // printed.
    return {QStringLiteral("-B"), QStringLiteral("-u"), QStringLiteral("-c"), script};
}

} // namespace

ProcessRun diagnosticsRun(const QString &interpreter, const QStringList &arguments, const QString &temporaryDir,
                          const QString &cacheDir)
{
    ProcessRun run;
    run.program = interpreter;
    run.arguments = arguments;
    run.workingDirectory = temporaryDir;
    // The environment starts from the system's own, without the thread limit.
    run.environment = interpreterEnvironment(QProcessEnvironment::systemEnvironment(), temporaryDir, cacheDir, false);
    return run;
}

QStringList probeArguments(const QString &probeScript, const QString &target)
{
    return inlineScript(probeScript) << target;
}

QStringList cnnTrainingArguments(const QString &trainerScript, const CnnTrainingRequest &request)
{
    return inlineScript(trainerScript)
        << request.manifestPath << request.runDirectory << request.target << QString::number(request.epochs)
        << QString::number(request.batch) << QString::number(request.learningRate, 'g', 10)
        << QString::number(request.seed) << request.architecture;
}

QStringList evaluationArguments(const QString &trainerScript, const QString &runDirectory,
                                const QString &manifestPath, const QString &target)
{
    // The run directory comes before the manifest here, the reverse of the training arguments.
    return inlineScript(trainerScript) << QStringLiteral("--evaluate") << runDirectory << manifestPath << target;
}

QStringList autoTrainingArguments(const AutoTrainingRequest &request)
{
    return {QStringLiteral("-B"),
            QStringLiteral("-u"),
            request.runDirectory + QStringLiteral("/train.py"),
            QStringLiteral("--project"),
            request.projectFile,
            QStringLiteral("--out"),
            request.runDirectory + QStringLiteral("/model"),
            QStringLiteral("--device"),
            request.device,
            QStringLiteral("--band"),
            request.band,
            QStringLiteral("--acoustic-variants"),
            request.acousticVariants ? QStringLiteral("2") : QStringLiteral("0")};
}

QString normalisedInterpreterPath(const QString &text)
{
    // fromNativeSeparators changes only the platform's native separator into '/'.
    return QDir::fromNativeSeparators(text.trimmed());
}

bool isUsableInterpreterPath(const QString &path)
{
    return QDir::isAbsolutePath(path) && QFileInfo(path).isFile();
}

int firstUnusableDirectory(const QStringList &directories)
{
    for (int i = 0; i < directories.size(); ++i) {
        const QFileInfo info(directories[i]);
        // A relative path counts as unusable even when it names a writable directory.
        if (!QDir::isAbsolutePath(directories[i]) || !info.isDir() || !info.isWritable())
            return i;
    }
    return -1;
}
