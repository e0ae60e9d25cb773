/*
 * Tests the feature cache. NpyTensorFile streams a fixed 128-byte NPY header and float32 rows of
 * shape 1 x 149 x 40, and publishes nothing under the final path until a complete commit. The
 * manifest JSON is checked as built, written and read back. isCompatibleFeatureRun compares a
 * manifest with the verified samples of the current dataset, and discoverFeatureRuns lists
 * compatible runs under the cache's features_v1 folder. sampleManifest and contextFor build a
 * matching pair, and each compatibility case breaks one rule on a copy of it.
 */
#include "features/FeatureManifest.h"
#include "features/FeatureRuns.h"
#include "features/NpyTensorFile.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // Gives an empty array when the file cannot be opened, which the size checks then catch.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<float> tensor(float base)
{
    // 5960 = 149 x 40 values, one row of the (n, 1, 149, 40) tensor. Steps of 0.25 from base keep
    // every value distinct and exactly representable as float.
    std::vector<float> values(5960);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = base + float(i) * 0.25f;
    return values;
}

TEST(NpyHeader, FixedLengthAndShapeForEveryCount)
{
    // Counts from zero up to an eleven-digit number must all give 128 bytes. That is the magic and
    // version 1.0 in 8 bytes, a little-endian length of 118 in the next 2, then the dictionary
    // text padded with spaces and ending in a newline: 10 + 118 = 128.
    for (quint64 count : {quint64(0), quint64(5), quint64(123456), quint64(99999999999)}) {
        const QByteArray header = npyTensorHeader(count);
        ASSERT_EQ(header.size(), 128) << count;
        EXPECT_EQ(header.left(8), QByteArray("\x93NUMPY\x01\x00", 8));
        EXPECT_EQ(quint8(header[8]) | (quint8(header[9]) << 8), 118);
        const QByteArray text = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + QByteArray::number(count)
            + ", 1, 149, 40), }";
        EXPECT_EQ(header.mid(10, text.size()), text);
        EXPECT_EQ(header.mid(10 + text.size(), 127 - 10 - text.size()), QByteArray(127 - 10 - text.size(), ' '));
        EXPECT_EQ(header.back(), '\n');
    }
}

TEST(NpyTensorFile, StreamsHeaderAndTensorsWithTheirHash)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("train.npy");
    NpyTensorFile file(path);
    QString error;
    // Five rows of 5960 floats are 5 x 23840 = 119200 bytes after the header.
    ASSERT_TRUE(file.open(5, &error));
    for (int row = 0; row < 5; ++row)
        ASSERT_TRUE(file.append(tensor(float(row) - 3.5f)));
    EXPECT_FALSE(QFile::exists(path)); // nothing under the final name before commit
    ASSERT_TRUE(file.commit(&error)) << error.toStdString();
    const QByteArray bytes = readAll(path);
    ASSERT_EQ(bytes.size(), 128 + 119200);
    EXPECT_EQ(bytes.left(128), npyTensorHeader(5));
    // The reported hash covers the whole published file, header included.
    EXPECT_EQ(file.sha256Hex(), QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    // Row 3, value 7 as float32 little-endian.
    const float expected = tensor(-0.5f)[7];
    // Row 3 was written from base 3 - 3.5 = -0.5, so tensor(-0.5f)[7] is the expected value. Its
    // bits are compared with the four little-endian bytes at 128 + 3 x 23840 + 7 x 4.
    quint32 bits;
    std::memcpy(&bits, &expected, 4);
    const int at = 128 + 3 * 23840 + 7 * 4;
    EXPECT_EQ(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8) | (quint8(bytes[at + 2]) << 16) | (quint32(quint8(bytes[at + 3])) << 24), bits);
}

// planned is the row count given to open, written the number of good rows appended, and poison
// adds two appends that must be refused.
struct NpyFailureCase {
    const char *name;
    quint64 planned;
    int written;
    bool poison;
};

class NpyTensorFileFailure : public ::testing::TestWithParam<NpyFailureCase> {};

