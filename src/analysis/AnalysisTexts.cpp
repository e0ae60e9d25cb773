/*
 * Builds the status texts shown after a spectral or Log-Mel analysis; each function only reads the
 * result's fields together with the caller's channel text and elapsed time.
 */
#include "analysis/AnalysisTexts.h"

#include "audio/LevelText.h"

QString analysisStatsText(const Spectral::Result &r, const QString &channelText, qint64 elapsedMs)
{
    // df is the FFT bin width, sample rate over FFT size: 16000 Hz with an FFT of 512 gives 31.25
    // Hz.
    return QStringLiteral("CH %1 | %2 s analyzed | RMS %3 | Peak %4 | DC %5 | Rail hits %6\n"
                          "FFT %7 | Window %8 samples | Hop %9 samples | df %10 Hz | %11 frames | %12 ms DSP")
        .arg(channelText)
        .arg(r.durationSeconds(), 0, 'f', 3)
        .arg(dbfsText(r.rms))
        .arg(dbfsText(r.peak))
        .arg(r.dc, 0, 'f', 6)
        .arg(r.clippedSamples)
        .arg(r.fftSize)
        .arg(r.windowSamples)
        .arg(r.hopSamples)
        .arg(double(r.sampleRate) / r.fftSize, 0, 'f', 2)
        .arg(r.frames)
        .arg(elapsedMs);
}

QString analysisCompleteStatus(quint64 analysedSamples, quint64 sourceFrames)
{
    // Fewer analysed samples than source frames means only the kept prefix of a longer clip was
    // analysed.
    if (analysedSamples < sourceFrames)
        return QStringLiteral("Preview: first 10 seconds only. Original WAV unchanged.");
    return QStringLiteral("Analysis complete. Original PCM unchanged. FFT uses periodic Hann; final partial frame "
                          "zero-padded.");
}

QString logMelStatsText(const LogMel::Result &r, const QString &channelText, qint64 elapsedMs)
{
    // The zero-sample count is the fixed output length less the real samples, i.e. the zero-padded
    // remainder of the feature input.
    return QStringLiteral("Feature v1 | %1 frames x %2 bands | %3 -> 16000 Hz | CH %4 | start %5 ms | %6 real + %7 "
                          "zero samples\nln(power): min %8, max %9 | 25/10 ms, FFT 512 | %10 ms DSP | no gain "
                          "normalization")
        .arg(LogMel::kFrames)
        .arg(LogMel::kBands)
        .arg(r.sourceRate)
        .arg(channelText)
        .arg(r.offsetMs)
        .arg(r.validSamples)
        .arg(quint64(LogMel::kOutputSamples) - r.validSamples)
        .arg(double(r.minValue), 0, 'f', 3)
        .arg(double(r.maxValue), 0, 'f', 3)
        .arg(elapsedMs);
}
