#include "live/TrialValidity.h"

#include "audio/WavCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int kFrames = 200;
constexpr int kFrameSamples = 160;
constexpr double kMinimumLevel = 0.00015;

std::array<double, kFrames> frameRms(const std::vector<float> &filtered)
{
    std::array<double, kFrames> rms{};
    for (int frame = 0; frame < kFrames; ++frame) {
        double sum = 0.0;
        for (int i = 0; i < kFrameSamples; ++i) {
            const double value = filtered[std::size_t(frame * kFrameSamples + i)];
            sum += value * value;
        }
        rms[std::size_t(frame)] = std::sqrt(sum / kFrameSamples);
    }
    return rms;
}

double activityThreshold(std::array<double, kFrames> rms)
{
    std::sort(rms.begin(), rms.end());
    return std::max({kMinimumLevel, 4.0 * rms[39], 0.09 * rms.back()});
}

} // namespace

TrialValidity checkTrialValidity(const QByteArray &pcm, const snx::BandPassFilter &modelFilter)
{
    const std::vector<std::int16_t> samples = decodePcm16(pcm.constData(), pcm.size());
    TrialValidity validity;
    if (samples.size() != std::size_t(kFrames * kFrameSamples))
        return validity;
    validity.fullScaleSamples =
        int(std::count_if(samples.begin(), samples.end(), [](std::int16_t s) { return s == 32767 || s == -32768; }));
    snx::BandPassFilter filter = modelFilter;
    filter.state = {};
    std::vector<float> filtered(samples.size());
    snx::filterPcm16(samples.data(), samples.size(), filter, filtered.data());
    const std::array<double, kFrames> rms = frameRms(filtered);
    const double threshold = activityThreshold(rms);
    validity.activeFrames = int(std::count_if(rms.begin(), rms.end(), [threshold](double r) { return r > threshold; }));
    validity.activeAtStart = rms[0] > threshold && rms[1] > threshold;
    validity.activeAtEnd = rms[198] > threshold && rms[199] > threshold;
    return validity;
}
