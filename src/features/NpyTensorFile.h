#pragma once

#include "common/AtomicFile.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <vector>

// The 128-byte NumPy 1.0 header of a split file holding `count` tensors of 1 x 149 x 40 float32 values.
QByteArray npyTensorHeader(quint64 count);

// One split file (train.npy, ...) written as a stream through an atomic save: the header with the planned
// row count first, then one tensor at a time. Every byte written also feeds a running SHA-256, so the
// file's hash is known when it commits without reading it back. Nothing is visible under the final name
// until commit() succeeds; a file that is destroyed without commit leaves no trace.
class NpyTensorFile
{
public:
    explicit NpyTensorFile(const QString &path);

    // Opens a new file and writes the header; "Cannot write " + file name on failure.
    bool open(quint64 plannedRows, QString *error);
    // Appends one tensor of 5960 values; false when a value is not finite or the write fails.
    bool append(const std::vector<float> &values);
    // Commits when exactly the planned rows were written; else "Incomplete or unwritable tensor: " + file
    // name and the file is discarded.
    bool commit(QString *error);

    quint64 rows() const { return m_rows; }
    // Lower-case hex SHA-256 of every byte written so far.
    QString sha256Hex() const;

private:
    QString fileName() const;
    bool write(const QByteArray &bytes);

    QString m_path;
    AtomicFileWriter m_file;
    QCryptographicHash m_hash;
    quint64 m_plannedRows = 0;
    quint64 m_rows = 0;
    bool m_failed = false;
};
