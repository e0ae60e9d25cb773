// The C interface of libsonavex: the same decisions as snx::Recognizer, and every refusal as a status
// with the engine's message.
#include "SyntheticModel.h"

#include "engine/snx.h"
#include "engine/sonavex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace snx::testing;

using Handle = std::unique_ptr<sonavex_recognizer, decltype(&sonavex_recognizer_free)>;

// Pairs a new recognizer with sonavex_recognizer_free, so every test releases its handle even when
// an ASSERT returns early.
Handle newHandle() { return Handle(sonavex_recognizer_new(), &sonavex_recognizer_free); }

// Four classes by default, which classRecords makes two commands, an unknown class and a
// background class; the band coefficients make the clip model the KOVACLP2 form.
std::string randomModel(int classes = 4)
{
    const std::array<double, 10> band = butterworthBand(100.0, 7000.0);
    return vcmBytes(classRecords(classes), clipModelBytes(randomWeights(classes, 7), &band));
}

// EXPECT rather than ASSERT, because ASSERT cannot return from a function with a result; a failed
// load still yields a handle and the later checks report the damage.
Handle loaded(const std::string &vcm)
{
    Handle handle = newHandle();
    EXPECT_EQ(sonavex_load_bytes(handle.get(), vcm.data(), vcm.size()), SONAVEX_OK);
    return handle;
}

// A period equal to the clip length gives one syllable burst per clip, and each seed gives a
// different clip.
std::vector<std::int16_t> clipOf(std::uint32_t seed) { return speechLikeAudio(snx::kClipSamples, 32000, seed); }

// Runs the same clips through the C interface and through snx::Recognizer for three thresholds,
// comparing every field exactly.
TEST(CApi, ClassifyGivesTheRecognizersDecision)
{
    const std::string vcm = randomModel();
    Handle handle = loaded(vcm);
    snx::Recognizer recognizer;
    recognizer.loadVcm(vcm);
    // Threshold 0 should accept almost anything and 0.95 almost nothing, so both accepted and
    // refused paths are compared.
    for (float threshold : {0.0f, 0.5f, 0.95f}) {
        ASSERT_EQ(sonavex_set_threshold(handle.get(), threshold), SONAVEX_OK);
        snx::StreamConfig config = recognizer.streamConfig();
        config.threshold = threshold;
        recognizer.setStreamConfig(config);
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            const std::vector<std::int16_t> clip = clipOf(seed);
            sonavex_result result;
            ASSERT_EQ(sonavex_classify(handle.get(), clip.data(), clip.size(), &result), SONAVEX_OK);
            const snx::VoiceCommandResult expected = recognizer.classifyPcm16(clip.data(), clip.size());
            EXPECT_EQ(result.class_index, static_cast<int>(expected.classIndex));
            EXPECT_EQ(result.class_name, expected.className);
            EXPECT_EQ(result.class_id, expected.classId);
            EXPECT_EQ(result.class_type, static_cast<int>(expected.classType));
            // Scores and levels are compared with exact float equality, so the C call has to
            // return the recognizer's own numbers without recomputing them.
            EXPECT_EQ(result.score, expected.score);
            EXPECT_EQ(result.rms, expected.rms);
            EXPECT_EQ(result.accepted, expected.accepted ? 1 : 0);
            EXPECT_EQ(result.reason, static_cast<int>(expected.reason));
            EXPECT_EQ(result.reason_text, snx::reasonText(expected.reason));
            // The class count is asserted first because the loop below reads four probabilities.
            ASSERT_EQ(result.class_count, 4);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(result.probabilities[k], expected.probabilities[static_cast<std::size_t>(k)]);
            // A successful call leaves the last error as an empty string.
            EXPECT_STREQ(sonavex_last_error(handle.get()), "");
        }
    }
}

// The fields of a stream decision that the two paths must agree on; event marks a decision that
// also raised the accepted event.
struct Decision {
    std::uint64_t sample;
    int classIndex;
    int accepted;
    int reason;
    bool event;
    bool operator==(const Decision &o) const
    {
        return sample == o.sample && classIndex == o.classIndex && accepted == o.accepted && reason == o.reason
            && event == o.event;
    }
};

