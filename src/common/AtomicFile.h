#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// Writes a whole file through a temporary file that is renamed over the target only when every byte
// was written and synced to the disk, so a failed write leaves any previous file untouched; the folder
// is synced after the rename (when that sync fails the new file is in place, but the call still fails,
// since the rename may not survive a crash). There is no direct-write fallback. A target that exists
// and is not a regular file (a folder, a device, a pipe, or a link to one) is refused and left as it is.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error);

// Same, for a file made of two consecutive blocks (a header and its payload) without joining them first.
bool writeFileAtomically(const QString &path, const QByteArray &first, const QByteArray &second, QString *error);

// The same guarantees for a file written piece by piece (a stream of tensors, say): open, any number of
// writes, then commit. A writer destroyed without a successful commit leaves no file and any previous
// one untouched.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const QString &path);

    // Refuses a target that is not a regular file and creates the temporary file.
    bool open(QString *error);
    // False from the first failed write on; commit then reports that failure.
    bool write(const QByteArray &data);
    // Syncs the temporary file, renames it over the target and syncs the folder.
    bool commit(QString *error);

private:
    void fail(const QString &message); // keeps the first reason

    QString m_path;
    QSaveFile m_file;
    bool m_failed = false;
    QString m_error; // why it failed
};

// Creates a new file holding the two blocks: the bytes are written and synced in an unnamed file of the
// target's folder, which then gets its name only when nothing has that name yet (checking and naming are
// one step, so a file another writer created meanwhile is never replaced, and a killed writer leaves
// nothing behind); the folder is synced last.
enum class NewFileWrite {
    NotCreated,            // nothing was created; error says why ("Destination already exists: " + path ...)
    Created,
    CreatedFolderNotSynced // the file is in place, but its name may not survive a crash; error says why
};
NewFileWrite createNewFile(const QString &path, const QByteArray &first, const QByteArray &second, QString *error);

// True when the path itself is a symbolic link (the target is not followed).
bool isSymbolicLink(const QString &path);

// True when the path names something other than a regular file (links are followed); false when it
// does not exist.
bool existsAsNonRegularFile(const QString &path);
