#pragma once

#include <QByteArray>

class QIODevice;

// Cuts a byte stream into blocks of whole interleaved frames. Bytes that do not yet complete a frame wait
// for the next read. One buffer is reserved up front and reused, so reading allocates nothing unless a
// single read delivers more than the reserve.
class PcmBlockReader
{
public:
    // Forgets pending bytes and sets the frame size (channels × 2 bytes, at most 64).
    void reset(int frameBytes);

    // Everything the device has right now, as whole frames; empty when nothing completes a frame.
    // The result stays valid until the next call.
    const QByteArray &read(QIODevice &device);

    // The same for bytes already in memory.
    const QByteArray &append(const char *data, qint64 size);

    int pendingBytes() const { return m_pendingBytes; }

private:
    const QByteArray &cutWholeFrames();

    QByteArray m_buffer; // pending partial frame first, then newly read bytes
    int m_frameBytes = 2;
    int m_pendingBytes = 0;
    char m_partial[64] = {}; // up to 32 channels
};
