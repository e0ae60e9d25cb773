#pragma once

#include "dataset/SampleRecord.h"

#include <QMap>
#include <QString>

// Which role a record has for display and export: its assignment in the valid split plan, else the
// role reserved for its session, else none.
struct SplitView {
    QMap<QString, QString> planAssignments; // stem -> role of the valid plan; empty without a valid plan
    QMap<QString, QString> sessionRoles;    // session id -> reserved role
};

inline const QString kUnassigned = QStringLiteral("unassigned");
inline const QString kAutomaticRole = QStringLiteral("automatic");
inline const QString kReservedOnlyTooltip =
    QStringLiteral("Reserved session role only; final split plan is not valid yet.");

struct EffectiveSplit {
    QString role;              // train, validation, test or unassigned
    bool fromSessionRole = false; // the role is only reserved for the session (no valid plan names it)
};

// The plan's assignment; else, for an Active record, its session's reserved role; else unassigned.
EffectiveSplit effectiveSplit(const SampleRecord &record, const SplitView &view);

// The plan's assignment of the record, or unassigned.
QString planAssignment(const SampleRecord &record, const SplitView &view);

// The role reserved for the record's session, or automatic.
QString reservedSessionRole(const SampleRecord &record, const SplitView &view);
