/*
 * Streams PCM16 samples through a copy of the model's filter into a ring buffer and decides in one
 * of two modes. In periodic mode, the clip ending at the current sample is classified every
 * hopSamples, and acceptances are voted per class, held off by a cooldown and suppressed until
 * enough rejections release them. In endpoint mode, 160-sample frame RMS values drive a phase
 * machine: optional noise calibration, idle onset detection, speech and waiting-for-end, and a
 * too-long state that discards the segment. A finished segment is cut into one clip and
 * classified. setStreamConfig and loadVcm both reset all of this state.
 */
#include "engine/snx.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace snx {
namespace {

constexpr int kFrameSamples = 160;
constexpr double kFloorMinimum = 0.0001;
constexpr double kInitialNoiseFloor = 0.0002;
constexpr int kCalibrationBlocks = 3;
constexpr std::uint32_t kSteadyFrames = 30;

bool inUnitRange(double value) { return std::isfinite(value) && value >= 0.0 && value <= 1.0; }

}  // namespace

bool isValidStreamConfig(const StreamConfig &c)
{
    // Summed in 64 bits so three 32-bit fields cannot wrap.
    const std::uint64_t span = std::uint64_t(c.preRollSamples) + c.postRollSamples + c.maxSegmentSamples;
    // startRatio above endRatio, itself at least 1, gives hysteresis: starting needs a higher
    // level over the noise floor than staying active. endSilenceSamples of at least
    // postRollSamples ensures the post-roll samples have arrived when the segment ends. The span
    // limit keeps pre-roll, segment and post-roll within one clip.
    return inUnitRange(c.threshold) && inUnitRange(c.minimumLevel)
        && c.hopSamples >= 1 && c.hopSamples <= static_cast<std::uint32_t>(kClipSamples)
        && c.votesRequired != 0 && c.releaseCount != 0
        && std::isfinite(c.startLevel) && c.startLevel > 0.0 && c.startLevel <= 1.0
        && std::isfinite(c.startRatio) && std::isfinite(c.endRatio) && c.endRatio >= 1.0 && c.startRatio > c.endRatio
        && c.preRollSamples <= 8000
        && c.endSilenceSamples >= 160 && c.endSilenceSamples <= 16000
        && static_cast<std::int64_t>(c.endSilenceSamples) >= static_cast<std::int64_t>(c.postRollSamples)
        && c.startFrames >= 1 && c.startFrames <= 20
        && c.minSpeechFrames >= static_cast<std::uint32_t>(c.startFrames) && c.minSpeechFrames <= 100
        && std::uint64_t(c.maxSegmentSamples) >= std::uint64_t(kFrameSamples) * c.minSpeechFrames
        && span <= static_cast<std::uint64_t>(kClipSamples);
}

void Recognizer::setStreamConfig(const StreamConfig &config)
{
    // An invalid config throws before config_ changes.
    if (!isValidStreamConfig(config))
        throw std::invalid_argument("Invalid stream config");
    config_ = config;
    resetStream();
}

void Recognizer::resetStream()
{
    streamFilter_ = model_.filter;
    // Filtering starts over from zero state while keeping the model's coefficients.
    streamFilter_.state = {};
    writePos_ = 0;
    fill_ = 0;
    streamSamples_ = 0;
    frameSum_ = 0.0;
    frameCount_ = 0;
    lastFrameRms_ = 0.0;
    startCount_ = 0;
    activeFrames_ = 0;
    steadyCount_ = 0;
    steadyMin_ = 0.0;
    steadyMax_ = 0.0;
    segmentStart_ = 0;
    lastActive_ = 0;
    shortDrops_ = 0;
    longDrops_ = 0;
    calibrationEnd_ = 0;
    calibrationFill_ = 0;
    calibrationBlocks_ = 0;
    votes_ = 0;
    releases_ = 0;
    suppressed_ = false;
    eventSeen_ = false;
    lastEvent_ = 0;
    // The first periodic decision comes once one full clip has arrived.
    nextDecision_ = kClipSamples;
    // -1 means no class is being voted on.
    lastVoted_ = -1;
    noiseFloor_ = kInitialNoiseFloor;
    // Each calibration block lowers this through min with its 20th sorted value.
    calibrationMinimum_ = 1.0;
    phase_ = config_.endpointMode && config_.calibrateNoise ? StreamPhase::Calibrating : StreamPhase::Idle;
}

