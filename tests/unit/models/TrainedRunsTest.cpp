/*
 * Builds a temporary checkpoints tree of finished and failed training runs under simple_v1. It
 * checks how the run helpers list and describe those runs, match an exported vcm back to the
 * package it came from, and delete failed runs. A run whose model folder is empty counts as
 * failed.
 */
#include "ModelPackageFixture.h"
#include "models/PackageConversion.h"
#include "models/TrainedRuns.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // Returns empty bytes when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A checkpoints folder with a finished run, an older finished run and a failed run.
struct Checkpoints {
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    QString run(const QString &name) const { return dir.path() + "/simple_v1/" + name; }

    // Writes a two-class package to <run>/model with a report holding the creation time and one
    // validation session of 4 commands and 1 wrong accept. Only the accepted-correct count differs
    // between runs.
    void finished(const QString &name, const QString &createdUtc, int correctAccepted)
    {
        fixture::Package p = fixture::package(fixture::classRecords({"GO", "NOISE"}, {"command", "background"}), 3, 0.75);
        p.report["created_utc"] = createdUtc;
        p.report["validation_sessions"] =
            QJsonArray{QJsonObject{{"commands", 4}, {"correct_accepted", correctAccepted}, {"wrong_accepts", 1}}};
        fixture::writePackage(run(name) + "/model", p);
    }
};

TEST(TrainedRuns, ListsFinishedAndFailedRunsNewestFirst)
{
    Checkpoints c;
    c.finished("a", "2020-05-01T15:40:00.000+00:00", 0);
    c.finished("b", "2020-05-02T09:05:00.000+00:00", 3);
    QDir().mkpath(c.run("failed") + "/model"); // a traceback leaves an empty package folder
    const QVector<TrainedRun> runs = projectTrainingRuns(c.root());
    ASSERT_EQ(runs.size(), 3);
    EXPECT_FALSE(runs[0].complete); // the failed folder was just made, so it is the newest
    EXPECT_EQ(runs[0].runFolder, c.run("failed"));
    EXPECT_TRUE(trainedRunText(runs[0]).endsWith(" UTC | failed run (no complete model)"));
    // The text shows the creation time to the minute in UTC, the 0.75 validation as 75.0%, and the
    // session counts.
    EXPECT_EQ(trainedRunText(runs[1]),
              "2020-05-02 09:05 UTC | validation 75.0% | commands accepted-correct 3 / 4 at 95%, wrong accepts 1");
    EXPECT_EQ(runs[1].packageFolder, c.run("b") + "/model");
    EXPECT_EQ(trainedRunText(runs[2]),
              "2020-05-01 15:40 UTC | validation 75.0% | commands accepted-correct 0 / 4 at 95%, wrong accepts 1");
    // An empty or relative checkpoints path yields no runs.
    EXPECT_TRUE(projectTrainingRuns(QString()).isEmpty());
    EXPECT_TRUE(projectTrainingRuns("relative/checkpoints").isEmpty());
}

TEST(TrainedRuns, FindsTheRunAVcmFileWasExportedFrom)
{
    Checkpoints c;
    c.finished("a", "2020-05-01T15:40:00.000+00:00", 0);
    c.finished("b", "2020-05-02T09:05:00.000+00:00", 3);
    QDir().mkpath(c.run("failed") + "/model");
    const QString package = c.run("a") + "/model";
    const PackageConversion a = convertPackage(readAll(package + "/kova_clip_model.bin"),
                                               readAll(package + "/model.json"));
    const QByteArray vcm = QByteArray::fromStdString(a.vcm);
    EXPECT_EQ(runPackageOfVcm(c.root(), vcm), package);
    // Dropping the last byte makes the vcm match no run, so the result is empty; an empty root
    // gives an empty result too.
    EXPECT_EQ(runPackageOfVcm(c.root(), vcm.left(vcm.size() - 1)), QString());
    EXPECT_EQ(runPackageOfVcm(QString(), vcm), QString());
}

TEST(TrainedRuns, RemovesOnlyFailedRunFolders)
{
    Checkpoints c;
    c.finished("good", "2020-05-01T15:40:00.000+00:00", 4);
    QDir().mkpath(c.run("failed") + "/model");
    QDir().mkpath(c.root() + "/elsewhere");
    struct Case {
        QString folder;
        const char *errorStart; // nullptr: removed
    };
    // Only a run folder without a complete model is deleted. A complete run, a folder outside
    // simple_v1 and a missing folder are refused with a message that ends in the folder path.
    const Case cases[] = {
        {c.run("good"), "This run holds a complete model: "},
        {c.root() + "/elsewhere", "Not a training run folder: "},
        {c.run("missing"), "Not a training run folder: "},
        {c.run("failed"), nullptr},
    };
    for (const Case &k : cases) {
        QString error;
        const bool removed = removeFailedRun(c.root(), k.folder, &error);
        EXPECT_EQ(removed, k.errorStart == nullptr) << k.folder.toStdString();
        if (k.errorStart) {
            EXPECT_EQ(error, QString(k.errorStart) + k.folder);
        }
    }
    EXPECT_FALSE(QDir(c.run("failed")).exists());
    EXPECT_TRUE(QDir(c.run("good")).exists());
    EXPECT_TRUE(QDir(c.root() + "/elsewhere").exists());
}

} // namespace
