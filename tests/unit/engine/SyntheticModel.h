// Builders of small synthetic clip models, VCM files and test audio for the engine's tests and benchmarks.
#pragma once

#include "engine/snx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace snx::testing {

constexpr std::size_t kFixedWeights = 32872;
constexpr double kPi = 3.14159265358979323846;

inline std::size_t weightCount(int classes) { return kFixedWeights + 33 * static_cast<std::size_t>(classes); }

// The 40 x 257 HTK mel filterbank the trainer writes (computed in float64, stored as float32).
inline std::vector<float> melFilterbank()
{
    auto mel = [](double f) { return 2595.0 * std::log10(1.0 + f / 700.0); };
    std::vector<double> edges(42);
    for (int i = 0; i < 42; ++i) {
        const double m = mel(60.0) + (mel(7600.0) - mel(60.0)) * i / 41.0;
        edges[i] = 700.0 * (std::pow(10.0, m / 2595.0) - 1.0);
    }
    std::vector<float> bank(40 * 257);
    for (int j = 0; j < 40; ++j)
        for (int k = 0; k < 257; ++k) {
            const double f = k * 16000.0 / 512.0;
            const double rise = (f - edges[j]) / (edges[j + 1] - edges[j]);
            const double fall = (edges[j + 2] - f) / (edges[j + 2] - edges[j + 1]);
            bank[j * 257 + k] = static_cast<float>(std::max(0.0, std::min(rise, fall)));
        }
    return bank;
}

inline std::vector<float> hannWindow()
{
    std::vector<float> window(400);
    for (int n = 0; n < 400; ++n)
        window[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * n / 399.0));
    return window;
}

// Random network coefficients of the given scale followed by the real filterbank and window.
inline std::vector<float> randomWeights(int classes, std::uint32_t seed, float scale = 0.2f)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, scale);
    std::vector<float> weights(weightCount(classes) - 10680);
    for (float &w : weights)
        w = normal(rng);
    const std::vector<float> bank = melFilterbank();
    const std::vector<float> window = hannWindow();
    weights.insert(weights.end(), bank.begin(), bank.end());
    weights.insert(weights.end(), window.begin(), window.end());
    return weights;
}

// Second-order Butterworth sections (bilinear transform with pre-warping) for 16 kHz: high-pass at
// `low`, then low-pass at `high`, as b0 b1 b2 a1 a2 of each.
inline std::array<double, 10> butterworthBand(double low, double high)
{
    auto section = [](double cut, bool highPass, double *c) {
        const double k = std::tan(kPi * cut / 16000.0);
        const double norm = 1.0 / (1.0 + std::sqrt(2.0) * k + k * k);
        const double gain = highPass ? norm : k * k * norm;
        c[0] = gain;
        c[1] = highPass ? -2.0 * gain : 2.0 * gain;
        c[2] = gain;
        c[3] = 2.0 * (k * k - 1.0) * norm;
        c[4] = (1.0 - std::sqrt(2.0) * k + k * k) * norm;
    };
    std::array<double, 10> c{};
    section(low, true, c.data());
    section(high, false, c.data() + 5);
    return c;
}

inline void appendU32(std::string &out, std::uint32_t v)
{
    for (int s = 0; s < 32; s += 8)
        out.push_back(static_cast<char>((v >> s) & 0xFF));
}

template <typename T>
void appendRaw(std::string &out, T value)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    out.append(raw, sizeof(T));
}

// KOVACLP1 without coefficients, KOVACLP2 with them.
inline std::string clipModelBytes(const std::vector<float> &weights, const std::array<double, 10> *filter = nullptr)
{
    std::string out = filter ? "KOVACLP2" : "KOVACLP1";
    if (filter)
        for (double c : *filter)
            appendRaw(out, c);
    appendU32(out, static_cast<std::uint32_t>(weights.size()));
    for (float w : weights)
        appendRaw(out, w);
    return out;
}

// Commands, then (from 4 classes) an unknown class, then (from 3 classes) a background class.
inline std::vector<ClassRecord> classRecords(int classes)
{
    std::vector<ClassRecord> records;
    for (int k = 0; k < classes; ++k) {
        const ClassType type = classes >= 3 && k == classes - 1 ? ClassType::Background
                             : classes >= 4 && k == classes - 2 ? ClassType::Unknown : ClassType::Command;
        records.push_back({"id-" + std::to_string(k), "WORD" + std::to_string(k), type});
    }
    return records;
}

inline std::string vcmBytes(const std::vector<ClassRecord> &records, const std::string &clipModel)
{
    return writeVcm(VcmModel{records, clipModel});
}

// A zero network whose hidden layer is pinned at 3e38 (finite) and whose output rows are `rows` (32
// values each): an output row is then a sum of products 3e38 * w, which overflows to an infinity or,
// with mixed signs, to NaN. Classes as classRecords(rows.size()).
inline std::string overflowingModel(const std::vector<std::vector<float>> &rows)
{
    const int classes = static_cast<int>(rows.size());
    std::vector<float> weights = randomWeights(classes, 1);
    std::fill(weights.begin(), weights.begin() + 22192 + 33 * classes, 0.0f);
    std::fill(weights.begin() + 22160, weights.begin() + 22192, 3e38f);
    for (int k = 0; k < classes; ++k)
        std::copy(rows[k].begin(), rows[k].end(), weights.begin() + 22192 + 32 * k);
    return vcmBytes(classRecords(classes), clipModelBytes(weights));
}

// 32 output weights of alternating sign, +3e38 first: with the pinned hidden layer the logit is NaN.
inline std::vector<float> mixedSignRow()
{
    std::vector<float> row(32, 3e38f);
    for (std::size_t i = 1; i < row.size(); i += 2)
        row[i] = -3e38f;
    return row;
}

// Speech-like audio: a harmonic burst with a syllable envelope starting every `period` samples over a
// quiet noise floor, as PCM16.
inline std::vector<std::int16_t> speechLikeAudio(std::size_t samples, std::size_t period, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 30.0);
    std::uniform_real_distribution<double> pitch(100.0, 220.0);
    std::vector<std::int16_t> pcm(samples);
    double f0 = pitch(rng);
    for (std::size_t i = 0; i < samples; ++i) {
        const std::size_t phase = i % period;
        if (phase == 0)
            f0 = pitch(rng);
        double value = noise(rng);
        const double t = static_cast<double>(phase) / 16000.0;
        if (t > 0.5 && t < 1.1) {
            const double envelope = std::sin(kPi * (t - 0.5) / 0.6) * (0.6 + 0.4 * std::sin(2 * kPi * 4 * t));
            for (int h = 1; h <= 8; ++h)
                value += 6000.0 / h * envelope * std::sin(2 * kPi * f0 * h * t);
        }
        pcm[i] = static_cast<std::int16_t>(std::max(-32768.0, std::min(32767.0, std::round(value))));
    }
    return pcm;
}

}  // namespace snx::testing