void Recognizer::feedPcm16(const std::int16_t *samples, std::size_t count)
{
    // A null pointer with a count of 0 is accepted and does nothing.
    if (!hasModel() || (samples == nullptr && count != 0))
        throw std::runtime_error("Invalid stream input");
    for (std::size_t i = 0; i < count; ++i) {
        // Filter state, frame sums and frame counts persist across calls, so frames may span
        // several feeds.
        const float value = filterSample(samples[i], streamFilter_);
        storeSample(value);
        if (!config_.endpointMode) {
            periodicStep();
            continue;
        }
        frameSum_ += static_cast<double>(value) * static_cast<double>(value);
        if (++frameCount_ == kFrameSamples) {
            // For example, 160 samples of amplitude 0.01 give sqrt(160·0.0001/160) = 0.01.
            lastFrameRms_ = std::sqrt(frameSum_ / kFrameSamples);
            frameSum_ = 0.0;
            frameCount_ = 0;
            endpointStep(lastFrameRms_);
        }
    }
}

void Recognizer::storeSample(float value)
{
    ring_[writePos_] = value;
    writePos_ = (writePos_ + 1) % kRingSamples;
    // Saturates at the ring size, so fillWindow knows how far back samples are still held.
    fill_ = std::min(fill_ + 1, kRingSamples);
    ++streamSamples_;
}

void Recognizer::endpointStep(double frameRms)
{
    switch (phase_) {
    case StreamPhase::Calibrating: calibrationStep(frameRms); break;
    case StreamPhase::Idle: idleStep(frameRms); break;
    default: segmentStep(frameRms); break;
    }
}

void Recognizer::calibrationStep(double frameRms)
{
    // The sort below reorders the block in place, which is harmless because the next block
    // overwrites every entry from index 0.
    calibration_[calibrationFill_++] = frameRms;
    if (calibrationFill_ < kCalibrationFrames)
        return;
    ++calibrationBlocks_;
    calibrationFill_ = 0;
    std::sort(calibration_.begin(), calibration_.end());
    const double p20 = std::max(calibration_[19], kFloorMinimum);
    const double median = calibration_[49];
    const double p80 = calibration_[79];
    calibrationMinimum_ = std::min(calibrationMinimum_, p20);
    // A steady block, whose 80th sorted value is at most 2.5 times its 20th (for example 0.002
    // against 0.001), ends calibration with the median as the floor. Otherwise calibration
    // continues until the third block, which falls back to the lowest 20th value seen.
    if (p80 <= 2.5 * p20)
        noiseFloor_ = std::max(median, kFloorMinimum);
    else if (calibrationBlocks_ < kCalibrationBlocks)
        return;
    else
        noiseFloor_ = calibrationMinimum_;
    calibrationEnd_ = streamSamples_;
    phase_ = StreamPhase::Idle;
}

void Recognizer::idleStep(double frameRms)
{
    // The onset threshold is the larger of floor×startRatio and startLevel. For example, with a
    // floor of 0.001 and startRatio 3 the ratio term is 0.003, so a startLevel of 0.01 dominates.
    if (frameRms >= std::max(noiseFloor_ * config_.startRatio, config_.startLevel)) {
        if (startCount_ == 0)
            segmentStart_ = static_cast<std::int64_t>(streamSamples_) - kFrameSamples;
        if (++startCount_ >= config_.startFrames) {
            lastActive_ = static_cast<std::int64_t>(streamSamples_);
            // The onset frames count toward minSpeechFrames.
            activeFrames_ = static_cast<std::uint32_t>(startCount_);
            phase_ = StreamPhase::Speech;
        }
        return;
    }
    // Any quiet frame restarts the run, so startFrames consecutive loud frames are needed. Loud
    // frames never update the floor.
    startCount_ = 0;
    // The floor drops quickly (0.1) when the frame is below half the floor and rises slowly (0.02)
    // otherwise. For example, floor 0.002 and frame 0.0005 give 0.9·0.002 + 0.1·0.0005 = 0.00185.
    const double a = frameRms < 0.5 * noiseFloor_ ? 0.1 : 0.02;
    noiseFloor_ = std::max((1.0 - a) * noiseFloor_ + a * frameRms, kFloorMinimum);
}

