#pragma once

#include "audio/PcmClip.h"
#include "audio/WavCodec.h"
#include "dataset/EdgeActivity.h"
#include "dataset/PcmMeasures.h"
#include "dataset/SampleRecord.h"
#include "project/Vocabulary.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The checks of a full verification: the WAV agrees with its sidecar, and the quality flags.

inline const QString kPcmFormatMismatch = QStringLiteral("PCM format/length differs from metadata");
inline const QString kPcmHashMismatch = QStringLiteral("PCM SHA256 mismatch");

// Empty when the WAV read into fileBytes (described by info) matches the sidecar's format, length and
// PCM hash; otherwise the first disagreement.
QString verifySamplePcm(const Sidecar &sidecar, const QByteArray &fileBytes, const WavInfo &info);

// Reads a record's WAV (never through a symbolic link; at most 65 MiB) and checks it against its sidecar;
// the clip holds the data chunk. Fails with "Symbolic link not supported", the reader's message or the
// sidecar disagreement.
bool readCheckedSample(const SampleRecord &record, PcmClip *clip, QString *error);

// The advisory flags of a verified sample, in their fixed order. backgroundClass: the sample's class is
// a background class of the vocabulary (silence may then be quiet, and nothing is cut off). `edges`: the
// activity of a 16 kHz mono 2 s clip (speech running into either end of it is flagged last).
QStringList qualityFlags(const WavInfo &info, const PcmLevels &levels, bool backgroundClass,
                         const QString &sessionId, const FrameActivity &edges = {});

// True when the class of classId in the vocabulary has the type background.
bool isBackgroundClass(const QVector<ClassRecord> &vocabulary, const QString &classId);
