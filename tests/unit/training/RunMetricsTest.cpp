/*
 * Reads a training run's metrics.json into RunMetrics and checks the config fields, the history
 * rows and the best row. It also covers what an empty or malformed object yields and when the
 * run's classes are kept as a typed vocabulary. The last test shows how readRunMetrics treats a
 * run folder, symbolic links and content that is not a JSON object. metricsWithClasses builds the
 * smallest object around a given classes value, with one history row.
 */
#include "training/RunMetrics.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One command class and one background class, used as the current vocabulary throughout.
const QVector<ClassRecord> kVocabulary = {{"id-go", "GO", snx::ClassType::Command},
                                          {"id-noise", "noise", snx::ClassType::Background}};

QJsonObject metricsWithClasses(const QJsonValue &classes)
{
    // The single history row is why a file read from disk shows a history size of 1.
    return {{"config", QJsonObject{{"classes", classes}}}, {"history", QJsonArray{QJsonObject{{"epoch", 1}}}}};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // An ASSERT in a void helper returns only from the helper; the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(RunMetrics, ReadsTheConfigTheHistoryAndTheBestRow)
{
    const QJsonObject row1{{"epoch", 1}, {"train_loss", 0.9}, {"train_accuracy", 0.5}, {"validation_loss", 0.8},
                           {"validation_accuracy", 0.25}, {"elapsed_s", 0.1}};
    const QJsonObject row2{{"epoch", 2}, {"train_loss", 0.7}, {"train_accuracy", 0.75}, {"validation_loss", 0.6},
                           {"validation_accuracy", 0.5}, {"elapsed_s", 0.2}};
    const QJsonObject config{{"architecture", "snx-cnn-pool-v2"}, {"classes", classRecordsToJson(kVocabulary)},
                             {"feature_manifest", "/cache/features_v1/a/manifest.json"}, {"best_epoch", 2}};
    const RunMetrics read = runMetricsFromJson(
        {{"config", config}, {"history", QJsonArray{row1, row2}}, {"best", row2}, {"test_evaluated", false}});
    EXPECT_EQ(read.architecture, "snx-cnn-pool-v2");
    EXPECT_EQ(read.featureManifest, "/cache/features_v1/a/manifest.json");
    ASSERT_TRUE(read.classes.has_value());
    EXPECT_EQ(*read.classes, kVocabulary);
    ASSERT_EQ(read.history.size(), 2);
    EXPECT_EQ(read.history[0].epoch, 1);
    EXPECT_DOUBLE_EQ(read.history[1].trainAccuracy, 0.75);
    EXPECT_EQ(read.best.epoch, 2);
    EXPECT_DOUBLE_EQ(read.best.validationLoss, 0.6);
    EXPECT_DOUBLE_EQ(read.best.validationAccuracy, 0.5);
}

TEST(RunMetrics, AnEmptyObjectReadsAsEmpty)
{
    // Classes are absent here, not empty, so even an empty vocabulary is not matched and
    // trainedOn({}) is false.
    const RunMetrics read = runMetricsFromJson(QJsonObject());
    EXPECT_TRUE(read.architecture.isEmpty());
    EXPECT_TRUE(read.featureManifest.isEmpty());
    EXPECT_FALSE(read.classes.has_value());
    EXPECT_TRUE(read.history.isEmpty());
    EXPECT_EQ(read.best.epoch, 0);
    EXPECT_FALSE(read.trainedOn({}));
}

// A history element that is not an object still counts as an epoch (with zero values).
TEST(RunMetrics, EveryHistoryElementIsARow)
{
    // The integer and the string become rows with epoch 0; the object keeps epoch 3.
    const RunMetrics read = runMetricsFromJson({{"history", QJsonArray{1, "two", QJsonObject{{"epoch", 3}}}}});
    ASSERT_EQ(read.history.size(), 3);
    EXPECT_EQ(read.history[0].epoch, 0);
    EXPECT_EQ(read.history[2].epoch, 3);
}

// The run's classes match a vocabulary only when the file holds exactly what that vocabulary writes.
TEST(RunMetrics, ClassesAreTypedOnlyWhenTheyWriteBackUnchanged)
{
    // Each variant below changes exactly one thing in the first class object as classRecordsToJson
    // writes it.
    const QJsonArray exact = classRecordsToJson(kVocabulary);
    QJsonObject extraKey = exact[0].toObject();
    extraKey.insert("colour", "red");
    QJsonObject otherType = exact[0].toObject();
    otherType.insert("type", "Command");
    QJsonObject numericId = exact[0].toObject();
    numericId.insert("id", 7);
    QJsonObject missingName = exact[0].toObject();
    missingName.remove("name");
    // typed says whether classes is read at all. trainedOnVocabulary holds only when the read list
    // equals kVocabulary in order, so a reordered, shorter or empty list is typed but does not
    // match.
    const struct {
        const char *name;
        QJsonValue classes;
        bool typed;
        bool trainedOnVocabulary;
    } cases[] = {
        {"exact", exact, true, true},
        {"other order", QJsonArray{exact[1], exact[0]}, true, false},
        {"one class less", QJsonArray{exact[0]}, true, false},
        {"empty", QJsonArray(), true, false},
        {"extra key", QJsonArray{extraKey, exact[1]}, false, false},
        {"type name in other case", QJsonArray{otherType, exact[1]}, false, false},
        {"numeric id", QJsonArray{numericId, exact[1]}, false, false},
        {"missing name", QJsonArray{missingName, exact[1]}, false, false},
        {"element not an object", QJsonArray{1, exact[1]}, false, false},
        {"not an array", QJsonObject{{"0", exact[0]}}, false, false},
        {"absent", QJsonValue(QJsonValue::Undefined), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RunMetrics read = runMetricsFromJson(metricsWithClasses(c.classes));
        EXPECT_EQ(read.classes.has_value(), c.typed);
        EXPECT_EQ(read.trainedOn(kVocabulary), c.trainedOnVocabulary);
    }
    // An empty array matches the empty vocabulary; absent classes match nothing.
    EXPECT_TRUE(runMetricsFromJson(metricsWithClasses(QJsonArray())).trainedOn({}));
    EXPECT_FALSE(runMetricsFromJson(metricsWithClasses(QJsonValue(QJsonValue::Undefined))).trainedOn({}));
}

TEST(RunMetrics, ReadsTheFileOfARunFolderAndRefusesWhatIsNotAnObject)
{
    QTemporaryDir dir;
    const QString run = dir.filePath("run");
    QDir().mkpath(run);
    // A folder without metrics.json reads as nothing.
    EXPECT_FALSE(readRunMetrics(run).has_value()); // no file

    writeFile(run + "/metrics.json", QJsonDocument(metricsWithClasses(classRecordsToJson(kVocabulary))).toJson());
    const std::optional<RunMetrics> read = readRunMetrics(run);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->trainedOn(kVocabulary));
    EXPECT_EQ(read->history.size(), 1);

    // A symbolic link to the run folder is refused, and so is a metrics.json that is itself a
    // link, although both lead to a readable file.
    QFile::link(run, dir.filePath("linked-run"));
    EXPECT_FALSE(readRunMetrics(dir.filePath("linked-run")).has_value());
    const QString other = dir.filePath("other");
    QDir().mkpath(other);
    QFile::link(run + "/metrics.json", other + "/metrics.json");
    EXPECT_FALSE(readRunMetrics(other).has_value());

    // A JSON array, truncated JSON and an empty file each read as no metrics.
    for (const QByteArray &bytes : {QByteArray("[1, 2]"), QByteArray("{\"config\":"), QByteArray()}) {
        writeFile(run + "/metrics.json", bytes);
        EXPECT_FALSE(readRunMetrics(run).has_value()) << bytes.constData();
    }
}

} // namespace