TEST_P(NpyTensorFileFailure, LeavesNoFile)
{
    const NpyFailureCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("validation.npy");
    NpyTensorFile file(path);
    QString error;
    ASSERT_TRUE(file.open(c.planned, &error));
    for (int row = 0; row < c.written; ++row)
        ASSERT_TRUE(file.append(tensor(0.0f)));
    // An infinite value and a row of 5959 floats are both refused without being counted. With two
    // rows planned and one good row written, commit still finds one missing.
    if (c.poison) {
        std::vector<float> bad = tensor(0.0f);
        bad[100] = std::numeric_limits<float>::infinity();
        EXPECT_FALSE(file.append(bad));
        EXPECT_FALSE(file.append(std::vector<float>(5959, 0.0f)));
    }
    // Too few and too many rows fail with the same message; in the moreRows case the extra append
    // itself still returned true.
    EXPECT_FALSE(file.commit(&error));
    EXPECT_EQ(error, "Incomplete or unwritable tensor: validation.npy");
    EXPECT_FALSE(QFile::exists(path));
    // No file of any kind, hidden ones included, remains in the folder after the failed commit.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, NpyTensorFileFailure,
                         ::testing::Values(NpyFailureCase{"fewerRows", 3, 2, false},
                                           NpyFailureCase{"moreRows", 1, 2, false},
                                           NpyFailureCase{"rejectedTensorsDoNotCount", 2, 1, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NpyTensorFile, UnwritableFolderNamesTheFile)
{
    // The folder does not exist, so open fails, and the message names only the file, not its
    // folder.
    NpyTensorFile file("/nonexistent-folder/test.npy");
    QString error;
    EXPECT_FALSE(file.open(1, &error));
    EXPECT_EQ(error, "Cannot write test.npy");
}

// ----------------------------------------------------------------------------- manifest

FeatureRow original(const QString &id, int classIndex, const QString &session)
{
    // An original row with no parent id and a hash of 64 copies of a letter chosen by class index.
    // Its source is 48000 Hz stereo, with 24000 valid samples at offset 250 ms.
    FeatureRow row;
    row.sampleId = id;
    row.classIndex = classIndex;
    row.classId = "class-" + QString::number(classIndex);
    row.sessionId = session;
    row.pcmSha256 = QString(64, QChar('a' + classIndex));
    row.offsetMs = 250;
    row.sourceRate = 48000;
    row.sourceChannels = 2;
    row.validSamples = 24000;
    return row;
}

// One command and one background class. contextFor copies this list, so renaming a class in the
// context breaks the match.
const QJsonArray kClasses = {QJsonObject{{"id", "class-0"}, {"name", "avanti"}, {"type", "command"}},
                             QJsonObject{{"id", "class-1"}, {"name", "noise"}, {"type", "background"}}};

// A run with two originals per split and two variants of the first TRAIN original.
FeatureManifest sampleManifest()
{
    FeatureManifest manifest;
    manifest.projectFile = "/p/x.snx.json";
    manifest.datasetRoot = "/p/dataset";
    manifest.datasetFingerprint = QString(64, 'f');
    manifest.createdUtc = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
    manifest.classes = kClasses;
    // Each split gets rows <split>0 and <split>1 with classes 0 and 1 and one session per split.
    // The split hashes are 64 copies of '0', '1' or '2'.
    for (int s = 0; s < 3; ++s) {
        const QString split = featureSplitNames().at(s);
        for (int i = 0; i < 2; ++i)
            manifest.splits[size_t(s)].rows.append(original(split + QString::number(i), i, split + "-session"));
        manifest.splits[size_t(s)].sha256 = QString(64, '0' + s);
    }
    // The first TRAIN row is copied before the inserts, and its two variants go right after it.
    // TRAIN then reads train0, variant 1, variant 2, train1, and the variants differ in offset,
    // valid samples and hash.
    const FeatureRow parent = manifest.splits[0].rows.first();
    auto &train = manifest.splits[0].rows;
    train.insert(1, variantRow(parent, 1, QJsonObject{{"version", "waveform-v1"}}, 100, 23000, QString(64, '9')));
    train.insert(2, variantRow(parent, 2, QJsonObject{{"version", "waveform-v1"}}, 0, 24000, QString(64, '8')));
    return manifest;
}

FeatureRunContext contextFor(const FeatureManifest &manifest)
{
    // Only rows without a parent become verified entries, keyed by sample id with split name,
    // class, session and hash. The context matches exactly what the dataset would verify, and
    // variants get no entry.
    FeatureRunContext context;
    context.datasetFingerprint = manifest.datasetFingerprint;
    context.classes = manifest.classes;
    for (int s = 0; s < 3; ++s)
        for (const FeatureRow &row : manifest.splits[size_t(s)].rows)
            if (row.parentSampleId.isEmpty())
                context.verified.insert(row.sampleId, {featureSplitNames().at(s), row.classId, row.sessionId, row.pcmSha256});
    return context;
}

TEST(FeatureManifest, JsonHoldsTheFixedDescriptionAndEveryRow)
{
    FeatureManifest manifest = sampleManifest();
    QJsonObject json = featureManifestJson(manifest);
    EXPECT_EQ(json.value("schema"), 1);
    EXPECT_EQ(json.value("feature_version"), "logmel-v1");
    EXPECT_EQ(json.value("created_utc"), "2026-01-02T03:04:05.678Z");
    EXPECT_EQ(json.value("shape"), (QJsonArray{1, 149, 40}));
    EXPECT_EQ(json.value("epsilon").toDouble(), 1e-10);
    // These settings must be JSON numbers, not text.
    for (const char *key : {"rate", "clip_samples", "window", "hop", "fft", "mel_bands", "channel_index"})
        EXPECT_TRUE(json.value(key).isDouble()) << key;
    EXPECT_EQ(json.value("rate"), 16000);
    EXPECT_EQ(json.value("clip_samples"), 24000);
    EXPECT_EQ(json.value("crop"), "center-floor-ms");
    EXPECT_EQ(json.value("normalization"), "none");
    EXPECT_EQ(json.value("layout"), "NCHW");
    EXPECT_EQ(json.value("dtype"), "float32-le");
    // Without augmentation settings the key is left out altogether.
    EXPECT_FALSE(json.contains("augmentation"));
    const QJsonObject train = json.value("splits").toObject().value("train").toObject();
    EXPECT_EQ(train.value("file"), "train.npy");
    // count is 4 because the two variants are counted with the two originals.
    EXPECT_EQ(train.value("count"), 4);
    // Row 2 is the second variant. Its id is the parent's plus __aug_2, and it keeps the parent's
    // class and rate but reports one channel. Offset, valid samples and hash are the values given
    // to variantRow.
    const QJsonObject variant = train.value("rows").toArray().at(2).toObject();
    EXPECT_EQ(variant.value("sample_id"), "train0__aug_2");
    EXPECT_EQ(variant.value("parent_sample_id"), "train0");
    EXPECT_EQ(variant.value("variant"), 2);
    EXPECT_EQ(variant.value("source_channels"), 1);
    EXPECT_EQ(variant.value("source_rate"), 48000);
    EXPECT_EQ(variant.value("class_id"), "class-0");
    EXPECT_EQ(variant.value("valid_samples"), 24000);
    EXPECT_EQ(variant.value("offset_ms"), 0);
    EXPECT_EQ(variant.value("pcm_sha256"), QString(64, '8'));
    EXPECT_FALSE(train.value("rows").toArray().at(0).toObject().contains("parent_sample_id"));

    // Setting augmentation adds the default waveform settings with real background mixing on, plus
    // train_original_count.
    AugmentationSettings settings;
    settings.mixBackground = true;
    manifest.augmentation = settings;
    manifest.trainOriginalCount = 2;
    json = featureManifestJson(manifest);
    EXPECT_EQ(json.value("augmentation").toObject(),
              (QJsonObject{{"version", "waveform-v1"}, {"seed", 12345}, {"copies_per_train_sample", 2},
                           {"train_original_count", 2}, {"gain_db_range", 6}, {"shift_ms_range", 80},
                           {"speed_percent_range", 5}, {"real_train_background", true}, {"snr_db", 20},
                           {"scope", "train-only"}}));
}

TEST(FeatureManifest, WrittenAndReadBack)
{
    QTemporaryDir dir;
    const FeatureManifest manifest = sampleManifest();
    QString error;
    ASSERT_TRUE(writeFeatureManifest(dir.path(), manifest, &error));
    const QByteArray bytes = readAll(dir.filePath("manifest.json"));
    // The file is written indented by four spaces with keys in sorted order, so channel_index
    // comes first.
    EXPECT_TRUE(bytes.startsWith("{\n    \"channel_index\": 0,\n    \"classes\": [\n"));
    const std::optional<QJsonObject> read = readFeatureManifest(dir.filePath("manifest.json"));
    ASSERT_TRUE(read);
    // Reading back gives the same JSON object, and it is compatible with its own context.
    EXPECT_EQ(*read, featureManifestJson(manifest));
    EXPECT_TRUE(isCompatibleFeatureRun(*read, contextFor(manifest)));

    // A missing folder makes the write fail with the target path followed by the system's error
    // text.
    EXPECT_FALSE(writeFeatureManifest(dir.filePath("missing"), manifest, &error));
    EXPECT_TRUE(error.startsWith("Cannot publish feature manifest: " + dir.filePath("missing/manifest.json") + ": "))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith("No such file or directory")) << error.toStdString();
}

TEST(FeatureManifest, ReaderRefusesLinksAndNonObjects)
{
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(writeFeatureManifest(dir.path(), sampleManifest(), &error));
    ASSERT_TRUE(QFile::link(dir.filePath("manifest.json"), dir.filePath("linked.json")));
    // A link to a valid manifest, a top-level array and an absent file all give no value.
    EXPECT_FALSE(readFeatureManifest(dir.filePath("linked.json")));
    QFile array(dir.filePath("array.json"));
    ASSERT_TRUE(array.open(QIODevice::WriteOnly));
    array.write("[1, 2]");
    array.close();
    EXPECT_FALSE(readFeatureManifest(dir.filePath("array.json")));
    EXPECT_FALSE(readFeatureManifest(dir.filePath("absent.json")));
}

// ----------------------------------------------------------------------------- compatibility

QJsonObject rowAt(const QJsonObject &json, const QString &split, int index)
{
    return json["splits"].toObject()[split].toObject()["rows"].toArray().at(index).toObject();
}

// Replaces one split entry through a function of it.
void editSplit(QJsonObject &json, const QString &split, const std::function<void(QJsonObject &)> &edit)
{
    // QJsonObject hands out copies, so the changed entry must be written back into splits, and
    // splits back into json.
    QJsonObject splits = json["splits"].toObject();
    QJsonObject entry = splits[split].toObject();
    edit(entry);
    splits[split] = entry;
    json["splits"] = splits;
}

void editRow(QJsonObject &json, const QString &split, int index, const QString &key, const QJsonValue &value)
{
    editSplit(json, split, [&](QJsonObject &entry) {
        QJsonArray rows = entry["rows"].toArray();
        QJsonObject row = rows.at(index).toObject();
        // An undefined value removes the key instead of storing it.
        if (value.isUndefined())
            row.remove(key);
        else
            row[key] = value;
        rows[index] = row;
        entry["rows"] = rows;
    });
}

void appendRow(QJsonObject &json, const QString &split, const QJsonObject &row)
{
    editSplit(json, split, [&](QJsonObject &entry) {
        QJsonArray rows = entry["rows"].toArray();
        rows.append(row);
        entry["rows"] = rows;
        // count is kept equal to the row total, so that only the intended rule is broken.
        entry["count"] = rows.size();
    });
}

void removeRow(QJsonObject &json, const QString &split, int index)
{
    editSplit(json, split, [&](QJsonObject &entry) {
        QJsonArray rows = entry["rows"].toArray();
        rows.removeAt(index);
        entry["rows"] = rows;
        entry["count"] = rows.size();
    });
}

struct CompatibilityCase {
    const char *name;
    std::function<void(QJsonObject &, FeatureRunContext &)> change;
};

class RunCompatibility : public ::testing::TestWithParam<CompatibilityCase> {};

// The untouched pair must pass first, so a failure after the change comes from that change alone.
TEST_P(RunCompatibility, OneBrokenRuleMakesTheRunIncompatible)
{
    const FeatureManifest manifest = sampleManifest();
    QJsonObject json = featureManifestJson(manifest);
    FeatureRunContext context = contextFor(manifest);
    ASSERT_TRUE(isCompatibleFeatureRun(json, context));
    GetParam().change(json, context);
    EXPECT_FALSE(isCompatibleFeatureRun(json, context));
}

// Each case changes one thing in the manifest JSON or the context, such as a variant appended to
// validation, a variant whose parent is a validation or unknown sample, or a TRAIN original
// appended twice.
INSTANTIATE_TEST_SUITE_P(
    Rules, RunCompatibility,
    ::testing::Values(
        CompatibilityCase{"schema2", [](QJsonObject &j, FeatureRunContext &) { j["schema"] = 2; }},
        CompatibilityCase{"schemaText", [](QJsonObject &j, FeatureRunContext &) { j["schema"] = "1"; }},
        CompatibilityCase{"featureVersion", [](QJsonObject &j, FeatureRunContext &) { j["feature_version"] = "logmel-v2"; }},
        CompatibilityCase{"fingerprint", [](QJsonObject &, FeatureRunContext &c) { c.datasetFingerprint = QString(64, 'e'); }},
        CompatibilityCase{"classRenamed",
                          [](QJsonObject &, FeatureRunContext &c) {
                              QJsonObject first = c.classes[0].toObject();
                              first["name"] = "avanti!";
                              c.classes[0] = first;
                          }},
        CompatibilityCase{"nothingVerified", [](QJsonObject &, FeatureRunContext &c) { c.verified.clear(); }},
        CompatibilityCase{"splitMissing",
                          [](QJsonObject &j, FeatureRunContext &) {
                              QJsonObject splits = j["splits"].toObject();
                              splits.remove("test");
                              j["splits"] = splits;
                          }},
        CompatibilityCase{"emptyRows",
                          [](QJsonObject &j, FeatureRunContext &c) {
                              // Both the rows and their verified entries are removed, so the only
                              // broken rule is a split with no rows.
                              removeRow(j, "test", 1);
                              removeRow(j, "test", 0);
                              c.verified.remove("test0");
                              c.verified.remove("test1");
                          }},
        CompatibilityCase{"countDiffers",
                          [](QJsonObject &j, FeatureRunContext &) {
                              // The count no longer agrees with the two rows present.
                              editSplit(j, "validation", [](QJsonObject &e) { e["count"] = 3; });
                          }},
        CompatibilityCase{"countText",
                          [](QJsonObject &j, FeatureRunContext &) {
                              // The text "2" is refused even though it names the right number.
                              editSplit(j, "validation", [](QJsonObject &e) { e["count"] = "2"; });
                          }},
        CompatibilityCase{"rowNotObject",
                          [](QJsonObject &j, FeatureRunContext &) {
                              editSplit(j, "test", [](QJsonObject &e) {
                                  QJsonArray rows = e["rows"].toArray();
                                  // A row replaced by a plain string instead of an object.
                                  rows[1] = "test1";
                                  e["rows"] = rows;
                              });
                          }},
        CompatibilityCase{"variantOutsideTrain",
                          [](QJsonObject &j, FeatureRunContext &) { appendRow(j, "validation", rowAt(j, "train", 1)); }},
        CompatibilityCase{"variantOfValidationSample",
                          [](QJsonObject &j, FeatureRunContext &) { editRow(j, "train", 1, "parent_sample_id", "validation0"); }},
        CompatibilityCase{"variantOfUnknownSample",
                          [](QJsonObject &j, FeatureRunContext &) { editRow(j, "train", 2, "parent_sample_id", "gone"); }},
        CompatibilityCase{"duplicateOriginal",
                          [](QJsonObject &j, FeatureRunContext &) { appendRow(j, "train", rowAt(j, "train", 0)); }},
        CompatibilityCase{"emptySampleId",
                          [](QJsonObject &j, FeatureRunContext &c) {
                              // The verified entry is moved under the empty id as well, so the
                              // only fault left is the empty sample id.
                              editRow(j, "test", 0, "sample_id", "");
                              c.verified.remove("test0");
                              c.verified.insert("", {"test", "class-0", "test-session", QString(64, 'a')});
                          }},
        CompatibilityCase{"sampleIdMissing", [](QJsonObject &j, FeatureRunContext &) { editRow(j, "test", 0, "sample_id", QJsonValue::Undefined); }},
        CompatibilityCase{"roleChanged", [](QJsonObject &, FeatureRunContext &c) { c.verified["validation1"].role = "test"; }},
        CompatibilityCase{"relabelled", [](QJsonObject &, FeatureRunContext &c) { c.verified["train1"].classId = "class-0"; }},
        CompatibilityCase{"sessionChanged", [](QJsonObject &, FeatureRunContext &c) { c.verified["test1"].sessionId = "other"; }},
        CompatibilityCase{"pcmChanged", [](QJsonObject &, FeatureRunContext &c) { c.verified["train0"].pcmSha256 = QString(64, 'c'); }},
        CompatibilityCase{"sampleMissingFromRun",
                          [](QJsonObject &, FeatureRunContext &c) {
                              // A verified sample that the run does not contain.
                              c.verified.insert("new", {"train", "class-0", "train-session", QString(64, 'a')});
                          }},
        CompatibilityCase{"sampleNoLongerVerified", [](QJsonObject &, FeatureRunContext &c) { c.verified.remove("test1"); }},
        CompatibilityCase{"originalInWrongSplit",
                          [](QJsonObject &j, FeatureRunContext &) {
                              // A test row moved to validation, with both counts kept right, now
                              // sits under a split that differs from its verified role.
                              const QJsonObject moved = rowAt(j, "test", 1);
                              removeRow(j, "test", 1);
                              appendRow(j, "validation", moved);
                          }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RunCompatibility, VariantsNeedNoMatchingSidecar)
{
    const FeatureManifest manifest = sampleManifest();
    QJsonObject json = featureManifestJson(manifest);
    // A variant with an arbitrary id and hash is still accepted; variants have no verified entry
    // to match, and its parent is still train0.
    editRow(json, "train", 1, "pcm_sha256", QString(64, '7'));
    editRow(json, "train", 1, "sample_id", "anything");
    EXPECT_TRUE(isCompatibleFeatureRun(json, contextFor(manifest)));
}

// ----------------------------------------------------------------------------- discovery

void setModified(const QString &path, int secondsAgo)
{
    // Moves the file's modification time secondsAgo seconds into the past, so the test can fix
    // folder ages.
    std::filesystem::last_write_time(path.toStdString(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

TEST(FeatureRunDiscovery, CompatibleRunsNewestFirstWithoutLinks)
{
    QTemporaryDir cache;
    const QString runs = cache.filePath("features_v1");
    const FeatureManifest original = sampleManifest();
    // A copy with augmentation set and a creation time 60 s later, 03:05:05.678.
    FeatureManifest augmented = original;
    augmented.augmentation = AugmentationSettings();
    augmented.createdUtc = augmented.createdUtc.addSecs(60);
    FeatureManifest stale = original;
    // A copy whose fingerprint no longer matches the context.
    stale.datasetFingerprint = QString(64, '1');
    const QString older = "0a1b2c3d-0000-4000-8000-000000000001";
    const QString newer = "9f8e7d6c-0000-4000-8000-000000000002";
    const QString staleRun = "11111111-0000-4000-8000-000000000003";
    const QString empty = "22222222-0000-4000-8000-000000000004";
    const QString linkedManifest = "33333333-0000-4000-8000-000000000005";
    // Five run folders: two valid runs, a stale one, one with no manifest and one whose manifest
    // is a link. A sixth name links to a whole run folder.
    for (const QString &name : {older, newer, staleRun, empty, linkedManifest})
        ASSERT_TRUE(QDir().mkpath(runs + "/" + name));
    QString error;
    ASSERT_TRUE(writeFeatureManifest(runs + "/" + older, original, &error));
    ASSERT_TRUE(writeFeatureManifest(runs + "/" + newer, augmented, &error));
    ASSERT_TRUE(writeFeatureManifest(runs + "/" + staleRun, stale, &error));
    ASSERT_TRUE(QFile::link(runs + "/" + older + "/manifest.json", runs + "/" + linkedManifest + "/manifest.json"));
    ASSERT_TRUE(QFile::link(runs + "/" + newer, runs + "/44444444-linked-folder"));
    setModified(runs + "/" + older, 300);
    setModified(runs + "/" + newer, 100);
    // The stale run is the most recently modified, yet it must not appear.
    setModified(runs + "/" + staleRun, 10);

    const QVector<FeatureRunItem> items = discoverFeatureRuns(cache.path(), contextFor(original));
    // Only the two compatible real runs are listed, newest first. Each text is creation time,
    // Augmented or Original, the TRAIN row count and the first eight characters of the folder
    // name.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].text, "2026-01-02T03:05:05.678Z | Augmented | TRAIN 4 | 9f8e7d6c");
    EXPECT_EQ(items[0].manifestPath, runs + "/" + newer + "/manifest.json");
    EXPECT_EQ(items[1].text, "2026-01-02T03:04:05.678Z | Original | TRAIN 4 | 0a1b2c3d");

    // A linked features_v1 folder is not listed at all.
    QTemporaryDir otherCache;
    ASSERT_TRUE(QFile::link(runs, otherCache.filePath("features_v1")));
    EXPECT_TRUE(discoverFeatureRuns(otherCache.path(), contextFor(original)).isEmpty());
    // A cache with no features_v1 folder gives an empty list.
    EXPECT_TRUE(discoverFeatureRuns(cache.filePath("nowhere"), contextFor(original)).isEmpty());
}

} // namespace
