// Any byte string as a session_roles.json and a split_plan.json (split at the first NUL byte) over a fixed
// dataset: five sessions of two classes, where sessions 3 and 4 share one recording, and an excluded sample.
// The roles parser and the plan check must never crash; accepted roles must hold only the three role
// names under non-empty sessions, and an accepted plan must keep every rule, checked here pair by pair.
#include "dataset/SplitPlanFile.h"

#include "common/Json.h"

#include <QJsonObject>

#include <cstdlib>

namespace {

const QString kFingerprint(64, QLatin1Char('f'));
const QVector<ClassRecord> kVocabulary = {{"class-a", "A", snx::ClassType::Command}, {"class-b", "B", snx::ClassType::Background}};

SampleRecord record(const QString &stem, const QString &session, const QString &classId, const QString &hash,
                    bool excluded = false)
{
    SampleRecord r;
    r.stem = stem;
    r.valid = true;
    r.sidecar = Sidecar::fromJson(
        {{"session_id", session}, {"class_id", classId}, {"pcm_sha256", hash}, {"excluded", excluded}});
    return r;
}

QVector<SampleRecord> dataset()
{
    QVector<SampleRecord> records;
    for (int s = 0; s < 5; ++s) {
        const QString session = QString::number(s);
        records << record(session + "-a", session, "class-a", "hash-" + session + "-a")
                << record(session + "-b", session, "class-b", s == 4 ? "hash-3-b" : "hash-" + session + "-b");
    }
    records << record("x", "0", "class-a", "hash-x", true);
    return records;
}

void checkRoles(const SessionRoles &roles)
{
    for (auto it = roles.roles.begin(); it != roles.roles.end(); ++it) {
        if (it.key().isEmpty() || splitRoleIndex(it.value()) < 0)
            std::abort();
    }
}

// Every rule of a valid plan, from the plan's own bytes.
void checkAcceptedPlan(const QByteArray &bytes, const SessionRoleMap &roles, const QVector<SampleRecord> &records)
{
    QJsonObject plan;
    if (!parseJsonObject(bytes, &plan) || plan.value("schema").toInt() != 1
        || plan.value("fingerprint").toString() != kFingerprint)
        std::abort();
    const QJsonObject assignments = plan.value("assignments").toObject();
    if (assignments.size() != records.size() - 1)
        std::abort();
    for (const SampleRecord &a : records) {
        if (a.sidecar.isExcluded())
            continue;
        const QString role = assignments.value(a.stem).toString();
        const QString session = sidecarText(a.sidecar.sessionId);
        if (splitRoleIndex(role) < 0 || (roles.contains(session) && roles.value(session) != role))
            std::abort();
        for (const SampleRecord &b : records) {
            const bool together = b.sidecar.sessionId == a.sidecar.sessionId
                                  || b.sidecar.pcmSha256 == a.sidecar.pcmSha256;
            if (!b.sidecar.isExcluded() && together && assignments.value(b.stem).toString() != role)
                std::abort();
        }
    }
    for (const QString &role : splitRoleNames()) {
        for (const ClassRecord &entry : kVocabulary) {
            bool found = false;
            for (const SampleRecord &r : records)
                found |= !r.sidecar.isExcluded() && r.sidecar.classId == entry.id
                         && assignments.value(r.stem) == role;
            if (!found)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QVector<SampleRecord> records = dataset();
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int split = input.indexOf('\0');
    const SessionRoles roles = parseSessionRoles(split < 0 ? input : input.left(split));
    checkRoles(roles);
    const QByteArray planBytes = split < 0 ? QByteArray() : input.mid(split + 1);

    SplitStatusInputs inputs;
    inputs.hasDatasetDir = true;
    inputs.roles = roles;
    inputs.plan = {true, true, planBytes};
    inputs.fingerprint = kFingerprint;
    inputs.vocabulary = kVocabulary;
    const SplitStatus status = splitStatus(inputs, records);
    if (!status.planAssignments.isEmpty()) {
        if (!status.text.startsWith("Split: valid snapshot | "))
            std::abort();
        checkAcceptedPlan(planBytes, roles.roles, records);
    }
    return 0;
}
