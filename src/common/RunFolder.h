#pragma once

#include <QString>
#include <QStringList>

// A new run folder named by a fresh lower-case UUID (without braces) inside base/group, where the group
// folder is created with its parents and must not be a symbolic link. On failure `error` is
// `groupRefused` (the group folder is a link or cannot be made) or `runRefused` (the run folder cannot).
bool createRunFolder(const QString &base, const QString &group, const QString &groupRefused,
                     const QString &runRefused, QString *runDir, QString *error);

// An advisory lock (flock) on a run folder, held by the writer that fills the folder for as long as it
// writes; the system releases it when the writer ends or is killed, so a folder without its committing
// file and without a lock is what a killed writer left.
class RunFolderLock
{
public:
    // Takes the lock without waiting; held() is false when the folder is missing or another holds it.
    explicit RunFolderLock(const QString &runDir);
    ~RunFolderLock();
    RunFolderLock(const RunFolderLock &) = delete;
    RunFolderLock &operator=(const RunFolderLock &) = delete;

    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The run folders under groupDir that a killed writer left: folders (never symbolic links) where no entry
// is named commitName and no writer holds the lock; absolute paths, sorted. Empty when groupDir is missing
// or a link.
QStringList unfinishedRunFolders(const QString &groupDir, const QString &commitName);

// Removes such a folder with everything in it, under its lock and only while it still has no commitName
// entry; false with the reason in *error otherwise.
bool removeUnfinishedRunFolder(const QString &runDir, const QString &commitName, QString *error);
