/*
 * Builds the time series of one metric across the archive records that match a selected record.
 * sameSource compares the capture fields. For analysis metrics, metricOf also requires the same
 * effective method and the same interval kind. Matching values are sorted by start time and turned
 * into days since the earliest one. The status line gives their count, mean and sample SD.
 */
#include "voice/VoiceTrend.h"

#include "voice/VoiceMetrics.h"
#include "voice/VoiceRecord.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

bool sameSource(const QJsonObject &a, const QJsonObject &b)
{
    // QJsonValue equality is exact, so numbers must be equal doubles; a key missing from both
    // records counts as equal, and notes are never compared.
    for (const char *key : {"subject", "stimulus", "device", "sample_rate_hz", "channels", "bits_per_sample",
                            "analysis_channel"}) {
        if (a.value(key) != b.value(key))
            return false;
    }
    return true;
}

QString methodOf(const QJsonObject &record)
{
    // Unknown method names count as the current method, so they group with current-method
    // analyses.
    return effectiveMethod(record.value("analysis").toObject().value("method").toString());
}

bool selectedInterval(const QJsonObject &record)
{
    return record.value("analysis").toObject().value("interval").toObject().value("selected").toBool();
}

// The metric of a record, when the record has it as a finite number.
bool metricOf(const QJsonObject &record, const QJsonObject &selected, const QString &key, double *value)
{
    QJsonValue stored;
    // Raw level metrics come from the basic statistics that every record carries, so unanalyzed
    // records still count for them.
    if (isRawLevelMetric(key)) {
        stored = record.value("basic").toObject().value(key);
    } else {
        // Analyses by different methods, or a selected interval against a full recording, are
        // excluded because their values are not comparable.
        if (!record.value("analysis").isObject() || methodOf(record) != methodOf(selected)
            || selectedInterval(record) != selectedInterval(selected))
            return false;
        stored = record.value("analysis").toObject().value("metrics").toObject().value(key);
    }
    // Non-finite values are written as null, so this also drops metrics the analysis could not
    // compute.
    if (!stored.isDouble() || !std::isfinite(stored.toDouble()))
        return false;
    *value = stored.toDouble();
    return true;
}

}  // namespace

VoiceTrend trendSeries(const QVector<QJsonObject> &records, const QJsonObject &selected, const QString &metricKey)
{
    VoiceTrend trend;
    const bool analysisMetric = !isRawLevelMetric(metricKey);
    std::vector<std::pair<QDateTime, double>> found;
    // For an analysis metric, a selected record without an analysis matches nothing and gets the
    // "No matching" status.
    if (!analysisMetric || selected.value("analysis").isObject()) {
        for (const QJsonObject &record : records) {
            double value = 0.0;
            const QDateTime started = recordStartedUtc(record);
            // Records with an invalid start time are skipped because they cannot be placed on the
            // time axis.
            if (started.isValid() && sameSource(record, selected) && metricOf(record, selected, metricKey, &value))
                found.emplace_back(started, value);
        }
    }
    if (found.empty()) {
        trend.status = QStringLiteral("No matching analyzed recordings");
        return trend;
    }
    // stable_sort keeps records with equal start times in their input order.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const QDateTime first = found.front().first;
    double sum = 0.0;
    for (const auto &[time, value] : found) {
        // 8.64e7 is milliseconds per day, so a record 36 hours after the earliest becomes x = 1.5.
        trend.points.x.push_back(double(first.msecsTo(time)) / 8.64e7);
        trend.points.y.push_back(value);
        sum += value;
    }
    const double n = double(found.size());
    const double mean = sum / n;
    QString sd = QStringLiteral("n/a");
    // Sample SD with n - 1, so a single point gives "n/a"; e.g. values 2 and 4 give mean 3 and SD
    // sqrt(2) = 1.41421.
    if (found.size() >= 2) {
        double spread = 0.0;
        for (double value : trend.points.y)
            spread += (value - mean) * (value - mean);
        sd = QString::number(std::sqrt(spread / (n - 1.0)), 'g', 6);
    }
    trend.status = QStringLiteral("Trend: N=%1 | Mean=%2 | SD=%3 | matching subject/device/format; notes not matched")
                       .arg(found.size())
                       .arg(QString::number(mean, 'g', 6), sd);
    // Only analysis metrics depend on method and interval kind, so only they name them in the
    // status.
    if (analysisMetric) {
        trend.status += QStringLiteral(" | ") + methodOf(selected)
                        + (selectedInterval(selected) ? QStringLiteral(" | selected intervals")
                                                      : QStringLiteral(" | full recordings"));
    }
    return trend;
}
