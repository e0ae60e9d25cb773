/*
 * Runs a full verifying rescan of the saved dataset while the workbench is marked busy, then
 * announces the rebuilt index.
 */
#include "features/ui/SavedDatasetVerification.h"

#include "dataset/ui/DatasetProgressDialog.h"
#include "workbench/Workbench.h"

bool verifySavedDataset(Workbench &workbench, QWidget *dialogParent)
{
    DatasetIndex &index = workbench.dataset();
    if (index.refreshing())
        return false;
    const Project &project = workbench.project().saved();
    workbench.busy().datasetOperation = true;
    {
        // The block closes the progress dialog before the busy flag is cleared and the rebuild is
        // announced.
        DatasetProgressDialog progress(dialogParent, QStringLiteral("Verifying dataset WAV files..."), 0);
        index.refresh(project.path(QStringLiteral("dataset")), project.classes, true,
                      [&progress](int done, int total) { return progress.report(done, total); });
    }
    workbench.busy().datasetOperation = false;
    workbench.datasetIndexRebuilt();
    return true;
}
