/*
 * Summarizes the dataset's sample records for the quality dialog. buildQualityReport classifies
 * each record as excluded, invalid or active, then counts repeated PCM hashes, distinct sessions
 * and flagged samples. It also collects per-sample detail lines and one sample/session line for
 * each vocabulary class. text() and detailText() format the result.
 */
#include "dataset/QualityReport.h"

#include "common/CountText.h"

#include "dataset/Sidecar.h"

#include <QHash>
#include <QSet>

QString QualityReport::text() const
{
    // The summary counters come first, followed by one line per vocabulary class.
    return QStringLiteral("Active: %1 | Excluded: %2 | Invalid: %3\nFlagged: %4 | Extra identical PCM: %5 | "
                          "Sessions: %6\n\n")
               .arg(active)
               .arg(excluded)
               .arg(invalid)
               .arg(flagged)
               .arg(extraIdenticalPcm)
               .arg(sessions)
        + classLines.join(QLatin1Char('\n'))
        + QStringLiteral("\n\nWarnings are advisory; no sample was excluded automatically. Use Show Details for "
                         "individual flags.");
}

QString QualityReport::detailText() const
{
    return detailLines.isEmpty() ? QStringLiteral("No per-sample flags.") : detailLines.join(QLatin1Char('\n'));
}

QualityReport buildQualityReport(const QVector<SampleRecord> &records, const QVector<ClassRecord> &vocabulary)
{
    QualityReport report;
    QSet<QString> hashes;
    QSet<QString> sessions;
    QHash<QString, int> samplesByClass;
    QHash<QString, QSet<QString>> sessionsByClass;
    for (const SampleRecord &record : records) {
        // Exclusion is tested before validity, so an excluded record with an issue counts only as
        // excluded.
        if (record.sidecar.isExcluded()) {
            ++report.excluded;
            continue;
        }
        if (!record.issue.isEmpty()) {
            ++report.invalid;
            report.detailLines << record.stem + QStringLiteral(": INVALID: ") + record.issue;
            continue;
        }
        ++report.active;
        const QString hash = sidecarText(record.sidecar.pcmSha256);
        // The first record with a hash is not counted; three records with the same PCM count as 2
        // extra.
        if (hashes.contains(hash))
            ++report.extraIdenticalPcm;
        hashes.insert(hash);
        const QString classId = sidecarText(record.sidecar.classId);
        const QString session = sidecarText(record.sidecar.sessionId);
        ++samplesByClass[classId];
        // Samples without a session id still count for their class but add no session.
        if (!session.isEmpty()) {
            sessions.insert(session);
            sessionsByClass[classId].insert(session);
        }
        if (!record.qualityFlags.isEmpty()) {
            ++report.flagged;
            report.detailLines << sidecarText(record.sidecar.className) + QStringLiteral(" / ")
                    + record.stem + QStringLiteral(": ") + record.qualityFlags;
        }
    }
    report.sessions = sessions.size();
    // Only vocabulary classes get a line, in vocabulary order; active samples of other class ids
    // are counted but not listed.
    for (const ClassRecord &entry : vocabulary) {
        report.classLines << QStringLiteral("%1: %2 / %3")
                                 .arg(entry.name,
                                      countText(samplesByClass.value(entry.id), QStringLiteral("sample"),
                                                QStringLiteral("samples")),
                                      countText(sessionsByClass.value(entry.id).size(), QStringLiteral("session"),
                                                QStringLiteral("sessions")));
    }
    return report;
}
