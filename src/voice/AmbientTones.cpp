/*
 * Finds tones that stay steady through a recording and subtracts those that an Ambient reference
 * shares with the voice. frameSpectra turns a signal into amplitude spectra of its whole
 * one-second frames. isCandidate picks narrow peaks in their mean, and confirmTone checks each
 * peak frame by frame; together they make up detectSteadyTones. reduceAmbientTones validates both
 * signals, detects tones in the ambient and in the untouched voice, and calls removeTone for each
 * ambient tone that has a voice match. removeTone fits the tone on half-overlapping frames with
 * fitFrame and subtracts the blended fit, and successive removals work on the same voice buffer.
 */
#include "voice/AmbientTones.h"

#include "voice/CycleCorrelation.h"
#include "voice/VoiceFft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

// The lowest amplitude that can count as a tone, on the scale where a full-scale sine reads 1.
constexpr double kMinToneLevel = 7e-4;
constexpr double kLevelFloor = 1e-20;
constexpr std::size_t kMaxReferenceTones = 6;

// Amplitude spectra of the whole one-second frames of a signal (Hann window, zero-padded to at least
// twice the frame), kept between 26 and 514 Hz, and their mean.
struct FrameSpectra {
    double binHz = 0.0;
    std::size_t first = 0, last = 0;           // kept bins; entries outside them stay 0
    std::vector<std::vector<double>> frames;
    std::vector<double> mean;
};

FrameSpectra frameSpectra(const std::vector<double> &signal, int rate)
{
    FrameSpectra s;
    // n is one second of samples and binHz = rate / size. For example, a size of 131072 at 48000
    // Hz gives bins of about 0.366 Hz, with first = 71 and last = 1404.
    const std::size_t n = std::size_t(rate), size = powerOfTwoAtLeast(2 * n);
    const std::vector<double> hann = periodicHann(n);
    s.binHz = double(rate) / double(size);
    s.first = std::size_t(std::ceil(26.0 / s.binHz));
    s.last = std::size_t(std::ceil(514.0 / s.binHz));
    // There are two entries past last so that isCandidate can read a[k + 1] at k = last.
    s.mean.assign(s.last + 2, 0.0);
    std::vector<std::complex<double>> buffer(size);
    // Only whole frames are taken: a 2.5 s signal gives two frames and its last half second is
    // ignored, and a signal under one second gives none.
    for (std::size_t start = 0; start + n <= signal.size(); start += n) {
        std::fill(buffer.begin(), buffer.end(), std::complex<double>());
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = signal[start + i] * hann[i];
        transformInPlace(buffer);
        std::vector<double> amplitude(s.last + 2, 0.0);
        for (std::size_t k = s.first; k <= s.last; ++k)
            amplitude[k] = 4.0 * std::abs(buffer[k]) / double(n);
        s.frames.push_back(std::move(amplitude));
    }
    for (const auto &frame : s.frames) {
        for (std::size_t k = s.first; k <= s.last; ++k)
            s.mean[k] += frame[k];
    }
    for (double &v : s.mean)
        v /= double(std::max<std::size_t>(1, s.frames.size()));
    return s;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2.0;
}

// A bin of the mean spectrum that stands out as a narrow peak above its neighbourhood.
bool isCandidate(const FrameSpectra &s, std::size_t k)
{
    const auto &a = s.mean;
    // Because the left test is strict and the right one is not, only the first bin of a flat
    // two-bin top passes.
    if (a[k] < kMinToneLevel || !(a[k] > a[k - 1]) || a[k] < a[k + 1])
        return false;
    // The peak must be the highest bin within 5 Hz on both sides, and k - min(k, near) keeps the
    // unsigned lower bound from wrapping.
    const auto near = std::size_t(std::ceil(5.0 / s.binHz));
    for (std::size_t j = std::max(s.first, k - std::min(k, near)); j <= std::min(s.last, k + near); ++j) {
        if (a[j] > a[k])
            return false;
    }
    // The floor is the median of bins between 3 and 12 Hz away, which skips the peak's own skirt,
    // and the peak must be at least ten times that floor. With 0.366 Hz bins these are the bins 10
    // to 33 away. With no floor bins the median is 0 and the test passes.
    const auto wide = std::size_t(std::lround(12.0 / s.binHz));
    const auto gap = std::size_t(std::ceil(3.0 / s.binHz));
    std::vector<double> floorBins;
    for (std::size_t j = std::max(s.first, k - std::min(k, wide)); j <= std::min(s.last, k + wide); ++j) {
        if ((j > k ? j - k : k - j) > gap)
            floorBins.push_back(a[j]);
    }
    return a[k] >= 10.0 * median(floorBins);
}

