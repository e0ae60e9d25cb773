// Sonavex recognition engine: model files, acoustic front end, CNN decision and streaming detector.
// Standard C++17 only. Every failure is an exception carrying a fixed English message.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace snx {

// ---- Sizes shared by the front end, the network and the stream ----
constexpr int kSampleRate = 16000;
constexpr int kClipSamples = 32000;
constexpr int kFeatureFrames = 198;
constexpr int kMelBands = 40;
constexpr int kMinClasses = 2;
constexpr int kMaxClasses = 512;

// ---- Model records ----
enum class ClassType : std::uint8_t { Command = 0, Unknown = 1, Background = 2 };

// "command", "unknown" or "background": the name model.json, project files and sidecars write.
const char *classTypeName(ClassType type);
// The type a name stands for; empty for any text that is not one of the three names.
std::optional<ClassType> classTypeFromName(const std::string &name);

struct ClassRecord {
    std::string id;
    std::string name;
    ClassType type = ClassType::Command;
};

struct VcmModel {
    std::vector<ClassRecord> classes;
    std::string clipModel;   // the embedded clip-model binary
};

// Two transposed direct form II biquads: coefficients b0 b1 b2 a1 a2 of section 1, then of section 2;
// state z1 z2 of section 1, then of section 2.
struct BandPassFilter {
    bool enabled = false;
    std::array<double, 10> coefficients{};
    std::array<double, 4> state{};
};

struct ClipModel {
    std::vector<float> weights;
    int classCount = 0;
    BandPassFilter filter;
};

// A trained package's class record as written in model.json; `type` is "command", "unknown" or "background".
struct PackageClassRecord {
    std::string id;
    std::string name;
    std::string type;
};

// ---- Model files ----
std::uint32_t crc32(const void *data, std::size_t size);

ClipModel parseClipModel(std::istream &in);
ClipModel parseClipModel(const std::string &bytes);
VcmModel parseVcm(const std::string &bytes);
void validateModel(const VcmModel &model);
std::string writeVcm(const VcmModel &model);
std::string buildVcmFromPackage(const std::string &clipModelBytes,
                                const std::vector<PackageClassRecord> &classRecords);

// ---- Front end ----
struct FeatureTensor {
    int channels = 0;
    int frames = 0;
    int bands = 0;
    std::vector<float> values;   // [channel][frame][band]
};

// Converts one PCM16 sample to full scale and runs it through the filter, updating its state.
float filterSample(std::int16_t sample, BandPassFilter &filter);
void filterPcm16(const std::int16_t *samples, std::size_t count, BandPassFilter &filter, float *out);

// Centres the spoken activity of 32000 filtered samples on sample 16000.
std::vector<float> alignClip(const float *samples);

// In-place forward complex FFT of 512 points (radix 2, decimation in time).
void fft512(double *re, double *im);

// Aligns 32000 filtered samples and returns the normalized 1 x 198 x 40 Log-Mel tensor.
FeatureTensor computeFeatures(const float *samples, const ClipModel &model);

// The CNN of a clip model applied to a 1 x 198 x 40 tensor: K logits.
std::vector<float> runNetwork(const ClipModel &model, const FeatureTensor &features);

// ---- Decisions ----
enum class DecisionReason : int {
    Accepted = 0,
    UnknownWord = 1,
    Background = 2,
    BelowThreshold = 3,
    LevelTooLow = 4,
    WithinCooldown = 5,
};

std::string reasonText(DecisionReason reason);

struct VoiceCommandResult {
    std::string classId;
    std::string className;
    ClassType classType = ClassType::Command;
    std::size_t classIndex = 0;
    float score = 0.0f;
    double rms = 0.0;
    std::uint64_t streamSample = 0;
    bool accepted = false;
    double elapsedMs = 0.0;
    std::vector<float> probabilities;
    std::int64_t segmentStart = 0;
    std::int64_t segmentEnd = 0;
    DecisionReason reason = DecisionReason::BelowThreshold;
};

