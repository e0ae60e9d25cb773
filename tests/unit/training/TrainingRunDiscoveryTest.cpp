/*
 * Tests discoverTrainingRuns, which scans a project's cnn_v1 checkpoint folder and offers only
 * completed runs whose metrics, vocabulary, model file and feature manifest fit the current
 * project. It writes one note per run folder with the verdict. scanInput builds the input from a
 * fixture project and its feature runs. curvesSummary is checked too: it compares the best epochs
 * of two runs and warns when their validation data differ.
 */
#include "CnnRunFixture.h"
#include "training/TrainingRunDiscovery.h"

#include <gtest/gtest.h>

namespace {

// The input carries the checkpoints root, the project classes, the fixture's feature runs, whether
// any verified samples exist and the split status text.
TrainingRunScanInput scanInput(fixture::CnnProject &d)
{
    const CnnFeatureRuns runs = d.runs();
    return {true, d.root() + "/checkpoints", d.project.classes, runs.runs, runs.hasVerifiedSamples(),
            runs.split.text};
}

TEST(TrainingRunDiscovery, ListsCompletedCompatibleRunsAndExplainsTheOthers)
{
    fixture::CnnProject d;
    const QString manifest = d.writeFeatureRun();
    // good is a complete run over the written manifest; each variant below breaks exactly one
    // check.
    const QJsonObject good = d.metrics(manifest, "snx-cnn-v1", {0.9, 0.7});
    QJsonObject emptyHistory = good;
    emptyHistory.insert("history", QJsonArray());
    QJsonObject otherVocabulary = good;
    QJsonObject config = good.value("config").toObject();
    // A single class with only an id cannot match the project vocabulary.
    config.insert("classes", QJsonArray{QJsonObject{{"id", "x"}}});
    otherVocabulary.insert("config", config);
    // This manifest path does not exist.
    const QJsonObject otherManifest = d.metrics(d.root() + "/cache/features_v1/gone/manifest.json", "snx-cnn-v1", {1.0});

    // Written oldest first, so the listing order is the reverse.
    const QVector<QPair<QString, QString>> expected = {
        {d.writeTrainingRun("aaaaaaaa-1", good), "Available."},
        {d.writeTrainingRun("bbbbbbbb-2", emptyHistory), "Missing/invalid metrics.json or empty history."},
        {d.writeTrainingRun("cccccccc-3", otherVocabulary), "Vocabulary differs from current project."},
        {d.writeTrainingRun("dddddddd-4", good, QByteArray()), "Missing/invalid best_model.pt."},
        {d.writeTrainingRun("eeeeeeee-5", otherManifest),
         "Feature manifest not compatible or missing: " + d.root() + "/cache/features_v1/gone/manifest.json"},
        {d.writeTrainingRun("ffffffff-6", d.metrics(manifest, "snx-cnn-pool-v2", {0.8})), "Available."},
    };
    QDir().mkpath(d.root() + "/checkpoints/cnn_v1/gggggggg-7"); // no metrics.json at all
    // The six runs get rising modification times in writing order, and gggggggg-7 is set later
    // than all of them. Newest first is therefore gggggggg, then ffffffff down to aaaaaaaa.
    for (int i = 0; i < expected.size(); ++i)
        fixture::setModified(expected[i].first, i - 100);
    fixture::setModified(d.root() + "/checkpoints/cnn_v1/gggggggg-7", -10);
    QFile::link(expected[0].first, d.root() + "/checkpoints/cnn_v1/linked-run"); // never followed

    const TrainingRunScan scan = discoverTrainingRuns(scanInput(d));
    // The notes open with the checkpoint folder and the number of compatible manifests, then list
    // each folder newest first under its first 8 characters, and close with the count of offered
    // runs.
    QStringList notes{"Checkpoint directory: " + d.root() + "/checkpoints/cnn_v1", "Compatible feature manifests: 1",
                      "gggggggg | Missing/invalid metrics.json or empty history."};
    for (int i = int(expected.size()) - 1; i >= 0; --i)
        notes << QFileInfo(expected[i].first).fileName().left(8) + " | " + expected[i].second;
    notes << "Completed compatible runs: 2";
    EXPECT_EQ(scan.notes, notes);
    ASSERT_EQ(scan.runs.size(), 2);
    // Offered runs keep the newest-first order, so ffffffff-6 comes before aaaaaaaa-1.
    EXPECT_EQ(scan.runs[0].path, expected[5].first);
    // The TRAIN count is the number after " | TRAIN " in the fixture's own feature-run text, so
    // the expectation follows whatever count the fixture writes.
    const QString trainCount = QString::number(d.runs().runs[0].text.section(" | TRAIN ", 1).section(' ', 0, 0).toInt());
    EXPECT_EQ(scan.runs[0].text, "ffffffff | snx-cnn-pool-v2 | TRAIN " + trainCount + " | "
                                     + QFileInfo(expected[5].first).lastModified().toString("MM-dd HH:mm"));
    EXPECT_TRUE(scan.runs[1].text.startsWith("aaaaaaaa | snx-cnn-v1 | TRAIN " + trainCount + " | "));
}

TEST(TrainingRunDiscovery, LinkedOrEmptyModelFilesAreNotOffered)
{
    fixture::CnnProject d;
    const QString manifest = d.writeFeatureRun();
    const QString empty = d.writeTrainingRun("empty-model", d.metrics(manifest, "snx-cnn-v1", {0.5}), QByteArray());
    // An empty best_model.pt is refused, and so is one that is a symbolic link to a real weights
    // file.
    fixture::writeBytes(empty + "/best_model.pt", QByteArray());
    const QString linked = d.writeTrainingRun("linked-model", d.metrics(manifest, "snx-cnn-v1", {0.5}), QByteArray());
    fixture::writeBytes(d.root() + "/weights.pt", "weights");
    QFile::link(d.root() + "/weights.pt", linked + "/best_model.pt");
    const TrainingRunScan scan = discoverTrainingRuns(scanInput(d));
    EXPECT_TRUE(scan.runs.isEmpty());
    EXPECT_TRUE(scan.notes.contains("empty-mo | Missing/invalid best_model.pt."));
    EXPECT_TRUE(scan.notes.contains("linked-m | Missing/invalid best_model.pt."));
}

TEST(TrainingRunDiscovery, NotesWithoutProjectCheckpointsOrVerifiedSamples)
{
    // Without a project, the only note asks to open or save one.
    EXPECT_EQ(discoverTrainingRuns(TrainingRunScanInput()).notes,
              QStringList{"Open/save project first; dataset path must exist."});

    fixture::CnnProject d;
    TrainingRunScanInput input = scanInput(d);
    input.hasVerifiedSamples = false;
    input.splitStatusText = "Split: not assigned.";
    // With no verified samples the manifest count is 0. This fixture wrote no checkpoint folder,
    // so that note follows, and the given split text is passed through as a note.
    EXPECT_EQ(discoverTrainingRuns(input).notes,
              (QStringList{"Checkpoint directory: " + d.root() + "/checkpoints/cnn_v1", "Compatible feature manifests: 0",
                           "Checkpoint directory missing or symbolic link.", "Split: not assigned.",
                           "Completed compatible runs: 0"}));
}

TEST(TrainingRunDiscovery, CurvesSummary)
{
    fixture::CnnProject d;
    const QString original = d.writeFeatureRun();
    AugmentationSettings settings;
    const QString augmented = d.writeFeatureRun(settings);
    // Loss 0.456789 shows as 0.4568. The best row is chosen by validation loss, epoch 2 here.
    const RunMetrics primary = runMetricsFromJson(d.metrics(original, "snx-cnn-v1", {0.91234, 0.456789}));
    const RunMetrics comparison = runMetricsFromJson(d.metrics(augmented, "snx-cnn-pool-v2", {0.7}));
    // Without a primary run, only the no-runs text is returned.
    EXPECT_EQ(curvesSummary(std::nullopt, comparison), "No compatible completed runs. See Log for scan details.");
    EXPECT_EQ(curvesSummary(primary, std::nullopt),
              "Solid: epoch 2, loss 0.4568, accuracy 37.5% | Best by validation loss. TEST reserved.");
    // Augmentation only adds TRAIN rows: both runs saw the same validation tensors.
    EXPECT_EQ(curvesSummary(primary, comparison),
              "Solid: epoch 2, loss 0.4568, accuracy 37.5% | Dashed: epoch 1, loss 0.7000, accuracy 25.0% | Same "
              "validation tensors and rows. | Best by validation loss. TEST reserved.");

    // A run validated on other tensors, or whose feature run is gone.
    QJsonObject manifest;
    // A copy of the original manifest with only the validation sha256 changed describes other
    // validation tensors.
    parseJsonObject(fixture::readBytes(original), &manifest);
    QJsonObject splits = manifest.value("splits").toObject();
    QJsonObject validation = splits.value("validation").toObject();
    validation.insert("sha256", QString(64, 'a'));
    splits.insert("validation", validation);
    manifest.insert("splits", splits);
    fixture::writeBytes(d.root() + "/other.json", QJsonDocument(manifest).toJson());
    EXPECT_TRUE(curvesSummary(primary, runMetricsFromJson(d.metrics(d.root() + "/other.json", "snx-cnn-v1", {0.7})))
                    .contains(" | WARNING: validation tensors/rows differ. | "));
    // A manifest path that does not exist draws the same warning.
    EXPECT_TRUE(curvesSummary(primary, runMetricsFromJson(d.metrics(d.root() + "/missing.json", "snx-cnn-v1", {0.7})))
                    .contains(" | WARNING: validation tensors/rows differ. | "));
}

} // namespace
