#pragma once

#include "voice/VowelAnalysisResult.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

// One metric over time for the recordings that match the selected one.
struct VoiceTrend {
    VoiceSeries points;  // x = days since the earliest matching start, y = the metric; in time order
    QString status;      // "Trend: N=... | Mean=... | SD=... | ..." or "No matching analyzed recordings"
};

// Records match the selected one when subject, stimulus, device, rate, channels, bits per sample and
// analysis channel are equal; for an analysis metric they also need an analysis with the same method
// and the same interval kind (selected or full). rms_dbfs and peak_fs come from the basic statistics.
VoiceTrend trendSeries(const QVector<QJsonObject> &records, const QJsonObject &selected, const QString &metricKey);
