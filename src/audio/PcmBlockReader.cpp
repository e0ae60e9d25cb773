/*
 * Reassembles a PCM byte stream into whole frames, carrying any trailing partial frame between
 * calls in m_partial. read and append both rebuild m_buffer with the carried bytes first and the
 * new data after them. cutWholeFrames then moves the remainder back out. reset sets the frame size
 * and drops carried bytes; without it, the frame size stays 2.
 */
#include "audio/PcmBlockReader.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {
constexpr int kReserveBytes = 256 * 1024;
constexpr int kReadChunk = 16 * 1024;
} // namespace

void PcmBlockReader::reset(int frameBytes)
{
    // The clamp keeps any remainder within m_partial's 64 bytes, so the memcpy in cutWholeFrames
    // cannot overrun it.
    m_frameBytes = std::clamp(frameBytes, 1, int(sizeof m_partial));
    m_pendingBytes = 0;
    m_buffer.reserve(kReserveBytes);
    // The buffer is emptied with resize(0) rather than clear(), so the reserved capacity stays
    // with the buffer for reuse.
    m_buffer.resize(0);
}

const QByteArray &PcmBlockReader::read(QIODevice &device)
{
    m_buffer.resize(0);
    m_buffer.append(m_partial, m_pendingBytes);
    for (;;) {
        const int used = m_buffer.size();
        // The buffer grows in 16 KiB steps until a short read. For example, 40000 available bytes
        // are read as 16384, 16384 and 7232, and the loop stops; a -1 error result counts as zero
        // bytes.
        m_buffer.resize(used + kReadChunk);
        const qint64 got = device.read(m_buffer.data() + used, kReadChunk);
        m_buffer.resize(used + int(std::max<qint64>(got, 0)));
        if (got < kReadChunk)
            break;
    }
    return cutWholeFrames();
}

const QByteArray &PcmBlockReader::append(const char *data, qint64 size)
{
    m_buffer.resize(0);
    m_buffer.append(m_partial, m_pendingBytes);
    m_buffer.append(data, int(size));
    return cutWholeFrames();
}

const QByteArray &PcmBlockReader::cutWholeFrames()
{
    // For example, a frame size of 4 and 10 buffered bytes leave 2 pending bytes and return 8.
    m_pendingBytes = m_buffer.size() % m_frameBytes;
    const int whole = m_buffer.size() - m_pendingBytes;
    std::memcpy(m_partial, m_buffer.constData() + whole, size_t(m_pendingBytes));
    m_buffer.resize(whole);
    return m_buffer;
}
