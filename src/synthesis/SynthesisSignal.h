#pragma once

#include <QByteArray>

#include <vector>

// Samples as synthesis works on them: 16 kHz mono, full scale 1.0.
using Signal = std::vector<double>;

double rmsOf(const Signal &signal);
// Scaled to unit RMS (a silent signal stays silent).
Signal unitRms(Signal signal);

// 16-bit little-endian PCM of the samples (scaled by 32768, rounded, clamped) and back.
QByteArray pcm16Bytes(const Signal &signal);
Signal fromPcm16Bytes(const QByteArray &raw);
