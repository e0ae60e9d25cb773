/*
 * Opens a PCM16 WAV file, checks its chunks through a seek-and-read callback, and leaves the file
 * positioned at the data chunk. Each read call then continues from where the last one stopped.
 * open must succeed before read. m_read counts the data bytes consumed, and every read is capped
 * at the chunk's size.
 */
#include "audio/WavFileStream.h"

#include "common/BoundedRead.h"

#include <algorithm>

#include <unistd.h>

namespace {

const char kReadError[] = "WAV read/size error";

} // namespace

bool WavFileStream::open(const QString &path, QString *error)
{
    m_path = path;
    const int fd = openRegularFile(path, error);
    if (fd < 0)
        return false;
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = m_file.errorString();
        ::close(fd);
        return false;
    }
    // The chunk parser reads only through this callback, which reports success only when the whole
    // count arrives from the given offset.
    const auto readAt = [this](quint64 pos, unsigned char *out, quint32 count) {
        return m_file.seek(qint64(pos)) && m_file.read(reinterpret_cast<char *>(out), count) == qint64(count);
    };
    const std::optional<WavInfo> info = parsePcm16WavChunks(quint64(m_file.size()), readAt, error);
    if (!info)
        return false;
    m_info = *info;
    m_read = 0;
    if (!m_file.seek(qint64(m_info.dataOffset))) {
        *error = QString::fromLatin1(kReadError);
        return false;
    }
    return true;
}

bool WavFileStream::read(std::size_t maxSamples, std::vector<std::int16_t> *samples, QString *error)
{
    // Each sample is two bytes. For example, maxSamples 4096 with 1000 bytes left asks for 1000
    // bytes and gives 500 samples. At the end of the chunk the request is 0, so samples comes back
    // empty.
    const quint64 wanted = std::min<quint64>(quint64(maxSamples) * 2, m_info.dataSize - m_read);
    m_bytes.resize(int(wanted));
    if (wanted > 0 && m_file.read(m_bytes.data(), qint64(wanted)) != qint64(wanted)) {
        *error = QString::fromLatin1(kReadError);
        return false;
    }
    m_read += wanted;
    samples->resize(std::size_t(wanted / 2));
    for (std::size_t i = 0; i < samples->size(); ++i)
        (*samples)[i] = pcm16Sample(m_bytes.constData() + 2 * i);
    return true;
}
