#pragma once

#include <QString>

#include <vector>

// A persistent tone found in an Ambient reference and, when the voice has it too, removed from the voice.
struct AmbientTone {
    double frequencyHz = 0.0;      // in the reference
    double referencePeakFs = 0.0;  // its level in the reference (a full-scale sine reads 1)
    double matchedHz = 0.0;        // the matching voice tone, 0 when none
    double removedRmsFs = 0.0;     // RMS of what was subtracted from the voice, 0 when nothing was
};

// Mains-like tones (40-500 Hz) present in most one-second frames of the signal, in ascending frequency.
std::vector<AmbientTone> detectSteadyTones(const std::vector<double> &signal, int rate);

// Finds the steady tones of the Ambient reference (at most six), matches each with a voice tone within
// 0.35 Hz and subtracts a frame-wise least-squares sinusoid fit of every matched tone from the voice,
// in ascending frequency. Both signals must be 2-10 s at the same rate; the ambient must not clip.
bool reduceAmbientTones(std::vector<double> &voice, const std::vector<double> &ambient, int rate,
                        std::vector<AmbientTone> *tones, QString *message);
