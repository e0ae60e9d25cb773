#pragma once

#include "voice/SignalLevels.h"

#include <optional>
#include <vector>

// A plotted series: x and y of equal length.
struct VoiceSeries {
    std::vector<double> x;
    std::vector<double> y;
};

// Everything one sustained-vowel analysis measures. Optional metrics are absent when the signal gave
// no basis for them (no accepted block, no residual, zero variance); they are never non-finite.
struct VowelAnalysisResult {
    SignalLevels levels; // of the whole input

    std::optional<double> f0MeanHz, f0SdHz;                      // per-block F0, population SD
    std::optional<double> jitterLocalPercent, shimmerLocalPercent;
    std::optional<double> hnrProxyDb;
    std::optional<double> residualRmsFs;
    std::optional<double> residualCentroidHz, residualFlatness, residualEntropy;
    std::optional<double> residualSkewness, residualKurtosis;   // kurtosis is Pearson's
    std::optional<double> residualSlopeDbOctave;
    double voicedBlockFraction = 0.0;
    double residualSampleFraction = 0.0;

    unsigned blocks = 0, validBlocks = 0, cycles = 0, cyclePairs = 0, welchFrames = 0;

    VoiceSeries pitch;                    // block centre time (s), block F0 (Hz)
    VoiceSeries residualPsd;              // frequency (Hz), PSD (dB)
    VoiceSeries phaseVariance;            // phase (degrees from the acoustic minimum), mean cycle variance
    VoiceSeries residualPreview;          // time (ms), residual sample
    VoiceSeries residualAutocorrelation;  // lag (ms), normalized autocorrelation
};
