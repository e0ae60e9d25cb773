/*
 * Works out which directories a project needs, checks them on disk, and handles a project folder
 * that was moved or copied. projectDirectoryCandidates produces the list that inspectDirectories
 * checks. datasetBesideMovedProject spots recordings beside the file under another stored path,
 * and relocatedProject rewrites every working path under a new folder. All four work on the raw
 * JSON object rather than on Project.
 */
#include "project/ProjectDirectories.h"

#include "project/ProjectFile.h"
#include "project/ProjectLocation.h"

#include <QFileInfo>

QStringList projectDirectoryCandidates(const QJsonObject &project, const QString &projectFilePath)
{
    // The project file's own folder comes first, so it is the first one reported when it is
    // missing or is not a directory.
    QStringList candidates{cleanedPath(QFileInfo(projectFilePath).absolutePath())};
    for (const QString &key : projectPathKeys())
        candidates << cleanedPath(projectPath(project, key));
    return candidates;
}

DirectoryInspection inspectDirectories(const QStringList &candidates)
{
    DirectoryInspection inspection;
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        // Stops at the first candidate that exists as a non-directory; missing candidates found
        // before it are still returned with it.
        if (info.exists() && !info.isDir()) {
            inspection.notADirectory = candidate;
            return inspection;
        }
        // The candidates are already cleaned, so two keys naming the same folder report it only
        // once.
        if (!info.exists() && !inspection.missing.contains(candidate))
            inspection.missing << candidate;
    }
    return inspection;
}

QString datasetBesideMovedProject(const QJsonObject &project, const QString &projectFilePath)
{
    const QString dataset = QFileInfo(projectFilePath).absolutePath() + QStringLiteral("/dataset");
    // Without a "guided" subfolder the folder is not taken to hold recordings, and nothing is
    // proposed.
    if (!QFileInfo(dataset + QStringLiteral("/guided")).exists())
        return QString();
    const QString stored = cleanedPath(projectPath(project, QStringLiteral("dataset")));
    // Compared without case, so a stored path that differs only in letter case is not treated as
    // another place. An empty stored path never matches, so the folder beside the file is
    // proposed.
    return cleanedPath(dataset).compare(stored, Qt::CaseInsensitive) == 0 ? QString() : dataset;
}

QJsonObject relocatedProject(const QJsonObject &project, const QString &projectDirectory)
{
    QJsonObject paths;
    for (const QString &key : projectPathKeys())
        paths.insert(key, projectDirectory + QLatin1Char('/') + key);
    QJsonObject relocated = project;
    relocated.insert(QStringLiteral("paths"), paths);
    return relocated;
}