// Reference decisions from snx::Recognizer with the same threshold and mode as the C handle gets
// in the stream test.
std::vector<Decision> recognizerDecisions(const std::string &vcm, const std::vector<std::int16_t> &audio, bool periodic)
{
    snx::Recognizer recognizer;
    recognizer.loadVcm(vcm);
    snx::StreamConfig config;
    // Endpoint mode is the opposite of periodic, matching the flag passed to
    // sonavex_set_stream_mode.
    config.endpointMode = !periodic;
    config.threshold = 0.3f;
    recognizer.setStreamConfig(config);
    std::vector<Decision> decisions;
    recognizer.onDecision = [&](const snx::VoiceCommandResult &r) {
        decisions.push_back({r.streamSample, static_cast<int>(r.classIndex), r.accepted, static_cast<int>(r.reason), false});
    };
    // Relies on onAccepted firing right after onDecision for the same result, so back() is the
    // decision being accepted.
    recognizer.onAccepted = [&](const snx::VoiceCommandResult &) { decisions.back().event = true; };
    recognizer.feedPcm16(audio.data(), audio.size());
    return decisions;
}

// Serves both as the stream callback and as the sink for polled results; user must point to a
// std::vector<Decision>.
void collect(void *user, const sonavex_result *r)
{
    // Only an event value of exactly 1 counts as an event.
    static_cast<std::vector<Decision> *>(user)->push_back(
        {r->stream_sample, r->class_index, r->accepted, r->reason, r->event == 1});
}

// Blocks of 1, 7 and 2048 samples and one block of everything give the recognizer's decisions, through the
// callback and through the poll queue.
TEST(CApi, StreamDecisionsAndEventsAreTheRecognizers)
{
    const std::string vcm = randomModel();
    const std::vector<std::int16_t> audio = speechLikeAudio(16000 * 12, 40000, 5);
    for (bool periodic : {false, true}) {
        const std::vector<Decision> expected = recognizerDecisions(vcm, audio, periodic);
        ASSERT_FALSE(expected.empty());
        // Blocks of 1 and 7 samples split decisions mid-block, and the whole-audio block makes one
        // call produce them all; the results must not depend on the split.
        for (std::size_t block : {std::size_t(1), std::size_t(7), std::size_t(2048), audio.size()}) {
            for (bool poll : {false, true}) {
                Handle handle = loaded(vcm);
                ASSERT_EQ(sonavex_set_threshold(handle.get(), 0.3f), SONAVEX_OK);
                ASSERT_EQ(sonavex_set_stream_mode(handle.get(), periodic, 1), SONAVEX_OK);
                std::vector<Decision> decisions;
                // Without a callback the decisions are left for sonavex_stream_poll, which the
                // loop drains after every feed.
                if (!poll)
                    sonavex_stream_set_callback(handle.get(), collect, &decisions);
                for (std::size_t i = 0; i < audio.size(); i += block) {
                    // The last block is shorter when the audio length is not a multiple of the
                    // block size.
                    const std::size_t count = std::min(block, audio.size() - i);
                    ASSERT_EQ(sonavex_stream_feed(handle.get(), audio.data() + i, count), SONAVEX_OK);
                    sonavex_result r;
                    // Poll returns 1 while a queued decision is copied into r, so the queue is
                    // emptied before the next feed.
                    while (poll && sonavex_stream_poll(handle.get(), &r) == 1)
                        collect(&decisions, &r);
                }
                EXPECT_EQ(decisions, expected) << "periodic " << periodic << " block " << block << " poll " << poll;
            }
        }
    }
}

