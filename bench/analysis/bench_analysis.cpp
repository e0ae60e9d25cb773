// Speed of one signal analysis: computeSpectral on 10 s of noisy tones at 48 kHz with the tab's default
// parameters (25 ms window, 10 ms hop, Auto FFT), with a finer hop, and with a long window and a large FFT.
#include "analysis/SpectralAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr quint32 kRate = 48000;

const std::vector<float> &tenSeconds()
{
    static const std::vector<float> samples = [] {
        const double pi = std::acos(-1.0);
        std::mt19937 random(3);
        std::uniform_real_distribution<double> noise(-0.05, 0.05);
        std::vector<float> x(std::size_t(kRate) * 10);
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = double(i) / kRate;
            x[i] = float(0.4 * std::sin(2 * pi * 440 * t) + 0.2 * std::sin(2 * pi * 3150 * t) + noise(random));
        }
        return x;
    }();
    return samples;
}

void BM_ComputeSpectral(benchmark::State &state)
{
    Spectral::Params params;
    params.windowMs = quint32(state.range(0));
    params.hopMs = quint32(state.range(1));
    params.fftSize = quint32(state.range(2));
    QString error;
    for (auto _ : state) {
        Spectral::ResultPtr result = computeSpectral(tenSeconds(), kRate, params, &error);
        if (!result)
            state.SkipWithError(error.toStdString().c_str());
        benchmark::DoNotOptimize(result);
    }
}
// Window ms, hop ms, FFT size (0 = Auto).
BENCHMARK(BM_ComputeSpectral)
    ->ArgNames({"window", "hop", "fft"})
    ->Args({25, 10, 0})
    ->Args({25, 5, 0})
    ->Args({100, 25, 8192})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