void Recognizer::segmentStep(double frameRms)
{
    // The stay-active threshold is lower than the onset threshold: floor×endRatio or half of
    // startLevel.
    const bool active = frameRms >= std::max(noiseFloor_ * config_.endRatio, 0.5 * config_.startLevel);
    const bool wasTooLong = phase_ == StreamPhase::TooLong;
    const auto now = static_cast<std::int64_t>(streamSamples_);
    if (active) {
        lastActive_ = now;
        // While too long, active frames only push lastActive_ forward; they do not count toward
        // activeFrames_ or change the phase.
        if (!wasTooLong) {
            ++activeFrames_;
            phase_ = StreamPhase::Speech;
        }
    } else if (!wasTooLong) {
        phase_ = StreamPhase::WaitingForEnd;
    }

    // Length runs from the segment start to the last active sample. Exceeding maxSegmentSamples
    // enters TooLong once and counts one long drop.
    if (wasTooLong || lastActive_ - segmentStart_ > static_cast<std::int64_t>(config_.maxSegmentSamples)) {
        if (!wasTooLong) {
            ++longDrops_;
            steadyCount_ = 0;
            phase_ = StreamPhase::TooLong;
        } else if (tooLongStep(frameRms, active)) {
            return;
        }
    } else {
        steadyCount_ = 0;
    }

    // The segment ends after endSilenceSamples without an active frame. A TooLong segment ends the
    // same way but is not emitted.
    if (now - lastActive_ < config_.endSilenceSamples)
        return;
    const std::uint32_t activeFrames = activeFrames_;
    const bool dropped = phase_ == StreamPhase::TooLong;
    activeFrames_ = 0;
    startCount_ = 0;
    phase_ = StreamPhase::Idle;
    if (!dropped)
        emitSegment(activeFrames);
}

// A segment that stays too long at a steady level is the room itself: after 30 steady active frames
// its level becomes the noise floor. Returns true when that happened.
bool Recognizer::tooLongStep(double frameRms, bool active)
{
    // Any inactive frame breaks the steady run.
    if (!active) {
        steadyCount_ = 0;
        return false;
    }
    bool restart = steadyCount_ == 0;
    if (!restart) {
        steadyMin_ = std::min(steadyMin_, frameRms);
        steadyMax_ = std::max(steadyMax_, frameRms);
        // A run restarts from the current frame when max exceeds 1.5×min. For example, min 0.010
        // with a frame of 0.016 restarts.
        restart = steadyMax_ > 1.5 * steadyMin_;
    }
    if (restart) {
        steadyMin_ = steadyMax_ = frameRms;
        steadyCount_ = 1;
        return false;
    }
    // The first frame sets the count to 1, so the floor is replaced on the 30th steady frame in a
    // row.
    if (++steadyCount_ < kSteadyFrames)
        return false;
    noiseFloor_ = std::max(steadyMin_, kFloorMinimum);
    activeFrames_ = 0;
    startCount_ = 0;
    phase_ = StreamPhase::Idle;
    return true;
}

