/*
 * Tests the helpers that find a project's directories, check them on disk and handle a project
 * file moved away from its stored paths. Candidates are built from the project JSON and the file
 * path, then handed to inspectDirectories, which sorts them into missing paths and a path blocked
 * by a non-directory. datasetBesideMovedProject and relocatedProject cover a copied project
 * folder.
 */
#include "project/ProjectDirectories.h"
#include "project/ProjectFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a minimal schema-1 project containing only the given path keys. QMap iterates in key
// order, but the tests do not depend on that.
QJsonObject projectWithPaths(const QMap<QString, QString> &paths)
{
    QJsonObject object;
    for (auto it = paths.begin(); it != paths.end(); ++it)
        object[it.key()] = it.value();
    return {{"schema", 1}, {"name", "P"}, {"paths", object}};
}

// Sets every key from projectPathKeys to folder/key, so the project looks as if it lives entirely
// under folder.
QJsonObject projectUnder(const QString &folder)
{
    QMap<QString, QString> paths;
    for (const QString &key : projectPathKeys())
        paths[key] = folder + "/" + key;
    return projectWithPaths(paths);
}

// Each path is cleaned of trailing slashes, doubled slashes and "..". The paths come after the
// file's folder in the canonical order dataset, cache, temporary, checkpoints, reports. That is
// not the alphabetical order in which JSON object keys iterate.
TEST(ProjectDirectoriesTest, CandidatesAreTheFileFolderThenThePathsInCanonicalOrder)
{
    const QJsonObject project = projectWithPaths({{"dataset", "/w/P/dataset/"},
                                                  {"cache", "/w//P/cache"},
                                                  {"temporary", "/tmp/x/../t"},
                                                  {"checkpoints", "/w/P/checkpoints"},
                                                  {"reports", "/w/P/reports"}});
    EXPECT_EQ(projectDirectoryCandidates(project, "/w/P/P.snx.json"),
              (QStringList{"/w/P", "/w/P/dataset", "/w/P/cache", "/tmp/t", "/w/P/checkpoints", "/w/P/reports"}));
}

// p/dataset is passed twice but listed once. P and P/cache exist, so only dataset and reports are
// missing, in the order first given.
TEST(ProjectDirectoriesTest, MissingDirectoriesAreListedOnceInOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("P/cache"));
    const QString p = dir.path() + "/P";
    const DirectoryInspection inspection =
        inspectDirectories({p, p + "/dataset", p + "/cache", p + "/dataset", p + "/reports"});
    EXPECT_TRUE(inspection.notADirectory.isEmpty());
    EXPECT_EQ(inspection.missing, (QStringList{p + "/dataset", p + "/reports"}));
}

// A regular file named cache stands where a directory is expected. notADirectory holds that single
// path.
TEST(ProjectDirectoriesTest, AFileInTheWayIsReported)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("cache"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const DirectoryInspection inspection =
        inspectDirectories({dir.path(), dir.filePath("dataset"), dir.filePath("cache")});
    EXPECT_EQ(inspection.notADirectory, dir.filePath("cache"));
}

// The dataset folder beside the moved file is offered only once it contains a "guided" subfolder.
// The stored dataset path must also differ from it after cleaning and without regard to case.
TEST(MovedProjectTest, DatasetBesideTheFileIsOfferedOnlyWhenItHoldsRecordingsElsewhereThanStored)
{
    QTemporaryDir dir;
    const QString copy = dir.path() + "/Copy";
    const QString file = copy + "/P.snx.json";
    ASSERT_TRUE(QDir().mkpath(copy + "/dataset"));
    EXPECT_TRUE(datasetBesideMovedProject(projectUnder("/w/P"), file).isEmpty()) << "no guided folder yet";

    ASSERT_TRUE(QDir().mkpath(copy + "/dataset/guided"));
    EXPECT_EQ(datasetBesideMovedProject(projectUnder("/w/P"), file), copy + "/dataset");
    EXPECT_TRUE(datasetBesideMovedProject(projectUnder(copy), file).isEmpty());
    EXPECT_TRUE(datasetBesideMovedProject(projectUnder(copy.toUpper()), file).isEmpty()) << "case-insensitive";
    EXPECT_TRUE(datasetBesideMovedProject(projectWithPaths({{"dataset", copy + "//dataset/"}}), file).isEmpty());
}

// Every path key moves to the new root plus its key name. Other members such as name and classes
// pass through unchanged.
TEST(MovedProjectTest, RelocationMovesEveryPathAndKeepsTheRest)
{
    QJsonObject project = projectUnder("/w/P");
    project["classes"] = QJsonArray{};
    const QJsonObject relocated = relocatedProject(project, "/media/Copy");
    for (const QString &key : projectPathKeys())
        EXPECT_EQ(projectPath(relocated, key), "/media/Copy/" + key);
    EXPECT_EQ(relocated["name"], project["name"]);
    EXPECT_EQ(relocated["classes"], project["classes"]);
}

} // namespace
