/*
 * Tests that AtomicFileWriter changes nothing visible until commit. Pieces streamed into it leave
 * the target as it was until commit replaces it in one step, and an abandoned writer leaves no
 * extra file in the directory. A failed open makes every later write and commit fail with the
 * open's reason.
 */
#include "common/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QTemporaryDir &dir)
{
    // Lists every name in the directory, including system entries, so a leftover temporary file
    // next to the target makes the comparison fail.
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
}

TEST(AtomicFileWriterTest, PiecesReplaceTheFileOnCommitOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("stream.bin");
    ASSERT_TRUE(writeFileAtomically(path, "old", nullptr));
    QString error;
    {
        // Destroying the writer without commit must discard its bytes and remove anything it
        // created.
        AtomicFileWriter abandoned(path);
        ASSERT_TRUE(abandoned.open(&error));
        EXPECT_TRUE(abandoned.write("never committed"));
    }
    EXPECT_EQ(contents(path), QByteArray("old"));
    EXPECT_EQ(entries(dir), QStringList{"stream.bin"});

    AtomicFileWriter writer(path);
    ASSERT_TRUE(writer.open(&error));
    // An empty piece still counts as a successful write.
    for (const char *piece : {"a", "", "bc", "def"})
        EXPECT_TRUE(writer.write(piece));
    EXPECT_EQ(contents(path), QByteArray("old"));
    ASSERT_TRUE(writer.commit(&error)) << error.toStdString();
    EXPECT_EQ(contents(path), QByteArray("abcdef"));
    EXPECT_EQ(entries(dir), QStringList{"stream.bin"});
}

TEST(AtomicFileWriterTest, AFailedOpenFailsEveryLaterStepWithItsReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("folder");
    // A directory at the target path makes open fail. commit repeats the same reason, and the
    // directory is left as it was.
    ASSERT_TRUE(QDir().mkdir(path));
    AtomicFileWriter writer(path);
    QString error;
    EXPECT_FALSE(writer.open(&error));
    const std::string reason = (path + " exists and is not a regular file").toStdString();
    EXPECT_EQ(error.toStdString(), reason);
    EXPECT_FALSE(writer.write("x"));
    error.clear();
    EXPECT_FALSE(writer.commit(&error));
    EXPECT_EQ(error.toStdString(), reason);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

} // namespace
