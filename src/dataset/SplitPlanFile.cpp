/*
 * Reads and writes the dataset's split plan file and decides whether a saved plan still fits the
 * current records. updateSplitStatus gathers the role file and the raw plan bytes. When both are
 * usable it also computes the dataset fingerprint, then calls splitStatus. splitStatus picks the
 * status text step by step and calls checkSplitPlan for a plan that exists and is readable.
 * checkSplitPlan walks the records once, using RoleConsistency to keep each session and each PCM
 * hash in a single role. It then checks that the plan names exactly the Active records and that
 * every class appears in every role.
 */
#include "dataset/SplitPlanFile.h"

#include "common/BoundedRead.h"
#include "common/Json.h"
#include "dataset/DatasetFingerprint.h"
#include "dataset/Sidecar.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QSet>

QString splitPlanPath(const QString &datasetDir)
{
    return QDir(datasetDir).filePath(QString::fromLatin1(kSplitPlanFile));
}

bool splitPlanExists(const QString &datasetDir)
{
    const QFileInfo info(splitPlanPath(datasetDir));
    // exists() follows links and is false for a dangling link, so isSymLink() is added to treat
    // any link at the path as a plan.
    return info.exists() || info.isSymLink();
}

QByteArray splitPlanJson(const SplitPlan &plan)
{
    QJsonObject assignments;
    for (auto it = plan.assignments.begin(); it != plan.assignments.end(); ++it)
        assignments.insert(it.key(), it.value());
    // The uint32 seed is stored as a JSON double, which holds every 32-bit unsigned value exactly.
    return indentedJson(QJsonObject{
        {QStringLiteral("schema"), 1},
        {QStringLiteral("fingerprint"), plan.fingerprint},
        {QStringLiteral("seed"), double(plan.seed)},
        {QStringLiteral("train_pct"), plan.targets.trainPct},
        {QStringLiteral("validation_pct"), plan.targets.validationPct},
        {QStringLiteral("test_pct"), plan.targets.testPct()},
        {QStringLiteral("created_utc"), plan.createdUtc},
        {QStringLiteral("assignments"), assignments},
    });
}

DatasetFileWrite writeSplitPlan(const QString &datasetDir, const SplitPlan &plan)
{
    return writeDatasetFile(splitPlanPath(datasetDir), splitPlanJson(plan),
                            QStringLiteral("Split plan is a symbolic link; refusing write."),
                            QStringLiteral("Dataset split saved: "));
}

SplitPlanFileRead readSplitPlanFile(const QString &datasetDir)
{
    SplitPlanFileRead read;
    const QString path = splitPlanPath(datasetDir);
    const QFileInfo info(path);
    read.exists = info.exists() || info.isSymLink();
    // A symbolic link counts as existing but is never read, so readable stays false and
    // splitStatus reports the plan as stale or invalid.
    if (!read.exists || info.isSymLink())
        return read;
    BoundedRead bytes = readFileBounded(path, kMaxSplitPlanBytes);
    read.readable = bytes.ok();
    read.bytes = std::move(bytes.bytes);
    return read;
}

namespace {

// Holds the role every session and every PCM hash has taken so far.
class RoleConsistency
{
public:
    bool accept(const QString &session, const QString &hash, const QString &role)
    {
        // The session is recorded before the hash is tested. A false result makes checkSplitPlan
        // reject the whole plan, so this partial state is never used again.
        return take(sessionRoles_, session, role) && take(hashRoles_, hash, role);
    }

private:
    static bool take(QHash<QString, QString> &roles, const QString &key, const QString &role)
    {
        // The first role seen for a key wins. For example, session s1 taken as train and later
        // offered as test returns false.
        const auto found = roles.constFind(key);
        if (found != roles.cend())
            return found.value() == role;
        roles.insert(key, role);
        return true;
    }

    QHash<QString, QString> sessionRoles_;
    QHash<QString, QString> hashRoles_;
};

bool planHeaderValid(const QJsonObject &plan, const QString &fingerprint)
{
    // An empty current fingerprint never matches, even against a plan that stores an empty
    // fingerprint.
    return plan.value(QStringLiteral("schema")).toInt() == 1
           && plan.value(QStringLiteral("fingerprint")).toString() == fingerprint && !fingerprint.isEmpty();
}

} // namespace

