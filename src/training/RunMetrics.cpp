/*
 * Loads the parts of a CNN run's metrics file the program uses, refusing symbolic links and
 * oversized or non-object files before parsing.
 */
#include "training/RunMetrics.h"

#include "common/AtomicFile.h"
#include "common/BoundedRead.h"
#include "common/Json.h"

#include <QDir>
#include <QJsonArray>

namespace {

// The records of a class array that writes back unchanged; none for anything the records cannot hold.
std::optional<QVector<ClassRecord>> exactClassRecords(const QJsonValue &value)
{
    const QVector<ClassRecord> records = classRecordsFromJson(value.toArray());
    // Round-trip check: a value that is not an array, or records that change when written back (an
    // extra key, an unknown type), leave classes empty.
    if (!value.isArray() || classRecordsToJson(records) != value.toArray())
        return std::nullopt;
    return records;
}

} // namespace

RunMetrics runMetricsFromJson(const QJsonObject &metrics)
{
    const QJsonObject config = metrics.value(QLatin1String("config")).toObject();
    RunMetrics result;
    result.architecture = config.value(QLatin1String("architecture")).toString();
    result.featureManifest = config.value(QLatin1String("feature_manifest")).toString();
    result.classes = exactClassRecords(config.value(QLatin1String("classes")));
    result.history = metricHistory(metrics);
    // A missing best object reads as an all-zero row.
    result.best = metricRowFromJson(metrics.value(QLatin1String("best")).toObject());
    return result;
}

std::optional<RunMetrics> readRunMetrics(const QString &runDir)
{
    const QString path = QDir(runDir).filePath(QStringLiteral("metrics.json"));
    if (isSymbolicLink(runDir) || isSymbolicLink(path))
        return std::nullopt;
    const BoundedRead read = readFileBounded(path, kMaxRunMetricsBytes);
    QJsonObject metrics;
    if (!read.ok() || !parseJsonObject(read.bytes, &metrics))
        return std::nullopt;
    return runMetricsFromJson(metrics);
}
