#pragma once

#include "analysis/SpectralAnalysis.h"

#include <QString>

// Texts of the Signal Analysis tab that are built from values.

// The two-line statistics of a completed analysis.
QString analysisStatsText(const Spectral::Result &result, const QString &channelText, qint64 elapsedMs);

// The status after a completed analysis: a preview note when only part of the clip was analysed.
QString analysisCompleteStatus(quint64 analysedSamples, quint64 sourceFrames);
