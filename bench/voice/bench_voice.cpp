// Speed of one sustained-vowel analysis: analyzeVowel on a synthetic vowel (six harmonics of 120 Hz with
// a slow vibrato and a little noise) of 4 s at 48 kHz and of the longest accepted input, 10 s at 96 kHz;
// and the Ambient tone reduction of 4 s at 48 kHz with a 50 Hz hum in both recordings.
#include "voice/AmbientTones.h"
#include "voice/VowelAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

std::vector<double> vowel(int rate, double seconds, double humLevel)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.003);
    std::vector<double> x(std::size_t(rate * seconds));
    double phase = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / rate;
        phase += 2.0 * M_PI * (120.0 + 2.0 * std::sin(2.0 * M_PI * 5.0 * t)) / rate;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin(h * phase + 0.3 * h) / h;
        x[i] = 0.2 * v + noise(random) + humLevel * std::sin(2.0 * M_PI * 50.0 * t);
    }
    return x;
}

void BM_AnalyzeVowel(benchmark::State &state)
{
    const int rate = int(state.range(0));
    const std::vector<double> x = vowel(rate, double(state.range(1)), 0.0);
    VowelAnalysisResult result;
    QString message;
    for (auto _ : state) {
        if (!analyzeVowel(x, rate, &result, &message))
            state.SkipWithError(message.toStdString().c_str());
        benchmark::DoNotOptimize(result.validBlocks);
    }
    state.counters["valid_blocks"] = result.validBlocks;
}
BENCHMARK(BM_AnalyzeVowel)->Args({48000, 4})->Args({96000, 10})->Unit(benchmark::kMillisecond);

void BM_ReduceAmbientTones(benchmark::State &state)
{
    const int rate = 48000;
    const std::vector<double> voice = vowel(rate, 4.0, 0.01);
    std::vector<double> ambient(voice.size());
    for (std::size_t i = 0; i < ambient.size(); ++i)
        ambient[i] = 0.01 * std::sin(2.0 * M_PI * 50.0 * double(i) / rate);
    std::vector<AmbientTone> tones;
    QString message;
    for (auto _ : state) {
        std::vector<double> cleaned = voice;
        if (!reduceAmbientTones(cleaned, ambient, rate, &tones, &message))
            state.SkipWithError(message.toStdString().c_str());
        benchmark::DoNotOptimize(cleaned.data());
    }
    state.counters["tones"] = double(tones.size());
}
BENCHMARK(BM_ReduceAmbientTones)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
