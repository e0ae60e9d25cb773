#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QVector>

// One epoch of a CNN run as an SNX_METRIC line or the "history" of metrics.json gives it. A key that is
// missing, or not a number (an epoch: not a whole number), reads as 0.
struct MetricRow {
    int epoch = 0;
    double trainLoss = 0.0;
    double validationLoss = 0.0;
    double trainAccuracy = 0.0;
    double validationAccuracy = 0.0;
};
Q_DECLARE_METATYPE(MetricRow)

MetricRow metricRowFromJson(const QJsonObject &row);

// The "history" rows of a run's metrics.json object, in file order.
QVector<MetricRow> metricHistory(const QJsonObject &metrics);
