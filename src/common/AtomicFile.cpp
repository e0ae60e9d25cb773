#include "common/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool writeAll(QSaveFile &file, const QByteArray &data)
{
    return data.isEmpty() || file.write(data) == data.size();
}

// Every byte of the temporary file on the disk before it may replace the target.
bool syncContents(QSaveFile &file, QString *error)
{
    if (!file.flush())
        return false;
    if (::fdatasync(file.handle()) == 0)
        return true;
    *error = QStringLiteral("Cannot sync %1: %2").arg(file.fileName(), systemError(errno));
    return false;
}

// The rename itself on the disk: the folder that now names the new file is synced. File systems
// that cannot sync a folder answer EINVAL; there is nothing more to do on them.
bool syncFolderOf(const QString &path, QString *error)
{
    const QString folder = QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("Cannot open folder %1: %2").arg(folder, systemError(errno));
        return false;
    }
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int code = errno;
    ::close(fd); // read-only: closing it cannot lose anything
    if (!synced)
        *error = QStringLiteral("Cannot sync folder %1: %2").arg(folder, systemError(code));
    return synced;
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    return writeFileAtomically(path, data, QByteArray(), error);
}

bool writeFileAtomically(const QString &path, const QByteArray &first, const QByteArray &second, QString *error)
{
    QString message;
    if (existsAsNonRegularFile(path)) {
        message = QStringLiteral("%1 exists and is not a regular file").arg(path);
    } else {
        QSaveFile file(path);
        file.setDirectWriteFallback(false);
        if (file.open(QIODevice::WriteOnly) && writeAll(file, first) && writeAll(file, second)
            && syncContents(file, &message) && file.commit())
            return syncFolderOf(path, error ? error : &message);
        if (message.isEmpty())
            message = file.errorString();
        file.cancelWriting();
    }
    if (error)
        *error = message;
    return false;
}

bool isSymbolicLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

bool existsAsNonRegularFile(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}
