#include "common/BoundedRead.h"

#include <QFile>

BoundedRead readFileBounded(const QString &path, qint64 maxBytes)
{
    BoundedRead result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    if (file.size() > maxBytes) {
        result.status = BoundedReadStatus::TooLarge;
        return result;
    }
    // One byte more than allowed reveals a file that grew after the size check.
    result.bytes = file.read(maxBytes + 1);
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
