/*
 * Runs the sustained-vowel analysis of one normalized channel. analyzeVowel checks the input,
 * measures the overall levels and hands the samples to a VowelAnalyzer. The analyzer cuts the
 * signal into 200 ms blocks, gates each block by RMS and keeps the blocks whose period and cycle
 * tracking succeed. Each kept block adds to the pitch track, the cycle perturbation sums, the
 * phase variance bins, the residual moments and the residual spectrum. finish turns these
 * accumulators into the metrics in the result.
 */
#include "voice/VowelAnalysis.h"

#include "voice/CycleCorrelation.h"
#include "voice/CycleTracking.h"
#include "voice/PeriodEstimate.h"
#include "voice/ResidualSpectrum.h"
#include "voice/VoiceSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// Accumulates across blocks in its members and writes everything into the referenced result; run
// is meant to be called once per analyzer.
class VowelAnalyzer
{
public:
    // Keeps references to the samples and the result, so both must outlive the analyzer.
    VowelAnalyzer(const std::vector<double> &samples, int rate, VowelAnalysisResult &result)
        : m_samples(samples), m_rate(rate), m_result(result), m_spectrum(rate),
          m_phase(std::size_t(kVoicePhaseBins), 0.0)
    {
    }

    void run();

private:
    void analyzeBlock(std::size_t start, std::size_t length, double gate);
    void addPitch(const BlockCycles &cycles, std::size_t start);
    void addPerturbation(const BlockCycles &cycles);
    void addPhaseVariance(const BlockCycles &cycles);
    std::vector<double> residualOf(const std::vector<double> &y, const BlockCycles &cycles);
    void addPreview(const std::vector<double> &residual, const BlockCycles &cycles, std::size_t start);
    void finish();

    const std::vector<double> &m_samples;
    const int m_rate;
    VowelAnalysisResult &m_result;
    ResidualSpectrum m_spectrum;
    std::vector<double> m_phase;
    // Per-block F0 values, kept so that finish can compute their mean and SD.
    std::vector<double> m_f0;
    // Sums over all cycle pairs of every accepted block; finish divides the delta sums by the mean
    // sums.
    double m_periodDelta = 0.0, m_periodMean = 0.0, m_amplitudeDelta = 0.0, m_amplitudeMean = 0.0;
    // Count of residual samples, energy of the model, and the first four raw moments of the
    // residual.
    double m_residualCount = 0.0, m_model2 = 0.0, m_e1 = 0.0, m_e2 = 0.0, m_e3 = 0.0, m_e4 = 0.0;
};

void VowelAnalyzer::run()
{
    const std::size_t n = m_samples.size();
    // rate / 5 samples is 200 ms, e.g. 8820 at 44100 Hz; a trailing partial block is not analyzed,
    // so 1.1 s gives 5 blocks.
    const std::size_t blockLength = std::size_t(m_rate / 5);
    // The gate is 15% of the whole signal's RMS, never below 0.002 FS, so quiet blocks relative to
    // the recording are skipped.
    const double gate = std::max(0.15 * m_result.levels.rms, 0.002);
    for (std::size_t start = 0; start + blockLength <= n; start += blockLength)
        analyzeBlock(start, blockLength, gate);
    finish();
}

void VowelAnalyzer::analyzeBlock(std::size_t start, std::size_t length, double gate)
{
    // Every block is counted before any rejection, so the voiced fraction's denominator includes
    // gated blocks.
    ++m_result.blocks;
    double mean = 0.0;
    for (std::size_t i = 0; i < length; ++i)
        mean += m_samples[start + i];
    // Each block's mean is removed so DC offset neither passes the gate nor enters the period and
    // residual steps.
    mean /= double(length);
    std::vector<double> y(length);
    double energy = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        y[i] = m_samples[start + i] - mean;
        energy += y[i] * y[i];
    }
    // A block is rejected at the first failing step: RMS gate, then period estimate, then cycle
    // acceptance; rejected blocks add nothing else.
    if (std::sqrt(energy / double(length)) < gate)
        return;
    const double period = estimatePeriod(y, m_rate);
    if (period <= 0.0)
        return;
    std::vector<double> boundaries = trackCycles(y, period, m_rate);
    if (!acceptsCycles(boundaries, length))
        return;
    // The boundaries are moved into the resampled cycles, so the vector is not used after this.
    const BlockCycles cycles = resampleCycles(y, std::move(boundaries), period);
    ++m_result.validBlocks;
    m_result.cycles += unsigned(cycles.periods.size());
    addPitch(cycles, start);
    addPerturbation(cycles);
    addPhaseVariance(cycles);
    const std::vector<double> residual = residualOf(y, cycles);
    addPreview(residual, cycles, start);
    m_spectrum.addSequence(residual);
}

