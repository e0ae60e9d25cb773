/*
 * Wraps the index refresh in two modes. A quick rescan runs without a dialog. A full verification
 * first claims the dataset-operation activity and runs under a progress dialog. Both return false
 * without changes while a refresh is running, and a refused activity also returns false.
 */
#include "dataset/ui/IndexRefresh.h"

#include "dataset/ui/DatasetProgressDialog.h"
#include "workbench/Workbench.h"

bool refreshDatasetIndex(Workbench &workbench, QWidget *dialogParent, const QString &datasetDir,
                         const QVector<ClassRecord> &vocabulary, bool fullVerification,
                         const std::function<void(int, int)> &onStep)
{
    DatasetIndex &index = workbench.dataset();
    if (index.refreshing())
        return false;
    if (fullVerification) {
        const ActivityToken pass = workbench.activities().tryBegin(Activity::DatasetOperation);
        if (!pass)
            return false;
        {
            // The block closes the dialog as soon as refresh returns. The total starts at 0
            // because the file count is only known from the scan's own reports.
            DatasetProgressDialog progress(dialogParent, QStringLiteral("Verifying dataset WAV files..."), 0);
            index.refresh(datasetDir, vocabulary, true, [&onStep, &progress](int done, int total) {
                // onStep defaults to empty, so it is tested before every call.
                if (onStep)
                    onStep(done, total);
                return progress.report(done, total);
            });
        }
    } else {
        index.refresh(datasetDir, vocabulary, false);
    }
    return true;
}

bool verifySavedDataset(Workbench &workbench, QWidget *dialogParent)
{
    const Project &project = workbench.project().saved();
    return refreshDatasetIndex(workbench, dialogParent, project.path(QStringLiteral("dataset")), project.classes,
                               true);
}
