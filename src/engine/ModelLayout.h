// Positions of the coefficient blocks inside a clip model's float32 weight array.
#pragma once

#include <cstddef>

namespace snx::layout {

constexpr std::size_t kFixedWeights = 32872;   // every block except Linear2
constexpr std::size_t kWeightsPerClass = 33;   // one Linear2 row (32) plus its bias
constexpr std::size_t kMinWeights = kFixedWeights + kWeightsPerClass * 2;
constexpr std::size_t kMaxWeights = kFixedWeights + kWeightsPerClass * 512;

constexpr std::size_t kConv1Kernel = 0;
constexpr std::size_t kConv1Bias = 300;
constexpr std::size_t kConv2Kernel = 312;
constexpr std::size_t kConv2Bias = 2904;
constexpr std::size_t kConv3Kernel = 2928;
constexpr std::size_t kConv3Bias = 9840;
constexpr std::size_t kLinear1Matrix = 9872;
constexpr std::size_t kLinear1Bias = 22160;
constexpr std::size_t kLinear2Matrix = 22192;

constexpr std::size_t kFftBins = 257;
constexpr std::size_t kWindowLength = 400;
constexpr std::size_t kFilterbankSize = 40 * kFftBins;
constexpr std::size_t kFrontEndWeights = kFilterbankSize + kWindowLength;

// A weight vector of the size its class count implies.
inline bool hasWeightLayout(std::size_t weightCount, int classCount)
{
    return classCount >= 2 && classCount <= 512
        && weightCount == kFixedWeights + kWeightsPerClass * static_cast<std::size_t>(classCount);
}

inline std::size_t linear2Bias(std::size_t classes) { return kLinear2Matrix + 32 * classes; }
inline std::size_t filterbankOffset(std::size_t weightCount) { return weightCount - kFrontEndWeights; }
inline std::size_t windowOffset(std::size_t weightCount) { return weightCount - kWindowLength; }

}  // namespace snx::layout
