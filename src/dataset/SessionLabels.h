#pragma once

#include "dataset/SampleRecord.h"
#include "dataset/SessionRoles.h"

#include <QMap>
#include <QString>
#include <QVector>

// What a person recognises a session by, instead of its UUID: its first eight characters, its reserved
// role, when it was recorded and by whom ("3f2a9c1e | TRAIN | 2026-12-13 15:40 | Marco").

// Session id -> label, for every session of the records.
QMap<QString, QString> sessionLabels(const QVector<SampleRecord> &records, const SessionRoleMap &roles);
