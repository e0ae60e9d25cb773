#pragma once

#include "audio/LevelStats.h"

#include <QByteArray>

#include <array>
#include <vector>

// The last five seconds of raw interleaved PCM16 (mono or stereo) with per-channel rail hits and peaks
// since the last reset. Storage is allocated at reset; pushing a block copies it in without allocating.
class MonitorRing
{
public:
    static constexpr int kSeconds = 5;
    static constexpr int kMaxWindowMs = kSeconds * 1000;

    // A rate of 0 or less, or a channel count other than 1 or 2, leaves the ring unusable.
    void reset(int sampleRate, int channels);
    // Refuses a block of partial frames (and any block while unusable); accepts an empty block.
    bool push(const QByteArray &block);

    // Channel is zero-based; an invalid channel yields all zeros.
    LevelStats levels(int channel, int windowMs) const;
    // The last span of one channel as sample / 32768, oldest first.
    std::vector<double> recent(int channel, int spanMs) const;

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    qint64 capacity() const { return m_capacity; }
    quint64 count() const { return m_count; }

private:
    quint64 framesFor(int ms) const;
    // Calls visit(sample) for one channel of the newest `frames` frames, oldest first.
    template <typename Visit>
    void forEachRecent(quint64 frames, int channel, Visit visit) const;

    int m_sampleRate = 0;
    int m_channels = 0;
    qint64 m_capacity = 0;
    quint64 m_writePos = 0;
    quint64 m_count = 0;
    std::vector<qint16> m_samples;
    std::array<quint64, 2> m_sessionRailHits{};
    std::array<double, 2> m_sessionPeak{};
};
