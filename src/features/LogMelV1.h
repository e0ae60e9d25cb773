#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

// The Log-Mel v1 feature of the feature cache and the Signal Analysis Log-Mel view: 1.5 s of one
// channel resampled to 16 kHz, 149 periodic-Hann frames of 400 samples every 160, 512-point FFT,
// 40 Mel bands, natural logarithm of the band power floored at 1e-10, no normalisation.
namespace LogMel {

inline constexpr quint32 kRate = 16000;
inline constexpr int kOutputSamples = 24000;
inline constexpr int kFrames = 149;
inline constexpr int kBands = 40;
inline constexpr int kValues = kFrames * kBands;
inline constexpr int kWindow = 400;
inline constexpr int kHop = 160;
inline constexpr int kFftSize = 512;
inline constexpr int kBins = kFftSize / 2 + 1;
inline constexpr double kEpsilon = 1e-10;
inline constexpr quint32 kWindowMs = 1500;
inline constexpr quint32 kMinRate = 1000;
inline constexpr quint32 kMaxRate = 384000;
inline constexpr quint32 kMaxSeconds = 10;

// One computation; shared with the plot, replaced, never edited.
struct Result {
    std::vector<float> values;         // kFrames x kBands, frame-major: frame t, band m at t * kBands + m
    std::vector<double> bandCentresHz; // the Mel points f_1 .. f_40
    quint32 sourceRate = 0;
    quint32 offsetMs = 0;     // start of the 1.5 s window in the source
    quint64 validSamples = 0; // 16 kHz outputs that came from the source; the rest are zeros
    quint32 channel = 0;      // source channel, from 0
    float minValue = 0.0f;
    float maxValue = 0.0f;
};

using ResultPtr = std::shared_ptr<const Result>;

// Band edge frequencies f_0 .. f_41 (f_0 = 0 and f_41 = 8000 exactly).
const std::vector<double> &melPointsHz();

// Start of the centred 1.5 s window ("center-floor-ms"): 0 below 1501 ms, else (duration - 1500) / 2.
quint32 centreOffsetMs(quint64 frames, quint32 rate);

// The 24000 outputs at 16 kHz from offsetMs on, and how many of them lie inside the source.
std::vector<double> resampleWindow(const std::vector<float> &samples, quint32 rate, quint32 offsetMs,
                                   quint64 *validSamples);

} // namespace LogMel

// The feature of one channel of normalized samples (s / 32768) from offsetMs on. Returns null and sets
// "Invalid source rate or duration (maximum 10 seconds)", "Offset lies outside source audio" or
// "Invalid normalized PCM sample".
LogMel::ResultPtr computeLogMel(const std::vector<float> &samples, quint32 rate, quint32 offsetMs,
                                QString *error);

// The feature cache's form: interleaved PCM16 in, first channel, centred window. Adds the refusals
// "Invalid PCM", "WAV longer than 10 seconds: review/cut explicitly" and "Invalid PCM16 data/channel".
LogMel::ResultPtr computeCentredLogMel(const char *pcm, qint64 bytes, quint32 rate, quint32 channels,
                                       QString *error);

// The Signal Analysis view's form: channel `channel` (from 0) of interleaved PCM16, at most its first
// 10 s, from offsetMs on (centred on those samples when not given). Fails with extractChannel's
// "Invalid PCM16 data/channel" or computeLogMel's messages.
LogMel::ResultPtr computeChannelLogMel(const char *pcm, qint64 bytes, quint32 rate, quint32 channels, quint32 channel,
                                       std::optional<quint32> offsetMs, QString *error);
