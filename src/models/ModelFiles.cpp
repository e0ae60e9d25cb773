/*
 * Reads package files under a size cap, giving empty bytes plus a loggable reason when a read
 * fails, and hashes bytes for checksum comparisons.
 */
#include "models/ModelFiles.h"

#include "common/BoundedRead.h"

#include <QCryptographicHash>

namespace modelfiles {

QString inFolder(const QString &folder, const char *file)
{
    return folder + QLatin1Char('/') + QLatin1String(file);
}

FileRead readWithProblem(const QString &path)
{
    BoundedRead file = readFileBounded(path, kMaxBytes);
    if (file.ok())
        return {std::move(file.bytes), QString()};
    // An oversized file is reported by its cap; every other failure uses the reader's own error
    // text.
    const QString why = file.status == BoundedReadStatus::TooLarge
        ? QStringLiteral("larger than %1 bytes").arg(kMaxBytes)
        : file.error;
    return {QByteArray(), path + QStringLiteral(": ") + why};
}

QByteArray read(const QString &path)
{
    return readWithProblem(path).bytes;
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace modelfiles
