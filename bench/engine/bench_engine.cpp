// Speed of the recognition engine on one thread: whole clip decision (also through the C interface), band-pass filter, front end and
// network (with the SSE2 and the AVX2 kernels), streaming detector and VCM parsing. The model is random (real filterbank and
// window), the audio speech-like.
#include "SyntheticModel.h"

#include "engine/InstructionSet.h"
#include "engine/snx.h"
#include "engine/sonavex.h"

#include <benchmark/benchmark.h>

namespace {

using namespace snx;

constexpr int kClasses = 10;

const std::string &benchVcm()
{
    static const std::string bytes = [] {
        const auto band = testing::butterworthBand(200.0, 5000.0);
        return testing::vcmBytes(testing::classRecords(kClasses),
                                 testing::clipModelBytes(testing::randomWeights(kClasses, 7), &band));
    }();
    return bytes;
}

Recognizer &benchRecognizer()
{
    static Recognizer recognizer = [] {
        Recognizer r;
        r.loadVcm(benchVcm());
        return r;
    }();
    return recognizer;
}

std::vector<std::int16_t> benchClip() { return testing::speechLikeAudio(kClipSamples, kClipSamples, 11); }

std::vector<float> filteredClip()
{
    const std::vector<std::int16_t> pcm = benchClip();
    BandPassFilter filter = benchRecognizer().clipModel().filter;
    std::vector<float> out(pcm.size());
    filterPcm16(pcm.data(), pcm.size(), filter, out.data());
    return out;
}

// Selects the kernels of one instruction set for the life of a benchmark run (a run the processor cannot
// do is skipped: its measuring loop does not start).
class KernelChoice {
public:
    KernelChoice(benchmark::State &state, InstructionSet set)
    {
        if (!useInstructionSet(set))
            state.SkipWithError("instruction set not supported by this processor");
    }
    ~KernelChoice() { useInstructionSet(supportedInstructionSet()); }
};

void BM_ClassifyPcm16(benchmark::State &state, InstructionSet set)
{
    const KernelChoice kernels(state, set);
    Recognizer &recognizer = benchRecognizer();
    const std::vector<std::int16_t> clip = benchClip();
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizer.classifyPcm16(clip.data(), clip.size()));
}
BENCHMARK_CAPTURE(BM_ClassifyPcm16, avx2, InstructionSet::Avx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClassifyPcm16, sse2, InstructionSet::Sse2)->Unit(benchmark::kMillisecond);

// The same decision through the library's C interface, with the result copied into its struct.
void BM_CApiClassify(benchmark::State &state)
{
    sonavex_recognizer *handle = sonavex_recognizer_new();
    if (sonavex_load_bytes(handle, benchVcm().data(), benchVcm().size()) != SONAVEX_OK)
        state.SkipWithError(sonavex_last_error(handle));
    const std::vector<std::int16_t> clip = benchClip();
    sonavex_result result;
    for (auto _ : state)
        benchmark::DoNotOptimize(sonavex_classify(handle, clip.data(), clip.size(), &result));
    sonavex_recognizer_free(handle);
}
BENCHMARK(BM_CApiClassify)->Unit(benchmark::kMillisecond);

// The band-pass filter alone: one chain of dependent float64 operations through the clip.
void BM_BandPassFilter(benchmark::State &state)
{
    const ClipModel &model = benchRecognizer().clipModel();
    const std::vector<std::int16_t> pcm = benchClip();
    std::vector<float> filtered(pcm.size());
    for (auto _ : state) {
        BandPassFilter filter = model.filter;
        filterPcm16(pcm.data(), pcm.size(), filter, filtered.data());
        benchmark::DoNotOptimize(filtered.data());
    }
}
BENCHMARK(BM_BandPassFilter)->Unit(benchmark::kMillisecond);

void BM_FrontEnd(benchmark::State &state, InstructionSet set)
{
    const KernelChoice kernels(state, set);
    const ClipModel &model = benchRecognizer().clipModel();
    const std::vector<std::int16_t> pcm = benchClip();
    std::vector<float> filtered(pcm.size());
    for (auto _ : state) {
        BandPassFilter filter = model.filter;
        filterPcm16(pcm.data(), pcm.size(), filter, filtered.data());
        benchmark::DoNotOptimize(computeFeatures(filtered.data(), model));
    }
}
BENCHMARK_CAPTURE(BM_FrontEnd, avx2, InstructionSet::Avx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrontEnd, sse2, InstructionSet::Sse2)->Unit(benchmark::kMillisecond);

void BM_Network(benchmark::State &state, InstructionSet set)
{
    const KernelChoice kernels(state, set);
    const ClipModel &model = benchRecognizer().clipModel();
    const FeatureTensor features = computeFeatures(filteredClip().data(), model);
    for (auto _ : state)
        benchmark::DoNotOptimize(runNetwork(model, features));
}
BENCHMARK_CAPTURE(BM_Network, avx2, InstructionSet::Avx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Network, sse2, InstructionSet::Sse2)->Unit(benchmark::kMillisecond);

const std::vector<std::int16_t> &speechHour()
{
    static const std::vector<std::int16_t> audio = testing::speechLikeAudio(3600u * kSampleRate, kClipSamples, 5);
    return audio;
}

// One hour of audio with a word every 2 s, fed in 128 ms blocks; every word is decided.
void BM_StreamHour(benchmark::State &state)
{
    constexpr std::size_t kBlock = 2048;
    const std::vector<std::int16_t> &audio = speechHour();
    Recognizer &recognizer = benchRecognizer();
    std::size_t decisions = 0;
    recognizer.onDecision = [&](const VoiceCommandResult &) { ++decisions; };
    for (auto _ : state) {
        recognizer.resetStream();
        decisions = 0;
        for (std::size_t i = 0; i < audio.size(); i += kBlock)
            recognizer.feedPcm16(audio.data() + i, std::min(kBlock, audio.size() - i));
    }
    recognizer.onDecision = nullptr;
    state.counters["decisions"] = static_cast<double>(decisions);
    state.counters["realtime_x"] = benchmark::Counter(3600.0 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamHour)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ParseVcm(benchmark::State &state)
{
    const std::string &bytes = benchVcm();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseVcm(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseVcm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
