#pragma once

#include <QString>
#include <QVector>

// Names of the analysis methods written with every result.
inline const QString kMethodCycleTemplate = QStringLiteral("cycle-template-v2");
inline const QString kMethodCycleTemplateAmbient = QStringLiteral("cycle-template-v2-ambient-v1");
inline const QString kMethodPrevious = QStringLiteral("cycle-template-v1");

// The method a stored result counts as: names outside the three known ones count as the current method.
QString effectiveMethod(const QString &method);

struct VoiceMetric {
    QString key;   // JSON key in the metrics block
    QString label; // display label
};

// The metrics in display order: the 14 analysis metrics, then rms_dbfs and peak_fs.
const QVector<VoiceMetric> &voiceMetrics();

// True for rms_dbfs and peak_fs, which a record's basic statistics carry without an analysis.
bool isRawLevelMetric(const QString &key);
