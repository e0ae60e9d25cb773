#pragma once

// Writes PCM into the virtual microphone's FIFO at real-time pace from a thread of its own, and makes
// test signals. The pipe source has no clock: the pace of these writes is the microphone's clock, and
// with no writer the microphone delivers nothing at all.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

class MicFeeder
{
public:
    MicFeeder(QString fifo, int bytesPerSecond) : m_fifo(std::move(fifo)), m_bytesPerSecond(bytesPerSecond) {}
    ~MicFeeder() { stop(); }

    // Feeds the bytes in 20 ms chunks; returns at once.
    void start(const QByteArray &pcm)
    {
        stop();
        m_stop = false;
        m_done = false;
        m_thread = std::thread([this, pcm] { run(pcm); });
    }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    bool done() const { return m_done; }

    // Discards bytes left in the FIFO by an earlier run; only while nothing captures.
    static void drain(const QString &fifo)
    {
        const int fd = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return;
        char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        ::close(fd);
    }

private:
    void run(const QByteArray &pcm)
    {
        const int fd = ::open(m_fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            const qint64 chunk = m_bytesPerSecond / 50;
            const auto begin = std::chrono::steady_clock::now();
            for (qint64 offset = 0; offset < pcm.size() && !m_stop; offset += chunk) {
                writeAll(fd, pcm.constData() + offset, std::min<qint64>(chunk, pcm.size() - offset));
                const auto due = begin + std::chrono::microseconds((offset + chunk) * 1000000 / m_bytesPerSecond);
                std::this_thread::sleep_until(due);
            }
            ::close(fd);
        }
        m_done = true;
    }

    void writeAll(int fd, const char *data, qint64 size)
    {
        while (size > 0 && !m_stop) {
            const ssize_t written = ::write(fd, data, size_t(size));
            if (written > 0) {
                data += written;
                size -= written;
            } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                return;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }

    QString m_fifo;
    int m_bytesPerSecond;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
};

namespace testpcm {

inline void appendSample(QByteArray &pcm, qint16 sample)
{
    char bytes[2];
    qToLittleEndian(sample, bytes);
    pcm.append(bytes, 2);
}

// A sine of the given amplitude (in sample units) at 16 kHz mono.
inline QByteArray sine(double hz, int amplitude, double seconds, int rate = 16000)
{
    QByteArray pcm;
    const int frames = int(seconds * rate);
    for (int i = 0; i < frames; ++i)
        appendSample(pcm, qint16(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / rate))));
    return pcm;
}

inline QByteArray constant(qint16 value, int frames)
{
    QByteArray pcm;
    for (int i = 0; i < frames; ++i)
        appendSample(pcm, value);
    return pcm;
}

// Samples that differ from one frame to the next over the whole length, so any slice can be found again.
inline QByteArray ramp(int frames)
{
    QByteArray pcm;
    for (int i = 0; i < frames; ++i)
        appendSample(pcm, qint16(i % 60001 - 30000));
    return pcm;
}

// A word spoken by espeak-ng, as 16 kHz mono s16le; empty when the tools are missing.
inline QByteArray spokenWord(const QString &word)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("word.wav"));
    const QString raw = dir.filePath(QStringLiteral("word.raw"));
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("it"),
                                                         QStringLiteral("-w"), wav, word})
            != 0
        || QProcess::execute(QStringLiteral("sox"),
                             {wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                              QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                              QStringLiteral("signed"), QStringLiteral("-t"), QStringLiteral("raw"), raw})
            != 0)
        return {};
    QFile file(raw);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace testpcm
