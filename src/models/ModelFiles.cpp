#include "models/ModelFiles.h"

#include "common/BoundedRead.h"

#include <QCryptographicHash>

namespace modelfiles {

QString inFolder(const QString &folder, const char *file)
{
    return folder + QLatin1Char('/') + QLatin1String(file);
}

QByteArray read(const QString &path)
{
    return readFileOrEmpty(path, kMaxBytes);
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace modelfiles
