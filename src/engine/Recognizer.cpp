/*
 * Turns one clip of exactly 32000 samples into a class decision. Float clips are measured
 * directly, while PCM16 clips are first run through the model's filter and measured in the same
 * pass. decideClip then runs the network on the clip features, applies softmax, picks the most
 * probable class and looks up its record. decide tests finiteness, class type, level and threshold
 * in that order. loadVcm replaces the model, class count and class records together, then resets
 * the stream so streaming restarts under the new model.
 */
#include "engine/snx.h"

#include "engine/ClipMeasures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace snx {
namespace {

constexpr char kClipInputMessage[] = "Requires loaded model and exactly 32000 PCM16 samples";

// Needs a non-empty input, because front() is read first. Subtracting the largest logit keeps
// every exponent at or below 0, so exp cannot overflow. For example, logits {2, 1} give exp(0)=1
// and exp(-1)≈0.368, which normalise to about 0.731 and 0.269.
std::vector<float> softmax(const std::vector<float> &logits)
{
    float maximum = logits.front();
    for (float z : logits)
        maximum = std::max(maximum, z);
    std::vector<float> p(logits.size());
    float sum = 0.0f;
    for (std::size_t k = 0; k < logits.size(); ++k) {
        p[k] = std::exp(logits[k] - maximum);
        sum += p[k];
    }
    for (float &value : p)
        value /= sum;
    return p;
}

bool allFinite(const std::vector<float> &values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// A network output that overflowed carries no confidence: it is rejected before any other test, since
// neither its top class nor its score means anything (NaN compares false with every threshold).
DecisionReason decide(bool finite, ClassType type, double rms, float score, const StreamConfig &config)
{
    if (!finite)
        return DecisionReason::BelowThreshold;
    // Class type is tested before level and score, so a loud, confident background clip is still
    // reported as Background rather than Accepted.
    if (type == ClassType::Background)
        return DecisionReason::Background;
    if (type == ClassType::Unknown)
        return DecisionReason::UnknownWord;
    if (config.minimumLevel > rms)
        return DecisionReason::LevelTooLow;
    if (score < config.threshold)
        return DecisionReason::BelowThreshold;
    return DecisionReason::Accepted;
}

}  // namespace

std::string reasonText(DecisionReason reason)
{
    switch (reason) {
    case DecisionReason::Accepted: return "Accepted";
    case DecisionReason::UnknownWord: return "Unknown word";
    case DecisionReason::Background: return "Background";
    case DecisionReason::BelowThreshold: return "Below confidence threshold";
    case DecisionReason::LevelTooLow: return "Level too low";
    case DecisionReason::WithinCooldown: return "Within cooldown";
    }
    // Reached only for a value outside the listed enumerators, and yields an empty string.
    return {};
}

Recognizer::Recognizer()
    : ring_(kRingSamples, 0.0f), window_(kClipSamples, 0.0f), calibration_(kCalibrationFrames, 0.0)
{
    resetStream();
}

void Recognizer::loadVcm(const std::string &bytes)
{
    // Both parses run before any member is assigned, so a throw from either leaves the previous
    // model, class count and classes in place.
    VcmModel vcm = parseVcm(bytes);
    ClipModel clip = parseClipModel(vcm.clipModel);
    model_ = std::move(clip);
    classCount_ = model_.classCount;
    classes_ = std::move(vcm.classes);
    // Also re-copies streamFilter_ from the new model's filter with cleared state.
    resetStream();
}

std::vector<float> Recognizer::computeLogits(const float *samples, std::size_t count) const
{
    if (model_.weights.empty() || samples == nullptr || count != static_cast<std::size_t>(kClipSamples))
        throw std::runtime_error("Model not loaded or PCM length != 32000");
    return runNetwork(model_, computeFeatures(samples, model_));
}

VoiceCommandResult Recognizer::classifyFloat(const float *samples, std::size_t count) const
{
    // A class count of 0 or less is treated as no model loaded.
    if (classCount_ <= 0 || samples == nullptr || count != static_cast<std::size_t>(kClipSamples))
        throw std::runtime_error(kClipInputMessage);
    const auto started = std::chrono::steady_clock::now();
    return decideClip(samples, measureClip(samples), started);
}

VoiceCommandResult Recognizer::classifyPcm16(const std::int16_t *samples, std::size_t count) const
{
    if (classCount_ <= 0 || samples == nullptr || count != static_cast<std::size_t>(kClipSamples))
        throw std::runtime_error(kClipInputMessage);
    // Allocated without initialisation, so the filter must write all kClipSamples values.
    const std::unique_ptr<float[]> filtered(new float[kClipSamples]);   // every value is written by the filter
    const ClipMeasures measures = filterAndMeasureClip(samples, model_.filter, filtered.get());
    return decideClip(filtered.get(), measures, std::chrono::steady_clock::now());
}

VoiceCommandResult Recognizer::decideClip(const float *samples, const ClipMeasures &measures,
                                          std::chrono::steady_clock::time_point started) const
{
    VoiceCommandResult result;
    result.rms = measures.rms;
    const std::vector<float> logits = runNetwork(model_, measuredClipFeatures(samples, measures, model_));
    result.probabilities = softmax(logits);
    std::size_t top = 0;
    // The strict comparison keeps the lowest index on ties.
    for (std::size_t k = 1; k < result.probabilities.size(); ++k)
        if (result.probabilities[k] > result.probabilities[top])
            top = k;
    // Valid because the network emits classCount outputs and validateModel requires one class
    // record per class.
    const ClassRecord &record = classes_[top];
    result.classIndex = top;
    result.classId = record.id;
    result.className = record.name;
    result.classType = record.type;
    result.score = result.probabilities[top];
    // An overflowed logit turns into inf, and inf minus inf inside softmax gives NaN
    // probabilities. Checking both vectors catches either case.
    const bool finite = allFinite(logits) && allFinite(result.probabilities);
    result.reason = decide(finite, record.type, result.rms, result.score, config_);
    result.accepted = result.reason == DecisionReason::Accepted;
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // Converts nanoseconds to milliseconds as a double. For example, 2,500,000 ns gives 2.5 ms.
    // For float clips the time includes measuring, and for PCM16 clips it starts after filtering.
    result.elapsedMs = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e6;
    return result;
}

}  // namespace snx
