// The library's C interface driven by a script of calls read from the input, checked step by step against
// snx::Recognizer fed the same samples. The first byte seeds a synthetic model (2 to 4 classes) and picks
// callback or poll delivery; then each step is an opcode byte and its operands:
//   0: feed a block of n samples (n from one byte, times 37), taken from the input as PCM16
//   1: set the threshold to a 32-bit float of the input     2: set the minimum level to a 32-bit float
//   3: switch stream mode (periodic, calibration from two bits)  4: reset the stream
//   5: classify the next 32000 samples (the input repeated)    6: load a copy of the VCM cut at a byte
//   7: feed n samples through a null pointer
// Every setting must be refused exactly when the recognizer refuses it, every refusal must keep the model
// and the settings, and the decisions must be the recognizer's, in order, with the same events.
#include "../tests/unit/engine/SyntheticModel.h" // the engine tests' synthetic models

#include "engine/snx.h"
#include "engine/sonavex.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Decision {
    std::uint64_t sample;
    int classIndex;
    int reason;
    bool event;
    bool operator!=(const Decision &o) const
    {
        return sample != o.sample || classIndex != o.classIndex || reason != o.reason || event != o.event;
    }
};

void collect(void *user, const sonavex_result *r)
{
    static_cast<std::vector<Decision> *>(user)->push_back({r->stream_sample, r->class_index, r->reason, r->event == 1});
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    float number()
    {
        uint32_t bits = 0;
        for (int shift = 0; shift < 32; shift += 8)
            bits |= uint32_t(byte()) << shift;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::vector<int16_t> samples(size_t count)
    {
        std::vector<int16_t> out(count);
        for (int16_t &s : out)
            s = int16_t(byte() | (byte() << 8));
        return out;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

struct Pair {
    sonavex_recognizer *handle = sonavex_recognizer_new();
    snx::Recognizer reference;
    std::vector<Decision> got, expected;
    bool poll = false;

    ~Pair() { sonavex_recognizer_free(handle); }

    void attach()
    {
        reference.onDecision = [this](const snx::VoiceCommandResult &r) {
            expected.push_back({r.streamSample, int(r.classIndex), int(r.reason), false});
        };
        reference.onAccepted = [this](const snx::VoiceCommandResult &) { expected.back().event = true; };
        if (!poll)
            sonavex_stream_set_callback(handle, collect, &got);
    }

    void drain()
    {
        sonavex_result r;
        while (poll && sonavex_stream_poll(handle, &r) == 1)
            collect(&got, &r);
        require(got.size() == expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            require(!(got[i] != expected[i]));
        got.clear();
        expected.clear();
    }

    // Applies a configuration change to both; the library must refuse exactly what the recognizer refuses.
    void configure(sonavex_status status, const snx::StreamConfig &config)
    {
        const bool valid = snx::isValidStreamConfig(config);
        require(valid == (status == SONAVEX_OK));
        if (valid)
            reference.setStreamConfig(config);
        else
            require(std::strcmp(sonavex_last_error(handle), "Invalid stream config") == 0);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in(data, size);
    const uint8_t first = in.byte();
    const int classes = 2 + first % 3;
    const std::string vcm = snx::testing::vcmBytes(
        snx::testing::classRecords(classes), snx::testing::clipModelBytes(snx::testing::randomWeights(classes, first)));
    Pair pair;
    pair.poll = first & 0x80;
    require(sonavex_load_bytes(pair.handle, vcm.data(), vcm.size()) == SONAVEX_OK);
    pair.reference.loadVcm(vcm);
    pair.attach();
    for (int step = 0; step < 64 && !in.done(); ++step) {
        snx::StreamConfig config = pair.reference.streamConfig();
        switch (in.byte() % 8) {
        case 0: {
            const std::vector<int16_t> block = in.samples(size_t(in.byte()) * 37);
            require(sonavex_stream_feed(pair.handle, block.data(), block.size()) == SONAVEX_OK);
            pair.reference.feedPcm16(block.data(), block.size());
            break;
        }
        case 1:
            config.threshold = in.number();
            pair.configure(sonavex_set_threshold(pair.handle, config.threshold), config);
            break;
        case 2:
            config.minimumLevel = in.number();
            pair.configure(sonavex_set_minimum_level(pair.handle, config.minimumLevel), config);
            break;
        case 3: {
            const uint8_t bits = in.byte();
            config.endpointMode = !(bits & 1);
            config.calibrateNoise = bits & 2;
            pair.configure(sonavex_set_stream_mode(pair.handle, bits & 1, bits & 2), config);
            break;
        }
        case 4:
            require(sonavex_stream_reset(pair.handle) == SONAVEX_OK);
            pair.reference.resetStream();
            break;
        case 5: {
            const std::vector<int16_t> clip = in.samples(snx::kClipSamples);
            sonavex_result r;
            require(sonavex_classify(pair.handle, clip.data(), clip.size(), &r) == SONAVEX_OK);
            const snx::VoiceCommandResult e = pair.reference.classifyPcm16(clip.data(), clip.size());
            require(r.class_index == int(e.classIndex) && r.reason == int(e.reason)
                    && std::memcmp(&r.score, &e.score, sizeof r.score) == 0);
            break;
        }
        case 6: {
            const size_t cut = in.byte() * vcm.size() / 256;
            require(sonavex_load_bytes(pair.handle, vcm.data(), cut) == SONAVEX_ERROR_MODEL);
            require(sonavex_class_count(pair.handle) == classes);
            break;
        }
        case 7:
            require(sonavex_stream_feed(pair.handle, nullptr, 1 + in.byte()) == SONAVEX_ERROR_ARGUMENT);
            break;
        }
        pair.drain();
    }
    return 0;
}
