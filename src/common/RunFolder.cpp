/*
 * Creates run folders with random UUID names under base/group, and finds and removes runs that
 * never got their commit entry. A run counts as unfinished only when it lacks that entry and no
 * other descriptor holds an exclusive flock on its folder. Removal takes the lock again and checks
 * again before deleting anything.
 */
#include "common/RunFolder.h"

#include "common/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool createRunFolder(const QString &base, const QString &group, const QString &groupRefused,
                     const QString &runRefused, QString *runDir, QString *error)
{
    const QString groupPath = QDir(base).filePath(group);
    // A group that is a symbolic link is refused, so run folders stay inside base. isDir refuses a
    // file already at that name.
    if (isSymbolicLink(groupPath) || !QDir().mkpath(groupPath) || !QFileInfo(groupPath).isDir()) {
        *error = groupRefused;
        return false;
    }
    const QString run = QDir(groupPath).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // mkdir, unlike mkpath, fails when the name exists, so a run never reuses a folder.
    if (!QDir().mkdir(run)) {
        *error = runRefused;
        return false;
    }
    *runDir = run;
    return true;
}

RunFolderLock::RunFolderLock(const QString &runDir)
{
    // O_NOFOLLOW makes the open fail on a run path that is a symbolic link, so no lock is taken
    // then.
    const int fd = ::open(QFile::encodeName(runDir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // With LOCK_NB, a lock held elsewhere makes the call fail at once, and held() stays false.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        m_fd = fd;
    else
        ::close(fd);
}

RunFolderLock::~RunFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

namespace {

// Any entry, a symbolic link or a broken one included.
bool hasEntry(const QString &runDir, const QString &name)
{
    struct stat status;
    return ::lstat(QFile::encodeName(QDir(runDir).filePath(name)).constData(), &status) == 0;
}

} // namespace

QStringList unfinishedRunFolders(const QString &groupDir, const QString &commitName)
{
    QStringList runs;
    if (groupDir.isEmpty() || isSymbolicLink(groupDir))
        return runs;
    for (const QFileInfo &entry : QDir(groupDir).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                                                QDir::Name)) {
        const QString run = entry.absoluteFilePath();
        // The lock is taken and released at once, only to test that nobody holds it.
        if (!entry.isSymLink() && !hasEntry(run, commitName) && RunFolderLock(run).held())
            runs << run;
    }
    return runs;
}

bool removeUnfinishedRunFolder(const QString &runDir, const QString &commitName, QString *error)
{
    // The lock stays held through the checks and the removal, so no other holder can take the
    // folder meanwhile.
    const RunFolderLock lock(runDir);
    if (!lock.held() || isSymbolicLink(runDir))
        *error = QStringLiteral("in use or gone");
    else if (hasEntry(runDir, commitName))
        *error = QStringLiteral("finished meanwhile");
    else if (!QDir(runDir).removeRecursively())
        *error = QStringLiteral("cannot remove everything in it");
    else
        return true;
    return false;
}