// With no callback and no polling every decision is queued, and the queue overflows.
TEST(CApi, AFullQueueDropsTheOldestDecisions)
{
    Handle handle = loaded(randomModel());
    ASSERT_EQ(sonavex_set_stream_mode(handle.get(), 1, 0), SONAVEX_OK);
    // Periodic mode decides every 1600 samples after the first 32000: 1100 decisions.
    const std::vector<std::int16_t> audio(32000 + 1600 * 1099, 0);
    ASSERT_EQ(sonavex_stream_feed(handle.get(), audio.data(), audio.size()), SONAVEX_OK);
    // 1100 decisions with 76 dropped leaves 1024 queued, so decisions 0 to 75 are the ones
    // discarded.
    EXPECT_EQ(sonavex_stream_dropped(handle.get()), 76u);
    sonavex_result r;
    ASSERT_EQ(sonavex_stream_poll(handle.get(), &r), 1);
    // The oldest survivor is decision 76, made at 32000 + 1600 × 76 samples.
    EXPECT_EQ(r.stream_sample, 32000u + 1600u * 76u);
    ASSERT_EQ(sonavex_stream_reset(handle.get()), SONAVEX_OK);
    // Reset also empties the queue.
    EXPECT_EQ(sonavex_stream_poll(handle.get(), &r), 0);
}

// Each refused buffer must leave the earlier four-class model in place and put the engine's
// message in last_error.
TEST(CApi, RefusedModelsKeepTheMessageAndTheModelThatWasLoaded)
{
    const std::string vcm = randomModel();
    Handle handle = loaded(vcm);
    // Cutting one byte gives a size mismatch; a 10-byte prefix, an empty buffer and a buffer one
    // byte over 8 MiB are all refused as an unsupported format.
    const struct {
        std::string bytes;
        const char *message;
    } cases[] = {
        {vcm.substr(0, vcm.size() - 1), "VCM size mismatch"},
        {vcm.substr(0, 10), "Unsupported VCM format"},
        {std::string(), "Unsupported VCM format"},
        {std::string(8 * 1024 * 1024 + 1, 'V'), "Unsupported VCM format"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sonavex_load_bytes(handle.get(), c.bytes.data(), c.bytes.size()), SONAVEX_ERROR_MODEL);
        EXPECT_STREQ(sonavex_last_error(handle.get()), c.message);
        // The class count stays at 4 after each refusal, so a failed load does not unload the
        // current model.
        EXPECT_EQ(sonavex_class_count(handle.get()), 4);
    }
    const char *name = nullptr;
    // Name lookups still reach the kept model: index 3 is the last class, WORD3.
    EXPECT_EQ(sonavex_class_info(handle.get(), 3, nullptr, &name, nullptr), SONAVEX_OK);
    EXPECT_STREQ(name, "WORD3");
    // Index 4 equals the class count and is out of range.
    EXPECT_EQ(sonavex_class_info(handle.get(), 4, nullptr, &name, nullptr), SONAVEX_ERROR_ARGUMENT);
}

// The same checks through a file: a good file loads, a truncated one is refused as a model, and an
// unreadable path as a file error.
TEST(CApi, ModelFiles)
{
    const std::string vcm = randomModel();
    const std::string path = ::testing::TempDir() + "c_api_model.vcm";
    std::ofstream(path, std::ios::binary).write(vcm.data(), static_cast<std::streamsize>(vcm.size()));
    Handle handle = newHandle();
    EXPECT_EQ(sonavex_load_file(handle.get(), path.c_str()), SONAVEX_OK);
    EXPECT_EQ(sonavex_class_count(handle.get()), 4);
    // Rewrites the file with only its first 100 bytes.
    std::ofstream(path, std::ios::binary).write(vcm.data(), 100);
    EXPECT_EQ(sonavex_load_file(handle.get(), path.c_str()), SONAVEX_ERROR_MODEL);
    EXPECT_STREQ(sonavex_last_error(handle.get()), "VCM size mismatch");
    // Removing the file makes the next load fail to open it, and the message carries the path and
    // the system's error text.
    std::remove(path.c_str());
    EXPECT_EQ(sonavex_load_file(handle.get(), path.c_str()), SONAVEX_ERROR_FILE);
    EXPECT_EQ(std::string(sonavex_last_error(handle.get())), "Cannot read " + path + ": No such file or directory");
    // A directory path is also a file error.
    EXPECT_EQ(sonavex_load_file(handle.get(), ::testing::TempDir().c_str()), SONAVEX_ERROR_FILE);
    // After all the failed loads the first model is still loaded.
    EXPECT_EQ(sonavex_class_count(handle.get()), 4);
}

