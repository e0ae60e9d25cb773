#pragma once

#include "audio/PcmClip.h"
#include "voice/WavChannel.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <vector>

// The capture record of the voice archive: one JSON object beside each captured WAV.

inline const QString kVoiceGrabSchema = QStringLiteral("snx.voice-grab/1");
inline const QString kStimulusVowel = QStringLiteral("A");
inline const QString kStimulusAmbient = QStringLiteral("ambient");

// What the capture knows besides the PCM.
struct CaptureDetails {
    QDateTime startedUtc;   // after the countdown
    QDateTime finishedUtc;
    QString subject;        // anonymous code, trimmed before storing
    QString stimulus;       // kStimulusVowel or kStimulusAmbient
    QString notes;
    QString device;
};

// "yyyyMMdd_HHmmss_zzz'Z'_" of the UTC start time followed by the UUID without braces.
QString captureStem(const QDateTime &startedUtc, const QUuid &id);

// The record written on capture: schema, id, times, subject, stimulus, notes, device, format, the
// processing note, the WAV name and checksum and the basic statistics of channel 1.
QJsonObject captureRecord(const QString &stem, const CaptureDetails &details, const PcmClip &clip,
                          const QString &wavSha256);

// Channel 1 of interleaved PCM16 as doubles (sample / 32768).
std::vector<double> firstChannel(const PcmClip &clip);

// Checks that the record's WAV is the file beside it, unchanged and in the stored format, and reads it:
// "Invalid WAV reference" when the record names another file, "WAV integrity or format mismatch" when
// the file is missing, larger than 64 MiB of PCM plus a 44-byte header, not PCM16, differs from its
// checksum or format, or is outside 8-96 kHz or 10 s.
bool checkRecordWav(const QString &jsonPath, const QJsonObject &record, WavChannel *wav, QString *message);

// Start time of a record, invalid when missing or malformed.
QDateTime recordStartedUtc(const QJsonObject &record);

// ISO 8601 UTC with milliseconds, as every time in the archive is written.
QString isoUtc(const QDateTime &time);
