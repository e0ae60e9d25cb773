#include "audio/ClipDirectory.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ClipDirectory, DatasetPathFirstThenWorkspace)
{
    QTemporaryDir dataset;
    QTemporaryDir workspace;
    const QString missing = dataset.path() + "/missing";
    EXPECT_EQ(defaultClipDirectory("  " + dataset.path() + " ", workspace.path()), dataset.path());
    EXPECT_EQ(defaultClipDirectory(QString(), workspace.path()), workspace.path());
    EXPECT_EQ(defaultClipDirectory("   ", workspace.path()), workspace.path());
    // A dataset path that is set but unusable gives no folder, even with a usable workspace.
    EXPECT_EQ(defaultClipDirectory(missing, workspace.path()), QString());
    EXPECT_EQ(defaultClipDirectory("relative/dir", workspace.path()), QString());
    EXPECT_EQ(defaultClipDirectory(QString(), missing), QString());
    EXPECT_EQ(defaultClipDirectory(QString(), QString()), QString());
}

} // namespace
