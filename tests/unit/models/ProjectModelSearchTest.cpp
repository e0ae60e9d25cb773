#include "ModelPackageFixture.h"
#include "models/ProjectModelSearch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Discovery stays inside the project's checkpoints: a run folder, or a run's package folder, that is a
// symbolic link is never followed, however compatible the package it leads to.
TEST(ProjectModelSearch, LinkedRunAndPackageFoldersAreSkipped)
{
    QTemporaryDir dir;
    const QJsonArray vocabulary = fixture::classRecords({"GO", "HALT", "NOISE"}, {"command", "command", "background"});
    const fixture::Package p = fixture::package(vocabulary, 3);
    const QString runs = dir.path() + "/checkpoints/simple_v1";
    ASSERT_TRUE(fixture::writePackage(runs + "/real/model", p));
    ASSERT_TRUE(fixture::writePackage(dir.path() + "/outside/run/model", p));
    ASSERT_TRUE(QFile::link(dir.path() + "/outside/run", runs + "/linked-run"));
    ASSERT_TRUE(QDir().mkpath(runs + "/linked-package"));
    ASSERT_TRUE(QFile::link(dir.path() + "/outside/run/model", runs + "/linked-package/model"));

    EXPECT_EQ(compatibleRunModelFolders(dir.path() + "/checkpoints", vocabulary),
              QStringList{QDir(runs).absoluteFilePath("real/model")});
}

} // namespace
