/*
 * Checks the path from a dataset index and split plan to feature export. It covers which records
 * are chosen for features, how each WAV is read back against its sidecar, and whether a written
 * feature run is still recognized as matching the dataset. PlannedDataset builds six samples, two
 * of which are planned but must be left out, and refreshes the index once after all its edits. The
 * last test goes from run folder through split writing, manifest and discovery, then changes one
 * sidecar field.
 */
#include "features/DatasetFeatureInput.h"

#include "DatasetFixture.h"
#include "dataset/DatasetFingerprint.h"
#include "dataset/SampleVerification.h"

#include <gtest/gtest.h>

namespace {

using fixture::kGo;
using fixture::kSilence;
using fixture::kStop;

// A dataset with two TRAIN samples (one of a background class), one VALIDATION and one TEST sample, an
// excluded and an invalid sample, and a plan that assigns the four.
struct PlannedDataset {
    fixture::Dataset dataset;
    QJsonArray classes = classRecordsToJson(fixture::kVocabulary);
    DatasetIndex index;
    SplitView view;
    QString trainWord, trainSilence, validation, test, excluded, broken;

    // excluded is marked in its sidecar and broken loses its WAV, yet both stay in the plan, so
    // the tests can show they are filtered out. The refresh comes last so the index sees both
    // changes.
    PlannedDataset()
    {
        trainWord = dataset.add(kStop, "s1", fixture::tone(32000), 16000, 1, "a-train-word");
        trainSilence = dataset.add(kSilence, "s1", fixture::tone(120000, 2, 3000, 1), 48000, 2, "b-train-silence");
        validation = dataset.add(kGo, "s2", fixture::tone(20000, 1, 8000, 2), 16000, 1, "c-validation");
        test = dataset.add(kStop, "s3", fixture::tone(16000, 1, 8000, 3), 8000, 1, "d-test");
        excluded = dataset.add(kGo, "s1", fixture::tone(32000), 16000, 1, "e-excluded");
        dataset.editSidecar(excluded, "excluded", true);
        broken = dataset.add(kGo, "s1", fixture::tone(32000), 16000, 1, "f-broken");
        QFile::remove(dataset.wavPath(broken));
        view.planAssignments = {{trainWord, "train"}, {trainSilence, "train"}, {validation, "validation"},
                                {test, "test"}, {excluded, "train"}, {broken, "train"}};
        index.refresh(dataset.dir(), fixture::kVocabulary, false);
    }
};

TEST(DatasetFeatureInput, VerifiedSamplesAreThePlannedActiveRecordsInIndexOrder)
{
    PlannedDataset d;
    // Only the four planned, active records survive, each carrying its role, class, session,
    // sidecar hash and background flag. An empty SplitView assigns nothing and gives no samples.
    const QVector<ExportSample> samples = verifiedFeatureSamples(d.index, d.view, d.classes);
    ASSERT_EQ(samples.size(), 4);
    EXPECT_EQ(samples[0].sampleId, d.trainWord);
    EXPECT_EQ(samples[0].role, "train");
    EXPECT_EQ(samples[0].classId, kStop.id);
    EXPECT_EQ(samples[0].sessionId, "s1");
    EXPECT_EQ(samples[0].pcmSha256, d.dataset.sidecar(d.trainWord).value("pcm_sha256").toString());
    EXPECT_FALSE(samples[0].backgroundClass);
    EXPECT_EQ(samples[1].sampleId, d.trainSilence);
    EXPECT_TRUE(samples[1].backgroundClass);
    EXPECT_EQ(samples[2].role, "validation");
    EXPECT_EQ(samples[3].role, "test");
    EXPECT_TRUE(verifiedFeatureSamples(d.index, SplitView(), d.classes).isEmpty());
}

TEST(DatasetFeatureInput, ReadCheckedSampleComparesWithTheSidecar)
{
    PlannedDataset d;
    PcmClip clip;
    QString error;
    const SampleRecord &record = d.index.records().at(d.index.indexOfStem(d.trainSilence));
    // The clip keeps the file's own 48000 Hz and two channels.
    ASSERT_TRUE(readCheckedSample(record, &clip, &error)) << error.toStdString();
    EXPECT_EQ(clip.sampleRate, 48000u);
    EXPECT_EQ(clip.channels, 2u);
    EXPECT_EQ(clip.pcm, fixture::tone(120000, 2, 3000, 1));

    // The record was taken before this rewrite, so its hash no longer matches the new tone content
    // and the read fails.
    fixture::writeBytes(d.dataset.wavPath(d.trainSilence), fixture::wavFile(fixture::tone(120000, 2, 3001, 1), 48000, 2));
    EXPECT_FALSE(readCheckedSample(record, &clip, &error));
    EXPECT_EQ(error, "PCM SHA256 mismatch");
    const SampleRecord &missing = d.index.records().at(d.index.indexOfStem(d.broken));
    EXPECT_FALSE(readCheckedSample(missing, &clip, &error));
    EXPECT_FALSE(error.isEmpty());

    // A WAV that became a link to an intact copy is still refused.
    const QString wav = d.dataset.wavPath(d.trainWord);
    const SampleRecord &linked = d.index.records().at(d.index.indexOfStem(d.trainWord));
    // The original is renamed and a link put in its place, so the bytes behind the path are
    // unchanged and only the link causes the refusal.
    ASSERT_TRUE(QFile::rename(wav, wav + ".orig"));
    ASSERT_TRUE(QFile::link(wav + ".orig", wav));
    EXPECT_FALSE(readCheckedSample(linked, &clip, &error));
    EXPECT_EQ(error, "Symbolic link not supported");
}

// Export, publish and check: a fresh augmented run of the dataset is compatible with it, and stops being
// so when a sidecar changes.
TEST(DatasetFeatureInput, ExportedRunIsCompatibleWithItsDataset)
{
    PlannedDataset d;
    AugmentationSettings settings;
    settings.mixBackground = true;
    QString run;
    QString error;
    ASSERT_TRUE(createFeatureRunFolder(d.dataset.root() + "/cache", &run, &error)) << error.toStdString();
    const FeatureExportInput input = featureExportInput(d.index, d.view, d.classes, run, settings);
    // With mixBackground set, only the TRAIN sample of the background class is offered as mixing
    // noise.
    EXPECT_EQ(input.backgroundIds, QStringList{d.trainSilence});
    const QString fingerprint = datasetFingerprint(fixture::kVocabulary, {}, d.index.records());
    FeatureManifest manifest;
    manifest.datasetFingerprint = fingerprint;
    manifest.classes = d.classes;
    manifest.createdUtc = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(writeFeatureSplits(input, &manifest, &error)) << error.toStdString();
    ASSERT_TRUE(writeFeatureManifest(run, manifest, &error));
    // Two TRAIN originals with two copies each, the default count the manifest test shows, make
    // six rows.
    ASSERT_EQ(manifest.splits[0].rows.size(), 6);
    EXPECT_EQ(manifest.splits[0].rows[1].augmentation.value("noise_sample_id"), d.trainSilence);
    EXPECT_EQ(manifest.splits[0].rows[4].augmentation.value("noise_enabled"), false);

    const QVector<FeatureRunItem> runs =
        discoverFeatureRuns(d.dataset.root() + "/cache", featureRunContext(d.index, d.view, d.classes, fingerprint));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].text.contains(" | Augmented | TRAIN 6 | "));

    // Only a session id changes, and the fingerprint passed in stays the same, yet discovery drops
    // the run. The per-sample check therefore covers sessions beyond the fingerprint.
    d.dataset.editSidecar(d.validation, "session_id", "s9");
    d.index.refresh(d.dataset.dir(), fixture::kVocabulary, false);
    EXPECT_TRUE(discoverFeatureRuns(d.dataset.root() + "/cache", featureRunContext(d.index, d.view, d.classes, fingerprint))
                    .isEmpty());
}

} // namespace