void Recognizer::emitSegment(std::uint32_t activeFrames)
{
    // Segments with too few active frames are counted but never classified.
    if (activeFrames < config_.minSpeechFrames) {
        ++shortDrops_;
        return;
    }
    const std::int64_t pre = std::max<std::int64_t>(segmentStart_ - config_.preRollSamples, 0);
    const std::int64_t end = lastActive_ + config_.postRollSamples;
    // Start of a clip whose middle is the middle of the active span.
    const std::int64_t centred = segmentStart_ + (lastActive_ - segmentStart_) / 2 - kClipSamples / 2;
    // Takes the earlier of the centred start and the pre-roll start, but no earlier than end minus
    // one clip. For example, segment 40000 to 48000 with pre-roll 4000 and post-roll 2000 gives
    // pre 36000, end 50000 and centred 28000, so the start is 28000. fillWindow zeroes samples
    // before 36000 and from 50000 onward.
    const std::int64_t start = std::max(end - kClipSamples, std::min(centred, pre));
    fillWindow(start, pre, end);

    VoiceCommandResult result = classifyFloat(window_.data(), window_.size());
    result.streamSample = streamSamples_;
    result.segmentStart = segmentStart_;
    result.segmentEnd = lastActive_;
    // Cooldown only overrides acceptance; a rejected result keeps its own reason. onDecision sees
    // every classified segment, and onAccepted sees only acceptances outside the cooldown.
    if (result.accepted && withinCooldown()) {
        result.accepted = false;
        result.reason = DecisionReason::WithinCooldown;
    }
    if (onDecision)
        onDecision(result);
    if (result.accepted) {
        eventSeen_ = true;
        lastEvent_ = streamSamples_;
        if (onAccepted)
            onAccepted(result);
    }
}

bool Recognizer::withinCooldown() const
{
    return eventSeen_ && streamSamples_ - lastEvent_ < config_.cooldownSamples;
}

// window[j] = the stream sample start + j when it lies in [lowest, end), has arrived and is still in the ring.
void Recognizer::fillWindow(std::int64_t start, std::int64_t lowest, std::int64_t end)
{
    const auto received = static_cast<std::int64_t>(streamSamples_);
    const auto held = static_cast<std::int64_t>(fill_);
    for (std::size_t j = 0; j < window_.size(); ++j) {
        const std::int64_t i = start + static_cast<std::int64_t>(j);
        // The last test keeps only samples the ring has not yet overwritten. The lower bound is
        // never negative in either caller, so the size_t cast and modulo match storeSample's
        // positions.
        const bool available = i >= lowest && i < end && i < received && received - i <= held;
        window_[j] = available ? ring_[static_cast<std::size_t>(i) % kRingSamples] : 0.0f;
    }
}

void Recognizer::periodicStep()
{
    // Called once per sample; it acts only exactly at nextDecision_.
    if (streamSamples_ != nextDecision_)
        return;
    nextDecision_ += config_.hopSamples;
    const auto now = static_cast<std::int64_t>(streamSamples_);
    fillWindow(now - kClipSamples, now - kClipSamples, now);
    VoiceCommandResult result = classifyFloat(window_.data(), window_.size());
    result.streamSample = streamSamples_;
    if (onDecision)
        onDecision(result);

    // Each rejection clears voting and counts releases up to releaseCount. That many consecutive
    // rejections lift the suppression.
    if (!result.accepted) {
        lastVoted_ = -1;
        votes_ = 0;
        if (releases_ < config_.releaseCount)
            ++releases_;
        if (releases_ >= config_.releaseCount)
            suppressed_ = false;
        return;
    }
    releases_ = 0;
    // While suppressed, acceptances neither vote nor fire.
    if (suppressed_)
        return;
    const auto index = static_cast<std::int64_t>(result.classIndex);
    // Votes count consecutive acceptances of the same class; a different class starts again at one
    // vote.
    if (index != lastVoted_) {
        lastVoted_ = index;
        votes_ = 0;
    }
    if (votes_ < config_.votesRequired)
        ++votes_;
    // If only the cooldown blocks, votes stay at votesRequired, so the next same-class acceptance
    // after the cooldown fires. Firing suppresses further events until released.
    if (votes_ >= config_.votesRequired && (!eventSeen_ || streamSamples_ - lastEvent_ >= config_.cooldownSamples)) {
        suppressed_ = true;
        eventSeen_ = true;
        lastEvent_ = streamSamples_;
        if (onAccepted)
            onAccepted(result);
    }
}

}  // namespace snx
