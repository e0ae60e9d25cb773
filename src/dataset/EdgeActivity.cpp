/*
 * Measures from frame RMS levels of a 32000-sample clip how many frames carry sound and whether
 * sound touches either edge. pcmFrameActivity decodes PCM16 to floats before the same measurement.
 * edgeActivityWarnings turns the two edge flags into messages. The threshold adapts to each clip,
 * from a quiet-frame level and the loudest frame.
 */
#include "dataset/EdgeActivity.h"

#include "audio/WavCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr double kMinimumLevel = 0.00015;

std::array<double, kActivityFrames> frameRms(const float *samples)
{
    std::array<double, kActivityFrames> rms{};
    for (int frame = 0; frame < kActivityFrames; ++frame) {
        double sum = 0.0;
        for (int i = 0; i < kActivityFrameSamples; ++i) {
            const double value = samples[frame * kActivityFrameSamples + i];
            sum += value * value;
        }
        rms[std::size_t(frame)] = std::sqrt(sum / kActivityFrameSamples);
    }
    return rms;
}

double activityThreshold(std::array<double, kActivityFrames> rms)
{
    std::sort(rms.begin(), rms.end());
    // After sorting, rms[39] is the 40th smallest frame. Example: with that frame at 0.001 and the
    // loudest at 0.2, the threshold is max(0.00015, 0.004, 0.018) = 0.018.
    return std::max({kMinimumLevel, 4.0 * rms[39], 0.09 * rms.back()});
}

} // namespace

FrameActivity frameActivity(const float *samples, std::size_t count)
{
    FrameActivity activity;
    // frameRms reads exactly 200 × 160 samples, so any other length returns no activity and no
    // edges.
    if (count != std::size_t(kActivityFrames * kActivityFrameSamples))
        return activity;
    const std::array<double, kActivityFrames> rms = frameRms(samples);
    const double threshold = activityThreshold(rms);
    activity.activeFrames = int(std::count_if(rms.begin(), rms.end(), [threshold](double r) { return r > threshold; }));
    // Both edge frames must be active, so a single loud frame at an edge sets no flag.
    activity.atStart = rms[0] > threshold && rms[1] > threshold;
    activity.atEnd = rms[kActivityFrames - 2] > threshold && rms[kActivityFrames - 1] > threshold;
    return activity;
}

FrameActivity pcmFrameActivity(const QByteArray &pcm)
{
    const std::vector<std::int16_t> samples = decodePcm16(pcm.constData(), pcm.size());
    std::vector<float> scaled(samples.size());
    std::transform(samples.begin(), samples.end(), scaled.begin(),
                   [](std::int16_t s) { return float(s) / 32768.0f; });
    return frameActivity(scaled.data(), scaled.size());
}

QStringList edgeActivityWarnings(const FrameActivity &activity)
{
    QStringList warnings;
    if (activity.atStart)
        warnings << QStringLiteral("Speech at clip start (word may be cut off)");
    if (activity.atEnd)
        warnings << QStringLiteral("Speech at clip end (word may be cut off)");
    return warnings;
}
