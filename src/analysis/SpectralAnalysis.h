#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace Spectral {

// Analysis parameters chosen in the tab.
struct Params {
    quint32 windowMs = 25;
    quint32 hopMs = 10;
    quint32 fftSize = 0; // 0 = Auto: the smallest power of two >= max(window samples, 512)
};

// One completed analysis of one channel. Shared between the plots and replaced, never edited.
struct Result {
    quint32 sampleRate = 0;
    quint32 windowSamples = 0; // N
    quint32 hopSamples = 0;    // H
    quint32 fftSize = 0;       // M
    quint64 frames = 0;        // F
    quint64 samples = 0;       // L
    quint64 clippedSamples = 0; // samples <= -1 or >= 32767/32768
    double rms = 0.0;           // DC included
    double peak = 0.0;
    double dc = 0.0;
    std::vector<float> spectrogramDb;  // F x (M/2 + 1), frame-major, amplitude dBFS
    std::vector<float> meanSpectrumDb; // M/2 + 1
    std::vector<float> envelopeMin;    // E = min(L, 2048) buckets of the waveform overview
    std::vector<float> envelopeMax;

    quint32 bins() const { return fftSize / 2 + 1; }
    double durationSeconds() const { return sampleRate ? double(samples) / sampleRate : 0.0; }
    // Frame-start time of frame f, seconds.
    double frameSeconds(double frame) const { return sampleRate ? frame * hopSamples / sampleRate : 0.0; }
    const float *frameRow(quint64 frame) const { return spectrogramDb.data() + frame * bins(); }
};

using ResultPtr = std::shared_ptr<const Result>;

inline constexpr quint32 kMinRate = 1000;
inline constexpr quint32 kMaxRate = 384000;
inline constexpr quint32 kMaxSeconds = 10;
inline constexpr quint32 kMinWindowMs = 5;
inline constexpr quint32 kMaxWindowMs = 100;
inline constexpr quint32 kMinAutoFft = 512;
inline constexpr quint32 kMaxFft = 65536;
inline constexpr quint64 kMaxSpectrogramCells = 4000000;
inline constexpr quint64 kMaxFftInputPoints = 8000000;
inline constexpr quint32 kMaxEnvelopeBuckets = 2048;
inline constexpr float kDbFloor = -160.0f;

// Nearest whole number of samples for a duration in milliseconds.
quint32 samplesForMs(quint32 sampleRate, quint32 ms);
// The Auto FFT size for a window of n samples.
quint32 autoFftSize(quint32 windowSamples);
// STFT frames for l samples: the last frame may run past the end and is zero-padded.
quint64 frameCount(quint64 samples, quint32 windowSamples, quint32 hopSamples);

} // namespace Spectral

// Waveform envelope, level statistics and the STFT (periodic Hann, single-sided amplitude spectra in
// dBFS, normalized by the window sum) of one channel of normalized samples. Returns null and sets the
// error text when the input or the parameters are refused or the work would exceed the budget.
Spectral::ResultPtr computeSpectral(const std::vector<float> &samples, quint32 sampleRate,
                                    const Spectral::Params &params, QString *error);
