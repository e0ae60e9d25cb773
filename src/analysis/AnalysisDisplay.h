#pragma once

#include "analysis/SpectralAnalysis.h"

#include <QString>

// How the plots show a result; changing these never changes the computed data.
struct AnalysisDisplay {
    double maxFrequencyHz = 8000.0;
    int floorDb = -80;
    int frame = -1; // -1 = the mean spectrum

    // Shown frequency range: the Nyquist frequency, or the chosen limit when it is lower (0 = Nyquist).
    static double effectiveMaxFrequency(quint32 sampleRate, quint32 chosenHz);
};

// "Mean" for frame -1, else the frame-start time "t s" with 3 decimals.
QString frameTimeText(const Spectral::Result &result, int frame);