void VowelAnalyzer::addPitch(const BlockCycles &cycles, std::size_t start)
{
    // Time of a block's point is the midpoint of its tracked cycles, offset by the block start and
    // converted to seconds.
    const double centre = (cycles.boundaries.front() + cycles.boundaries.back()) / 2.0;
    double total = 0.0;
    for (double p : cycles.periods)
        total += p;
    // F0 is rate over the mean period in samples, e.g. a mean period of 100 samples at 44100 Hz
    // gives 441 Hz.
    const double f0 = m_rate / (total / double(cycles.periods.size()));
    m_result.pitch.x.push_back((centre + double(start)) / m_rate);
    m_result.pitch.y.push_back(f0);
    m_f0.push_back(f0);
}

void VowelAnalyzer::addPerturbation(const BlockCycles &cycles)
{
    const auto &p = cycles.periods;
    const auto &a = cycles.amplitudes;
    // Pairs are adjacent cycles within one block, so no pair spans a gap between blocks.
    for (std::size_t k = 0; k + 1 < p.size(); ++k) {
        ++m_result.cyclePairs;
        m_periodDelta += std::abs(p[k + 1] - p[k]);
        m_periodMean += (p[k] + p[k + 1]) / 2.0;
        m_amplitudeDelta += std::abs(a[k + 1] - a[k]);
        m_amplitudeMean += (a[k] + a[k + 1]) / 2.0;
    }
}

void VowelAnalyzer::addPhaseVariance(const BlockCycles &cycles)
{
    const auto &t = cycles.templateShape;
    const std::size_t points = t.size();
    // Phase zero is placed at the template's minimum sample.
    const std::size_t origin = std::size_t(std::min_element(t.begin(), t.end()) - t.begin());
    const double count = double(cycles.shapes.size());
    for (std::size_t i = 0; i < m_phase.size(); ++i) {
        // Bin i maps to a template point counted from the minimum and wrapped, e.g. with 256
        // points and 128 bins every second point is used.
        const std::size_t idx = (origin + i * points / m_phase.size()) % points;
        double sum = 0.0;
        for (const auto &shape : cycles.shapes)
            sum += (shape[idx] - t[idx]) * (shape[idx] - t[idx]);
        // Each bin adds the block's variance across cycles, divided by cycles minus one; finish
        // averages the bins over the accepted blocks.
        m_phase[i] += sum / (count - 1.0);
    }
}

// Each cycle is compared with the template of all other cycles of the block; the scale factor makes
// the residual of a stationary signal as large as its deviation from the true template.
std::vector<double> VowelAnalyzer::residualOf(const std::vector<double> &y, const BlockCycles &cycles)
{
    const std::size_t points = cycles.templateShape.size();
    const double q = double(cycles.shapes.size());
    // For example, q = 5 cycles gives a scale of sqrt(4/5) = 0.894.
    const double scale = std::sqrt((q - 1.0) / q);
    std::vector<double> residual;
    std::vector<double> others(points + 1);
    for (std::size_t k = 0; k < cycles.shapes.size(); ++k) {
        for (std::size_t j = 0; j < points; ++j)
            others[j] = (q * cycles.templateShape[j] - cycles.shapes[k][j]) / (q - 1.0);
        // The extra point repeats the first one, so interpolation near the end of a cycle wraps to
        // its start.
        others[points] = others[0];
        const double begin = cycles.boundaries[k], period = cycles.periods[k];
        // Each sample from ceil(boundary k) up to, but not including, ceil(boundary k + 1) belongs
        // to exactly one cycle.
        const auto first = std::size_t(std::ceil(begin));
        const auto end = std::size_t(std::ceil(cycles.boundaries[k + 1]));
        for (std::size_t s = first; s < end; ++s) {
            // The sample's offset into the cycle is scaled from samples to template points.
            const double model = interpolateAt(others, (double(s) - begin) * double(points) / period);
            const double e = (y[s] - model) * scale;
            const double e2 = e * e;
            // Raw moments are summed here and turned into central moments only in finish.
            m_residualCount += 1.0;
            m_model2 += model * model;
            m_e1 += e;
            m_e2 += e2;
            m_e3 += e2 * e;
            m_e4 += e2 * e2;
            residual.push_back(e);
        }
    }
    return residual;
}

