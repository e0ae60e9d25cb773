#include "training/CnnTrainingRun.h"

#include "common/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

QString cnnRunsFolder(const QString &checkpointsDir)
{
    return QDir(QDir(checkpointsDir).absolutePath()).filePath(QString::fromLatin1(kCnnRunsFolder));
}

bool createCnnRunFolder(const QString &checkpointsDir, QString *runDir, QString *error)
{
    const QString runs = cnnRunsFolder(checkpointsDir);
    if (isSymbolicLink(runs) || !QDir().mkpath(runs) || !QFileInfo(runs).isDir()) {
        *error = QStringLiteral("Cannot create CNN checkpoint directory.");
        return false;
    }
    const QString run = QDir(runs).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkdir(run)) {
        *error = QStringLiteral("Cannot create run directory.");
        return false;
    }
    *runDir = run;
    return true;
}

QString cnnRunLogHeader(const QString &manifestPath, const QString &runDir, const QString &backend)
{
    return QStringLiteral("Manifest: %1\nRun: %2\nBackend: %3\nTEST excluded from training/evaluation.\n")
        .arg(manifestPath, runDir, backend);
}
