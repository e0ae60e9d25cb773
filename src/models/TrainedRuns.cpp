/*
 * Lists a project's automatic training runs from the folders under the checkpoints directory, and
 * formats, matches and deletes them. readRun is the shared reader that decides whether a run's
 * package is complete and when it was made. projectTrainingRuns calls readRun for each folder.
 * runPackageOfVcm walks that list converting complete packages. removeFailedRun re-reads a run to
 * refuse deleting a complete one.
 */
#include "models/TrainedRuns.h"

#include "common/AtomicFile.h"
#include "common/Json.h"
#include "models/ModelFiles.h"
#include "models/PackageConversion.h"
#include "models/PackageReport.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace {

QString autoRunsDir(const QString &checkpointsDir)
{
    return QDir(checkpointsDir).filePath(QStringLiteral("simple_v1"));
}

TrainedRun readRun(const QString &runFolder)
{
    TrainedRun run;
    run.runFolder = runFolder;
    run.packageFolder = runFolder + QStringLiteral("/model");
    QJsonObject metadata;
    parseJsonObject(modelfiles::read(modelfiles::inFolder(run.packageFolder, modelfiles::metadata)), &metadata);
    const PackageReport report =
        checkPackageReport(metadata, modelfiles::read(modelfiles::inFolder(run.packageFolder, modelfiles::report)));
    // A package folder that is a symbolic link never counts as complete, even when its files would
    // verify.
    run.complete = !isSymbolicLink(run.packageFolder) && isCompletePackage(run.packageFolder, report);
    // Set before the completeness check so that a failed run still has a date to sort by and show.
    run.created = QFileInfo(runFolder).lastModified().toUTC();
    if (!run.complete)
        return run;
    // The report's created_utc replaces the folder time only when it parses as a valid date.
    const QDateTime created =
        QDateTime::fromString(report.report.value(QStringLiteral("created_utc")).toString(), Qt::ISODateWithMs);
    if (created.isValid())
        run.created = created.toUTC();
    run.validationAccuracy = metadata.value(QStringLiteral("validation_accuracy")).toDouble();
    run.acceptance = validationAcceptance(report.report);
    return run;
}

} // namespace

QVector<TrainedRun> projectTrainingRuns(const QString &checkpointsDir)
{
    QVector<TrainedRun> runs;
    // An empty or relative checkpoints path yields no runs, so no folder resolved against the
    // working directory is ever scanned.
    if (checkpointsDir.isEmpty() || QDir::isRelativePath(checkpointsDir))
        return runs;
    const QDir folder(autoRunsDir(checkpointsDir));
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!entry.isSymLink())
            runs.push_back(readRun(entry.absoluteFilePath()));
    }
    // stable_sort keeps the directory listing order among runs with equal dates; newest first by
    // comparing with >.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const TrainedRun &a, const TrainedRun &b) { return a.created > b.created; });
    return runs;
}

QString trainedRunText(const TrainedRun &run, bool inProgress)
{
    const QString date = run.created.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC");
    if (inProgress)
        return date + QStringLiteral(" | training in progress");
    if (!run.complete)
        return date + QStringLiteral(" | failed run (no complete model)");
    // validationAccuracy is a fraction, so 0.9876 shows as "validation 98.8%".
    QString text = date + QStringLiteral(" | validation %1%").arg(run.validationAccuracy * 100.0, 0, 'f', 1);
    const QString accepted = acceptanceText(run.acceptance);
    if (!accepted.isEmpty())
        text += QStringLiteral(" | ") + accepted;
    return text;
}

QString runPackageOfVcm(const QString &checkpointsDir, const QByteArray &vcm)
{
    // Runs come newest first, so when several packages export identical bytes the newest one's
    // folder is returned. Each call converts every complete package again.
    for (const TrainedRun &run : projectTrainingRuns(checkpointsDir)) {
        if (!run.complete)
            continue;
        try {
            const PackageConversion conversion =
                convertPackage(modelfiles::read(modelfiles::inFolder(run.packageFolder, modelfiles::clipModel)),
                               modelfiles::read(modelfiles::inFolder(run.packageFolder, modelfiles::metadata)));
            if (QByteArray::fromStdString(conversion.vcm) == vcm)
                return run.packageFolder;
        } catch (const std::exception &) {
            continue; // a package that no longer converts is no match
        }
    }
    return QString();
}

bool removeFailedRun(const QString &checkpointsDir, const QString &runFolder, QString *error)
{
    const QFileInfo run(runFolder);
    const QString parent = QDir::cleanPath(run.absolutePath());
    // Both sides go through cleanPath on absolute paths, so only a direct child of
    // <checkpoints>/simple_v1 passes. A symbolic link is refused before removeRecursively could
    // reach its target.
    if (checkpointsDir.isEmpty() || parent != QDir::cleanPath(QFileInfo(autoRunsDir(checkpointsDir)).absoluteFilePath())
        || run.isSymLink() || !run.isDir()) {
        *error = QStringLiteral("Not a training run folder: ") + runFolder;
        return false;
    }
    // Completeness is re-read from disk at removal time rather than taken from an earlier listing.
    if (readRun(run.absoluteFilePath()).complete) {
        *error = QStringLiteral("This run holds a complete model: ") + runFolder;
        return false;
    }
    if (!QDir(run.absoluteFilePath()).removeRecursively()) {
        *error = QStringLiteral("Cannot remove run: ") + runFolder;
        return false;
    }
    return true;
}
