// Random sample arrays through the vowel analysis: [rate selector][flags][int16 LE samples...]. The
// samples are repeated to at least 0.45 s so that blocks are examined. No input may crash, and every
// metric and series value of a result must be finite. Flag bit 0 also runs the Ambient tone reduction
// (8 kHz, 2 s) with the second half of the samples as the reference.
#include "voice/AmbientTones.h"
#include "voice/VowelAnalysis.h"

#include <cmath>
#include <cstdlib>

namespace {

const int kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};

void requireFinite(const std::optional<double> &value)
{
    if (value && !std::isfinite(*value))
        std::abort();
}

void requireFinite(const VoiceSeries &series)
{
    if (series.x.size() != series.y.size())
        std::abort();
    for (std::size_t i = 0; i < series.x.size(); ++i) {
        if (!std::isfinite(series.x[i]) || !std::isfinite(series.y[i]))
            std::abort();
    }
}

void check(const VowelAnalysisResult &r)
{
    for (const auto *value : {&r.f0MeanHz, &r.f0SdHz, &r.jitterLocalPercent, &r.shimmerLocalPercent, &r.hnrProxyDb,
                              &r.residualRmsFs, &r.residualCentroidHz, &r.residualFlatness, &r.residualEntropy,
                              &r.residualSkewness, &r.residualKurtosis, &r.residualSlopeDbOctave})
        requireFinite(*value);
    for (const VoiceSeries *series : {&r.pitch, &r.residualPsd, &r.phaseVariance, &r.residualPreview,
                                      &r.residualAutocorrelation})
        requireFinite(*series);
    if (!std::isfinite(r.voicedBlockFraction) || !std::isfinite(r.residualSampleFraction)
        || !std::isfinite(r.levels.rms) || r.validBlocks > r.blocks || r.cyclePairs > r.cycles)
        std::abort();
}

std::vector<double> tiled(const std::vector<double> &pattern, std::size_t count)
{
    std::vector<double> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = pattern[i % pattern.size()];
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const int rate = kRates[data[0] % 8];
    const bool ambient = data[1] & 1;
    std::vector<double> pattern;
    for (size_t i = 2; i + 1 < size; i += 2)
        pattern.push_back(double(int16_t(uint16_t(data[i]) | uint16_t(data[i + 1]) << 8)) / 32768.0);
    if (pattern.empty())
        return 0;
    std::vector<double> samples = tiled(pattern, std::max(pattern.size(), std::size_t(0.45 * rate)));
    VowelAnalysisResult result;
    QString message;
    if (!analyzeVowel(samples, rate, &result, &message)) {
        if (samples.size() <= 10 * std::size_t(rate))
            std::abort();
        return 0;
    }
    check(result);
    const std::size_t half = pattern.size() / 2;
    if (ambient && half > 0) {
        std::vector<double> voice = tiled(pattern, 16000);
        const std::vector<double> reference =
            tiled(std::vector<double>(pattern.begin() + half, pattern.end()), 16000);
        std::vector<AmbientTone> tones;
        const bool reduced = reduceAmbientTones(voice, reference, 8000, &tones, &message);
        if (!reduced && message.isEmpty())
            std::abort();
        if (reduced) {
            for (double v : voice) {
                if (!std::isfinite(v))
                    std::abort();
            }
        }
    }
    return 0;
}
