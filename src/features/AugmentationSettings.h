#pragma once

#include <QtGlobal>

// The Augmentation tab's settings, read whenever a preview or an augmented run starts.
struct AugmentationSettings {
    int copies = 2;          // variants per TRAIN original, 0..10
    quint32 seed = 12345;    // user seed, 0..2147483647
    double gainDb = 6.0;     // G: gain uniform in [-G, +G) dB, 0..24
    double shiftMs = 80.0;   // S: shift uniform in [-S, +S) ms, 0..500
    double speedPercent = 5.0; // P: speed factor uniform in [1 - P/100, 1 + P/100), 0..20
    double snrDb = 20.0;     // target full-clip SNR of the mixed background, 0..60
    bool mixBackground = false;
};
