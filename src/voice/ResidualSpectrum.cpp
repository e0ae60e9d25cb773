/*
 * Accumulates a Welch power spectral density over residual sequences and derives spectral measures
 * from it. The constructor fixes the window length and Hann weights from the rate. Each
 * addSequence call adds the one-sided, normalised power of every whole half-overlapping window to
 * one shared accumulator and counts those windows. finish then averages by that count and fills
 * the dB series, slope, autocorrelation, centroid, flatness and entropy; it is const, so all
 * sequences must be added before it is called.
 */
#include "voice/ResidualSpectrum.h"

#include "voice/VoiceFft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

// Keeps the logarithms finite for empty bins; this floor shows as -200 dB.
constexpr double kPowerFloor = 1e-20;

}  // namespace

ResidualSpectrum::ResidualSpectrum(int rate)
    : m_rate(rate)
{
    // rate / 40 is 25 ms. For example, 48000 Hz gives 1200, rounded up to a 2048-sample window;
    // 8000 Hz gives 200, rounded up to 256.
    const int quarter = rate / 40;
    m_window = quarter < 2 ? 1 : powerOfTwoAtLeast(std::size_t(quarter));
    m_hann = periodicHann(m_window);
    for (double h : m_hann)
        m_windowEnergy += h * h;
    // One-sided spectrum, from DC through Nyquist.
    m_accumulator.assign(m_window / 2 + 1, 0.0);
}

void ResidualSpectrum::addSequence(const std::vector<double> &residual)
{
    // The max keeps the loop advancing when the window is a single sample.
    const std::size_t w = m_window, hop = std::max<std::size_t>(1, w / 2);
    std::vector<std::complex<double>> segment(w);
    // Only whole windows count: a residual shorter than the window adds nothing, and samples after
    // the last whole window are ignored.
    for (std::size_t start = 0; start + w <= residual.size(); start += hop) {
        // Each window's own mean is removed before weighting, so the DC bin reflects only drift
        // within the window.
        double mean = 0.0;
        for (std::size_t i = 0; i < w; ++i)
            mean += residual[start + i];
        mean /= double(w);
        for (std::size_t i = 0; i < w; ++i)
            segment[i] = (residual[start + i] - mean) * m_hann[i];
        transformInPlace(segment);
        for (std::size_t j = 0; j <= w / 2; ++j) {
            // Interior bins are doubled to fold in the negative frequencies, while DC and Nyquist
            // have no mirror. Dividing by window energy and rate gives power per Hz.
            const double side = (j == 0 || j == w / 2) ? 1.0 : 2.0;
            m_accumulator[j] += std::norm(segment[j]) * side / (m_windowEnergy * m_rate);
        }
        ++m_frames;
    }
}

void ResidualSpectrum::finish(VowelAnalysisResult &result) const
{
    // The frame count is always reported; with no frames, no series or measure is filled.
    result.welchFrames = m_frames;
    if (m_frames == 0)
        return;
    const std::size_t bins = m_window / 2;
    std::vector<double> power(bins + 1), frequency(bins + 1), db(bins + 1);
    for (std::size_t j = 0; j <= bins; ++j) {
        power[j] = m_accumulator[j] / m_frames;
        // Bin spacing is rate / window; for example, 48000 / 2048 gives about 23.44 Hz.
        frequency[j] = double(j) * m_rate / double(m_window);
        db[j] = 10.0 * std::log10(std::max(power[j], kPowerFloor));
        result.residualPsd.x.push_back(frequency[j]);
        result.residualPsd.y.push_back(db[j]);
    }
    // The sums skip the DC bin, so the centroid, flatness and entropy cover bins 1 to window / 2.
    double s0 = 0.0, s1 = 0.0, sLog = 0.0;
    for (std::size_t j = 1; j <= bins; ++j) {
        s0 += power[j];
        s1 += frequency[j] * power[j];
        sLog += std::log(std::max(power[j], kPowerFloor));
    }
    // With negligible total power, or a one-sample window, only the PSD series is filled.
    if (!(s0 > 1e-19) || bins == 0)
        return;
    fillSlope(frequency, db, result);
    fillAutocorrelation(result);
    const double m = double(bins);
    result.residualCentroidHz = s1 / s0;
    // Ratio of the geometric to the arithmetic mean power. It is capped at 1 because floored bins
    // raise only the geometric mean.
    result.residualFlatness = std::min(1.0, std::exp(sLog / m) / (s0 / m));
    double entropy = 0.0;
    for (std::size_t j = 1; j <= bins; ++j) {
        const double p = power[j] / s0;
        if (p > 0.0)
            entropy += p * std::log(p);
    }
    // A single bin has no spread to measure: its entropy is 0 rather than 0/0.
    result.residualEntropy = bins > 1 ? -entropy / std::log(m) : 0.0;
}

// Least-squares slope of dB against log2 frequency, using bins from 100 to 8000 Hz, so the result
// is in dB per octave.
void ResidualSpectrum::fillSlope(const std::vector<double> &frequency, const std::vector<double> &db,
                                 VowelAnalysisResult &result) const
{
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int k = 0;
    for (std::size_t j = 1; j < frequency.size(); ++j) {
        if (frequency[j] < 100.0 || frequency[j] > 8000.0)
            continue;
        const double x = std::log2(frequency[j]);
        sx += x;
        sy += db[j];
        sxx += x * x;
        sxy += x * db[j];
        ++k;
    }
    // With two or fewer bins in range, or no spread in frequency, the slope is left unset.
    if (k <= 2)
        return;
    const double spread = sxx - sx * sx / k;
    if (spread > 0.0)
        result.residualSlopeDbOctave = (sxy - sy * sx / k) / spread;
}

// Rebuilds a symmetric two-sided spectrum from the one-sided sums by halving the interior bins.
// For this real, even input, the forward transform gives the autocorrelation up to a scale, and
// the lag-0 normalisation cancels both that scale and the frame count.
void ResidualSpectrum::fillAutocorrelation(VowelAnalysisResult &result) const
{
    const std::size_t w = m_window, half = w / 2;
    std::vector<std::complex<double>> c(w);
    c[0] = m_accumulator[0];
    c[half] = m_accumulator[half];
    for (std::size_t j = 1; j < half; ++j)
        c[j] = c[w - j] = m_accumulator[j] / 2.0;
    transformInPlace(c);
    const double zero = c[0].real();
    if (!(zero > 0.0))
        return;
    // Lags run up to 10 ms, or to half the window if that is shorter. The x values are in ms; for
    // example, 48000 Hz gives 481 points about 0.021 ms apart.
    const std::size_t last = std::min<std::size_t>(std::size_t(m_rate / 100), half);
    for (std::size_t j = 0; j <= last; ++j) {
        result.residualAutocorrelation.x.push_back(double(j) * 1000.0 / m_rate);
        result.residualAutocorrelation.y.push_back(c[j].real() / zero);
    }
}
