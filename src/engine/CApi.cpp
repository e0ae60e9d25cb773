// The C interface over snx::Recognizer: every call catches what the engine throws and keeps its message.
#include "engine/sonavex.h"
#include "engine/snx.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// Upper bound of 8 MiB on the bytes sonavex_load_file passes to the engine.
constexpr std::size_t kMaxModelBytes = 8u * 1024u * 1024u;
// Number of unpolled stream results kept; once the queue is full, the oldest is discarded for each
// new one.
constexpr std::size_t kQueueLimit = 1024;

}  // namespace

// The const char pointers handed to callers point into lastError, reasonTexts and the recognizer's
// class records, so they last only as long as that storage is unchanged.
struct sonavex_recognizer {
    snx::Recognizer recognizer;
    std::string lastError;
    // While this is set, stream results go straight to it and the queue stays unused.
    sonavex_decision_callback callback = nullptr;
    void *userData = nullptr;
    std::deque<sonavex_result> queue;
    // Counts results discarded from a full queue; no call in this file resets it.
    std::uint64_t dropped = 0;
    // One text per reason value 0..5, filled once at creation so that reason_text can point into
    // storage owned by the handle.
    std::array<std::string, 6> reasonTexts;
};

namespace {

sonavex_status fail(sonavex_recognizer *handle, sonavex_status status, const std::string &message)
{
    // Returning the status lets callers write return fail(...) in a single step.
    handle->lastError = message;
    return status;
}

// Runs an action on a handle, turning every exception into a status with the engine's message.
template <typename Action>
sonavex_status guarded(sonavex_recognizer *handle, sonavex_status failure, Action action)
{
    // A null handle has no lastError to fill, so only the status reports the fault.
    if (handle == nullptr)
        return SONAVEX_ERROR_ARGUMENT;
    try {
        // Cleared first, so a call that succeeds leaves an empty last error.
        handle->lastError.clear();
        return action();
    } catch (const std::bad_alloc &) {
        return fail(handle, SONAVEX_ERROR_MEMORY, "Out of memory");
    } catch (const std::exception &error) {
        return fail(handle, failure, error.what());
    } catch (...) {
        return fail(handle, SONAVEX_ERROR_INTERNAL, "Internal error");
    }
}

void fillResult(const sonavex_recognizer &handle, const snx::VoiceCommandResult &from, sonavex_result *to)
{
    // at() throws for an index outside the class list, and guarded turns that into the call's
    // failure status.
    const snx::ClassRecord &record = handle.recognizer.classRecords().at(from.classIndex);
    to->class_index = static_cast<int>(from.classIndex);
    to->class_id = record.id.c_str();
    to->class_name = record.name.c_str();
    to->class_type = static_cast<int>(from.classType);
    to->score = from.score;
    to->rms = from.rms;
    to->accepted = from.accepted ? 1 : 0;
    to->reason = static_cast<int>(from.reason);
    to->reason_text = handle.reasonTexts.at(static_cast<std::size_t>(from.reason)).c_str();
    to->elapsed_ms = from.elapsedMs;
    // 0 here; sonavex_stream_feed sets it to 1 when onAccepted fires for this decision.
    to->event = 0;
    to->stream_sample = from.streamSample;
    to->segment_start = from.segmentStart;
    to->segment_end = from.segmentEnd;
    to->class_count = static_cast<int>(from.probabilities.size());
    // The whole fixed array is zeroed first, so the slots past class_count read 0.
    std::memset(to->probabilities, 0, sizeof to->probabilities);
    std::memcpy(to->probabilities, from.probabilities.data(), from.probabilities.size() * sizeof(float));
}

// A decision is delivered once the next one starts or the feed returns, so that an accepted event can
// still be marked on it.
void deliver(sonavex_recognizer *handle, const sonavex_result &result)
{
    // Callback delivery is synchronous and bypasses the queue, so nothing is counted as dropped.
    if (handle->callback) {
        handle->callback(handle->userData, &result);
        return;
    }
    // Keeps the newest results: the 1025th unpolled result pushes out the first, and dropped
    // becomes 1.
    if (handle->queue.size() == kQueueLimit) {
        handle->queue.pop_front();
        ++handle->dropped;
    }
    handle->queue.push_back(result);
}

sonavex_status loadBytes(sonavex_recognizer *handle, const std::string &bytes)
{
    handle->recognizer.loadVcm(bytes);
    // Queued results refer to the old model's classes by index and pointer, so they are discarded.
    handle->queue.clear();
    return SONAVEX_OK;
}

sonavex_status applyConfig(sonavex_recognizer *handle, const snx::StreamConfig &config)
{
    handle->recognizer.setStreamConfig(config);
    // The queue is emptied so that polling returns only results produced under the new settings.
    handle->queue.clear();
    return SONAVEX_OK;
}

}  // namespace

