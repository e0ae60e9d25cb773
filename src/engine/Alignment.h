// Steps of clip alignment, exposed for the engine's own tests.
#pragma once

#include <array>

namespace snx::alignment {

constexpr int kEnergyFrames = 200;
constexpr int kEnergyFrameSamples = 160;
constexpr int kCentre = 16000;

using Envelope = std::array<float, kEnergyFrames>;

// RMS of each 10 ms frame of 32000 samples.
Envelope energyEnvelope(const float *samples);
// Gaussian smoothing (radius 4, sigma 1) with the edges reflected.
Envelope smoothEnvelope(const Envelope &energy);
// max(4 x 20th percentile, 0.09 x peak, 0.00015), rounded to float32.
float activityThreshold(const Envelope &smoothed);
// Sample position centring the activity weights w_i (non-negative), 16000 when there is none.
int activityCentre(const Envelope &activity);
// The chain from a clip's energy envelope: smoothing, threshold, activity and its centre.
int alignmentCentre(const Envelope &energy);
// The whole chain from the samples.
int alignmentCentre(const float *samples);
// Writes the 32000 aligned samples of alignClip to out, for a clip with the given energy envelope.
void alignInto(const float *samples, const Envelope &energy, float *out);

}  // namespace snx::alignment
