#pragma once

#include "dataset/DatasetFileWrite.h"
#include "dataset/SampleRecord.h"
#include "dataset/SessionRoles.h"
#include "dataset/SplitPlanner.h"
#include "project/Vocabulary.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

// split_plan.json in the dataset directory: a confirmed split of every Active sample, bound to the
// dataset fingerprint at the time of saving. It is never updated; any change to the dataset makes it
// stale, and a stale or broken plan is reported and ignored, never deleted.

inline constexpr char kSplitPlanFile[] = "split_plan.json";
inline constexpr qint64 kMaxSplitPlanBytes = 32 * 1024 * 1024;

// Sample stem -> role name.
using PlanAssignments = QMap<QString, QString>;

struct SplitPlan {
    QString fingerprint;
    std::uint32_t seed = 0;
    SplitTargets targets;
    QString createdUtc;
    PlanAssignments assignments;
};

QString splitPlanPath(const QString &datasetDir);

// True when something is at the plan's place, a dangling symbolic link included.
bool splitPlanExists(const QString &datasetDir);

// The file form: indented, sorted keys, schema 1.
QByteArray splitPlanJson(const SplitPlan &plan);

// Writes the plan atomically, refusing a symbolic link at its place; a warning is shown titled "Split".
DatasetFileWrite writeSplitPlan(const QString &datasetDir, const SplitPlan &plan);

// What was found at the plan's place.
struct SplitPlanFileRead {
    bool exists = false;
    bool readable = false; // not a symbolic link, opened, at most 32 MiB
    QByteArray bytes;
};

SplitPlanFileRead readSplitPlanFile(const QString &datasetDir);

// The assignments of a plan that still describes the records, or invalid. The plan must parse, have
// schema 1 and the current fingerprint; every non-excluded record must be Active, assigned to one of
// the three roles, have a session, a PCM hash and a vocabulary class, and agree with its session's
// reserved role; sessions and identical PCM must share their role; the plan must name exactly the
// Active records, at least one; and every vocabulary class must occur in every role.
struct PlanCheck {
    bool valid = false;
    PlanAssignments assignments;
    std::array<int, 3> roleCounts{};
};

PlanCheck checkSplitPlan(const QByteArray &planBytes, const QString &fingerprint,
                         const QVector<ClassRecord> &vocabulary, const SessionRoleMap &roles,
                         const QVector<SampleRecord> &records);

// The split state shown in the Dataset tab, with what the other flows need from it.
struct SplitStatus {
    bool rolesValid = false;
    SessionRoleMap loadedRoles;
    PlanAssignments planAssignments; // empty without a valid plan
    QString text;
};

struct SplitStatusInputs {
    bool hasDatasetDir = false;
    SessionRoles roles;
    SplitPlanFileRead plan;
    QString fingerprint; // of the dataset with these roles
    QVector<ClassRecord> vocabulary;
    bool fullVerificationDone = false;
};

SplitStatus splitStatus(const SplitStatusInputs &inputs, const QVector<SampleRecord> &records);

// Reads the roles and the plan of the directory, computes the fingerprint and returns the status.
SplitStatus updateSplitStatus(const QString &datasetDir, const QVector<ClassRecord> &vocabulary,
                              const QVector<SampleRecord> &records, bool fullVerificationDone);
