/*
 * Converts between the double samples synthesis works on and 16-bit PCM, and measures or
 * normalizes their RMS.
 */
#include "synthesis/SynthesisSignal.h"

#include <algorithm>
#include <cmath>

double rmsOf(const Signal &signal)
{
    double sum = 0.0;
    for (double v : signal)
        sum += v * v;
    // An empty signal has RMS 0 instead of a division by zero.
    return signal.empty() ? 0.0 : std::sqrt(sum / double(signal.size()));
}

Signal unitRms(Signal signal)
{
    // The floor of 1e-12 keeps a silent signal at 0 instead of dividing by 0.
    const double rms = std::max(rmsOf(signal), 1e-12);
    for (double &v : signal)
        v /= rms;
    return signal;
}

QByteArray pcm16Bytes(const Signal &signal)
{
    QByteArray raw(int(signal.size() * 2), Qt::Uninitialized);
    for (size_t i = 0; i < signal.size(); ++i) {
        // 0.5 becomes 16384; 1.0 would be 32768 and is clamped to 32767.
        const auto v = quint16(qint16(std::clamp(std::round(signal[i] * 32768.0), -32768.0, 32767.0)));
        raw[int(2 * i)] = char(v & 0xff);
        raw[int(2 * i + 1)] = char(v >> 8);
    }
    return raw;
}

Signal fromPcm16Bytes(const QByteArray &raw)
{
    // An odd trailing byte is dropped.
    Signal samples(size_t(raw.size() / 2));
    const auto *bytes = reinterpret_cast<const unsigned char *>(raw.constData());
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = double(qint16(quint16(bytes[2 * i] | (bytes[2 * i + 1] << 8)))) / 32768.0;
    return samples;
}
