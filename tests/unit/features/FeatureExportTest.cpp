/*
 * Exercises the feature export against an in-memory fixture of four mono clips. writeFeatureSplits
 * turns the planned TRAIN, VALIDATION and TEST samples into one .npy file per split plus manifest
 * rows, and reports each written row through a progress callback that can cancel. The fixture's
 * readSample and progress lambdas replace disk reads and the UI, so tests steer failures by
 * removing clips, editing samples or setting a cancel point. Parameterised cases check which
 * completed split files survive a failure. Separate tests cover the row-count cap and the creation
 * of per-run UUID folders under features_v1.
 */
#include "features/FeatureExport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// Builds mono 16-bit little-endian PCM of `frames` frames. The term ((i*37)%200 - 100) cycles
// through -100..99, so samples span -amplitude to 0.99*amplitude; for example, amplitude 8000
// gives -8000..7920.
PcmClip toneClip(quint32 rate, int frames, int amplitude)
{
    PcmClip clip;
    clip.sampleRate = rate;
    clip.channels = 1;
    for (int i = 0; i < frames; ++i) {
        const auto s = qint16(amplitude * ((i * 37) % 200 - 100) / 100);
        clip.pcm.append(char(quint16(s) & 0xff));
        clip.pcm.append(char(quint16(s) >> 8));
    }
    return clip;
}

const QJsonArray kClasses = {QJsonObject{{"id", "word"}, {"name", "avanti"}, {"type", "command"}},
                             QJsonObject{{"id", "noise"}, {"name", "noise"}, {"type", "background"}}};

// Two TRAIN samples, one VALIDATION and one TEST sample, read from memory.
struct ExportFixture {
    QTemporaryDir dir;
    QMap<QString, PcmClip> clips;
    QStringList texts;
    // Row count at which progress returns false, and -1 never cancels. For example, 2 stops once
    // the two TRAIN rows are reported.
    int cancelAfter = -1;
    FeatureExportInput input;

    ExportFixture()
    {
        input.runDir = dir.path();
        input.classes = kClasses;
        // a-train, b-train and d-test last 2 s each (32000/16000, 96000/48000, 16000/8000), and
        // c-val lasts 1.25 s.
        add("a-train", "train", "word", toneClip(16000, 32000, 8000));
        add("b-train", "train", "noise", toneClip(48000, 96000, 3000));
        add("c-val", "validation", "word", toneClip(16000, 20000, 8000));
        add("d-test", "test", "word", toneClip(8000, 16000, 8000));
        // Unknown ids fail with a bare reason, which the export prefixes with the sample id, e.g.
        // "c-val: PCM SHA256 mismatch".
        input.readSample = [this](const QString &id, PcmClip *clip, QString *error) {
            if (!clips.contains(id)) {
                *error = "PCM SHA256 mismatch";
                return false;
            }
            *clip = clips.value(id);
            return true;
        };
        input.progress = [this](quint64 done, const QString &text) {
            texts.append(text);
            return cancelAfter < 0 || int(done) < cancelAfter;
        };
    }

    void add(const QString &id, const QString &role, const QString &classId, const PcmClip &clip)
    {
        // The session is derived from the role and the hash is a fixed 64-character string. The
        // final flag is set only for samples of the noise class.
        input.samples.append({id, role, classId, "session-" + role, QString(64, 'a'), classId == "noise"});
        clips.insert(id, clip);
    }

