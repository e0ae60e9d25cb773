/*
 * Checks how feature cache runs are listed for CNN training, and how a CNN run folder and its log
 * header are made. The fixture writes runs through the features logic. listCnnFeatureRuns then
 * keeps only runs that match the current scan's dataset fingerprint. The tests check the order of
 * the runs, the tooltips, path lookup and split verification. They also check that a changed
 * fingerprint empties the list, and that a run folder is refused when cnn_v1 is a link or a plain
 * file.
 */
#include "CnnRunFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(CnnFeatureRuns, WithoutProjectNothingIsListed)
{
    fixture::CnnProject d;
    d.writeFeatureRun();
    // With false as the second argument no run is listed, even though one was written, and the
    // tooltip asks for a project first.
    const CnnFeatureRuns runs = listCnnFeatureRuns(d.project, false, d.index);
    EXPECT_TRUE(runs.runs.isEmpty());
    EXPECT_EQ(runs.toolTip, "Open/save project first.");
}

TEST(CnnFeatureRuns, CompatibleRunsNewestFirstUntilTheDatasetChanges)
{
    fixture::CnnProject d;
    EXPECT_EQ(d.runs().toolTip, "No matching cache. Prepare features or Prepare augmented features.");
    const QString original = d.writeFeatureRun();
    // Backdating the first run folder by 60 s makes the augmented run written next the newest, so
    // it must come first.
    fixture::setModified(QFileInfo(original).path(), -60);
    AugmentationSettings settings;
    const QString augmented = d.writeFeatureRun(settings);
    CnnFeatureRuns runs = d.runs();
    ASSERT_EQ(runs.runs.size(), 2);
    EXPECT_EQ(runs.runs[0].manifestPath, augmented);
    EXPECT_TRUE(runs.runs[0].text.contains(" | Augmented | TRAIN "));
    EXPECT_TRUE(runs.runs[1].text.contains(" | Original | TRAIN "));
    EXPECT_EQ(runs.toolTip,
              "Compatible runs only. Select Original or Augmented; newest is suggested if no previous selection.");
    // A path with a "./" segment still finds the original run at index 1, so paths are compared
    // after normalising; a manifest outside the cache gives -1.
    EXPECT_EQ(runs.indexOf(QFileInfo(original).path() + "/./manifest.json"), 1);
    EXPECT_EQ(runs.indexOf(d.root() + "/elsewhere/manifest.json"), -1);
    EXPECT_FALSE(runs.splitVerified); // the last scan did not read the WAV files

    // A scan with true reads the WAV files, after which the split is reported as verified.
    d.scan(true);
    EXPECT_TRUE(d.runs().splitVerified);

    // A touched WAV changes the fingerprint: every run falls out of the list.
    const QString wav = d.index.records().front().wavPath;
    fixture::setModified(wav, 30);
    d.scan(false);
    EXPECT_TRUE(d.runs().runs.isEmpty());
}

TEST(CnnFeatureRuns, WithoutVerifiedSamplesTheSplitStatusExplains)
{
    fixture::CnnProject d;
    d.writeFeatureRun();
    // With the saved split plan gone and a rescan done, no samples are verified, so no run is
    // listed and the tooltip is the split status text.
    QFile::remove(d.dir() + "/split_plan.json");
    d.scan(false);
    const CnnFeatureRuns runs = d.runs();
    EXPECT_FALSE(runs.hasVerifiedSamples());
    EXPECT_TRUE(runs.runs.isEmpty());
    EXPECT_EQ(runs.toolTip, runs.split.text);
    EXPECT_TRUE(runs.toolTip.startsWith("Split: not assigned."));
}

TEST(CnnTrainingRun, RunFolderUnderCnnV1)
{
    QTemporaryDir dir;
    QString run;
    QString error;
    // The run folder is expected to be an empty folder inside cnn_v1, named by a lowercase UUID in
    // 8-4-4-4-12 form.
    ASSERT_TRUE(createCnnRunFolder(dir.path() + "/checkpoints", &run, &error));
    EXPECT_EQ(QFileInfo(run).path(), dir.path() + "/checkpoints/cnn_v1");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(QFileInfo(run).fileName())
                    .hasMatch());
    EXPECT_TRUE(QDir(run).isEmpty());

    QDir().mkpath(dir.path() + "/elsewhere");
    QDir().mkpath(dir.path() + "/linked");
    // A cnn_v1 that is a symbolic link is refused, and nothing is created inside the folder it
    // points to.
    QFile::link(dir.path() + "/elsewhere", dir.path() + "/linked/cnn_v1");
    EXPECT_FALSE(createCnnRunFolder(dir.path() + "/linked", &run, &error));
    EXPECT_EQ(error, "Cannot create CNN checkpoint directory.");
    EXPECT_TRUE(QDir(dir.path() + "/elsewhere").isEmpty());

    QDir().mkpath(dir.path() + "/blocked");
    // A plain file in place of cnn_v1 is refused with the same message.
    fixture::writeBytes(dir.path() + "/blocked/cnn_v1", "not a folder");
    EXPECT_FALSE(createCnnRunFolder(dir.path() + "/blocked", &run, &error));
    EXPECT_EQ(error, "Cannot create CNN checkpoint directory.");
}

TEST(CnnTrainingRun, LogHeader)
{
    // The header has one line each for manifest, run and backend, then the TEST exclusion notice.
    EXPECT_EQ(cnnRunLogHeader("/c/m.json", "/k/cnn_v1/r", "cpu"),
              "Manifest: /c/m.json\nRun: /k/cnn_v1/r\nBackend: cpu\nTEST excluded from training/evaluation.\n");
}

} // namespace