// Without a model, classify reports NO_MODEL yet keeps the input message, and stream feed uses its
// own message.
TEST(CApi, WrongInputIsRefusedWithTheEnginesMessage)
{
    Handle empty = newHandle();
    const std::vector<std::int16_t> clip = clipOf(1);
    sonavex_result r;
    EXPECT_EQ(sonavex_classify(empty.get(), clip.data(), clip.size(), &r), SONAVEX_ERROR_NO_MODEL);
    EXPECT_STREQ(sonavex_last_error(empty.get()), "Requires loaded model and exactly 32000 PCM16 samples");
    EXPECT_EQ(sonavex_stream_feed(empty.get(), clip.data(), clip.size()), SONAVEX_ERROR_NO_MODEL);
    EXPECT_STREQ(sonavex_last_error(empty.get()), "Invalid stream input");
    EXPECT_EQ(sonavex_class_count(empty.get()), 0);
    EXPECT_EQ(sonavex_class_info(empty.get(), 0, nullptr, nullptr, nullptr), SONAVEX_ERROR_NO_MODEL);

    Handle handle = loaded(randomModel());
    for (std::size_t count : {std::size_t(0), std::size_t(31999), std::size_t(32001)}) {
        // One spare sample keeps data() non-null even for a count of 0, so only the count is
        // wrong.
        std::vector<std::int16_t> samples(count + 1, 0);
        EXPECT_EQ(sonavex_classify(handle.get(), samples.data(), count, &r), SONAVEX_ERROR_INPUT) << count;
        EXPECT_STREQ(sonavex_last_error(handle.get()), "Requires loaded model and exactly 32000 PCM16 samples");
    }
    // A null sample pointer with the right count is an input error, not an argument error.
    EXPECT_EQ(sonavex_classify(handle.get(), nullptr, 32000, &r), SONAVEX_ERROR_INPUT);
    EXPECT_EQ(sonavex_stream_feed(handle.get(), nullptr, 5), SONAVEX_ERROR_ARGUMENT);
    EXPECT_STREQ(sonavex_last_error(handle.get()), "Invalid stream input");
    // A null pointer with zero samples is accepted, since nothing is read.
    EXPECT_EQ(sonavex_stream_feed(handle.get(), nullptr, 0), SONAVEX_OK);

    // Thresholds below 0, above 1 and NaN are refused.
    for (float threshold : {-0.1f, 1.5f, std::nanf("")}) {
        EXPECT_EQ(sonavex_set_threshold(handle.get(), threshold), SONAVEX_ERROR_SETTING);
        EXPECT_STREQ(sonavex_last_error(handle.get()), "Invalid stream config");
    }
    EXPECT_EQ(sonavex_set_minimum_level(handle.get(), 2.0), SONAVEX_ERROR_SETTING);
    // After the refused settings the handle still matches a fresh recognizer with default
    // settings, so a refused setting leaves the old config unchanged.
    ASSERT_EQ(sonavex_classify(handle.get(), clip.data(), clip.size(), &r), SONAVEX_OK);
    snx::Recognizer recognizer;
    recognizer.loadVcm(randomModel());
    EXPECT_EQ(r.accepted, recognizer.classifyPcm16(clip.data(), clip.size()).accepted);
}

