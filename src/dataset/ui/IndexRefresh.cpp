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
        BusyFlags &busy = workbench.busy();
        busy.datasetOperation = true;
        {
            DatasetProgressDialog progress(dialogParent, QStringLiteral("Verifying dataset WAV files..."), 0);
            index.refresh(datasetDir, vocabulary, true, [&onStep, &progress](int done, int total) {
                if (onStep)
                    onStep(done, total);
                return progress.report(done, total);
            });
        }
        busy.datasetOperation = false;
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
