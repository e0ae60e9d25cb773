#pragma once

#include <QByteArray>
#include <QString>

// Writes a new pair of a WAV and its JSON record (a dataset sample and its sidecar, a voice capture and
// its record): the WAV first, then the JSON file, which commits the pair. Both are created exclusively
// (createNewFile). Every failure takes away what was written of the pair (the JSON file first), so the
// pair exists whole or not at all; a kill between the two writes leaves a WAV without its JSON file,
// which the repair of the folder removes.
struct SamplePairWrite {
    enum class Outcome { Written, SidecarExists, WavFailed, SidecarFailed };
    Outcome outcome = Outcome::Written;
    QString error;           // the file error of the failed write
    bool orphanWavLeft = false; // a file of the failed pair could not be removed: its WAV is still there

    bool ok() const { return outcome == Outcome::Written; }
};

// Refuses a sidecar path where any entry (a symbolic link included) already exists, before writing.
SamplePairWrite writeSamplePair(const QString &wavPath, const QByteArray &wavHeader, const QByteArray &pcm,
                                const QString &jsonPath, const QByteArray &sidecar);
