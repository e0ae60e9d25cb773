/*
 * Keeps a fixed-size circular buffer of the last kSeconds of interleaved PCM16 and derives
 * per-channel levels from its newest frames. reset sizes the storage to rate × kSeconds frames and
 * clears the session counters. push decodes whole little-endian frames into the ring, overwriting
 * the oldest, and updates the session rail hits and peaks. levels and recent read one channel of a
 * recent window, oldest first, through forEachRecent. A ring that has not been reset has zero
 * capacity and refuses every block.
 */
#include "audio/MonitorRing.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

bool isRail(qint16 sample)
{
    return sample == -32768 || sample == 32767;
}

} // namespace

void MonitorRing::reset(int sampleRate, int channels)
{
    const bool usable = sampleRate > 0 && (channels == 1 || channels == 2);
    m_sampleRate = usable ? sampleRate : 0;
    m_channels = usable ? channels : 0;
    // For example, 48000 Hz stereo gives a capacity of 240000 frames, stored as 480000 samples.
    m_capacity = usable ? qint64(sampleRate) * kSeconds : 0;
    m_writePos = 0;
    m_count = 0;
    m_samples.assign(size_t(m_capacity) * size_t(m_channels), 0);
    // The session counters hold two entries, matching the one- or two-channel rule above.
    m_sessionRailHits.fill(0);
    m_sessionPeak.fill(0.0);
}

bool MonitorRing::push(const QByteArray &block)
{
    if (m_capacity == 0)
        return false;
    if (block.isEmpty())
        return true;
    const int frameBytes = m_channels * 2;
    // A block with a partial frame is refused before anything is written, so the write position
    // stays frame-aligned.
    if (block.size() % frameBytes != 0)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(block.constData());
    const qint64 frames = block.size() / frameBytes;
    for (qint64 f = 0; f < frames; ++f) {
        qint16 *slot = &m_samples[size_t(m_writePos) * size_t(m_channels)];
        for (int c = 0; c < m_channels; ++c) {
            const qint16 sample = qFromLittleEndian<qint16>(bytes + (f * m_channels + c) * 2);
            slot[c] = sample;
            if (isRail(sample))
                ++m_sessionRailHits[size_t(c)];
            m_sessionPeak[size_t(c)] = std::max(m_sessionPeak[size_t(c)], std::abs(int(sample)) / 32768.0);
        }
        // The write position wraps at capacity, while the count saturates there; after five
        // seconds the ring stays full.
        m_writePos = (m_writePos + 1) % quint64(m_capacity);
        m_count = std::min<quint64>(m_count + 1, quint64(m_capacity));
    }
    return true;
}

quint64 MonitorRing::framesFor(int ms) const
{
    const qint64 limited = std::min(qint64(std::max(ms, 0)), qint64(kMaxWindowMs));
    // For example, 300 ms at 16000 Hz gives 4800 frames, but never more than have been pushed;
    // this keeps the result at or below capacity, which forEachRecent relies on.
    return std::min<quint64>(quint64(limited * m_sampleRate / 1000), m_count);
}

template <typename Visit>
void MonitorRing::forEachRecent(quint64 frames, int channel, Visit visit) const
{
    const quint64 capacity = quint64(m_capacity);
    // Capacity is added before frames are subtracted, so the unsigned arithmetic does not wrap.
    // For example, capacity 80000, write position 100 and 4800 frames start at slot 75300.
    quint64 slot = (m_writePos + capacity - frames) % capacity;
    // Offsetting the base by the channel and striding by m_channels picks one channel out of the
    // interleaved frames.
    const qint16 *samples = m_samples.data() + channel;
    for (quint64 i = 0; i < frames; ++i) {
        visit(samples[size_t(slot) * size_t(m_channels)]);
        if (++slot == capacity)
            slot = 0;
    }
}

LevelStats MonitorRing::levels(int channel, int windowMs) const
{
    LevelStats stats;
    if (channel < 0 || channel >= m_channels)
        return stats;
    stats.sessionRailHits = m_sessionRailHits[size_t(channel)];
    stats.sessionPeak = m_sessionPeak[size_t(channel)];
    stats.frames = framesFor(windowMs);
    if (stats.frames == 0)
        return stats;
    double sum = 0.0;
    double sumSquares = 0.0;
    forEachRecent(stats.frames, channel, [&](qint16 sample) {
        const double x = sample / 32768.0;
        sum += x;
        sumSquares += x * x;
        stats.peak = std::max(stats.peak, std::abs(x));
        if (isRail(sample))
            ++stats.windowRailHits;
    });
    // The mean is not removed first, so rms includes the DC component reported separately below.
    stats.rms = std::sqrt(sumSquares / double(stats.frames));
    stats.dc = sum / double(stats.frames);
    return stats;
}

std::vector<double> MonitorRing::recent(int channel, int spanMs) const
{
    std::vector<double> samples;
    if (channel < 0 || channel >= m_channels)
        return samples;
    const quint64 frames = framesFor(spanMs);
    samples.reserve(size_t(frames));
    forEachRecent(frames, channel, [&samples](qint16 sample) { samples.push_back(sample / 32768.0); });
    return samples;
}
