#pragma once

#include <QByteArray>
#include <QString>

// Writing one of the dataset's own files (session roles, split plan): atomically, and never through a
// symbolic link at the file's place.
struct DatasetFileWrite {
    bool ok = false;
    QString warning; // the refusal or the file error, to be shown; empty on success
    QString log;     // logPrefix + path after a successful write
};

DatasetFileWrite writeDatasetFile(const QString &path, const QByteArray &bytes, const QString &linkWarning,
                                  const QString &logPrefix);
