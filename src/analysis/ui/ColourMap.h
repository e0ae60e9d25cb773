#pragma once

#include <QRgb>

// The colour scale of the spectrogram and the Log-Mel image: t in 0..1 (clamped) runs from dark blue
// through teal and amber to pale yellow, interpolated linearly between five stops.
QRgb analysisColour(double t);
