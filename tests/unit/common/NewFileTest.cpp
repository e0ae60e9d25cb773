/*
 * Checks createNewFile, which writes two blocks to a path only when no entry of that name exists
 * yet. It reports Created or NotCreated and fills an error text on refusal. Folder listings
 * include hidden and system entries, so any temporary file left behind would show up.
 */
#include "common/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(CreateNewFile, WritesBothBlocksAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_EQ(createNewFile(dir.filePath("a.wav"), "head", "body", &error), NewFileWrite::Created);
    EXPECT_EQ(contents(dir.filePath("a.wav")), QByteArray("headbody"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"a.wav"});
}

TEST(CreateNewFile, NeverReplacesAnEntryThatHasTheName)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("a.json");
    const QString dangling = dir.filePath("b.json");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("first") == 5);
    file.close();
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dangling));
    // A regular file and a dangling link both count as existing. Neither is overwritten, the
    // link's target "nowhere" is never created, and the folder still holds exactly the two
    // original entries.
    for (const QString &path : {existing, dangling}) {
        QString error;
        EXPECT_EQ(createNewFile(path, "second", "", &error), NewFileWrite::NotCreated);
        EXPECT_EQ(error, "Destination already exists: " + path);
    }
    EXPECT_EQ(contents(existing), QByteArray("first"));
    EXPECT_FALSE(QFile::exists(dir.filePath("nowhere")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"a.json", "b.json"}));
}

TEST(CreateNewFile, AMissingFolderIsNamed)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_EQ(createNewFile(dir.filePath("missing/a.wav"), "x", "", &error), NewFileWrite::NotCreated);
    // The error names the full destination path, followed by the system's reason.
    EXPECT_TRUE(error.startsWith("Cannot create " + dir.filePath("missing/a.wav") + ": ")) << error.toStdString();
}

} // namespace