// The candidate confirmed frame by frame: a peak near the candidate bin in at least three quarters of
// the frames, at frequencies that agree within 0.8 Hz.
bool confirmTone(const FrameSpectra &s, std::size_t k, AmbientTone *tone)
{
    // The search stays one bin inside first..last, so best - 1 and best + 1 exist for the
    // log-parabola refinement.
    const auto near = std::size_t(std::ceil(3.0 / s.binHz));
    const double candidateHz = double(k) * s.binHz;
    // A frame's peak counts only if it reaches 55 % of the mean level at the candidate bin and
    // also the absolute minimum.
    const double minimum = std::max(0.55 * s.mean[k], kMinToneLevel);
    std::vector<double> frequencies, peaks;
    for (const auto &frame : s.frames) {
        std::size_t best = std::max(s.first + 1, k - std::min(k, near));
        for (std::size_t j = best + 1; j <= std::min(s.last - 1, k + near); ++j) {
            if (frame[j] > frame[best])
                best = j;
        }
        const double d = parabolicOffset(std::log(std::max(frame[best - 1], kLevelFloor)),
                                         std::log(std::max(frame[best], kLevelFloor)),
                                         std::log(std::max(frame[best + 1], kLevelFloor)));
        const double hz = (double(best) + d) * s.binHz;
        if (frame[best] >= minimum && std::abs(hz - candidateHz) <= 0.8) {
            frequencies.push_back(hz);
            peaks.push_back(frame[best]);
        }
    }
    // At least two frames, and at least three quarters of all frames, must agree. With 5 frames, 4
    // suffice (16 >= 15); with 3 frames, 2 fail (8 < 9).
    if (frequencies.size() < 2 || frequencies.size() * 4 < 3 * s.frames.size())
        return false;
    const auto [low, high] = std::minmax_element(frequencies.begin(), frequencies.end());
    double mean = 0.0;
    for (double f : frequencies)
        mean += f;
    mean /= double(frequencies.size());
    // The accepted frequencies may spread at most 0.8 Hz, and their mean must lie in 40 to 500 Hz
    // with 0.05 Hz of slack.
    if (*high - *low > 0.8 || mean < 39.95 || mean > 500.05)
        return false;
    tone->frequencyHz = mean;
    tone->referencePeakFs = median(peaks);
    return true;
}

struct Accumulation {
    std::vector<double> estimate, weight;
};

// Weighted least-squares fit of sine, cosine and constant over one frame; adds the (limited) sinusoid.
void fitFrame(const std::vector<double> &voice, long long start, const std::vector<double> &hann,
              const std::vector<double> &sine, const std::vector<double> &cosine, double referenceLevel,
              Accumulation &acc)
{
    const long long length = (long long)voice.size();
    const long long from = std::max(0LL, start), to = std::min(length, start + (long long)hann.size());
    double ss = 0, sc = 0, s1 = 0, cc = 0, c1 = 0, w1 = 0, xs = 0, xc = 0, x1 = 0;
    for (long long t = from; t < to; ++t) {
        const double w = hann[std::size_t(t - start)], s = sine[std::size_t(t)], c = cosine[std::size_t(t)];
        const double x = voice[std::size_t(t)];
        ss += w * s * s; sc += w * s * c; s1 += w * s;
        cc += w * c * c; c1 += w * c; w1 += w;
        xs += w * x * s; xc += w * x * c; x1 += w * x;
    }
    // Solves the 3x3 weighted normal equations for x ≈ a·sin + b·cos + constant by Cramer's rule.
    // A near-singular system, such as a frame with few samples inside the voice, contributes
    // nothing.
    const double det = ss * (cc * w1 - c1 * c1) - sc * (sc * w1 - c1 * s1) + s1 * (sc * c1 - cc * s1);
    if (w1 <= 1e-9 || det <= 1e-6)
        return;
    const double a = (xs * (cc * w1 - c1 * c1) - sc * (xc * w1 - c1 * x1) + s1 * (xc * c1 - cc * x1)) / det;
    const double b = (ss * (xc * w1 - x1 * c1) - xs * (sc * w1 - c1 * s1) + s1 * (sc * x1 - xc * s1)) / det;
    const double amplitude = std::hypot(a, b);
    // A frame with too weak a fit is skipped and adds no weight to its samples.
    if (amplitude < std::max(0.15 * referenceLevel, 3.5e-4))
        return;
    // Caps the fitted amplitude at 1.15 times the reference level: reference 0.01 and a fit of
    // 0.02 give gain 0.575, which adds an amplitude of 0.0115. The constant term is fitted but
    // never added, so the voice's offset is left in place.
    const double gain = std::min(1.0, 1.15 * referenceLevel / amplitude);
    for (long long t = from; t < to; ++t) {
        const double w = hann[std::size_t(t - start)];
        acc.estimate[std::size_t(t)] += gain * (a * sine[std::size_t(t)] + b * cosine[std::size_t(t)]) * w;
        acc.weight[std::size_t(t)] += w;
    }
}

