#pragma once

#include "dataset/SampleRecord.h"
#include "dataset/SessionRoles.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The two confirmed flows that change session roles by hand: "Session role..." of the Dataset tab and
// "Use existing as TRAIN..." of guided recording. Each step returns its text; the caller shows it under
// the step's title, asks, and writes the roles with writeSessionRoles.

// --- Session role... (titled "Session role") ---

// Before the dialog: a completed full verification and a valid role file.
QString sessionRolePrecondition(bool fullVerificationDone, bool rolesValid);

struct RoleSessionSelection {
    QStringList sessions;  // sorted, each once
    QString warning;       // an Invalid or session-less record among the selected ones
    QString information;   // nothing selected
};

// The sessions of the non-excluded records that pass the session filter (empty: every session).
RoleSessionSelection selectRoleSessions(const QVector<SampleRecord> &records, const QString &sessionFilter);

inline const QString kClearRoleChoice = QStringLiteral("automatic (clear role)");

// train, validation, test and "automatic (clear role)", and the label of the list.
QStringList sessionRoleChoices();
QString sessionRoleChoiceLabel(int sessionCount);

// Live feedback samples stay in TRAIN: the warning for the first selected session that holds one when
// the choice is not train; empty otherwise.
QString liveFeedbackWarning(const QVector<SampleRecord> &records, const QStringList &sessions,
                            const QString &choice);

QString sessionRoleQuestion(int sessionCount, const QString &choice, bool filterSet, bool planExists);

// The loaded roles with the selected sessions set to the choice, or removed for "automatic".
SessionRoleMap withSessionRole(SessionRoleMap roles, const QStringList &sessions, const QString &choice);

// --- Use existing as TRAIN... (titled "Existing recordings") ---

inline const QString kExistingRecordingsTitle = QStringLiteral("Existing recordings");

// Before looking at the records: no split plan, a completed verification of the current dataset with
// valid roles. Empty when the flow may go on.
QString adoptTrainPrecondition(bool planExists, bool verifiedCurrentIndex, bool rolesValid);

struct UnassignedSessions {
    QStringList sessions; // non-excluded sessions without a role, sorted
    int sampleCount = 0;  // their non-excluded records
    QString warning;
};

UnassignedSessions collectUnassignedSessions(const QVector<SampleRecord> &records, const SessionRoleMap &roles);

QString adoptTrainQuestion(const UnassignedSessions &unassigned);

// After Yes: the roles as re-read now must still be the loaded ones and no plan may have appeared.
QString adoptTrainConflict(const SessionRoles &rolesNow, const SessionRoleMap &loadedRoles, bool planExists);

// The roles with every unassigned session reserved for train.
SessionRoleMap withTrainSessions(SessionRoleMap roles, const QStringList &sessions);