PlanCheck checkSplitPlan(const QByteArray &planBytes, const QString &fingerprint,
                         const QVector<ClassRecord> &vocabulary, const SessionRoleMap &roles,
                         const QVector<SampleRecord> &records)
{
    PlanCheck invalid;
    QJsonObject plan;
    if (!parseJsonObject(planBytes, &plan) || !planHeaderValid(plan, fingerprint))
        return invalid;
    // A missing or non-object assignments value becomes an empty object, which fails the size
    // check below.
    const QJsonObject assignments = plan.value(QStringLiteral("assignments")).toObject();
    PlanCheck check;
    RoleConsistency consistency;
    std::array<QSet<QString>, 3> classesOfRole;
    for (const SampleRecord &record : records) {
        const RecordState state = recordState(record);
        if (state == RecordState::Excluded)
            continue;
        // An Invalid record whose sidecar marks it excluded is skipped; any other Invalid record
        // rejects the plan. Only Active records go past the next check.
        if (state == RecordState::Invalid && !record.sidecar.isExcluded())
            return invalid;
        if (state != RecordState::Active)
            continue;
        // A stem that the plan does not name gives an empty role, whose index is -1, and the plan
        // is rejected.
        const QString role = assignments.value(record.stem).toString();
        const int roleIndex = splitRoleIndex(role);
        const QString session = sidecarText(record.sidecar.sessionId);
        const QString hash = sidecarText(record.sidecar.pcmSha256);
        const QString classId = sidecarText(record.sidecar.classId);
        if (roleIndex < 0 || session.isEmpty() || hash.isEmpty() || !findVocabularyClass(vocabulary, classId))
            return invalid;
        const auto reserved = roles.constFind(session);
        // A reserved session must carry its reserved role. Records sharing a session or a PCM hash
        // must share a role: two records with the same hash, one train and one validation, reject
        // the plan.
        if ((reserved != roles.cend() && reserved.value() != role) || !consistency.accept(session, hash, role))
            return invalid;
        check.assignments.insert(record.stem, role);
        ++check.roleCounts[roleIndex];
        classesOfRole[roleIndex].insert(classId);
    }
    // Every Active stem was found in assignments, so equal sizes mean the plan holds no extra
    // stems. For example, a plan with 10 stems and 9 Active records is rejected.
    if (check.assignments.isEmpty() || check.assignments.size() != assignments.size())
        return invalid;
    // Every vocabulary class must appear at least once in train, validation and test. A class that
    // is missing from test alone rejects the plan.
    for (const ClassRecord &entry : vocabulary) {
        for (const QSet<QString> &classes : classesOfRole) {
            if (!classes.contains(entry.id))
                return invalid;
        }
    }
    check.valid = true;
    return check;
}

SplitStatus splitStatus(const SplitStatusInputs &inputs, const QVector<SampleRecord> &records)
{
    SplitStatus status;
    // This default text is what is shown when there is no dataset directory.
    status.text = QStringLiteral("Split: not assigned. Use Quality report, then Prepare split.");
    if (!inputs.hasDatasetDir)
        return status;
    if (!inputs.roles.valid) {
        status.text = QStringLiteral("Split: invalid session_roles.json; repair before splitting.");
        return status;
    }
    status.rolesValid = true;
    status.loadedRoles = inputs.roles.roles;
    if (!status.loadedRoles.isEmpty())
        status.text += QStringLiteral(" | %1 reserved session(s); not a final split.").arg(status.loadedRoles.size());
    if (!inputs.plan.exists)
        return status;
    // An unreadable plan (a link, a file that is too large or cannot be opened) gets a default
    // PlanCheck, which is invalid.
    const PlanCheck check = inputs.plan.readable ? checkSplitPlan(inputs.plan.bytes, inputs.fingerprint,
                                                                  inputs.vocabulary, status.loadedRoles, records)
                                                 : PlanCheck();
    if (!check.valid) {
        status.text = QStringLiteral(
            "Split: stale or invalid plan. Review dataset and prepare a new split explicitly.");
        return status;
    }
    status.planAssignments = check.assignments;
    // The roleCounts indices follow splitRoleNames: 0 is train, 1 validation and 2 test.
    status.text = QStringLiteral("Split: valid snapshot | train %1 | validation %2 | test %3%4")
                      .arg(check.roleCounts[0])
                      .arg(check.roleCounts[1])
                      .arg(check.roleCounts[2])
                      .arg(inputs.fullVerificationDone ? QStringLiteral(" | WAV verified")
                                                       : QStringLiteral(" | verify WAV before training"));
    return status;
}

SplitStatus updateSplitStatus(const QString &datasetDir, const QVector<ClassRecord> &vocabulary,
                              const QVector<SampleRecord> &records, bool fullVerificationDone)
{
    SplitStatusInputs inputs;
    inputs.hasDatasetDir = !datasetDir.isEmpty();
    inputs.vocabulary = vocabulary;
    inputs.fullVerificationDone = fullVerificationDone;
    if (inputs.hasDatasetDir) {
        inputs.roles = readSessionRoles(datasetDir);
        inputs.plan = readSplitPlanFile(datasetDir);
    }
    // The fingerprint depends on the roles and is needed only when checkSplitPlan will run.
    // Otherwise it stays empty.
    if (inputs.roles.valid && inputs.plan.readable)
        inputs.fingerprint = datasetFingerprint(vocabulary, inputs.roles.roles, records);
    return splitStatus(inputs, records);
}
