/*
 * Turns sample records into the strings the dataset view shows: row cells, filter decisions,
 * summary counts and the details pane. Sidecar fields are read through sidecarText or their
 * optional numbers. Split columns and the split filter both go through effectiveSplit with the
 * caller's SplitView, so table and filter agree on a record's role. recordState drives both the
 * State cell and the counts.
 */
#include "dataset/DatasetTable.h"

#include "common/Json.h"
#include "dataset/Sidecar.h"

#include <cmath>

const QStringList &datasetTableHeaders()
{
    // Built once; its order must match the cell order in datasetRow.
    static const QStringList headers = {
        QStringLiteral("Class"),   QStringLiteral("Session"),  QStringLiteral("Duration (s)"),
        QStringLiteral("Hz"),      QStringLiteral("Ch"),       QStringLiteral("RMS dBFS"),
        QStringLiteral("Peak dBFS"), QStringLiteral("Clipped"), QStringLiteral("Split"),
        QStringLiteral("State"),   QStringLiteral("Integrity"), QStringLiteral("UTC"),
        QStringLiteral("Sample ID")};
    return headers;
}

QString recordClassName(const SampleRecord &record, const QVector<ClassRecord> &vocabulary)
{
    // The vocabulary name, looked up by the sidecar's class id, wins over the class_name stored in
    // the sidecar.
    if (const ClassRecord *entry = findVocabularyClass(vocabulary, sidecarText(record.sidecar.classId)))
        return entry->name;
    const QString stored = sidecarText(record.sidecar.className);
    return stored.isEmpty() ? QStringLiteral("--") : stored;
}

namespace {

// A sidecar number as the table shows it; empty when the sidecar has none.
template <typename T>
QString numberText(const std::optional<T> &value)
{
    // Uses QString::number's default 'g' format with six significant digits: 16000 gives "16000",
    // 2.0 gives "2", and 1.234567 gives "1.23457".
    return value ? QString::number(double(*value)) : QString();
}

} // namespace

QString levelDbfsText(std::optional<double> linear)
{
    if (!linear)
        return QStringLiteral("--");
    // log10 is undefined at zero or below, so silence and negative values are caught before the
    // formula.
    if (*linear <= 0.0)
        return QStringLiteral("-inf dBFS");
    // Example: 0.5 gives 20·log10(0.5) ≈ -6.02, shown as "-6.0 dBFS"; 1.0 gives "0.0 dBFS".
    return QString::number(20.0 * std::log10(*linear), 'f', 1) + QStringLiteral(" dBFS");
}

QString recordIntegrityText(const SampleRecord &record)
{
    QString text = integrityText(record.integrity);
    if (record.duplicatePcm)
        text += QStringLiteral(" | duplicate PCM hash");
    if (!record.issue.isEmpty())
        text += QStringLiteral(" | ") + record.issue;
    return text;
}

DatasetRow datasetRow(const SampleRecord &record, const QVector<ClassRecord> &vocabulary, const SplitView &view)
{
    // Computed once, then used for both the Split cell and the decision on its tooltip.
    const EffectiveSplit split = effectiveSplit(record, view);
    DatasetRow row;
    row.cells = QStringList{recordClassName(record, vocabulary),
                            sidecarText(record.sidecar.sessionId),
                            numberText(record.sidecar.durationS),
                            numberText(record.sidecar.sampleRate),
                            numberText(record.sidecar.channels),
                            levelDbfsText(record.sidecar.rmsLinear),
                            levelDbfsText(record.sidecar.peakLinear),
                            numberText(record.sidecar.clippedSamples),
                            split.role,
                            recordStateText(recordState(record)),
                            recordIntegrityText(record),
                            sidecarText(record.sidecar.utc),
                            record.stem};
    if (split.fromSessionRole)
        row.splitTooltip = kReservedOnlyTooltip;
    return row;
}

bool recordPassesFilter(const SampleRecord &record, const RecordFilter &filter, const SplitView &view)
{
    // All conditions must hold, and each passes on its "all" value. The source clause compares two
    // bools: "Synthesized" keeps synthesis records, while any other non-"All" value, such as
    // "Recorded", keeps the rest.
    return (filter.classId.isEmpty() || filter.classId == sidecarText(record.sidecar.classId))
        && (filter.sessionId.isEmpty() || filter.sessionId == sidecarText(record.sidecar.sessionId))
        && (filter.state == QLatin1String("All states") || filter.state == recordStateText(recordState(record)))
        && (filter.split == QLatin1String("All splits") || filter.split == effectiveSplit(record, view).role)
        && (filter.source == QLatin1String("All sources")
            || (filter.source == QLatin1String("Synthesized"))
                   == (record.sidecar.source == SampleSource::Synthesis));
}

DatasetCounts datasetCounts(const QVector<SampleRecord> &records)
{
    DatasetCounts counts;
    counts.total = records.size();
    for (const SampleRecord &record : records) {
        switch (recordState(record)) {
        case RecordState::Active:
            ++counts.active;
            // Keyed by the sidecar's class id as stored, which may be empty or absent from the
            // vocabulary.
            ++counts.activeByClass[sidecarText(record.sidecar.classId)];
            break;
        case RecordState::Excluded:
            ++counts.excluded;
            break;
        case RecordState::Invalid:
            ++counts.invalid;
            break;
        }
    }
    return counts;
}

QString datasetSummaryText(const QVector<SampleRecord> &records, int visible, bool fullVerificationDone,
                           const QVector<ClassRecord> &vocabulary)
{
    const DatasetCounts counts = datasetCounts(records);
    QStringList classes;
    for (const ClassRecord &entry : vocabulary)
        classes << QStringLiteral("%1:%2").arg(entry.name, QString::number(counts.activeByClass.value(entry.id)));
    // After five single calls, the final two-string arg fills %6 and %7 together.
    return QStringLiteral("Total %1 | Active %2 | Excluded %3 | Invalid %4 | Visible %5 | %6\n%7")
        .arg(counts.total)
        .arg(counts.active)
        .arg(counts.excluded)
        .arg(counts.invalid)
        .arg(visible)
        .arg(fullVerificationDone ? QStringLiteral("Full verification completed")
                                  : QStringLiteral("Full verification not completed"),
             classes.join(QStringLiteral("  ")));
}

QString recordDetailsText(const SampleRecord &record, const SplitView &view)
{
    // An empty flags string reads the same for a clean record and an unchecked one, hence the
    // combined placeholder.
    const QString flags = record.qualityFlags.isEmpty() ? QStringLiteral("No flags or not checked")
                                                        : record.qualityFlags;
    // Shows the plan assignment and the reserved session role separately, unlike the table's
    // single effective split, followed by the whole sidecar as indented JSON.
    return record.wavPath + QLatin1Char('\n') + integrityText(record.integrity) + QLatin1Char(' ') + record.issue
        + QStringLiteral("\nQuality: ") + flags + QStringLiteral("\nEffective split: ")
        + planAssignment(record, view) + QStringLiteral(" | Reserved session role: ")
        + reservedSessionRole(record, view) + QLatin1Char('\n')
        + QString::fromUtf8(indentedJson(record.sidecar.toJson()));
}
