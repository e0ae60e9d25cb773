/*
 * Checks the two guards around editing a dataset. rewriteSidecar writes a changed Sidecar back
 * over an indexed record's JSON file, and canEditDataset returns an empty text only when every
 * edit condition holds. The fixture indexes a one-sample dataset and prepares a copy of its
 * sidecar with excluded set. The refusal cases change the disk after indexing and compare a digest
 * of the whole tree, to prove that nothing was written.
 */
#include "DatasetFixture.h"
#include "dataset/DatasetEditGate.h"
#include "dataset/DatasetFiles.h"
#include "dataset/DatasetIndex.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

class RewriteSidecarTest : public ::testing::Test {
protected:
    // Indexes the dataset with a fast scan and takes its only record; changed differs from the
    // indexed sidecar only in excluded.
    void SetUp() override
    {
        stem = dataset.add(kStop, "s1", tone(32000));
        ASSERT_TRUE(index.refresh(dataset.dir(), kVocabulary, false));
        record = index.records().front();
        changed = record.sidecar;
        changed.excluded = true;
    }

    Dataset dataset;
    DatasetIndex index;
    QString stem;
    SampleRecord record;
    Sidecar changed;
};

TEST_F(RewriteSidecarTest, WritesIndentedJsonWhenTheFileIsUnchanged)
{
    const QByteArray wav = readBytes(dataset.wavPath(stem));
    QJsonObject expected = dataset.sidecar(stem);
    expected["excluded"] = true;
    QString message;
    ASSERT_TRUE(rewriteSidecar(record, changed, &message)) << message.toStdString();
    // The new file is the original object plus excluded, rendered by indentedJson, while the WAV
    // bytes stay the same.
    EXPECT_EQ(readBytes(dataset.jsonPath(stem)), indentedJson(expected));
    EXPECT_EQ(readBytes(dataset.wavPath(stem)), wav);
}

TEST_F(RewriteSidecarTest, RefusesEveryChangeOnDisk)
{
    struct Case {
        const char *name;
        void (*change)(const Dataset &, const QString &);
    };
    // Each change happens after the index was built, so the bytes the record remembers no longer
    // match. Even one added newline, or a link swapped in for identical bytes, must be refused.
    const Case cases[] = {
        {"edited by hand", [](const Dataset &d, const QString &s) { d.editSidecar(s, "speaker", "someone"); }},
        {"same object, other bytes",
         [](const Dataset &d, const QString &s) { writeBytes(d.jsonPath(s), readBytes(d.jsonPath(s)) + "\n"); }},
        {"removed", [](const Dataset &d, const QString &s) { QFile::remove(d.jsonPath(s)); }},
        {"grown over the limit",
         [](const Dataset &d, const QString &s) { writeBytes(d.jsonPath(s), QByteArray(70000, ' ')); }},
        {"replaced by a link to the same bytes",
         [](const Dataset &d, const QString &s) {
             QFile::copy(d.jsonPath(s), d.root() + "/copy.json");
             QFile::remove(d.jsonPath(s));
             QFile::link(d.root() + "/copy.json", d.jsonPath(s));
         }},
        {"guided replaced by a link to a copy",
         [](const Dataset &d, const QString &) {
             QDir().rename(d.guided(), d.root() + "/elsewhere");
             QFile::link(d.root() + "/elsewhere", d.guided());
         }},
    };
    // Each case gets its own dataset and index, so one case's change cannot leak into the next.
    for (const Case &c : cases) {
        Dataset dataset;
        const QString stem = dataset.add(kStop, "s1", tone(32000));
        DatasetIndex index;
        ASSERT_TRUE(index.refresh(dataset.dir(), kVocabulary, false));
        c.change(dataset, stem);
        // Taken after the change, so an equal digest afterwards proves that the refusal itself
        // wrote nothing.
        const QByteArray before = treeDigest(dataset.root());
        QString message;
        EXPECT_FALSE(rewriteSidecar(index.records().front(), changed, &message)) << c.name;
        EXPECT_EQ(message, "Metadata changed on disk. Refresh before editing.") << c.name;
        EXPECT_EQ(treeDigest(dataset.root()), before) << c.name;
    }
}

TEST(DatasetEditGateTest, EveryConditionMustHold)
{
    // An empty text means editing is allowed.
    const DatasetEditConditions allowed{false, true, false, true, "/d", "/d"};
    EXPECT_EQ(canEditDataset(allowed), "");
    struct Case {
        const char *name;
        void (*spoil)(DatasetEditConditions &);
    };
    // Each case spoils one condition of the allowed set. "no directory" shows that two equal
    // directories are not enough when both are empty.
    const Case cases[] = {
        {"scan running", [](DatasetEditConditions &c) { c.scanRunning = true; }},
        {"guided recording", [](DatasetEditConditions &c) { c.guidedRecordingIdle = false; }},
        {"clip recording or playback", [](DatasetEditConditions &c) { c.clipRecordingOrPlayback = true; }},
        {"project modified", [](DatasetEditConditions &c) { c.projectSavedAndClean = false; }},
        {"index of another directory", [](DatasetEditConditions &c) { c.indexDatasetDir = "/other"; }},
        {"no directory", [](DatasetEditConditions &c) { c.indexDatasetDir = c.savedDatasetDir = ""; }},
    };
    for (const Case &c : cases) {
        DatasetEditConditions conditions = allowed;
        c.spoil(conditions);
        EXPECT_EQ(canEditDataset(conditions),
                  "Open/save the project, refresh the dataset and stop recording/playback first.")
            << c.name;
    }
}

} // namespace
