// The recognizer fed arbitrary models and PCM. The first byte chooses what the rest is (its value mod 3):
//  0: VCM bytes handed to loadVcm as they are; a refusal must leave no model behind.
//  1: a control byte, a 32-bit little-endian length n, n bytes of VCM, then PCM: a model that loads is
//     run on the PCM (the seeds carry real models and spoken clips).
//  2: a control byte, a seed byte, then PCM: a valid model drawn from the seed (2 to 4 classes, weights
//     from tiny to overflowing, with or without band-pass) is run on the PCM, so even a few bytes reach
//     the network, the decisions and both stream modes.
// Running a model means one clip decision on the first 2 s and a stream of 2 to 10 s (the PCM repeated),
// with every decision checked against the acceptance rule.
#include "../tests/unit/engine/SyntheticModel.h" // the engine tests' synthetic models

#include "engine/snx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The control byte: which stream mode, whether to calibrate, the threshold, the stream length, the blocks.
struct Control {
    bool endpoint;
    bool calibrate;
    float threshold;
    std::size_t streamSamples;
    bool unevenBlocks;
    bool filtered; // generated models only

    explicit Control(uint8_t bits)
        : endpoint(bits & 1), calibrate(bits & 2), threshold(kThresholds[(bits >> 2) & 3]),
          streamSamples(std::size_t(snx::kClipSamples) * (1 + ((bits >> 4) & 3))), unevenBlocks(bits & 64),
          filtered(bits & 128)
    {
    }

    static constexpr float kThresholds[4] = {0.95f, 0.5f, 0.0f, 1.0f};
};

std::vector<int16_t> pcmFrom(const uint8_t *data, size_t size)
{
    std::vector<int16_t> pcm(size / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(data[2 * i] | (data[2 * i + 1] << 8));
    return pcm;
}

// The PCM repeated (or silence when there is none) to `samples` samples, or the PCM itself when longer,
// up to 10 s.
std::vector<int16_t> repeated(const std::vector<int16_t> &pcm, size_t samples)
{
    const size_t length = std::min(std::max(samples, pcm.size()), size_t(5 * snx::kClipSamples));
    std::vector<int16_t> out(length, 0);
    for (size_t i = 0; !pcm.empty() && i < length; ++i)
        out[i] = pcm[i % pcm.size()];
    return out;
}

void checkDecision(const snx::Recognizer &recognizer, const snx::VoiceCommandResult &result)
{
    const auto classes = size_t(recognizer.classCount());
    if (result.probabilities.size() != classes || result.classIndex >= classes)
        std::abort();
    if (result.accepted != (result.reason == snx::DecisionReason::Accepted))
        std::abort();
    if (int(result.reason) < 0 || int(result.reason) > 5)
        std::abort();
    if (!result.accepted)
        return;
    const bool finite = std::all_of(result.probabilities.begin(), result.probabilities.end(),
                                    [](float p) { return std::isfinite(p); });
    const snx::StreamConfig &config = recognizer.streamConfig();
    if (!finite || result.classType != snx::ClassType::Command || result.score < config.threshold
        || result.rms < config.minimumLevel || result.score != result.probabilities[result.classIndex])
        std::abort();
}

void run(snx::Recognizer &recognizer, const Control &control, const std::vector<int16_t> &pcm)
{
    const std::vector<int16_t> stream = repeated(pcm, control.streamSamples);
    snx::StreamConfig config;
    config.endpointMode = control.endpoint;
    config.calibrateNoise = control.calibrate;
    config.threshold = control.threshold;
    recognizer.setStreamConfig(config);
    checkDecision(recognizer, recognizer.classifyPcm16(stream.data(), size_t(snx::kClipSamples)));

    size_t accepted = 0;
    recognizer.onDecision = [&](const snx::VoiceCommandResult &result) {
        checkDecision(recognizer, result);
        accepted += result.accepted;
    };
    size_t events = 0;
    recognizer.onAccepted = [&](const snx::VoiceCommandResult &result) {
        if (!result.accepted)
            std::abort();
        ++events;
    };
    for (size_t at = 0; at < stream.size();) {
        const size_t uneven = 1 + (size_t(uint16_t(stream[at])) * 37) % 4096;
        const size_t block = std::min(stream.size() - at, control.unevenBlocks ? uneven : size_t(4096));
        recognizer.feedPcm16(stream.data() + at, block);
        at += block;
    }
    if (events > accepted || recognizer.streamSampleCount() != stream.size())
        std::abort();
}

void loadOnly(const uint8_t *data, size_t size)
{
    snx::Recognizer recognizer;
    try {
        recognizer.loadVcm(std::string(reinterpret_cast<const char *>(data), size));
    } catch (const std::runtime_error &) {
        if (recognizer.hasModel())
            std::abort();
    }
}

void embeddedModel(const uint8_t *data, size_t size)
{
    if (size < 5)
        return;
    const Control control(data[0]);
    uint32_t length;
    std::memcpy(&length, data + 1, 4);
    if (length > size - 5)
        return;
    snx::Recognizer recognizer;
    try {
        recognizer.loadVcm(std::string(reinterpret_cast<const char *>(data + 5), length));
    } catch (const std::runtime_error &) {
        if (recognizer.hasModel())
            std::abort();
        return;
    }
    run(recognizer, control, pcmFrom(data + 5 + length, size - 5 - length));
}

void generatedModel(const uint8_t *data, size_t size)
{
    if (size < 2)
        return;
    const Control control(data[0]);
    const uint8_t seed = data[1];
    static constexpr float kScales[6] = {0.01f, 0.05f, 0.2f, 1.0f, 1e10f, 1e30f};
    const int classes = 2 + seed % 3;
    const auto band = snx::testing::butterworthBand(200.0, 5000.0);
    const std::string clipModel = snx::testing::clipModelBytes(
        snx::testing::randomWeights(classes, seed, kScales[seed % 6]), control.filtered ? &band : nullptr);
    snx::Recognizer recognizer;
    recognizer.loadVcm(snx::testing::vcmBytes(snx::testing::classRecords(classes), clipModel));
    run(recognizer, control, pcmFrom(data + 2, size - 2));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0: loadOnly(data + 1, size - 1); break;
    case 1: embeddedModel(data + 1, size - 1); break;
    default: generatedModel(data + 1, size - 1); break;
    }
    return 0;
}
