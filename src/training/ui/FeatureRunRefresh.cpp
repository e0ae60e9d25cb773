#include "training/ui/FeatureRunRefresh.h"

#include "dataset/ui/DatasetProgressDialog.h"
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
    DatasetIndex &index = workbench.dataset();
    if (fullVerification && hasProject) {
        workbench.busy().datasetOperation = true;
        DatasetProgressDialog progress(dialogParent, QStringLiteral("Verifying dataset WAV files..."), 0);
        index.refresh(datasetDir, saved.classes, true,
                      [&progress](int done, int total) { return progress.report(done, total); });
        workbench.busy().datasetOperation = false;
    } else {
        index.refresh(datasetDir, saved.classes, false);
    }
    workbench.datasetIndexRebuilt();
    return listCnnFeatureRuns(saved, hasProject, index);
}
