/*
 * Keeps the counters of one monitor run and turns them, together with a CaptureContext, into the
 * rows of the statistics display.
 */
#include "audio/CaptureStatistics.h"

void CaptureStatistics::addBlock(qint64 blockBytes, int channels, qint64 nowMs)
{
    bytes += blockBytes;
    // Two bytes per sample: 4096 bytes of stereo give 1024 frames.
    frames += blockBytes / (qint64(channels) * 2);
    blocks += 1;
    lastBlockMs = nowMs;
}

void CaptureStatistics::updateRate(qint64 nowMs)
{
    const qint64 interval = nowMs - rateMarkMs;
    // Shorter intervals keep the previous rate and the same starting mark.
    if (interval < 1000)
        return;
    // Example: 192000 new bytes over 1000 ms give 192000 B/s.
    measuredRate = double(bytes - rateMarkBytes) * 1000.0 / double(interval);
    rateMarkMs = nowMs;
    rateMarkBytes = bytes;
}

bool CaptureStatistics::stallAt(qint64 nowMs) const
{
    // Without any block, the time is measured from the start of the run.
    const qint64 reference = lastBlockMs >= 0 ? lastBlockMs : 0;
    return nowMs - reference >= kStallMs;
}

bool CaptureStatistics::staleAt(qint64 nowMs) const
{
    // Unlike stallAt, a run that has received no block yet is never stale.
    return lastBlockMs >= 0 && nowMs - lastBlockMs >= kStaleMs;
}

QStringList captureStatisticsLabels()
{
    return {QStringLiteral("Frames received"),        QStringLiteral("Bytes received"),
            QStringLiteral("Blocks received"),        QStringLiteral("PCM duration"),
            QStringLiteral("Elapsed time"),           QStringLiteral("Measured / expected rate"),
            QStringLiteral("Backend buffer"),         QStringLiteral("Backend processed time"),
            QStringLiteral("Last PCM block"),         QStringLiteral("Pending partial frame")};
}

QStringList captureStatisticsValues(const CaptureStatistics &stats, const CaptureContext &context)
{
    // An unknown rate (0) shows a duration of 0 instead of dividing by it.
    const double duration = context.sampleRate < 1 ? 0.0 : double(stats.frames) / context.sampleRate;
    // For example, 48000 Hz stereo expects 48000 × 2 × 2 = 192000 B/s.
    const qint64 expectedRate = qint64(context.channels) * context.sampleRate * 2;
    const QString lastBlock = stats.lastBlockMs < 0
        ? QStringLiteral("No data yet")
        : QStringLiteral("%1 ms ago").arg(context.elapsedMs - stats.lastBlockMs);
    return {QString::number(stats.frames),
            QString::number(stats.bytes),
            QString::number(stats.blocks),
            QString::number(duration, 'f', 3) + QStringLiteral(" s"),
            QString::number(double(context.elapsedMs) / 1000.0, 'f', 3) + QStringLiteral(" s"),
            QStringLiteral("%1 / %2 B/s").arg(QString::number(stats.measuredRate, 'f', 0)).arg(expectedRate),
            QStringLiteral("%1 B").arg(context.bufferBytes),
            QString::number(double(context.processedUSecs) / 1000000.0, 'f', 3) + QStringLiteral(" s"),
            lastBlock,
            QStringLiteral("%1 B").arg(context.pendingBytes)};
}
