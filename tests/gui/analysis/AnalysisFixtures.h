/*
 * Builds in-memory PCM16 test clips. makeClip samples one function per channel for each frame and
 * stores the samples interleaved and little-endian. sineClip uses it to make a mono tone.
 */
#pragma once

#include "audio/PcmClip.h"

#include <QByteArray>
#include <QtGlobal>

#include <cmath>
#include <functional>

// Interleaved PCM16 built from one function per channel: value(channel, frame) in -1..1.
inline PcmClip makeClip(quint32 rate, quint32 channels, qint64 frames,
                        const std::function<double(quint32, qint64)> &value)
{
    PcmClip clip;
    clip.sampleRate = rate;
    clip.channels = channels;
    clip.pcm.reserve(int(frames * channels * 2));
    for (qint64 f = 0; f < frames; ++f) {
        for (quint32 c = 0; c < channels; ++c) {
            // Scaling by 32768 puts -1.0 exactly at -32768. The clamp caps +1.0, which would give
            // 32768, at 32767 before rounding.
            const qint16 s = qint16(std::lround(std::clamp(value(c, f) * 32768.0, -32768.0, 32767.0)));
            clip.pcm.append(char(s & 0xff));
            clip.pcm.append(char((s >> 8) & 0xff));
        }
    }
    return clip;
}

inline PcmClip sineClip(quint32 rate, qint64 frames, double hz, double amplitude = 0.5)
{
    const double pi = std::acos(-1.0);
    return makeClip(rate, 1, frames,
                    [=](quint32, qint64 f) { return amplitude * std::sin(2.0 * pi * hz * double(f) / rate); });
}