    // Hidden files are listed too, so any stray dot file would make the exact comparisons fail.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST(FeatureExport, WritesEverySplitWithProgressTexts)
{
    ExportFixture f;
    AugmentationSettings settings;
    settings.copies = 2;
    f.input.augmentation = settings;
    // With two copies, each TRAIN original yields three rows (2 × 3 = 6), while VALIDATION and
    // TEST keep one row per sample.
    EXPECT_EQ(plannedRowCounts(f.input), (std::array<quint64, 3>{6, 1, 1}));
    FeatureManifest manifest;
    QString error;
    ASSERT_TRUE(writeFeatureSplits(f.input, &manifest, &error)) << error.toStdString();
    EXPECT_EQ(f.files(), (QStringList{"test.npy", "train.npy", "validation.npy"}));
    // A 128-byte header followed by six equal rows of 23840 bytes each.
    EXPECT_EQ(QFile(f.dir.filePath("train.npy")).size(), 128 + 6 * 23840);
    EXPECT_EQ(manifest.splits[0].rows.size(), 6);
    // Variants directly follow their parent: rows 0-2 are a-train, __aug_1 and __aug_2, and row 3
    // is the next original.
    EXPECT_EQ(manifest.splits[0].rows[2].sampleId, "a-train__aug_2");
    EXPECT_EQ(manifest.splits[0].rows[3].sampleId, "b-train");
    // Class index follows the order of kClasses, where "noise" is the second entry.
    EXPECT_EQ(manifest.splits[0].rows[3].classIndex, 1);
    // b-train lasts 2000 ms, so a 250 ms offset leaves 1500 ms centred.
    EXPECT_EQ(manifest.splits[0].rows[3].offsetMs, 250u);
    EXPECT_EQ(manifest.splits[1].rows[0].validSamples, 20000u);
    EXPECT_EQ(manifest.splits[2].rows[0].sourceRate, 8000u);
    // Counts TRAIN originals only, not their variants.
    EXPECT_EQ(manifest.trainOriginalCount, 2u);
    // There is one progress text per written row (6 + 1 + 1 = 8), each numbered against the
    // overall total, with the ETA reaching 0.0 s at the last row.
    ASSERT_EQ(f.texts.size(), 8);
    EXPECT_TRUE(QRegularExpression("^train: 1/8 \\| ETA \\d+\\.\\d s$").match(f.texts[0]).hasMatch()) << f.texts[0].toStdString();
    EXPECT_TRUE(QRegularExpression("^TRAIN augmentation: 2/8 \\| ETA \\d+\\.\\d s$").match(f.texts[1]).hasMatch());
    EXPECT_TRUE(QRegularExpression("^test: 8/8 \\| ETA 0\\.0 s$").match(f.texts[7]).hasMatch()) << f.texts[7].toStdString();
}

struct ExportFailureCase {
    const char *name;
    std::function<void(ExportFixture &)> setUp;
    const char *message;
    QStringList keptFiles;
};

class FeatureExportFailure : public ::testing::TestWithParam<ExportFailureCase> {};

// Each case expects an exact failure message. Splits finished before the failure stay on disk,
// while the split being written is removed.
TEST_P(FeatureExportFailure, StopsWithMessageAndDiscardsTheOpenSplit)
{
    ExportFixture f;
    GetParam().setUp(f);
    FeatureManifest manifest;
    QString error;
    EXPECT_FALSE(writeFeatureSplits(f.input, &manifest, &error));
    EXPECT_EQ(error.toStdString(), GetParam().message);
    EXPECT_EQ(f.files(), GetParam().keptFiles);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FeatureExportFailure,
    ::testing::Values(
        ExportFailureCase{"unreadableWav", [](ExportFixture &f) { f.clips.remove("c-val"); }, "c-val: PCM SHA256 mismatch",
                          {"train.npy"}},
        ExportFailureCase{"featureRefused",
                          [](ExportFixture &f) { f.clips["d-test"] = toneClip(8000, 80001, 100); },
                          "d-test: WAV longer than 10 seconds: review/cut explicitly", {"train.npy", "validation.npy"}},
        ExportFailureCase{"unknownClass", [](ExportFixture &f) { f.input.samples[0].classId = "gone"; },
                          "Invalid label or tensor write: a-train", {}},
        ExportFailureCase{"cancelledBetweenSamples", [](ExportFixture &f) { f.cancelAfter = 2; }, "Cancelled", {"train.npy"}},
        ExportFailureCase{"cancelledDuringVariants",
                          [](ExportFixture &f) {
                              AugmentationSettings settings;
                              f.input.augmentation = settings;
                              // Cancelling once the first row is reported stops inside TRAIN, so
                              // no split file is kept.
                              f.cancelAfter = 1;
                          },
                          "Cancelled", {}},
        ExportFailureCase{"variantFailure",
                          [](ExportFixture &f) {
                              AugmentationSettings settings;
                              // Background mixing is enabled but no TRAIN background qualifies, so
                              // the export fails before any split is kept.
                              settings.mixBackground = true;
                              f.input.augmentation = settings;
                          },
                          "No usable verified TRAIN background of sufficient duration; record background or disable noise.", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FeatureExport, TensorCapCountsTrainWithItsVariants)
{
    // The cap applies to the sum of all three splits: 100000 passes and 100001 is refused.
    EXPECT_EQ(tensorCapMessage({90000, 5000, 5000}), "");
    EXPECT_EQ(tensorCapMessage({90000, 5000, 5001}), "More than 100000 tensors requested; reduce variants.");
    ExportFixture f;
    AugmentationSettings settings;
    settings.copies = 10;
    f.input.augmentation = settings;
    // Ten copies give 2 × 11 = 22 TRAIN rows.
    EXPECT_EQ(plannedRowCounts(f.input), (std::array<quint64, 3>{22, 1, 1}));
}

TEST(FeatureRunFolder, FreshUuidFolderInsideFeaturesV1)
{
    QTemporaryDir cache;
    QString run;
    QString error;
    // The nested cache path does not exist yet, and the call creates it together with features_v1.
    ASSERT_TRUE(createFeatureRunFolder(cache.filePath("nested/cache"), &run, &error)) << error.toStdString();
    const QFileInfo info(run);
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.dir().path(), cache.filePath("nested/cache/features_v1"));
    // The folder name must parse as a UUID and be lowercase, and a second call must yield a
    // different folder.
    EXPECT_FALSE(QUuid(info.fileName()).isNull());
    EXPECT_EQ(info.fileName(), info.fileName().toLower());
    QString second;
    ASSERT_TRUE(createFeatureRunFolder(cache.filePath("nested/cache"), &second, &error));
    EXPECT_NE(second, run);

    QTemporaryDir linked;
    // A features_v1 that is a symbolic link is refused rather than followed.
    ASSERT_TRUE(QFile::link(cache.filePath("nested/cache/features_v1"), linked.filePath("features_v1")));
    EXPECT_FALSE(createFeatureRunFolder(linked.path(), &run, &error));
    EXPECT_EQ(error, "Cannot create features_v1 in configured cache.");
}

} // namespace
