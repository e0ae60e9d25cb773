/*
 * Reads per-epoch training rows from JSON objects, both for a single streamed metric line and for
 * the history array of a run's metrics file.
 */
#include "training/MetricRow.h"

#include <QJsonArray>

MetricRow metricRowFromJson(const QJsonObject &row)
{
    MetricRow result;
    result.epoch = row.value(QLatin1String("epoch")).toInt();
    result.trainLoss = row.value(QLatin1String("train_loss")).toDouble();
    result.validationLoss = row.value(QLatin1String("validation_loss")).toDouble();
    result.trainAccuracy = row.value(QLatin1String("train_accuracy")).toDouble();
    result.validationAccuracy = row.value(QLatin1String("validation_accuracy")).toDouble();
    return result;
}

QVector<MetricRow> metricHistory(const QJsonObject &metrics)
{
    QVector<MetricRow> rows;
    // A missing or non-array history gives no rows; an element that is not an object still adds an
    // all-zero row.
    for (const QJsonValue &row : metrics.value(QLatin1String("history")).toArray())
        rows << metricRowFromJson(row.toObject());
    return rows;
}
