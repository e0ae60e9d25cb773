/*
 * Reopens a stale split plan and, when the only change is new Active samples in sessions reserved
 * for TRAIN, returns the plan with those samples assigned to train and bound to the current
 * fingerprint. pendingPlanUpdate first checks the status and reads the plan file. It then hands
 * the file's bytes to planWithNewTrainSamples. That function rebuilds the plan, adds each new stem
 * as train, and proves nothing else moved: it recomputes the fingerprint the plan was saved with
 * and re-checks the result against the current data.
 */
#include "dataset/SplitPlanUpdate.h"

#include "common/Json.h"
#include "dataset/DatasetFingerprint.h"
#include "dataset/Sidecar.h"

#include <QJsonObject>
#include <QSet>

std::optional<SplitPlan> planWithNewTrainSamples(const QByteArray &planBytes, const QString &fingerprint,
                                                 const QVector<ClassRecord> &vocabulary, const SessionRoleMap &roles,
                                                 const QVector<SampleRecord> &records)
{
    QJsonObject stored;
    // Unparsable bytes or any schema other than 1 give nullopt, so no partly read plan is ever
    // returned.
    if (!parseJsonObject(planBytes, &stored) || stored.value(QStringLiteral("schema")).toInt() != 1)
        return std::nullopt;
    SplitPlan plan;
    plan.fingerprint = fingerprint;
    // The seed is stored as a JSON number, so it is read as a double and truncated to 32 bits.
    plan.seed = std::uint32_t(stored.value(QStringLiteral("seed")).toDouble());
    // A missing percentage keeps the SplitTargets default (70 train, 15 validation).
    plan.targets.trainPct = stored.value(QStringLiteral("train_pct")).toInt(plan.targets.trainPct);
    plan.targets.validationPct = stored.value(QStringLiteral("validation_pct")).toInt(plan.targets.validationPct);
    plan.createdUtc = stored.value(QStringLiteral("created_utc")).toString();
    const QJsonObject assignments = stored.value(QStringLiteral("assignments")).toObject();
    for (auto it = assignments.begin(); it != assignments.end(); ++it)
        plan.assignments.insert(it.key(), it.value().toString());
    // Everything but the new samples must be exactly as the plan saw it: same records, same reserved roles.
    QVector<SampleRecord> previous;
    QSet<QString> previousSessions;
    QSet<QString> newSessions;
    for (const SampleRecord &record : records) {
        const QString session = sidecarText(record.sidecar.sessionId);
        // Records that are not Active, or that the plan already names, rebuild the dataset the
        // plan saw; this keeps excluded and invalid records in the fingerprint recomputed below.
        if (recordState(record) != RecordState::Active || plan.assignments.contains(record.stem)) {
            previous << record;
            previousSessions.insert(session);
            continue;
        }
        // A new sample in a session whose role is anything but train, including no role at all, is
        // a change this update cannot absorb.
        if (roles.value(session) != QLatin1String("train"))
            return std::nullopt;
        plan.assignments.insert(record.stem, QStringLiteral("train"));
        newSessions.insert(session);
    }
    // Sessions seen only among new samples did not exist when the plan was saved, so their roles
    // are dropped before fingerprinting. A session that also has previous records keeps its role.
    SessionRoleMap previousRoles = roles;
    for (const QString &session : newSessions)
        if (!previousSessions.contains(session))
            previousRoles.remove(session);
    // All three must hold: something was added, the rebuilt old dataset has the stored
    // fingerprint, and the updated plan passes the full check against every current record.
    if (newSessions.isEmpty()
        || datasetFingerprint(vocabulary, previousRoles, previous) != stored.value(QStringLiteral("fingerprint")).toString()
        || !checkSplitPlan(splitPlanJson(plan), fingerprint, vocabulary, roles, records).valid)
        return std::nullopt;
    return plan;
}

std::optional<SplitPlan> pendingPlanUpdate(const QString &datasetDir, const QVector<ClassRecord> &vocabulary,
                                           const QVector<SampleRecord> &records, const SplitStatus &status)
{
    // A non-empty planAssignments means the status already holds a valid plan, so there is nothing
    // to update.
    if (datasetDir.isEmpty() || !status.rolesValid || !status.planAssignments.isEmpty())
        return std::nullopt;
    const SplitPlanFileRead plan = readSplitPlanFile(datasetDir);
    if (!plan.readable)
        return std::nullopt;
    // The fingerprint covers all current records, so the updated plan matches the dataset as it
    // stands now.
    return planWithNewTrainSamples(plan.bytes, datasetFingerprint(vocabulary, status.loadedRoles, records), vocabulary,
                                   status.loadedRoles, records);
}

QString planUpdateOfferText(const SplitStatus &status)
{
    return status.text + QStringLiteral(" Only new TRAIN samples were added since it was saved: Update split adds them to "
                                        "TRAIN and keeps every other assignment.");
}