struct StreamConfig {
    float threshold = 0.95f;
    double minimumLevel = 0.00015;
    std::uint32_t hopSamples = 1600;
    std::uint32_t votesRequired = 2;
    std::uint32_t releaseCount = 4;
    std::uint32_t cooldownSamples = 8000;
    bool endpointMode = true;
    double startLevel = 0.001;
    double startRatio = 4.0;
    double endRatio = 3.2;
    std::uint32_t preRollSamples = 3200;
    std::uint32_t postRollSamples = 3200;
    int endSilenceSamples = 4800;
    int startFrames = 3;
    std::uint32_t minSpeechFrames = 6;
    std::uint32_t maxSegmentSamples = 25600;
    bool calibrateNoise = true;
};

bool isValidStreamConfig(const StreamConfig &config);

struct ClipMeasures;

enum class StreamPhase : int { Idle = 0, Speech = 1, WaitingForEnd = 2, TooLong = 3, Calibrating = 4 };

class Recognizer {
public:
    using ResultCallback = std::function<void(const VoiceCommandResult &)>;

    Recognizer();

    // Model
    void loadVcm(const std::string &bytes);
    bool hasModel() const { return classCount_ > 0; }
    int classCount() const { return classCount_; }
    const ClipModel &clipModel() const { return model_; }
    const std::vector<ClassRecord> &classRecords() const { return classes_; }

    // One 2 s clip
    std::vector<float> computeLogits(const float *samples, std::size_t count) const;
    VoiceCommandResult classifyFloat(const float *samples, std::size_t count) const;
    VoiceCommandResult classifyPcm16(const std::int16_t *samples, std::size_t count) const;

    // Stream
    void setStreamConfig(const StreamConfig &config);
    const StreamConfig &streamConfig() const { return config_; }
    void resetStream();
    void feedPcm16(const std::int16_t *samples, std::size_t count);
    StreamPhase phase() const { return phase_; }
    double noiseFloor() const { return noiseFloor_; }
    std::uint64_t shortDrops() const { return shortDrops_; }
    std::uint64_t longDrops() const { return longDrops_; }
    std::uint64_t streamSampleCount() const { return streamSamples_; }
    std::uint64_t calibrationEndSample() const { return calibrationEnd_; }

    ResultCallback onAccepted;
    ResultCallback onDecision;

private:
    static constexpr std::size_t kRingSamples = 80000;
    static constexpr std::size_t kCalibrationFrames = 100;

    VoiceCommandResult decideClip(const float *samples, const ClipMeasures &measures,
                                  std::chrono::steady_clock::time_point started) const;
    void storeSample(float value);
    void endpointStep(double frameRms);
    void calibrationStep(double frameRms);
    void idleStep(double frameRms);
    void segmentStep(double frameRms);
    bool tooLongStep(double frameRms, bool active);
    void emitSegment(std::uint32_t activeFrames);
    void periodicStep();
    void fillWindow(std::int64_t start, std::int64_t lowest, std::int64_t end);
    bool withinCooldown() const;

    // Model
    ClipModel model_;
    int classCount_ = 0;
    std::vector<ClassRecord> classes_;
    StreamConfig config_;

    // Ring and window
    std::vector<float> ring_;
    std::size_t writePos_ = 0;
    std::size_t fill_ = 0;
    std::uint64_t streamSamples_ = 0;
    std::vector<float> window_;
    BandPassFilter streamFilter_;

    // Periodic mode
    std::uint64_t nextDecision_ = 0;
    std::int64_t lastVoted_ = -1;
    std::uint32_t votes_ = 0;
    std::uint32_t releases_ = 0;
    bool suppressed_ = false;
    bool eventSeen_ = false;
    std::uint64_t lastEvent_ = 0;

    // Endpoint detector
    StreamPhase phase_ = StreamPhase::Idle;
    double frameSum_ = 0.0;
    std::uint32_t frameCount_ = 0;
    double lastFrameRms_ = 0.0;
    double noiseFloor_ = 0.0;
    int startCount_ = 0;
    std::uint32_t activeFrames_ = 0;
    std::uint32_t steadyCount_ = 0;
    double steadyMin_ = 0.0;
    double steadyMax_ = 0.0;
    std::int64_t segmentStart_ = 0;
    std::int64_t lastActive_ = 0;
    std::uint64_t shortDrops_ = 0;
    std::uint64_t longDrops_ = 0;
    std::uint64_t calibrationEnd_ = 0;
    std::vector<double> calibration_;
    std::size_t calibrationFill_ = 0;
    int calibrationBlocks_ = 0;
    double calibrationMinimum_ = 1.0;
};

}  // namespace snx
