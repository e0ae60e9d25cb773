#pragma once

#include "engine/snx.h"

#include <QByteArray>

// Whether a guided-test clip can stand for what the user said: not clipped, with enough activity, and not
// running into either end of the capture. The activity is measured on the clip filtered with the model's
// filter from zero state.
struct TrialValidity {
    int fullScaleSamples = 0; // samples at 32767 or -32768 in the raw clip
    int activeFrames = 0;     // frames of 160 samples whose RMS is above the activity threshold
    bool activeAtStart = false; // frames 0 and 1 are both active
    bool activeAtEnd = false;   // frames 198 and 199 are both active

    bool clipped() const { return fullScaleSamples > 320; }
    bool tooLittleActivity() const { return activeFrames < 6; }
    bool valid() const { return !clipped() && !tooLittleActivity() && !activeAtStart && !activeAtEnd; }
};

// Checks 64,000 bytes of 16 kHz mono PCM16: 200 frame RMS values of 160 filtered samples (the squares of the
// float32 samples summed in float64); a frame is active above max(0.00015, 4 × the 40th smallest frame RMS,
// 0.09 × the largest).
TrialValidity checkTrialValidity(const QByteArray &pcm, const snx::BandPassFilter &modelFilter);