// Subtracts the frame-wise fitted tone from the voice; returns the RMS removed (0 when below 1e-4).
double removeTone(std::vector<double> &voice, int rate, double hz, double referenceLevel)
{
    const std::size_t n = std::size_t(rate);
    const std::vector<double> hann = periodicHann(n);
    std::vector<double> sine(voice.size()), cosine(voice.size());
    for (std::size_t t = 0; t < voice.size(); ++t) {
        const double phase = 2.0 * M_PI * hz * double(t) / rate;
        sine[t] = std::sin(phase);
        cosine[t] = std::cos(phase);
    }
    Accumulation acc{std::vector<double>(voice.size(), 0.0), std::vector<double>(voice.size(), 0.0)};
    const long long hop = (long long)(n / 2);
    // Frames hop half a second and start half a frame before 0 so that the first samples are
    // covered too. At 8000 Hz a 3 s voice gets frames starting at -4000, 0, 4000, ..., 20000,
    // seven in all.
    for (long long start = -hop; start < (long long)voice.size(); start += hop)
        fitFrame(voice, start, hann, sine, cosine, referenceLevel, acc);
    double energy = 0.0;
    for (std::size_t t = 0; t < voice.size(); ++t) {
        // Dividing by the summed windows averages the overlapping fits, and samples that no
        // accepted frame covered get 0.
        acc.estimate[t] = acc.weight[t] > 1e-9 ? acc.estimate[t] / acc.weight[t] : 0.0;
        energy += acc.estimate[t] * acc.estimate[t];
    }
    const double rms = std::sqrt(energy / double(voice.size()));
    // A total under 1e-4 RMS is dropped and leaves the voice unchanged.
    if (rms < 1e-4)
        return 0.0;
    for (std::size_t t = 0; t < voice.size(); ++t)
        voice[t] -= acc.estimate[t];
    return rms;
}

bool validSignals(const std::vector<double> &voice, const std::vector<double> &ambient, int rate,
                  QString *message)
{
    const auto fits = [rate](std::size_t n) {
        return n >= 2 * std::size_t(rate) && n <= 10 * std::size_t(rate);
    };
    if (rate < 8000 || rate > 96000 || !fits(voice.size()) || !fits(ambient.size())) {
        *message = QStringLiteral("Voice and Ambient reference require 2-10 seconds at the same sample rate (8-96 kHz)");
        return false;
    }
    const bool voiceOk = std::all_of(voice.begin(), voice.end(),
                                     [](double x) { return std::isfinite(x) && x >= -1.0 && x <= 1.0; });
    // Ambient samples at -1 or at 32767/32768, the extremes of 16-bit audio, count as clipped,
    // while voice samples may reach ±1.
    const bool ambientOk = std::all_of(ambient.begin(), ambient.end(), [](double x) {
        return std::isfinite(x) && x > -1.0 && x < 32767.0 / 32768.0;
    });
    if (!voiceOk || !ambientOk) {
        *message = QStringLiteral("Invalid audio or clipped Ambient reference");
        return false;
    }
    return true;
}

}  // namespace

std::vector<AmbientTone> detectSteadyTones(const std::vector<double> &signal, int rate)
{
    const FrameSpectra s = frameSpectra(signal, rate);
    std::vector<AmbientTone> tones;
    if (s.frames.empty())
        return tones;
    const auto from = std::size_t(std::floor(40.0 / s.binHz));
    const auto to = std::size_t(std::ceil(500.0 / s.binHz));
    for (std::size_t k = from; k <= to; ++k) {
        AmbientTone tone;
        if (isCandidate(s, k) && confirmTone(s, k, &tone))
            tones.push_back(tone);
    }
    return tones;
}

bool reduceAmbientTones(std::vector<double> &voice, const std::vector<double> &ambient, int rate,
                        std::vector<AmbientTone> *tones, QString *message)
{
    if (!validSignals(voice, ambient, rate, message))
        return false;
    std::vector<AmbientTone> reference = detectSteadyTones(ambient, rate);
    // Detection runs in ascending frequency, so this keeps the six lowest reference tones.
    if (reference.size() > kMaxReferenceTones)
        reference.resize(kMaxReferenceTones);
    // Voice tones are detected once, before any removal, so the matching is not affected by
    // earlier subtractions.
    const std::vector<AmbientTone> present = detectSteadyTones(voice, rate);
    for (AmbientTone &tone : reference) {
        const auto match = std::find_if(present.begin(), present.end(), [&tone](const AmbientTone &v) {
            return std::abs(v.frequencyHz - tone.frequencyHz) <= 0.35;
        });
        if (match == present.end())
            continue;
        tone.matchedHz = match->frequencyHz;
        // The subtraction uses the voice's own frequency, with the reference peak capping the fit.
        // A matched tone still reports 0 when its removal was dropped.
        tone.removedRmsFs = removeTone(voice, rate, tone.matchedHz, tone.referencePeakFs);
    }
    *tones = std::move(reference);
    // The result holds every reference tone kept, matched or not, and true means only that the
    // input was valid.
    return true;
}
