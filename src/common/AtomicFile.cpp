#include "common/AtomicFile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

bool writeAll(QSaveFile &file, const QByteArray &data)
{
    return data.isEmpty() || file.write(data) == data.size();
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    return writeFileAtomically(path, data, QByteArray(), error);
}

bool writeFileAtomically(const QString &path, const QByteArray &first, const QByteArray &second, QString *error)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (file.open(QIODevice::WriteOnly) && writeAll(file, first) && writeAll(file, second) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    file.cancelWriting();
    return false;
}

bool isSymbolicLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}
