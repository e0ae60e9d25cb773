/*
 * Checks sizes and plans the STFT layout, measures levels and the waveform envelope in one pass,
 * then fills the spectrogram and the mean spectrum, in that order inside computeSpectral.
 * planFrames and measureLevels write into the same Result and stop at the first refusal, setting
 * the error text. transformFrames relies on the windowSamples, hopSamples, fftSize and frames that
 * planning stored. The finished result is handed out as a shared pointer to const.
 */
#include "analysis/SpectralAnalysis.h"

#include "analysis/RadixTwoFft.h"

#include <algorithm>
#include <cmath>

namespace Spectral {

quint32 samplesForMs(quint32 sampleRate, quint32 ms)
{
    // Rounds half up: 44100 Hz and 25 ms give (1102500 + 500) / 1000 = 1103 samples.
    return quint32((quint64(sampleRate) * ms + 500) / 1000);
}

quint32 autoFftSize(quint32 windowSamples)
{
    // Doubles from 512: a 1103-sample window gives 2048, and any window up to 512 samples stays at
    // 512.
    quint32 size = kMinAutoFft;
    while (size < windowSamples)
        size *= 2;
    return size;
}

quint64 frameCount(quint64 samples, quint32 windowSamples, quint32 hopSamples)
{
    // Ceiling division. For 1000 samples, window 400 and hop 160: 1 + (600 + 159) / 160 = 5
    // frames. The last frame starts at 640 and is zero-padded past 1000.
    if (samples <= windowSamples)
        return 1;
    return 1 + (samples - windowSamples + hopSamples - 1) / hopSamples;
}

} // namespace Spectral

