// The recognizer fed arbitrary models and PCM. The first byte chooses what the rest is:
//  - even: VCM bytes handed to loadVcm as they are (refusals must leave no model behind);
//  - odd: weights of a valid 2-class model (non-finite values zeroed, optional stable filter), then PCM
//    made from the same bytes, classified as a clip and streamed through both detector modes.
#include "engine/snx.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string clipModelFrom(const uint8_t *data, size_t size, bool filtered)
{
    const uint32_t count = 32872 + 33 * 2;
    std::vector<float> weights(count, 0.0f);
    for (size_t i = 0; i + 4 <= size && i / 4 < count; i += 4) {
        float w;
        std::memcpy(&w, data + i, 4);
        weights[i / 4] = std::isfinite(w) ? w : 0.0f;
    }
    std::string bytes(filtered ? "KOVACLP2" : "KOVACLP1");
    if (filtered) {
        const double sections[10] = {0.94, -1.88, 0.94, -1.88, 0.89, 0.2, 0.4, 0.2, -0.37, 0.2};
        bytes.append(reinterpret_cast<const char *>(sections), sizeof sections);
    }
    bytes.append(reinterpret_cast<const char *>(&count), 4);
    bytes.append(reinterpret_cast<const char *>(weights.data()), weights.size() * 4);
    return bytes;
}

void exercise(snx::Recognizer &recognizer, const uint8_t *data, size_t size)
{
    // The PCM cycles through the input bytes, read as little-endian sample pairs.
    std::vector<int16_t> pcm(snx::kClipSamples);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(data[(2 * i) % size] | (data[(2 * i + 1) % size] << 8));
    const snx::VoiceCommandResult clip = recognizer.classifyPcm16(pcm.data(), pcm.size());
    if (clip.probabilities.size() != 2 || clip.classIndex > 1)
        std::abort();
    recognizer.onDecision = [](const snx::VoiceCommandResult &result) {
        if (result.probabilities.size() != 2)
            std::abort();
    };
    for (bool endpoint : {true, false}) {
        snx::StreamConfig config;
        config.endpointMode = endpoint;
        config.calibrateNoise = (size % 3) == 0;
        recognizer.setStreamConfig(config);
        // The clip as a 2 s stream in uneven blocks.
        for (size_t at = 0; at < pcm.size();) {
            const size_t block = std::min<size_t>(pcm.size() - at, 1 + (data[at % size] * 37) % 4096);
            recognizer.feedPcm16(pcm.data() + at, block);
            at += block;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    snx::Recognizer recognizer;
    const uint8_t mode = data[0];
    data += 1;
    size -= 1;
    if (mode % 2 == 0) {
        try {
            recognizer.loadVcm(std::string(reinterpret_cast<const char *>(data), size));
        } catch (const std::runtime_error &) {
            if (recognizer.hasModel())
                std::abort();
        }
        return 0;
    }
    snx::VcmModel model;
    model.classes = {{"a", "YES", snx::ClassType::Command}, {"b", "SILENCE", snx::ClassType::Background}};
    model.clipModel = clipModelFrom(data, size, mode & 2);
    recognizer.loadVcm(snx::writeVcm(model));
    exercise(recognizer, data, size);
    return 0;
}