void VowelAnalyzer::addPreview(const std::vector<double> &residual, const BlockCycles &cycles,
                               std::size_t start)
{
    // Only the first accepted block provides the preview.
    if (!m_result.residualPreview.x.empty())
        return;
    // At most rate / 20 samples (50 ms); x is in milliseconds from the start of the analyzed
    // samples.
    const std::size_t count = std::min(std::size_t(m_rate / 20), residual.size());
    const double first = std::ceil(cycles.boundaries.front()) + double(start);
    for (std::size_t j = 0; j < count; ++j) {
        m_result.residualPreview.x.push_back((first + double(j)) * 1000.0 / m_rate);
        m_result.residualPreview.y.push_back(residual[j]);
    }
}

void VowelAnalyzer::finish()
{
    VowelAnalysisResult &r = m_result;
    // Zero blocks (input shorter than 200 ms) gives a fraction of 0 rather than a division by
    // zero.
    r.voicedBlockFraction = r.blocks ? double(r.validBlocks) / double(r.blocks) : 0.0;
    // Share of all input samples that received a residual value, including samples in gated blocks
    // and trailing partial blocks.
    r.residualSampleFraction = m_residualCount / double(m_samples.size());
    if (!m_f0.empty()) {
        double sum = 0.0;
        for (double f : m_f0)
            sum += f;
        const double mean = sum / double(m_f0.size());
        double spread = 0.0;
        for (double f : m_f0)
            spread += (f - mean) * (f - mean);
        r.f0MeanHz = mean;
        // Population SD (divided by n), unlike the sample SD used by the trend status.
        r.f0SdHz = std::sqrt(spread / double(m_f0.size()));
    }
    // Jitter and shimmer stay unset when there is no pair or when a mean sum is zero.
    if (r.cyclePairs > 0 && m_periodMean > 0.0 && m_amplitudeMean > 0.0) {
        r.jitterLocalPercent = 100.0 * m_periodDelta / m_periodMean;
        r.shimmerLocalPercent = 100.0 * m_amplitudeDelta / m_amplitudeMean;
    }
    if (m_residualCount > 0.0) {
        const double c = m_residualCount;
        r.residualRmsFs = std::sqrt(m_e2 / c);
        // The ratio of model energy to residual energy, e.g. a ratio of 100 gives 20 dB; near-zero
        // energies leave it unset.
        if (m_model2 > 1e-20 && m_e2 > 1e-20)
            r.hnrProxyDb = 10.0 * std::log10(m_model2 / m_e2);
        const double mu = m_e1 / c, m2 = m_e2 / c, m3 = m_e3 / c, m4 = m_e4 / c;
        // Central moments are derived from the raw ones; skewness and kurtosis are left unset when
        // the variance is essentially zero.
        const double var = m2 - mu * mu;
        if (var > 1e-20) {
            r.residualSkewness = (m3 - 3.0 * mu * m2 + 2.0 * mu * mu * mu) / std::pow(var, 1.5);
            // This is Pearson kurtosis, which is 3 for a normal distribution; it is not the excess
            // form.
            r.residualKurtosis = (m4 - 4.0 * mu * m3 + 6.0 * mu * mu * m2 - 3.0 * mu * mu * mu * mu) / (var * var);
        }
    }
    // Phase variance is averaged over the accepted blocks and placed on a 0-360 degree axis.
    if (r.validBlocks > 0) {
        for (std::size_t i = 0; i < m_phase.size(); ++i) {
            r.phaseVariance.x.push_back(double(i) * 360.0 / double(m_phase.size()));
            r.phaseVariance.y.push_back(m_phase[i] / r.validBlocks);
        }
    }
    // The spectrum object writes its own results into r last, after every block has been added.
    m_spectrum.finish(r);
}

bool validInput(const std::vector<double> &samples, int rate, QString *message)
{
    // The duration limit is in samples, e.g. at most 480000 at 48000 Hz.
    if (rate < 8000 || rate > 96000 || samples.empty() || samples.size() > std::size_t(rate) * 10) {
        *message = QStringLiteral("Require 8-96 kHz and up to 10 seconds");
        return false;
    }
    for (double x : samples) {
        if (!std::isfinite(x) || x < -1.0 || x > 1.0) {
            *message = QStringLiteral("Invalid normalized PCM");
            return false;
        }
    }
    return true;
}

}  // namespace

bool analyzeVowel(const std::vector<double> &samples, int rate, VowelAnalysisResult *result, QString *message)
{
    if (!validInput(samples, rate, message))
        return false;
    *result = VowelAnalysisResult();
    result->levels = measureLevels(samples, rate);
    VowelAnalyzer(samples, rate, *result).run();
    return true;
}
