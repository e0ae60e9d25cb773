/*
 * Runs the import flow in order: choose files, choose a vocabulary class, prepare the dataset
 * directory, claim the dataset-operation activity, then import under a progress dialog. Any step
 * that stops the flow returns nullopt. Only a directory problem or a refused activity shows a
 * warning; cancelling either chooser ends silently.
 */
#include "dataset/ui/ImportAction.h"

#include "common/ui/Prompter.h"
#include "dataset/DatasetEditGate.h"
#include "dataset/SampleRecord.h"
#include "dataset/WavImport.h"
#include "dataset/ui/DatasetProgressDialog.h"
#include "workbench/Workbench.h"

std::optional<ImportReport> importIntoDataset(Workbench &workbench, Prompter &prompter, QWidget *parent,
                                              const std::function<QString()> &chooseClass,
                                              const std::function<void(int done, int total)> &step)
{
    const DatasetIndex &index = workbench.dataset();
    const QString datasetDir = index.indexDatasetDir();
    const QStringList files = prompter.openFiles(parent, QStringLiteral("Import PCM16 WAV files"), datasetDir,
                                                 QStringLiteral("WAV audio (*.wav)"));
    // An empty list means the file dialog was cancelled, so the flow ends before the class is
    // asked for.
    if (files.isEmpty())
        return std::nullopt;
    const ClassRecord *entry = findVocabularyClass(workbench.project().saved().classes, chooseClass());
    if (!entry)
        return std::nullopt;
    const QString unusable = prepareGuidedDirectory(datasetDir);
    if (!unusable.isEmpty()) {
        prompter.warning(parent, kDatasetTitle, unusable);
        return std::nullopt;
    }
    // The request carries the PCM hashes of the records already in the index, together with the
    // chosen files and class.
    const ImportRequest request{datasetDir, files, *entry, knownPcmHashes(index.records()), {}};
    // The token stays in scope until the function returns, so it covers both the progress dialog
    // and the whole import.
    const ActivityToken pass = workbench.activities().tryBegin(Activity::DatasetOperation);
    if (!pass) {
        prompter.warning(parent, kDatasetTitle, pass.refusal());
        return std::nullopt;
    }
    DatasetProgressDialog progress(parent, QStringLiteral("Importing WAV files..."), files.size());
    // Each step goes to `step` first, then the dialog's report decides the callback's return
    // value. This is how Cancel reaches importWavFiles.
    const ImportSummary summary = importWavFiles(request, [&step, &progress](int done, int total) {
        step(done, total);
        return progress.report(done, total);
    });
    return ImportReport{summary.logText(), summary.messageText()};
}
