#include "common/RunFolder.h"

#include "common/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

bool createRunFolder(const QString &base, const QString &group, const QString &groupRefused,
                     const QString &runRefused, QString *runDir, QString *error)
{
    const QString groupPath = QDir(base).filePath(group);
    if (isSymbolicLink(groupPath) || !QDir().mkpath(groupPath) || !QFileInfo(groupPath).isDir()) {
        *error = groupRefused;
        return false;
    }
    const QString run = QDir(groupPath).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkdir(run)) {
        *error = runRefused;
        return false;
    }
    *runDir = run;
    return true;
}
