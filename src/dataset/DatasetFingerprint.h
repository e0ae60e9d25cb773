#pragma once

#include "dataset/SampleRecord.h"
#include "dataset/SessionRoles.h"
#include "project/Vocabulary.h"

#include <QString>
#include <QVector>

// The state of a dataset in one SHA-256: the saved vocabulary, the loaded session roles and, for every
// record of the index in order (invalid ones too), its stem, its sidecar bytes as read, and its WAV's
// size and modification time. Each field is hashed as its byte length in decimal, a colon and the bytes.
// Split plans and feature cache runs keep it to notice any later change.
//
// A missing WAV counts with size 0 and time 0. Returns 64 lower-case hex characters.
QString datasetFingerprint(const QVector<ClassRecord> &vocabulary, const SessionRoleMap &roles,
                           const QVector<SampleRecord> &records);
