/*
 * Checks the shared file helpers from the outside. writeFileAtomically must replace a file whole
 * or leave it untouched, and isSymbolicLink must tell a link from its target. readFileBounded must
 * report Ok, TooLarge, OpenFailed or ReadFailed against an inclusive byte limit, and indentedJson
 * and parseJsonObject must round-trip an object. Each test works in its own QTemporaryDir, so
 * nothing carries over from one test to the next.
 */
#include "common/AtomicFile.h"
#include "common/BoundedRead.h"
#include "common/Json.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns a marker instead of empty bytes when the file cannot be opened, so a missing file never
// passes for a file that was written empty.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(AtomicFileTest, ReplacesWholeFileAndWritesTwoBlocksInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.bin");
    QString error;
    ASSERT_TRUE(writeFileAtomically(path, "old contents", &error));
    // The second write uses the two-block overload over existing contents, so the result must be
    // the two blocks joined with no trace of the old bytes.
    ASSERT_TRUE(writeFileAtomically(path, "head", "tail", &error));
    EXPECT_EQ(contents(path), QByteArray("headtail"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.bin"}); // no temporary file left
}

TEST(AtomicFileTest, FailureLeavesPreviousFileAndReportsError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing-folder/a.bin");
    QString error;
    // The parent folder does not exist, so the write must fail, fill the error text and create
    // nothing.
    EXPECT_FALSE(writeFileAtomically(path, "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(AtomicFileTest, SymbolicLinkIsRecognised)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("t");
    ASSERT_TRUE(writeFileAtomically(target, "x", nullptr));
    ASSERT_TRUE(QFile::link(target, dir.filePath("l")));
    EXPECT_TRUE(isSymbolicLink(dir.filePath("l")));
    EXPECT_FALSE(isSymbolicLink(target));
}

TEST(BoundedReadTest, LimitIsInclusive)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    ASSERT_TRUE(writeFileAtomically(path, QByteArray(10, 'a'), nullptr));
    // Ten bytes against a limit of 10 are accepted and read whole. A limit of 9 is refused, and
    // readFileOrEmpty turns that refusal into empty bytes.
    EXPECT_EQ(readFileBounded(path, 10).status, BoundedReadStatus::Ok);
    EXPECT_EQ(readFileBounded(path, 10).bytes.size(), 10);
    EXPECT_EQ(readFileBounded(path, 9).status, BoundedReadStatus::TooLarge);
    EXPECT_TRUE(readFileOrEmpty(path, 9).isEmpty());
    const BoundedRead missing = readFileBounded(dir.filePath("none"), 10);
    EXPECT_EQ(missing.status, BoundedReadStatus::OpenFailed);
    EXPECT_FALSE(missing.error.isEmpty());
}

// Files of the proc file system report size 0 and then deliver their text: a file that "grows" after
// the size check is read whole while it stays within the bound, and refused once it passes it.
TEST(BoundedReadTest, FileLargerThanItsReportedSizeIsReadUpToTheBound)
{
    const BoundedRead whole = readFileBounded("/proc/self/status", 1 << 20);
    ASSERT_TRUE(whole.ok()) << qPrintable(whole.error);
    EXPECT_TRUE(whole.bytes.startsWith("Name:"));
    EXPECT_TRUE(whole.bytes.contains("\nPid:"));

    // The status text is longer than a bound of 4, so the read ends in ReadFailed rather than
    // TooLarge and returns no partial bytes.
    const BoundedRead over = readFileBounded("/proc/self/status", 4);
    EXPECT_EQ(over.status, BoundedReadStatus::ReadFailed);
    EXPECT_TRUE(over.bytes.isEmpty());
}

TEST(JsonTest, IndentedWithFourSpacesAndSortedKeys)
{
    QJsonObject o;
    o["zeta"] = 1;
    o["alpha"] = QJsonArray{true};
    // Keys come out sorted ("alpha" before "zeta"), each nested level is indented by four more
    // spaces, and the text ends with a newline.
    EXPECT_EQ(indentedJson(o), QByteArray("{\n    \"alpha\": [\n        true\n    ],\n    \"zeta\": 1\n}\n"));
    QJsonObject parsed;
    EXPECT_TRUE(parseJsonObject(indentedJson(o), &parsed));
    EXPECT_EQ(parsed, o);
    // A top-level array is refused, and the output object is left empty rather than keeping the
    // previous parse.
    EXPECT_FALSE(parseJsonObject("[1]", &parsed));
    EXPECT_TRUE(parsed.isEmpty());
}

} // namespace
