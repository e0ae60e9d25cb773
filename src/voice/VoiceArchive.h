#pragma once

#include "audio/PcmClip.h"
#include "voice/IntervalAnalysis.h"
#include "voice/VoiceRecord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVector>

// One record of the archive as read from its JSON file.
struct ArchiveEntry {
    QString jsonPath;
    QJsonObject record;
};

// What Analyze needs besides the record: the interval the user chose on the waveform, the format the
// view showed (to notice a recording that changed since) and the Ambient reference, if any.
struct AnalyzeRequest {
    qint64 startFrame = 0;
    qint64 endFrame = 0;
    int shownRate = 0;
    qint64 shownFrames = 0;
    const ArchiveEntry *ambient = nullptr;
    QDateTime computedUtc;
};

// The voice archive: pairs of a WAV and a JSON record sharing a stem, in one folder (./grab).
class VoiceArchive
{
public:
    explicit VoiceArchive(const QString &folder);

    const QString &folder() const { return m_folder; }

    // Creates the folder when missing: "Cannot create ./grab; check working directory permissions.".
    bool ensureFolder(QString *message) const;

    // Writes the WAV (PCM exactly as captured) and then the record as a new pair (writeSamplePair): after
    // a failure the folder holds the whole pair or nothing of it. A failed WAV gives "WAV write failed",
    // a failed record (the WAV is removed again) "JSON write failed; WAV rollback attempted", each followed
    // by ": ", the reason naming the file, and ". Nothing was saved."; when a file of the pair could not
    // be removed, ". Could not remove orphan WAV: " + the WAV, or ". Could not remove the pair, which
    // stays: " + its record. On success: "Saved: " + the stem.
    bool saveCapture(const CaptureDetails &details, const PcmClip &clip, const QUuid &id, QString *stem,
                     QString *message) const;

    // Every *.json of the folder that parses as a record of this schema, in file name order.
    QVector<ArchiveEntry> load() const;

    // Analyses the interval of a vowel record (after the Ambient reference's tones are removed when one
    // is given) and rewrites the record with the new analysis object. The message is the status line.
    bool analyze(const ArchiveEntry &entry, const AnalyzeRequest &request, QString *message) const;

private:
    bool ambientReference(const ArchiveEntry &vowel, const ArchiveEntry &ambient, int rate,
                          AmbientReference *reference) const;
    bool storeAnalysis(const ArchiveEntry &entry, const QJsonObject &analysis) const;

    QString m_folder;
};
