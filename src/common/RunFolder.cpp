#include "common/RunFolder.h"

#include "common/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

RunFolderResult createRunFolder(const QString &base, const QString &group, QString *runDir)
{
    const QString groupPath = QDir(base).filePath(group);
    if (isSymbolicLink(groupPath) || !QDir().mkpath(groupPath) || !QFileInfo(groupPath).isDir())
        return RunFolderResult::GroupRefused;
    const QString run = QDir(groupPath).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkdir(run))
        return RunFolderResult::RunRefused;
    *runDir = run;
    return RunFolderResult::Created;
}
