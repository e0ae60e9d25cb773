#pragma once

#include <QByteArray>
#include <QString>

// Writes a new sample pair into guided/: the WAV first, then its sidecar. A sidecar that cannot be
// written takes its WAV away again, so the pair exists whole or not at all.
struct SamplePairWrite {
    enum class Outcome { Written, SidecarExists, WavFailed, SidecarFailed };
    Outcome outcome = Outcome::Written;
    QString error;           // the file error of the failed write
    bool orphanWavLeft = false; // the WAV of a failed sidecar could not be removed

    bool ok() const { return outcome == Outcome::Written; }
};

// Refuses a sidecar path where any entry (a symbolic link included) already exists, before writing.
SamplePairWrite writeSamplePair(const QString &wavPath, const QByteArray &wavHeader, const QByteArray &pcm,
                                const QString &jsonPath, const QByteArray &sidecar);
