/*
 * Writes files so that a failure leaves no half-written target. AtomicFileWriter wraps QSaveFile,
 * keeps only the first failure through fail(), and must be called as open, writes, then commit.
 * commit() syncs the data, lets QSaveFile rename the temporary file over the target, then syncs
 * the folder. createNewFile writes into an unnamed O_TMPFILE file, or into a mkostemp file where
 * that flag is unsupported. It then links that file to the target name, which fails with EEXIST
 * instead of replacing an existing file.
 */
#include "common/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Every byte of the temporary file on the disk before it may replace the target.
bool syncContents(QSaveFile &file, QString *error)
{
    if (!file.flush()) {
        *error = file.errorString();
        return false;
    }
    // flush only moves Qt's buffer to the kernel; fdatasync pushes the data itself to the device.
    if (::fdatasync(file.handle()) == 0)
        return true;
    *error = QStringLiteral("Cannot sync %1: %2").arg(file.fileName(), systemError(errno));
    return false;
}

// The rename itself on the disk: the folder that now names the new file is synced. File systems
// that cannot sync a folder answer EINVAL; there is nothing more to do on them.
bool syncFolderOf(const QString &path, QString *error)
{
    // canonicalFilePath resolves links, so the folder opened is the one holding the real file.
    const QString folder = QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("Cannot open folder %1: %2").arg(folder, systemError(errno));
        return false;
    }
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    // errno is kept before close(), which may overwrite it.
    const int code = errno;
    ::close(fd); // read-only: closing it cannot lose anything
    if (!synced)
        *error = QStringLiteral("Cannot sync folder %1: %2").arg(folder, systemError(code));
    return synced;
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const QString &path)
    : m_path(path), m_file(path)
{
    // Without the fallback, QSaveFile fails when it cannot create its temporary file instead of
    // writing the target in place.
    m_file.setDirectWriteFallback(false);
}

bool AtomicFileWriter::open(QString *error)
{
    if (existsAsNonRegularFile(m_path))
        fail(QStringLiteral("%1 exists and is not a regular file").arg(m_path));
    else if (!m_file.open(QIODevice::WriteOnly))
        fail(m_file.errorString());
    // The reason goes out only when error is given; it stays in m_error either way, for commit.
    if (m_failed && error)
        *error = m_error;
    return !m_failed;
}

bool AtomicFileWriter::write(const QByteArray &data)
{
    // Once failed, later writes are skipped, so the reported reason stays the first one.
    if (!m_failed && !data.isEmpty() && m_file.write(data) != data.size())
        fail(m_file.errorString());
    return !m_failed;
}

bool AtomicFileWriter::commit(QString *error)
{
    QString message;
    if (!m_failed && !syncContents(m_file, &message))
        fail(message);
    else if (!m_failed && !m_file.commit())
        fail(m_file.errorString());
    // A failed folder sync after a successful rename returns false, although the new file is
    // already in place; cancelWriting is not reached then.
    if (!m_failed)
        return syncFolderOf(m_path, error ? error : &message);
    // Discards the temporary file, which is what leaves any old target untouched after a failed
    // open, write or sync.
    m_file.cancelWriting();
    if (error)
        *error = m_error;
    return false;
}

void AtomicFileWriter::fail(const QString &message)
{
    if (!m_failed)
        m_error = message;
    m_failed = true;
}

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    return writeFileAtomically(path, data, QByteArray(), error);
}

bool writeFileAtomically(const QString &path, const QByteArray &first, const QByteArray &second, QString *error)
{
    AtomicFileWriter file(path);
    if (!file.open(error))
        return false;
    // The results are ignored because commit() reports the first failure.
    file.write(first);
    file.write(second);
    return file.commit(error);
}

namespace {

bool writeAll(int fd, const QByteArray &data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.constData() + done, size_t(data.size() - done));
        // An interrupted write is retried; zero bytes written counts as failure, so a write that
        // makes no progress cannot loop forever.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// An unnamed file in folder, or, where the file system has none, a named temporary one (its name in
// *temporary, to be removed by the caller).
int openUnnamedFile(const QByteArray &folder, const QByteArray &target, QByteArray *temporary)
{
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Only the errors that mean O_TMPFILE is unsupported fall back to a named file; any other
    // error, such as permission denied, is returned as it is.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    *temporary = target + ".XXXXXX";
    // mkostemp replaces the six X's in the buffer, so *temporary holds the real name afterwards.
    return ::mkostemp(temporary->data(), O_CLOEXEC);
}

} // namespace

NewFileWrite createNewFile(const QString &path, const QByteArray &first, const QByteArray &second, QString *error)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    const int fd = openUnnamedFile(QFile::encodeName(QFileInfo(path).absolutePath()), target, &temporary);
    if (fd < 0) {
        *error = QStringLiteral("Cannot create %1: %2").arg(path, systemError(errno));
        return NewFileWrite::NotCreated;
    }
    int code = 0;
    if (!writeAll(fd, first) || !writeAll(fd, second) || ::fdatasync(fd) != 0)
        code = errno ? errno : EIO;
    if (code == 0) {
        // An unnamed file has no path to link from, so linkat with AT_SYMLINK_FOLLOW links its
        // descriptor's /proc entry instead.
        const QByteArray handle = "/proc/self/fd/" + QByteArray::number(fd);
        const int linked = temporary.isEmpty()
            ? ::linkat(AT_FDCWD, handle.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW)
            : ::link(temporary.constData(), target.constData());
        code = linked == 0 ? 0 : errno;
    }
    ::close(fd);
    // The named temporary file is removed whether or not the link succeeded; after a successful
    // link the target name still refers to the data.
    if (!temporary.isEmpty())
        ::unlink(temporary.constData());
    if (code == EEXIST) {
        *error = QStringLiteral("Destination already exists: ") + path;
        return NewFileWrite::NotCreated;
    }
    if (code != 0) {
        *error = QStringLiteral("Cannot write %1: %2").arg(path, systemError(code));
        return NewFileWrite::NotCreated;
    }
    // When the folder sync fails, the file already exists, so the caller gets
    // CreatedFolderNotSynced rather than NotCreated.
    return syncFolderOf(path, error) ? NewFileWrite::Created : NewFileWrite::CreatedFolderNotSynced;
}

bool isSymbolicLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

bool existsAsNonRegularFile(const QString &path)
{
    struct stat status;
    // stat follows links, and a missing path makes it fail, so the answer is false then.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}
