// Speed of the Log-Mel v1 feature (centred 1.5 s of PCM16, the feature cache's form) at several source
// rates, and of one waveform variant, on one thread. The audio is a speech-like mix of tones and noise.
#include "features/LogMelV1.h"
#include "features/VariantMaker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

PcmClip benchClip(quint32 rate, double seconds)
{
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 0.02);
    PcmClip clip;
    clip.sampleRate = rate;
    clip.channels = 1;
    const int frames = int(rate * seconds);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double v = 0.3 * std::sin(2 * M_PI * 220 * t) * std::sin(2 * M_PI * 3 * t) + 0.1 * std::sin(2 * M_PI * 1800 * t)
            + noise(random);
        const auto s = qint16(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
        clip.pcm.append(char(quint16(s) & 0xff));
        clip.pcm.append(char(quint16(s) >> 8));
    }
    return clip;
}

void BM_LogMelV1(benchmark::State &state, quint32 rate, double seconds)
{
    const PcmClip clip = benchClip(rate, seconds);
    QString error;
    for (auto _ : state) {
        LogMel::ResultPtr result = computeCentredLogMel(clip.pcm.constData(), clip.pcm.size(), rate, 1, &error);
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK_CAPTURE(BM_LogMelV1, rate48k_3s, 48000, 3.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LogMelV1, rate16k_2s, 16000, 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LogMelV1, rate44k1_2s, 44100, 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LogMelV1, rate8k_2s, 8000, 2.0)->Unit(benchmark::kMillisecond);

void BM_Variant(benchmark::State &state)
{
    // The third argument to makeVariant takes the values 1 to 10 in turn (1 + k % 10), so
    // consecutive iterations do not repeat the same call.
    const VariantSource source{"7d3b9a40-1c2e-4f5a-8b6c-9d0e1f2a3b4c", "train", false, benchClip(16000, 2.0)};
    const AugmentationSettings settings;
    QString error;
    int k = 0;
    for (auto _ : state) {
        auto variant = makeVariant(source, settings, 1 + k++ % 10, {}, &error);
        benchmark::DoNotOptimize(variant);
    }
}

BENCHMARK(BM_Variant)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
