/*
 * Tests writing and reading project files and the training options stored in them.
 * writeProjectFile produces indented JSON with sorted keys and must leave the old file untouched
 * when it fails. readProjectFile reports a file error, a parse error or a validation message, and
 * refuses files over kMaxProjectFileBytes. TrainingOptions are stored into and read back from the
 * same project object.
 */
#include "common/Json.h"
#include "project/ProjectFile.h"
#include "project/TrainingOptions.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Stores default training options so that the project carries simulate_microphone and
// training_bandpass, as a saved project would.
QJsonObject validProject()
{
    QJsonObject paths;
    for (const QString &key : projectPathKeys())
        paths[key] = "/w/P/" + key;
    QJsonObject project{{"schema", 1},
                        {"name", "P"},
                        {"paths", paths},
                        {"classes", QJsonArray{QJsonObject{{"id", "a"}, {"name", "Stop"}, {"type", "command"}}}}};
    storeTrainingOptions(project, TrainingOptions());
    return project;
}

// Returns an empty array when the file cannot be opened, so a comparison against expected contents
// fails rather than crashing.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper only returns from the helper. The calling test carries on and fails
// on its own checks.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Makes a directory refuse new files, also for root (which ignores permission bits). False when
// this file system offers neither way.
bool lockDirectory(const QString &path, bool lock)
{
    // Dropping WriteOwner is enough for a normal user, but root ignores it.
    QFile::setPermissions(path, lock ? QFile::ReadOwner | QFile::ExeOwner
                                     : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (lock) {
        // If root can still create a file, the probe is removed and the immutable attribute set
        // with chattr is used instead. Success then depends on chattr exiting with 0.
        QFile probe(path + "/probe");
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.close();
        probe.remove();
    }
    return QProcess::execute("chattr", {lock ? "+i" : "-i", path}) == 0;
}

// Sorted keys put "classes" first, "name" before "paths" and "schema" before
// "simulate_microphone". Each nesting level is indented by four spaces.
TEST(ProjectFileTest, WrittenIndentedWithSortedKeysAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("P.snx.json");
    const QJsonObject project = validProject();
    QString error;
    ASSERT_TRUE(writeProjectFile(path, project, &error)) << error.toStdString();
    const QByteArray bytes = contents(path);
    EXPECT_TRUE(bytes.startsWith("{\n    \"classes\": [\n        {\n            \"id\": \"a\",")) << bytes.constData();
    EXPECT_LT(bytes.indexOf("\"name\": \"P\""), bytes.indexOf("\"paths\""));
    EXPECT_LT(bytes.indexOf("\"schema\""), bytes.indexOf("\"simulate_microphone\""));
    const ProjectFileRead read = readProjectFile(path);
    EXPECT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.project, project);
}

// Beyond keeping the old bytes, the directory must hold only the project file afterwards, with no
// partial or temporary file left beside it.
TEST(ProjectFileTest, FailedWriteKeepsThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("P.snx.json");
    ASSERT_TRUE(writeProjectFile(path, validProject(), nullptr));
    const QByteArray before = contents(path);
    // The test is skipped when neither permissions nor chattr can stop new files in the directory.
    if (!lockDirectory(dir.path(), true))
        GTEST_SKIP() << "cannot make a directory read-only here";
    QJsonObject changed = validProject();
    changed["name"] = "Changed";
    QString error;
    const bool written = writeProjectFile(path, changed, &error);
    // The lock is lifted before checking results so that the directory can be read and
    // QTemporaryDir can delete it.
    lockDirectory(dir.path(), false);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"P.snx.json"});
}

// Each error text must match exactly what Qt itself reports for the same failure.
TEST(ProjectFileTest, ReadErrorsCarryTheFileParserOrValidationText)
{
    QTemporaryDir dir;
    const ProjectFileRead missing = readProjectFile(dir.filePath("none.snx.json"));
    EXPECT_FALSE(missing.ok());
    // Opening the same missing file reproduces the error string that readProjectFile is expected
    // to return.
    QFile none(dir.filePath("none.snx.json"));
    none.open(QIODevice::ReadOnly);
    EXPECT_EQ(missing.error, none.errorString());

    const QByteArray broken = "{\"schema\": 1,";
    writeBytes(dir.filePath("broken.snx.json"), broken);
    QJsonParseError parseError;
    QJsonDocument::fromJson(broken, &parseError);
    EXPECT_EQ(readProjectFile(dir.filePath("broken.snx.json")).error, parseError.errorString());

    // A top-level array is valid JSON but not an object, so it gets the schema message.
    writeBytes(dir.filePath("array.snx.json"), "[1, 2]");
    EXPECT_EQ(readProjectFile(dir.filePath("array.snx.json")).error,
              QString("Invalid schema or missing project name."));

    QJsonObject wrongMicrophone = validProject();
    // A string "false" is not a boolean, so validation rejects it with the microphone message.
    wrongMicrophone["simulate_microphone"] = "false";
    writeBytes(dir.filePath("mic.snx.json"), indentedJson(wrongMicrophone));
    EXPECT_EQ(readProjectFile(dir.filePath("mic.snx.json")).error, QString("Invalid microphone simulation setting."));
}

TEST(ProjectFileTest, OversizedFileIsRefusedUnread)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("big.snx.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // resize makes the file one byte over the limit without writing data. The size alone must
    // trigger the refusal.
    ASSERT_TRUE(f.resize(kMaxProjectFileBytes + 1));
    f.close();
    EXPECT_EQ(readProjectFile(f.fileName()).error, QString("Project file too large."));
}

// The full ".snx.json" ending is matched without regard to case. A plain ".json" does not count
// and gets the whole extension appended.
TEST(ProjectFileTest, ExtensionIsAppendedUnlessPresentInAnyCase)
{
    EXPECT_EQ(withProjectExtension("/w/copy"), QString("/w/copy.snx.json"));
    EXPECT_EQ(withProjectExtension("/w/copy.SNX.Json"), QString("/w/copy.SNX.Json"));
    EXPECT_EQ(withProjectExtension("/w/copy.json"), QString("/w/copy.json.snx.json"));
}

// Defaults are no microphone simulation and an enabled 200–5000 Hz band. Stored values come back
// unchanged even when low exceeds high, because the band is disabled here. The brace order is
// simulateMicrophone, bandEnabled, lowHz, highHz.
TEST(TrainingOptionsTest, AbsentEntriesTakeDefaultsAndStoredOnesRoundTrip)
{
    const TrainingOptions defaults = trainingOptionsFromProject(QJsonObject());
    EXPECT_FALSE(defaults.simulateMicrophone);
    EXPECT_TRUE(defaults.bandEnabled);
    EXPECT_EQ(defaults.lowHz, 200);
    EXPECT_EQ(defaults.highHz, 5000);

    QJsonObject project;
    storeTrainingOptions(project, {true, false, 5000, 200});
    EXPECT_EQ(project["training_bandpass"].toObject(),
              (QJsonObject{{"enabled", false}, {"low_hz", 5000}, {"high_hz", 200}}));
    const TrainingOptions read = trainingOptionsFromProject(project);
    EXPECT_TRUE(read.simulateMicrophone);
    EXPECT_FALSE(read.bandEnabled);
    EXPECT_EQ(read.lowHz, 5000);
    EXPECT_EQ(read.highHz, 200);
}

} // namespace
