/*
 * Decides whether TRAIN must be refused because of the dataset. The index must come from a
 * finished full verification and the role file must be valid. No Invalid record may be one the
 * trainer would read: trainerReads() sorts each record, and invalidRecordRefusal() gathers the
 * blocking ones into a single warning text.
 */
#include "training/TrainingStartCheck.h"

#include "dataset/Sidecar.h"

namespace {

bool trainerReads(const SampleRecord &record, const SessionRoles &roles, const QVector<ClassRecord> &vocabulary)
{
    if (record.sidecar.isExcluded())
        return false;
    // A record is TEST-only audio when it is marked valid, its session's role is "test" and its
    // class is in the vocabulary. Only such a record may stay Invalid without blocking, and only
    // if its sidecar does not exclude it already.
    const bool testAudioOnly = record.valid
        && roles.roles.value(sidecarText(record.sidecar.sessionId)) == QLatin1String("test")
        && findVocabularyClass(vocabulary, sidecarText(record.sidecar.classId));
    return !testAudioOnly;
}

} // namespace

QString invalidRecordRefusal(const DatasetIndex &index, const SessionRoles &roles,
                             const QVector<ClassRecord> &vocabulary)
{
    if (!index.fullVerificationDone())
        return QStringLiteral("Full WAV verification required; cancelled or unavailable.");
    if (!roles.valid)
        return QStringLiteral("Invalid session role file.");
    QStringList blocking;
    for (const SampleRecord &record : index.records()) {
        if (recordState(record) == RecordState::Invalid && trainerReads(record, roles, vocabulary))
            blocking << record.stem + QStringLiteral(": ") + record.issue;
    }
    if (blocking.isEmpty())
        return QString();
    // The count covers every blocking record, but only the first ten are listed. For example, 14
    // blocking records give "14 invalid record(s) ..." followed by ten "stem: issue" lines.
    return QStringLiteral("%1 invalid record(s) would be trained. Repair, exclude or trash them in the Dataset "
                          "tab first.\n%2")
        .arg(blocking.size())
        .arg(blocking.mid(0, 10).join(QLatin1Char('\n')));
}
