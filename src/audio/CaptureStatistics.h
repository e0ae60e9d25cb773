#pragma once

#include "audio/CaptureError.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Counters of one monitor run: what arrived, when the last block came and the measured payload rate.
// Times are milliseconds since the start of the run.
struct CaptureStatistics {
    static constexpr qint64 kStallMs = 2000;
    static constexpr qint64 kStaleMs = 500;

    qint64 frames = 0;
    qint64 bytes = 0;
    qint64 blocks = 0;
    qint64 lastBlockMs = -1; // -1: no block yet
    qint64 rateMarkMs = 0;
    qint64 rateMarkBytes = 0;
    double measuredRate = 0.0; // bytes per second over the last interval of at least one second
    QString lastState;
    std::optional<CaptureError> lastError; // as last logged
    bool stalled = false;

    void addBlock(qint64 blockBytes, int channels, qint64 nowMs);
    // Closes the rate interval once it is at least one second long.
    void updateRate(qint64 nowMs);
    // No block for kStallMs since the last one (or since the start when none came).
    bool stallAt(qint64 nowMs) const;
    // Blocks came, but none for kStaleMs.
    bool staleAt(qint64 nowMs) const;
};

// What the statistics display shows besides the counters.
struct CaptureContext {
    int sampleRate = 0;
    int channels = 0;
    qint64 elapsedMs = 0;
    int bufferBytes = 0;
    qint64 processedUSecs = 0;
    int pendingBytes = 0;
};

// Labels and values of the statistics display, row by row.
QStringList captureStatisticsLabels();
QStringList captureStatisticsValues(const CaptureStatistics &stats, const CaptureContext &context);
