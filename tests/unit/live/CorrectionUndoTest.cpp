/*
 * Tests undoing a saved correction. readUndoableCorrection returns the sample only when its
 * sidecar is an included, guided live-feedback correction read from the dataset's guided folder,
 * and excludeCorrection then marks that sidecar excluded. Undo deletes nothing: the WAV and every
 * other sidecar key stay as they were. A sidecar edited between reading and excluding is left
 * untouched and reported as a failure.
 */
#include "live/CorrectionUndo.h"

#include "../dataset/DatasetFixture.h"

#include <gtest/gtest.h>

namespace {

// A guided correction as the correction save writes it (the keys Undo looks at).
QString addCorrection(fixture::Dataset &dataset, int seed)
{
    // The seed sets both the tone and the session name s-<seed>, so each call produces distinct
    // PCM.
    const QString stem = dataset.add(fixture::kGo, "s-" + QString::number(seed), fixture::tone(32000, 1, 8000, seed));
    QJsonObject sidecar = dataset.sidecar(stem);
    // These are the keys undo checks: source, split, excluded and feedback.guided_prompt.
    sidecar["source"] = "live_feedback";
    sidecar["split"] = "train";
    sidecar["excluded"] = false;
    sidecar["feedback"] = QJsonObject{{"guided_prompt", true}, {"predicted_class_id", fixture::kStop.id}};
    dataset.writeSidecar(stem, sidecar);
    return stem;
}

} // namespace

TEST(CorrectionUndo, MarksTheSidecarExcludedAndKeepsTheWav)
{
    fixture::Dataset dataset;
    const QString stem = addCorrection(dataset, 1);
    const QByteArray wav = fixture::readBytes(dataset.wavPath(stem));
    const QJsonObject before = dataset.sidecar(stem);

    const std::optional<SampleRecord> correction = readUndoableCorrection(dataset.jsonPath(stem), dataset.dir());
    ASSERT_TRUE(correction.has_value());
    QString error;
    ASSERT_TRUE(excludeCorrection(*correction, &error)) << error.toStdString();
    // Only "excluded" may change; any other difference in the sidecar fails the equality.
    QJsonObject expected = before;
    expected["excluded"] = true;
    EXPECT_EQ(dataset.sidecar(stem), expected);
    EXPECT_EQ(fixture::readBytes(dataset.wavPath(stem)), wav);
    // Once excluded there is nothing left to undo.
    EXPECT_FALSE(readUndoableCorrection(dataset.jsonPath(stem), dataset.dir()).has_value());
}

TEST(CorrectionUndo, OnlyAnIncludedGuidedCorrectionInTheGuidedFolder)
{
    const struct {
        const char *name;
        std::function<QString(fixture::Dataset &, const QString &stem)> prepare; // the path to undo
    } cases[] = {
        {"manual review", [](fixture::Dataset &d, const QString &stem) {
             QJsonObject s = d.sidecar(stem);
             s["feedback"] = QJsonObject{{"guided_prompt", false}};
             d.writeSidecar(stem, s);
             return d.jsonPath(stem);
         }},
        {"guided recording", [](fixture::Dataset &d, const QString &stem) {
             d.editSidecar(stem, "source", "guided_recording");
             return d.jsonPath(stem);
         }},
        {"already excluded", [](fixture::Dataset &d, const QString &stem) {
             d.editSidecar(stem, "excluded", true);
             return d.jsonPath(stem);
         }},
        {"not in guided", [](fixture::Dataset &d, const QString &stem) {
             QFile::copy(d.jsonPath(stem), d.dir() + "/" + stem + ".json");
             return d.dir() + "/" + stem + ".json";
         }},
        {"symbolic link", [](fixture::Dataset &d, const QString &stem) {
             QFile::rename(d.jsonPath(stem), d.root() + "/moved.json");
             QFile::link(d.root() + "/moved.json", d.jsonPath(stem));
             return d.jsonPath(stem);
         }},
        {"oversized", [](fixture::Dataset &d, const QString &stem) {
             d.editSidecar(stem, "padding", QString(65536, 'x'));
             return d.jsonPath(stem);
         }},
        {"removed", [](fixture::Dataset &d, const QString &stem) {
             QFile::remove(d.jsonPath(stem));
             return d.jsonPath(stem);
         }},
    };
    // Each row gets a fresh dataset with one valid correction and breaks one condition; prepare
    // returns the path handed to readUndoableCorrection. "not in guided" copies the sidecar to the
    // dataset's top folder. "symbolic link" leaves a link in guided that points at the moved file.
    // "oversized" adds a 65536-character key.
    for (const auto &c : cases) {
        fixture::Dataset dataset;
        const QString path = c.prepare(dataset, addCorrection(dataset, 2));
        EXPECT_FALSE(readUndoableCorrection(path, dataset.dir()).has_value()) << c.name;
    }
}

TEST(CorrectionUndo, ASidecarChangedAfterReadingIsLeftAlone)
{
    fixture::Dataset dataset;
    const QString stem = addCorrection(dataset, 3);
    const std::optional<SampleRecord> correction = readUndoableCorrection(dataset.jsonPath(stem), dataset.dir());
    ASSERT_TRUE(correction.has_value());
    // Changing class_id after the read makes the file differ from the record already in hand.
    dataset.editSidecar(stem, "class_id", fixture::kStop.id);
    const QByteArray changed = fixture::readBytes(dataset.jsonPath(stem));
    QString error;
    // excludeCorrection must fail and leave the edited bytes exactly as they were.
    EXPECT_FALSE(excludeCorrection(*correction, &error));
    EXPECT_EQ(fixture::readBytes(dataset.jsonPath(stem)), changed);
}
