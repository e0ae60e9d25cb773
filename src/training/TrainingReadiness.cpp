/*
 * Finds which vocabulary classes lack active samples in TRAIN or VALIDATION sessions, and phrases
 * that as a message. Each active sample ORs its session's role bit into its class's entry. A class
 * whose bits lack 1 or 2 is listed with the missing role names.
 */
#include "training/TrainingReadiness.h"

#include "dataset/DatasetIndex.h"
#include "dataset/SessionRoles.h"

#include <QHash>

QVector<MissingCoverage> missingTrainingCoverage(const QString &datasetDir, const QVector<ClassRecord> &vocabulary)
{
    const SessionRoles roles = readSessionRoles(datasetDir);
    if (!roles.valid)
        return {};
    DatasetIndex index;
    index.refresh(datasetDir, vocabulary, false);
    QHash<QString, int> covered; // class id -> bit 1 TRAIN, bit 2 VALIDATION
    for (const SampleRecord &record : index.records()) {
        if (recordState(record) != RecordState::Active)
            continue;
        const QString role = roles.roles.value(sidecarText(record.sidecar.sessionId));
        // Any other role, such as test, or a session without a role contributes 0 and only creates
        // the entry.
        const int bit = role == QLatin1String("train") ? 1 : role == QLatin1String("validation") ? 2 : 0;
        covered[sidecarText(record.sidecar.classId)] |= bit;
    }
    QVector<MissingCoverage> missing;
    for (const ClassRecord &entry : vocabulary) {
        const int bits = covered.value(entry.id);
        QStringList roleNames;
        if (!(bits & 1))
            roleNames << QStringLiteral("TRAIN");
        if (!(bits & 2))
            roleNames << QStringLiteral("VALIDATION");
        if (!roleNames.isEmpty())
            missing.push_back({entry.name, roleNames});
    }
    return missing;
}

QString missingCoverageMessage(const QVector<MissingCoverage> &missing)
{
    if (missing.isEmpty())
        return QString();
    QStringList parts;
    for (const MissingCoverage &entry : missing)
        parts << entry.className + QStringLiteral(" in ") + entry.roles.join(QStringLiteral(" and "));
    return QStringLiteral("Before TRAIN, record every class in TRAIN and in VALIDATION sessions (independent sessions). "
                          "Missing: %1. Record them in the Recording tab with the session role set, then press TRAIN.")
        .arg(parts.join(QStringLiteral("; ")));
}
