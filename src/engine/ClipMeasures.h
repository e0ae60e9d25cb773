// The level measures of a 2 s clip of filtered samples, taken in one pass over the samples: the clip's
// RMS (for the decision) and its energy envelope (for alignment). Filtering a PCM16 clip can take them
// on the way, where they cost nothing beside the filter's own chain of dependent operations.
#pragma once

#include "engine/Alignment.h"
#include "engine/snx.h"

#include <cmath>
#include <cstdint>

namespace snx {

struct ClipMeasures {
    double rms = 0.0;              // sqrt(sum of x^2 / 32000), the squares accumulated in float64
    alignment::Envelope energy{};  // RMS of each 10 ms frame, accumulated in float32
};

// Measures the 32000 samples that nextSample() returns in order.
template <typename NextSample>
ClipMeasures measureSamples(NextSample nextSample)
{
    ClipMeasures measures;
    double squares = 0.0;
    for (int i = 0; i < alignment::kEnergyFrames; ++i) {
        float frameSquares = 0.0f;
        for (int n = 0; n < alignment::kEnergyFrameSamples; ++n) {
            const float x = nextSample();
            squares += static_cast<double>(x) * static_cast<double>(x);
            frameSquares += x * x;
        }
        measures.energy[i] = std::sqrt(frameSquares / static_cast<float>(alignment::kEnergyFrameSamples));
    }
    measures.rms = std::sqrt(squares / kClipSamples);
    return measures;
}

// The measures of 32000 filtered samples.
ClipMeasures measureClip(const float *samples);

// Filters a 32000-sample PCM16 clip into out, from a copy of the filter with zeroed state, and measures
// the output.
ClipMeasures filterAndMeasureClip(const std::int16_t *samples, const BandPassFilter &filter, float *out);

// computeFeatures for a clip whose energy envelope is known.
FeatureTensor measuredClipFeatures(const float *samples, const ClipMeasures &measures, const ClipModel &model);

}  // namespace snx
