#include "common/BoundedRead.h"

#include "common/AtomicFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kNotRegularMessage[] = "Not a regular file";

} // namespace

// The path is checked before opening, so a device is never opened, and the open does not block, so a
// pipe without a writer cannot hang it; the descriptor is checked again in case the path was replaced.
int openRegularFile(const QString &path, QString *error)
{
    if (existsAsNonRegularFile(path)) {
        *error = QString::fromLatin1(kNotRegularMessage);
        return -1;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *error = QString::fromLatin1(kNotRegularMessage);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

BoundedRead readFileBounded(const QString &path, qint64 maxBytes)
{
    BoundedRead result;
    const int fd = openRegularFile(path, &result.error);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            result.error = file.errorString();
            ::close(fd);
        }
        return result;
    }
    if (file.size() > maxBytes) {
        result.status = BoundedReadStatus::TooLarge;
        return result;
    }
    // The buffer is sized for the file, not for the bound; one byte more than the size reveals a file
    // that grew after the size check, and only then is the rest (up to one byte over the bound) read.
    const qint64 size = file.size();
    result.bytes = file.read(size + 1);
    if (result.bytes.size() > size && file.error() == QFileDevice::NoError)
        result.bytes += file.read(maxBytes + 1 - result.bytes.size());
    if (file.error() != QFileDevice::NoError) {
        result.status = BoundedReadStatus::ReadFailed;
        result.error = file.errorString();
        result.bytes.clear();
    } else if (result.bytes.size() > maxBytes) {
        result.status = BoundedReadStatus::ReadFailed; // the file grew after the size check
        result.error = QStringLiteral("File size changed while reading");
        result.bytes.clear();
    } else {
        result.status = BoundedReadStatus::Ok;
    }
    return result;
}

QByteArray readFileOrEmpty(const QString &path, qint64 maxBytes)
{
    return readFileBounded(path, maxBytes).bytes;
}
