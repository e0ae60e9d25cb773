#pragma once

#include "project/Vocabulary.h"

#include <QJsonObject>
#include <QString>

// The JSON sidecar beside every dataset WAV: the sample's label, session, origin and PCM description.
// The WAV is written once; everything that can change about a sample changes here.

inline constexpr int kSidecarSchema = 1;
inline constexpr qint64 kMaxSidecarBytes = 65536;

// The file names of the pair of a sample id.
QString sidecarFileName(const QString &stem);
QString wavFileName(const QString &stem);

// True when the sidecar may describe the pair named stem: schema 1, sample_id equal to the stem,
// wav equal to stem + ".wav" and a non-empty class_id.
bool sidecarMatchesStem(const QJsonObject &sidecar, const QString &stem);

bool sidecarExcluded(const QJsonObject &sidecar);
QString sidecarClassId(const QJsonObject &sidecar);
QString sidecarSessionId(const QJsonObject &sidecar);
QString sidecarPcmSha256(const QJsonObject &sidecar);

// The sidecar with class_id, class_name and class_type of the vocabulary entry.
void setSidecarClass(QJsonObject &sidecar, const ClassRecord &entry);

// The current UTC time in ISO 8601 form with milliseconds.
QString utcTimestamp();
