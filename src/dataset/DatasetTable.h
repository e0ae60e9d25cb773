#pragma once

#include "dataset/EffectiveSplit.h"
#include "dataset/SampleRecord.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// What the dataset table, its filters, the summary line and the details pane show, as plain values.

// The 13 column titles in order.
const QStringList &datasetTableHeaders();

// Name of the class in the vocabulary, else the sidecar's class_name, else "--".
QString recordClassName(const SampleRecord &record, const QVector<ClassRecord> &vocabulary);

// A linear level as dBFS with one decimal ("-12.3 dBFS"), "-inf dBFS" for 0 or less, "--" when absent.
QString levelDbfsText(std::optional<double> linear);

// integrity, then " | duplicate PCM hash" for a duplicate, then " | " + issue when there is one.
QString recordIntegrityText(const SampleRecord &record);

// One table row: the 13 cell texts in column order, and the Split cell's tooltip (empty unless the split
// is only a reserved session role). Numeric cells hold the number's shortest text, empty when absent.
struct DatasetRow {
    QStringList cells;
    QString splitTooltip;
};

DatasetRow datasetRow(const SampleRecord &record, const QVector<ClassRecord> &vocabulary, const SplitView &view);

// The filters above the table. Empty class and session ids list every record.
struct RecordFilter {
    QString classId;
    QString sessionId;
    QString state = QStringLiteral("All states");  // or "Active", "Excluded", "Invalid"
    QString split = QStringLiteral("All splits");  // or train, validation, test, unassigned
    QString source = QStringLiteral("All sources"); // or "Recorded", "Synthesized"
};

bool recordPassesFilter(const SampleRecord &record, const RecordFilter &filter, const SplitView &view);

// The record counts of the summary line.
struct DatasetCounts {
    int total = 0;
    int active = 0;
    int excluded = 0;
    int invalid = 0;
    QHash<QString, int> activeByClass; // class id -> Active records
};

DatasetCounts datasetCounts(const QVector<SampleRecord> &records);

// "Total … | Active … | Excluded … | Invalid … | Visible … | Full verification (not) completed" and the
// Active count of every vocabulary class on the second line.
QString datasetSummaryText(const QVector<SampleRecord> &records, int visible, bool fullVerificationDone,
                           const QVector<ClassRecord> &vocabulary);

// The details pane of a selected record.
QString recordDetailsText(const SampleRecord &record, const SplitView &view);