extern "C" {

const char *sonavex_version(void)
{
    return SONAVEX_LIBRARY_VERSION;
}

const char *sonavex_status_text(sonavex_status status)
{
    switch (status) {
    case SONAVEX_OK: return "OK";
    case SONAVEX_ERROR_ARGUMENT: return "Null handle or pointer";
    case SONAVEX_ERROR_FILE: return "Cannot read the model file";
    case SONAVEX_ERROR_MODEL: return "Model refused";
    case SONAVEX_ERROR_NO_MODEL: return "No model loaded";
    case SONAVEX_ERROR_INPUT: return "Requires loaded model and exactly 32000 PCM16 samples";
    case SONAVEX_ERROR_SETTING: return "Invalid stream config";
    case SONAVEX_ERROR_MEMORY: return "Out of memory";
    case SONAVEX_ERROR_INTERNAL: return "Internal error";
    }
    return "Unknown status";
}

sonavex_recognizer *sonavex_recognizer_new(void)
{
    try {
        // Nothing may throw across the C boundary, so any failure during allocation or text setup
        // yields null.
        auto *handle = new sonavex_recognizer;
        for (int reason = 0; reason < 6; ++reason)
            handle->reasonTexts[static_cast<std::size_t>(reason)] =
                snx::reasonText(static_cast<snx::DecisionReason>(reason));
        return handle;
    } catch (...) {
        return nullptr;
    }
}

void sonavex_recognizer_free(sonavex_recognizer *recognizer)
{
    delete recognizer;
}

const char *sonavex_last_error(const sonavex_recognizer *recognizer)
{
    // Without a handle there is no stored message, so the fixed text for a bad argument is
    // returned.
    return recognizer ? recognizer->lastError.c_str() : sonavex_status_text(SONAVEX_ERROR_ARGUMENT);
}

sonavex_status sonavex_load_file(sonavex_recognizer *recognizer, const char *path)
{
    return guarded(recognizer, SONAVEX_ERROR_MODEL, [&] {
        if (path == nullptr)
            return SONAVEX_ERROR_ARGUMENT;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return fail(recognizer, SONAVEX_ERROR_FILE, std::string("Cannot read ") + path + ": " + std::strerror(errno));
        // One byte more than the limit is read, so that the engine refuses an oversized file by its size.
        std::string bytes(kMaxModelBytes + 1, '\0');
        in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
        // bad() rather than fail(): a file shorter than the buffer sets failbit and eofbit, and
        // that is the normal case here.
        if (in.bad())
            return fail(recognizer, SONAVEX_ERROR_FILE, std::string("Cannot read ") + path);
        // gcount is the number of bytes actually read, so a 4000-byte file leaves 4000.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        return loadBytes(recognizer, bytes);
    });
}

sonavex_status sonavex_load_bytes(sonavex_recognizer *recognizer, const void *bytes, size_t size)
{
    return guarded(recognizer, SONAVEX_ERROR_MODEL, [&] {
        // A null pointer with size 0 is accepted and passes empty bytes for the engine to judge.
        if (bytes == nullptr && size != 0)
            return SONAVEX_ERROR_ARGUMENT;
        return loadBytes(recognizer, std::string(static_cast<const char *>(bytes), bytes ? size : 0));
    });
}

int sonavex_class_count(const sonavex_recognizer *recognizer)
{
    // A null handle reports 0 classes.
    return recognizer ? recognizer->recognizer.classCount() : 0;
}

sonavex_status sonavex_class_info(const sonavex_recognizer *recognizer, int index, const char **id,
                                  const char **name, int *type)
{
    if (recognizer == nullptr)
        return SONAVEX_ERROR_ARGUMENT;
    const std::vector<snx::ClassRecord> &classes = recognizer->recognizer.classRecords();
    // With an empty class list, any index reports that no model is loaded rather than a bad
    // argument.
    if (index < 0 || static_cast<std::size_t>(index) >= classes.size())
        return classes.empty() ? SONAVEX_ERROR_NO_MODEL : SONAVEX_ERROR_ARGUMENT;
    const snx::ClassRecord &record = classes[static_cast<std::size_t>(index)];
    // Each output pointer is optional; null ones are skipped.
    if (id)
        *id = record.id.c_str();
    if (name)
        *name = record.name.c_str();
    if (type)
        *type = static_cast<int>(record.type);
    return SONAVEX_OK;
}

sonavex_status sonavex_set_threshold(sonavex_recognizer *recognizer, float threshold)
{
    return guarded(recognizer, SONAVEX_ERROR_SETTING, [&] {
        // Each setter copies the whole current config, changes one field and hands it back through
        // setStreamConfig.
        snx::StreamConfig config = recognizer->recognizer.streamConfig();
        config.threshold = threshold;
        return applyConfig(recognizer, config);
    });
}

sonavex_status sonavex_set_minimum_level(sonavex_recognizer *recognizer, double level)
{
    return guarded(recognizer, SONAVEX_ERROR_SETTING, [&] {
        snx::StreamConfig config = recognizer->recognizer.streamConfig();
        config.minimumLevel = level;
        return applyConfig(recognizer, config);
    });
}

sonavex_status sonavex_set_stream_mode(sonavex_recognizer *recognizer, int periodic, int calibrate_noise)
{
    return guarded(recognizer, SONAVEX_ERROR_SETTING, [&] {
        snx::StreamConfig config = recognizer->recognizer.streamConfig();
        // periodic = 0 selects endpoint mode, and any nonzero value selects periodic mode.
        config.endpointMode = periodic == 0;
        config.calibrateNoise = calibrate_noise != 0;
        return applyConfig(recognizer, config);
    });
}

sonavex_status sonavex_classify(sonavex_recognizer *recognizer, const int16_t *samples, size_t count,
                                sonavex_result *result)
{
    // The status is chosen before the call: with no model, any exception reports NO_MODEL; with a
    // model, it reports a bad input.
    const sonavex_status failure =
        recognizer && !recognizer->recognizer.hasModel() ? SONAVEX_ERROR_NO_MODEL : SONAVEX_ERROR_INPUT;
    return guarded(recognizer, failure, [&] {
        if (result == nullptr)
            return SONAVEX_ERROR_ARGUMENT;
        fillResult(*recognizer, recognizer->recognizer.classifyPcm16(samples, count), result);
        return SONAVEX_OK;
    });
}

sonavex_status sonavex_stream_set_callback(sonavex_recognizer *recognizer, sonavex_decision_callback callback,
                                           void *user_data)
{
    if (recognizer == nullptr)
        return SONAVEX_ERROR_ARGUMENT;
    recognizer->callback = callback;
    recognizer->userData = user_data;
    return SONAVEX_OK;
}

sonavex_status sonavex_stream_feed(sonavex_recognizer *recognizer, const int16_t *samples, size_t count)
{
    const sonavex_status failure =
        recognizer && !recognizer->recognizer.hasModel() ? SONAVEX_ERROR_NO_MODEL : SONAVEX_ERROR_ARGUMENT;
    return guarded(recognizer, failure, [&] {
        snx::Recognizer &engine = recognizer->recognizer;
        // The latest decision is held back until the next one arrives or feeding ends, so an
        // onAccepted call for it can still set event to 1.
        bool pending = false;
        sonavex_result result;
        engine.onDecision = [&](const snx::VoiceCommandResult &decision) {
            if (pending)
                deliver(recognizer, result);
            fillResult(*recognizer, decision, &result);
            pending = true;
        };
        // Marks the held-back result, which is the decision most recently filled.
        engine.onAccepted = [&](const snx::VoiceCommandResult &) { result.event = 1; };
        // Clears both hooks on every exit, including an exception from feedPcm16, because they
        // capture this call's locals by reference.
        struct Detach {
            snx::Recognizer &engine;
            ~Detach()
            {
                engine.onDecision = nullptr;
                engine.onAccepted = nullptr;
            }
        } detach{engine};
        engine.feedPcm16(samples, count);
        // Flushes the last held-back decision once feeding returns.
        if (pending)
            deliver(recognizer, result);
        return SONAVEX_OK;
    });
}

int sonavex_stream_poll(sonavex_recognizer *recognizer, sonavex_result *result)
{
    // Returns -1 for a null argument, 0 when nothing is queued, and 1 after copying out the oldest
    // result.
    if (recognizer == nullptr || result == nullptr)
        return -1;
    if (recognizer->queue.empty())
        return 0;
    *result = recognizer->queue.front();
    recognizer->queue.pop_front();
    return 1;
}

uint64_t sonavex_stream_dropped(const sonavex_recognizer *recognizer)
{
    return recognizer ? recognizer->dropped : 0;
}

sonavex_status sonavex_stream_reset(sonavex_recognizer *recognizer)
{
    // Also discards queued results, while the dropped count keeps its value.
    return guarded(recognizer, SONAVEX_ERROR_INTERNAL, [&] {
        recognizer->recognizer.resetStream();
        recognizer->queue.clear();
        return SONAVEX_OK;
    });
}

}  // extern "C"
