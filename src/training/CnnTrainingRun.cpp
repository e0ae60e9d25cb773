/*
 * Places CNN runs under the cnn_v1 folder of the checkpoints directory and writes the opening
 * lines of a run's log.
 */
#include "training/CnnTrainingRun.h"

#include "common/RunFolder.h"

#include <QDir>

QString cnnRunsFolder(const QString &checkpointsDir)
{
    // A relative checkpoints path is made absolute against the current working directory before
    // cnn_v1 is appended.
    return QDir(QDir(checkpointsDir).absolutePath()).filePath(QString::fromLatin1(kCnnRunsFolder));
}

bool createCnnRunFolder(const QString &checkpointsDir, QString *runDir, QString *error)
{
    return createRunFolder(checkpointsDir, QString::fromLatin1(kCnnRunsFolder), QStringLiteral("Cannot create CNN checkpoint directory."), QStringLiteral("Cannot create run directory."), runDir, error);
}

QString cnnRunLogHeader(const QString &manifestPath, const QString &runDir, const QString &backend)
{
    return QStringLiteral("Manifest: %1\nRun: %2\nBackend: %3\nTEST excluded from training/evaluation.\n")
        .arg(manifestPath, runDir, backend);
}
