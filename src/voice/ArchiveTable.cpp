/*
 * Builds the texts of one archive table row from a stored recording's JSON and supplies the
 * table's fixed titles and hints. The cells read top-level record fields, the capture's basic RMS
 * and the metrics of the stored analysis.
 */
#include "voice/ArchiveTable.h"

#include "voice/VoiceMetrics.h"
#include "voice/VoiceRecord.h"

namespace {

QString fixed(const QJsonValue &value, int decimals)
{
    // Anything that is not a JSON number, including a missing key, prints as n/a.
    return value.isDouble() ? QString::number(value.toDouble(), 'f', decimals) : QStringLiteral("n/a");
}

}  // namespace

QStringList archiveColumnTitles()
{
    return {"Date / Time", "Subject", "Stimulus", "Rate (Hz)", "RMS (dBFS)", "F0 (Hz)", "Jitter (%)", "HNR* (dB)"};
}

QStringList archiveRowTexts(const QJsonObject &record)
{
    const QJsonObject metrics = record.value("analysis").toObject().value("metrics").toObject();
    return {recordStartedUtc(record).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            record.value("subject").toString(),
            record.value("stimulus").toString(),
            fixed(record.value("sample_rate_hz"), 0),
            fixed(record.value("basic").toObject().value("rms_dbfs"), 2),
            fixed(metrics.value("f0_mean_hz"), 2),
            fixed(metrics.value("jitter_local_percent"), 3),
            fixed(metrics.value("hnr_proxy_db"), 2)};
}

bool usesPreviousMethod(const QJsonObject &record)
{
    return record.value("analysis").toObject().value("method").toString() == kMethodPrevious;
}

QString previousMethodHint()
{
    return QStringLiteral("Previous pitch method. Select Analyze to recalculate.");
}

QString emptyArchiveText()
{
    return QStringLiteral("No recordings in ./grab.");
}