// Each call with a null handle returns its refusal value: an argument error, -1 from poll, 0 from
// the counters.
TEST(CApi, NullHandlesAndPointersAreRefused)
{
    const std::vector<std::int16_t> clip = clipOf(1);
    sonavex_result r;
    EXPECT_EQ(sonavex_load_bytes(nullptr, "x", 1), SONAVEX_ERROR_ARGUMENT);
    EXPECT_EQ(sonavex_load_file(nullptr, "x"), SONAVEX_ERROR_ARGUMENT);
    EXPECT_EQ(sonavex_classify(nullptr, clip.data(), clip.size(), &r), SONAVEX_ERROR_ARGUMENT);
    EXPECT_EQ(sonavex_stream_feed(nullptr, clip.data(), clip.size()), SONAVEX_ERROR_ARGUMENT);
    EXPECT_EQ(sonavex_stream_set_callback(nullptr, collect, nullptr), SONAVEX_ERROR_ARGUMENT);
    EXPECT_EQ(sonavex_stream_reset(nullptr), SONAVEX_ERROR_ARGUMENT);
    EXPECT_EQ(sonavex_stream_poll(nullptr, &r), -1);
    EXPECT_EQ(sonavex_set_threshold(nullptr, 0.5f), SONAVEX_ERROR_ARGUMENT);
    EXPECT_EQ(sonavex_set_minimum_level(nullptr, 0.5), SONAVEX_ERROR_ARGUMENT);
    EXPECT_EQ(sonavex_set_stream_mode(nullptr, 0, 0), SONAVEX_ERROR_ARGUMENT);
    EXPECT_EQ(sonavex_class_count(nullptr), 0);
    EXPECT_EQ(sonavex_class_info(nullptr, 0, nullptr, nullptr, nullptr), SONAVEX_ERROR_ARGUMENT);
    EXPECT_EQ(sonavex_stream_dropped(nullptr), 0u);
    // last_error on a null handle still returns a message rather than null.
    EXPECT_STREQ(sonavex_last_error(nullptr), "Null handle or pointer");
    // Freeing a null handle must simply return.
    sonavex_recognizer_free(nullptr);

    Handle handle = loaded(randomModel());
    EXPECT_EQ(sonavex_load_file(handle.get(), nullptr), SONAVEX_ERROR_ARGUMENT);
    EXPECT_EQ(sonavex_load_bytes(handle.get(), nullptr, 10), SONAVEX_ERROR_ARGUMENT);
    EXPECT_EQ(sonavex_classify(handle.get(), clip.data(), clip.size(), nullptr), SONAVEX_ERROR_ARGUMENT);
    EXPECT_EQ(sonavex_stream_poll(handle.get(), nullptr), -1);
}

// Classes 0 and 2 get mixed-sign rows whose logits are NaN and class 1 a zero row; the NaN reaches
// the probabilities, and the result must still be a refusal below threshold, not an acceptance.
TEST(CApi, AModelThatOverflowsDecidesBelowThreshold)
{
    Handle handle = loaded(overflowingModel({mixedSignRow(), std::vector<float>(32, 0.0f), mixedSignRow()}));
    const std::vector<std::int16_t> clip = clipOf(2);
    sonavex_result r;
    ASSERT_EQ(sonavex_classify(handle.get(), clip.data(), clip.size(), &r), SONAVEX_OK);
    EXPECT_EQ(r.reason, SONAVEX_REASON_BELOW_THRESHOLD);
    EXPECT_EQ(r.accepted, 0);
    EXPECT_STREQ(r.reason_text, "Below confidence threshold");
    EXPECT_TRUE(std::isnan(r.probabilities[0]));
}

TEST(CApi, StatusTextsAndVersion)
{
    EXPECT_STREQ(sonavex_status_text(SONAVEX_OK), "OK");
    EXPECT_STREQ(sonavex_status_text(SONAVEX_ERROR_INPUT), "Requires loaded model and exactly 32000 PCM16 samples");
    // A value outside the status enum maps to a fixed fallback text.
    EXPECT_STREQ(sonavex_status_text(static_cast<sonavex_status>(99)), "Unknown status");
    // The runtime version string must equal the header's macro.
    EXPECT_STREQ(sonavex_version(), SONAVEX_VERSION);
}

}  // namespace
