/*
 * Maps a record to its state and display texts, and looks up vocabulary entries by id; a non-empty
 * issue decides Invalid before the sidecar's exclusion is consulted.
 */
#include "dataset/SampleRecord.h"

#include "dataset/Sidecar.h"

RecordState recordState(const SampleRecord &record)
{
    if (!record.issue.isEmpty())
        return RecordState::Invalid;
    return record.sidecar.isExcluded() ? RecordState::Excluded : RecordState::Active;
}

QString recordStateText(RecordState state)
{
    switch (state) {
    case RecordState::Active:
        return QStringLiteral("Active");
    case RecordState::Excluded:
        return QStringLiteral("Excluded");
    case RecordState::Invalid:
        // Invalid breaks out of the switch, so the return after it also covers any value outside
        // the enum.
        break;
    }
    return QStringLiteral("Invalid");
}

const ClassRecord *findVocabularyClass(const QVector<ClassRecord> &vocabulary, const QString &classId)
{
    // A linear search that returns the first match, so with duplicate ids the earlier entry wins;
    // the pointer stays usable only while the vector is unchanged.
    for (const ClassRecord &entry : vocabulary) {
        if (entry.id == classId)
            return &entry;
    }
    return nullptr;
}

QString integrityText(Integrity integrity)
{
    switch (integrity) {
    case Integrity::Ok:
        return QStringLiteral("OK");
    case Integrity::Failed:
        return QStringLiteral("FAILED");
    case Integrity::NotChecked:
        break;
    }
    return QStringLiteral("Not checked");
}
