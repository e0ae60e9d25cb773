#pragma once

#include <QByteArray>
#include <QString>

// Reads a whole regular file of at most maxBytes bytes. Larger files are refused without being read;
// the result never holds more than maxBytes bytes. Anything but a regular file (a folder, a device,
// a pipe, or a link to one) fails to open with the error "Not a regular file", without blocking.
// TooLarge: the file was larger than allowed before reading; ReadFailed: a read error, or the file grew.
enum class BoundedReadStatus { Ok, OpenFailed, TooLarge, ReadFailed };

struct BoundedRead {
    BoundedReadStatus status = BoundedReadStatus::OpenFailed;
    QByteArray bytes;
    QString error; // the file system's text when opening or reading failed
    bool ok() const { return status == BoundedReadStatus::Ok; }
};

BoundedRead readFileBounded(const QString &path, qint64 maxBytes);

// Opens a regular file for reading under the same rule, or returns -1 with the reason.
int openRegularFile(const QString &path, QString *error);

// Convenience for readers that treat unreadable or oversized files as empty.
QByteArray readFileOrEmpty(const QString &path, qint64 maxBytes);