namespace {

using Spectral::Result;

bool isPowerOfTwo(quint32 v)
{
    // v & (v - 1) clears the lowest set bit, so the result is zero only when exactly one bit is
    // set; zero is excluded separately.
    return v != 0 && (v & (v - 1)) == 0;
}

bool fail(QString *error, const char *message)
{
    if (error)
        *error = QString::fromLatin1(message);
    return false;
}

// Steps that only look at sizes: rate and duration, parameters, N, H, M, F and the budget.
bool planFrames(quint64 sampleCount, quint32 rate, const Spectral::Params &params, Result &r, QString *error)
{
    // A sample count above zero keeps the rms and dc divisions in measureLevels from dividing by
    // zero.
    if (rate < Spectral::kMinRate || rate > Spectral::kMaxRate || sampleCount == 0
        || sampleCount > quint64(rate) * Spectral::kMaxSeconds)
        return fail(error, "Invalid rate or analysis duration (maximum 10 seconds)");
    // Since the rate is at least 1000 Hz, a hop of at least 1 ms rounds to at least 1 sample, so
    // frameCount never divides by zero.
    if (params.windowMs < Spectral::kMinWindowMs || params.windowMs > Spectral::kMaxWindowMs || params.hopMs == 0
        || params.hopMs > params.windowMs)
        return fail(error, "Require 5-100 ms window and 1 ms <= hop <= window");
    r.sampleRate = rate;
    r.samples = sampleCount;
    r.windowSamples = Spectral::samplesForMs(rate, params.windowMs);
    r.hopSamples = Spectral::samplesForMs(rate, params.hopMs);
    if (params.fftSize == 0) {
        // The largest window is 100 ms at 384000 Hz, which is 38400 samples; its Auto size of
        // 65536 stays within kMaxFft.
        r.fftSize = Spectral::autoFftSize(r.windowSamples);
    } else if (params.fftSize < r.windowSamples || params.fftSize > Spectral::kMaxFft
               || !isPowerOfTwo(params.fftSize)) {
        return fail(error, "FFT must be a power of two, >= window samples and <=65536; use Auto");
    } else {
        r.fftSize = params.fftSize;
    }
    r.frames = Spectral::frameCount(sampleCount, r.windowSamples, r.hopSamples);
    // Dividing the cell limit by bins, instead of multiplying frames by bins, cannot overflow. FFT
    // 512 has 257 bins, which allows at most 4000000 / 257 = 15564 frames.
    if (r.frames > Spectral::kMaxSpectrogramCells / r.bins()
        || quint64(r.fftSize) * r.frames > Spectral::kMaxFftInputPoints)
        return fail(error, "Analysis budget exceeded; increase hop or reduce FFT size/window");
    return true;
}

// One pass: validity of every sample, peak, clipping, sums and the min/max envelope.
bool measureLevels(const std::vector<float> &x, Result &r, QString *error)
{
    const quint64 length = x.size();
    const quint64 buckets = std::min<quint64>(length, Spectral::kMaxEnvelopeBuckets);
    // Starting min at 1 and max at -1 lets the first sample of a bucket set both. Since buckets
    // never exceed length, every bucket receives a sample.
    r.envelopeMin.assign(buckets, 1.0f);
    r.envelopeMax.assign(buckets, -1.0f);
    const float clipHigh = 32767.0f / 32768.0f;
    double sumSquares = 0.0;
    double sum = 0.0;
    for (quint64 i = 0; i < length; ++i) {
        const float v = x[i];
        if (!std::isfinite(v) || v < -1.0f || v > 1.0f)
            return fail(error, "Invalid normalized PCM sample");
        r.peak = std::max(r.peak, double(std::fabs(v)));
        // clipHigh is the largest 16-bit value after normalization, so full scale on either side
        // counts as clipped.
        if (v <= -1.0f || v >= clipHigh)
            ++r.clippedSamples;
        sumSquares += double(v) * double(v);
        sum += double(v);
        // Maps samples proportionally: with L 4096 and E 2048, samples 0 and 1 land in bucket 0.
        // The product stays small because L is at most 3,840,000.
        const quint64 bucket = i * buckets / length;
        r.envelopeMin[bucket] = std::min(r.envelopeMin[bucket], v);
        r.envelopeMax[bucket] = std::max(r.envelopeMax[bucket], v);
    }
    r.rms = std::sqrt(sumSquares / double(length));
    r.dc = sum / double(length);
    return true;
}

std::vector<double> periodicHann(quint32 n)
{
    const double pi = std::acos(-1.0);
    std::vector<double> w(n);
    for (quint32 j = 0; j < n; ++j)
        w[j] = 0.5 - 0.5 * std::cos(2.0 * pi * double(j) / double(n));
    return w;
}

float amplitudeDb(double amplitude)
{
    // Clamping at 1e-8 (-160 dB) keeps zero out of log10 and keeps every value at or above
    // kDbFloor.
    return float(std::max(20.0 * std::log10(std::max(amplitude, 1e-8)), double(Spectral::kDbFloor)));
}

// STFT frames into the spectrogram, then the mean power spectrum.
void transformFrames(const std::vector<float> &x, Result &r)
{
    const quint32 n = r.windowSamples;
    const quint32 m = r.fftSize;
    const quint32 bins = r.bins();
    const std::vector<double> window = periodicHann(n);
    double windowSum = 0.0;
    for (double w : window)
        windowSum += w;

    const RadixTwoFft fft(m);
    std::vector<double> re(m);
    std::vector<double> im(m);
    std::vector<double> power(bins, 0.0);
    r.spectrogramDb.resize(r.frames * bins);
    const quint64 length = x.size();
    for (quint64 f = 0; f < r.frames; ++f) {
        std::fill(re.begin(), re.end(), 0.0);
        std::fill(im.begin(), im.end(), 0.0);
        const quint64 start = f * r.hopSamples;
        // A tail frame takes only the samples that remain; the rest of re stays zero from the
        // fills above.
        const quint64 available = start < length ? std::min<quint64>(n, length - start) : 0;
        for (quint64 k = 0; k < available; ++k)
            re[k] = double(x[start + k]) * window[k];
        fft.forward(re, im);
        float *row = r.spectrogramDb.data() + f * bins;
        for (quint32 k = 0; k < bins; ++k) {
            // Interior bins are doubled to add the mirrored negative-frequency half, while DC and
            // Nyquist have no mirror. Together with the division by the window sum, a full-scale
            // sine centred on a bin reads about 0 dBFS.
            const double c = (k == 0 || k == bins - 1) ? 1.0 : 2.0;
            const double magnitude = std::sqrt(re[k] * re[k] + im[k] * im[k]);
            const double amplitude = magnitude * c / windowSum;
            row[k] = amplitudeDb(amplitude);
            // Linear power is summed so that the mean spectrum is an RMS over frames, not an
            // average of dB values.
            power[k] += amplitude * amplitude;
        }
    }
    r.meanSpectrumDb.resize(bins);
    for (quint32 k = 0; k < bins; ++k)
        r.meanSpectrumDb[k] = amplitudeDb(std::sqrt(power[k] / double(r.frames)));
}

} // namespace

Spectral::ResultPtr computeSpectral(const std::vector<float> &samples, quint32 sampleRate,
                                    const Spectral::Params &params, QString *error)
{
    auto result = std::make_shared<Result>();
    // Short-circuit order: levels are measured only after planning succeeds, and frames are
    // transformed only after both succeed.
    if (!planFrames(samples.size(), sampleRate, params, *result, error) || !measureLevels(samples, *result, error))
        return nullptr;
    transformFrames(samples, *result);
    return result;
}
