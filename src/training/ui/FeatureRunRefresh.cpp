/*
 * Tells whether a saved dataset exists and whether anything busy should hold back CNN work, and
 * rebuilds the dataset index before listing the feature runs compatible with it.
 * refreshFeatureRuns rescans first and lists second, because the listing reads
 * workbench.dataset(), the index the rescan has just written.
 */
#include "training/ui/FeatureRunRefresh.h"

#include "dataset/ui/IndexRefresh.h"
#include "workbench/Workbench.h"

#include <QFileInfo>

bool hasSavedDataset(const Workbench &workbench)
{
    const ProjectSession &project = workbench.project();
    return project.isProjectSavedAndClean()
        && QFileInfo(project.saved().path(QStringLiteral("dataset"))).isDir();
}

bool recordingPlaybackOrProcessActive(Workbench &workbench)
{
    const BusyFlags &busy = workbench.busy();
    const AudioStation &audio = workbench.audio();
    return busy.diagnosticsProcess || busy.datasetOperation || busy.guidedRecording() || audio.isClipRecording()
        || audio.isPlaying();
}

CnnFeatureRuns refreshFeatureRuns(Workbench &workbench, QWidget *dialogParent, bool fullVerification)
{
    const bool hasProject = hasSavedDataset(workbench);
    const Project &saved = workbench.project().saved();
    const QString datasetDir = hasProject ? saved.path(QStringLiteral("dataset")) : QString();
    // Without a saved dataset the directory passed is empty and full verification is switched off,
    // whatever the caller asked; listCnnFeatureRuns then gets hasProject false.
    refreshDatasetIndex(workbench, dialogParent, datasetDir, saved.classes, fullVerification && hasProject);
    return listCnnFeatureRuns(saved, hasProject, workbench.dataset());
}
