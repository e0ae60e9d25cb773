// Writers and bounded readers facing paths that are not regular files: folders, pipes, devices and
// links to them. Nothing of them may be replaced, opened for a blocking read, or read.
#include "common/AtomicFile.h"
#include "common/BoundedRead.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

mode_t kindOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

struct SpecialPath {
    const char *name;
    std::function<bool(const QString &)> make; // false when this machine cannot make it (a device without root)
    mode_t kind;
};

const std::vector<SpecialPath> &specialPaths()
{
    static const std::vector<SpecialPath> paths = {
        {"pipe", [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, S_IFIFO},
        {"folder", [](const QString &p) { return QDir().mkdir(p); }, S_IFDIR},
        {"character device",
         [](const QString &p) { return ::mknod(QFile::encodeName(p).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         S_IFCHR},
        {"link to a pipe",
         [](const QString &p) {
             const QString target = p + ".target";
             return ::mkfifo(QFile::encodeName(target).constData(), 0600) == 0 && QFile::link(target, p);
         },
         S_IFIFO},
    };
    return paths;
}

// Runs the check on each kind of node, made as "node" in a fresh folder (kinds this machine cannot make
// are left out).
void forEachSpecialPath(const std::function<void(const SpecialPath &, const QTemporaryDir &, const QString &)> &check)
{
    for (const SpecialPath &special : specialPaths()) {
        QTemporaryDir dir;
        const QString path = dir.filePath("node");
        if (special.make(path))
            check(special, dir, path);
    }
}

QStringList entries(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
}

TEST(SpecialFileTest, AtomicWriteRefusesAndKeepsTheNode)
{
    forEachSpecialPath([](const SpecialPath &special, const QTemporaryDir &dir, const QString &path) {
        const QStringList before = entries(dir);
        QString error;
        EXPECT_FALSE(writeFileAtomically(path, "head", "tail", &error)) << special.name;
        EXPECT_EQ(error.toStdString(), (path + " exists and is not a regular file").toStdString()) << special.name;
        EXPECT_EQ(kindOf(path), special.kind) << special.name;
        EXPECT_TRUE(entries(dir) == before) << special.name; // no temporary file left behind
    });
}

TEST(SpecialFileTest, BoundedReadRefusesWithoutBlocking)
{
    forEachSpecialPath([](const SpecialPath &special, const QTemporaryDir &, const QString &path) {
        const BoundedRead read = readFileBounded(path, 1024);
        EXPECT_EQ(read.status, BoundedReadStatus::OpenFailed) << special.name;
        EXPECT_EQ(read.error.toStdString(), "Not a regular file") << special.name;
        EXPECT_TRUE(read.bytes.isEmpty()) << special.name;
        EXPECT_EQ(kindOf(path), special.kind) << special.name;
    });
}

TEST(SpecialFileTest, LinksToRegularFilesAreStillWrittenAndRead)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("target");
    const QString link = dir.filePath("link");
    ASSERT_TRUE(writeFileAtomically(target, "old", nullptr));
    ASSERT_TRUE(QFile::link(target, link));
    QString error;
    ASSERT_TRUE(writeFileAtomically(link, "new", &error)) << error.toStdString();
    EXPECT_TRUE(isSymbolicLink(link));
    const BoundedRead read = readFileBounded(link, 16);
    EXPECT_EQ(read.status, BoundedReadStatus::Ok);
    EXPECT_EQ(read.bytes, QByteArray("new"));
}

} // namespace
