#pragma once

#include "analysis/SpectralAnalysis.h"
#include "features/LogMelV1.h"

#include <QString>

// Texts of the Signal Analysis tab that are built from values.

// The two-line statistics of a completed analysis.
QString analysisStatsText(const Spectral::Result &result, const QString &channelText, qint64 elapsedMs);

// The status after a completed analysis: a preview note when only part of the clip was analysed.
QString analysisCompleteStatus(quint64 analysedSamples, quint64 sourceFrames);

// The Log-Mel view's placeholder before any source is loaded.
inline const QString kLogMelIdleText =
    QStringLiteral("Fixed feature v1: 16 kHz, 1.5 s, 40 bands, 25/10 ms, FFT 512. No sample loaded.");

// The two-line statistics of a computed Log-Mel view.
QString logMelStatsText(const LogMel::Result &result, const QString &channelText, qint64 elapsedMs);
