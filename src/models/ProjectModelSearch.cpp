/*
 * Finds trained run packages under a project's checkpoints folder whose vocabulary matches the
 * project's, for ModelHolder to try in order.
 */
#include "models/ProjectModelSearch.h"

#include "common/AtomicFile.h"
#include "common/Json.h"
#include "models/ModelFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool isCompatiblePackage(const QString &folder, const QJsonArray &classes)
{
    QJsonObject metadata;
    if (!parseJsonObject(modelfiles::read(modelfiles::inFolder(folder, modelfiles::metadata)), &metadata))
        return false;
    const QJsonValue records = metadata.value(QStringLiteral("class_records"));
    // The whole class_records array is compared, so the same classes in another order, or with any
    // field different, do not match.
    return records.isArray() && records.toArray() == classes
        && QFileInfo(modelfiles::inFolder(folder, modelfiles::report)).isFile()
        && QFileInfo(modelfiles::inFolder(folder, modelfiles::checkpoint)).isFile();
}

} // namespace

QStringList compatibleRunModelFolders(const QString &checkpointsDir, const QJsonArray &classes)
{
    const QDir runs(checkpointsDir + QStringLiteral("/simple_v1"));
    QStringList folders;
    // QDir::Time sorts by modification time, newest first, which is the order in which the caller
    // tries the folders.
    for (const QFileInfo &run : runs.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time)) {
        const QString folder = run.absoluteFilePath() + QStringLiteral("/model");
        // A linked run or package folder may lead anywhere outside the project: never followed.
        if (run.isSymLink() || isSymbolicLink(folder))
            continue;
        if (isCompatiblePackage(folder, classes))
            folders << folder;
    }
    return folders;
}
