#pragma once

#include "features/LogMelV1.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// The clip under analysis: its format, its full length, and the PCM kept for analysis (at most the
// first 10 seconds). The source PCM is copied once and never modified.
struct AnalysisSource {
    quint32 sampleRate = 0;
    quint32 channels = 0;
    quint64 fullFrames = 0; // frames of the whole original clip
    QByteArray pcm;         // kept interleaved PCM16, at most channels x rate x 20 bytes
    QString label;

    quint64 keptFrames() const { return channels ? quint64(pcm.size()) / (quint64(channels) * 2) : 0; }
    double fullSeconds() const { return sampleRate ? double(fullFrames) / sampleRate : 0.0; }
    // Latest start of the Log-Mel view's 1.5 s window: the kept duration in whole ms less 1500, at least 0.
    quint32 logMelOffsetMaximum() const;
    // "label | rate Hz | channels ch | duration s original"
    QString description() const;
};

// Validates a clip's layout and keeps its first 10 seconds; fails with "Invalid PCM format.".
std::optional<AnalysisSource> makeAnalysisSource(const QByteArray &pcm, quint32 sampleRate, quint32 channels,
                                                 const QString &label, QString *error);

// One channel (zero-based) of the kept PCM as normalized samples, at most rate x 10 frames.
bool analysisChannelSamples(const AnalysisSource &source, quint32 channel, std::vector<float> *samples,
                            QString *error);

// The Log-Mel v1 feature of one channel (zero-based) of the kept PCM from offsetMs on.
LogMel::ResultPtr analysisLogMel(const AnalysisSource &source, quint32 channel, quint32 offsetMs, QString *error);
