#pragma once

#include <QtGlobal>

// Levels of one channel over the most recent frames; samples are normalized as sample / 32768.
struct LevelStats {
    quint64 frames = 0;          // 0 = no samples
    double rms = 0.0;            // includes DC
    double peak = 0.0;           // sample peak, not true peak
    double dc = 0.0;
    quint64 windowRailHits = 0;  // samples at -32768 or +32767 in the window
    quint64 sessionRailHits = 0; // since the ring was last reset
    double sessionPeak = 0.0;
};
