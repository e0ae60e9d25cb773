/*
 * Streams float32 tensors into a NumPy array file: open() writes a header sized for the planned
 * rows, append() adds one tensor as little-endian bytes, and commit() publishes the file only when
 * the row count matches. All bytes go through write(), which latches the first failure and feeds
 * the running SHA-256.
 */
#include "features/NpyTensorFile.h"

#include "features/LogMelV1.h"

#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <cstring>

QByteArray npyTensorHeader(quint64 count)
{
    // For count 100 the text is 70 characters; 47 blanks bring 10 + 117 + 1 to 128 bytes, so the
    // length field holds 118.
    QByteArray text = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + QByteArray::number(count)
        + ", 1, 149, 40), }";
    // Blanks so that the 10 fixed bytes plus the text, the blanks and the newline fill whole 64-byte blocks.
    while ((10 + text.size() + 1) % 64 != 0)
        text.append(' ');
    text.append('\n');
    // The explicit length keeps the embedded zero byte, where a plain C-string constructor would
    // stop.
    QByteArray header("\x93NUMPY\x01\x00", 8);
    header.append(char(text.size() & 0xff));
    header.append(char((text.size() >> 8) & 0xff));
    return header + text;
}

NpyTensorFile::NpyTensorFile(const QString &path)
    : m_path(path)
    , m_file(path)
    , m_hash(QCryptographicHash::Sha256)
{
}

QString NpyTensorFile::fileName() const
{
    return QFileInfo(m_path).fileName();
}

bool NpyTensorFile::write(const QByteArray &bytes)
{
    if (m_failed || !m_file.write(bytes)) {
        m_failed = true;
        return false;
    }
    m_hash.addData(bytes);
    return true;
}

bool NpyTensorFile::open(quint64 plannedRows, QString *error)
{
    m_plannedRows = plannedRows;
    if (m_file.open(nullptr) && write(npyTensorHeader(plannedRows)))
        return true;
    m_failed = true;
    if (error)
        *error = "Cannot write " + fileName();
    return false;
}

bool NpyTensorFile::append(const std::vector<float> &values)
{
    if (values.size() != size_t(LogMel::kValues))
        return false;
    QByteArray bytes(int(values.size() * sizeof(float)), Qt::Uninitialized);
    char *out = bytes.data();
    for (float v : values) {
        // Every value is checked before anything is written, so a rejected tensor leaves the file
        // and the row count unchanged.
        if (!std::isfinite(v))
            return false;
        quint32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        // The little-endian bit copy matches the '<f4' descriptor in the header.
        qToLittleEndian(bits, out);
        out += sizeof bits;
    }
    if (!write(bytes))
        return false;
    ++m_rows;
    return true;
}

bool NpyTensorFile::commit(QString *error)
{
    if (!m_failed && m_rows == m_plannedRows && m_file.commit(nullptr))
        return true;
    m_failed = true;
    if (error)
        *error = "Incomplete or unwritable tensor: " + fileName();
    return false;
}

QString NpyTensorFile::sha256Hex() const
{
    return QString::fromLatin1(m_hash.result().toHex());
}
