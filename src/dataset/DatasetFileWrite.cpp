/*
 * Writes a dataset file atomically unless its path is a symbolic link, returning either a warning
 * or a log line.
 */
#include "dataset/DatasetFileWrite.h"

#include "common/AtomicFile.h"

DatasetFileWrite writeDatasetFile(const QString &path, const QByteArray &bytes, const QString &linkWarning,
                                  const QString &logPrefix)
{
    DatasetFileWrite result;
    // The link check runs first, so a linked path returns linkWarning and nothing is written.
    if (isSymbolicLink(path)) {
        result.warning = linkWarning;
        return result;
    }
    QString error;
    if (!writeFileAtomically(path, bytes, &error)) {
        result.warning = error;
        return result;
    }
    result.ok = true;
    result.log = logPrefix + path;
    return result;
}
