/*
 * Builds the list of cached feature runs the CNN trainer may use. It first derives the split
 * status and a dataset fingerprint from the index, then wraps them with the project's classes in a
 * run context, and only then asks the cache folder for runs compatible with that context. The tool
 * tip says why the list is empty or that runs were found.
 */
#include "training/CnnFeatureRuns.h"

#include "dataset/DatasetFingerprint.h"
#include "features/DatasetFeatureInput.h"

#include <QDir>

int CnnFeatureRuns::indexOf(const QString &manifestPath) const
{
    // Both sides are cleaned, so "a/./b" and "a/b" match. The first matching run wins.
    const QString wanted = QDir::cleanPath(manifestPath);
    for (int i = 0; i < runs.size(); ++i)
        if (QDir::cleanPath(runs[i].manifestPath) == wanted)
            return i;
    return -1;
}

QJsonArray projectClassesJson(const Project &project)
{
    return classRecordsToJson(project.classes);
}

CnnFeatureRuns listCnnFeatureRuns(const Project &saved, bool hasProject, const DatasetIndex &index)
{
    CnnFeatureRuns result;
    result.hasProject = hasProject;
    if (!hasProject) {
        result.toolTip = QString::fromLatin1(kFeatureRunsNoProjectTip);
        return result;
    }
    result.split = updateSplitStatus(index.indexDatasetDir(), saved.classes, index.records(), index.fullVerificationDone());
    // A split counts as verified only with plan assignments and a finished full verification.
    result.splitVerified = !result.split.planAssignments.isEmpty() && index.fullVerificationDone();
    const QString fingerprint = datasetFingerprint(saved.classes, result.split.loadedRoles, index.records());
    result.context = featureRunContext(index, result.splitView(), projectClassesJson(saved), fingerprint);
    // Without verified samples the cache is not searched, and the tool tip shows the split status
    // text instead.
    if (!result.hasVerifiedSamples()) {
        result.toolTip = result.split.text;
        return result;
    }
    result.runs = discoverFeatureRuns(saved.path(QStringLiteral("cache")), result.context);
    result.toolTip = QString::fromLatin1(result.runs.isEmpty() ? kFeatureRunsEmptyTip : kFeatureRunsListedTip);
    return result;
}
