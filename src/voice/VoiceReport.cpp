/*
 * Turns one archive record into the plain-text report shown for it. The capture section comes
 * first, with the device, format, notes and basic statistics, followed by a warning if the full
 * recording clipped. The analysis section comes next. It gives only a note for Ambient recordings
 * or records without an analysis. Otherwise it prints the method, the analyzed interval, any
 * Ambient tones removed and every metric in voiceMetrics order. Missing or null numbers print as
 * "n/a" in both number formats, so incomplete records still give a full report.
 */
#include "voice/VoiceReport.h"

#include "voice/ArchiveTable.h"
#include "voice/IntervalAnalysis.h"
#include "voice/VoiceMetrics.h"
#include "voice/VoiceRecord.h"

#include <QJsonArray>

namespace {

// Fixed decimals for the capture fields, unlike metricText's significant digits; a null, missing
// or non-numeric value prints "n/a".
QString number(const QJsonValue &value, int decimals)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'f', decimals) : QStringLiteral("n/a");
}

QString captureSection(const QJsonObject &record)
{
    const QJsonObject basic = record.value("basic").toObject();
    // Split into two arg calls: the first fills %1 to %9, and the second fills the remaining
    // lowest placeholders %10 to %12; an invalid start time prints as an empty string.
    return QStringLiteral("%1 | %2 | %3\nDevice: %4 | %5 Hz | %6 ch | analysis CH1\nNotes: %7\n"
                          "Duration: %8 s | RMS: %9 dBFS | Peak: %10 FS | DC: %11 FS | Clipped: %12 %\n")
        .arg(recordStartedUtc(record).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             record.value("subject").toString(), record.value("stimulus").toString(),
             record.value("device").toString(), number(record.value("sample_rate_hz"), 0),
             number(record.value("channels"), 0), record.value("notes").toString(),
             number(basic.value("duration_s"), 3), number(basic.value("rms_dbfs"), 2))
        .arg(number(basic.value("peak_fs"), 4), number(basic.value("dc_fs"), 6),
             number(basic.value("clipped_percent"), 3));
}

QString intervalSection(const QJsonObject &analysis)
{
    const QJsonObject interval = analysis.value("interval").toObject();
    const QJsonObject basic = interval.value("basic").toObject();
    QString text;
    // A missing or false "selected" means the analysis covered the whole recording, so no interval
    // times are printed.
    if (interval.value("selected").toBool()) {
        text += QStringLiteral("Analyzed interval: %1 to %2 | raw RMS %3 dBFS | peak %4 FS | clipped %5 %\n")
                    .arg(intervalSecondsText(interval.value("start_s").toDouble()),
                         intervalSecondsText(interval.value("end_s").toDouble()), number(basic.value("rms_dbfs"), 2),
                         number(basic.value("peak_fs"), 4), number(basic.value("clipped_percent"), 3));
    } else {
        text += QStringLiteral("Analyzed interval: full recording\n");
    }
    // When the interval has no basic block, clipped_percent reads as 0 and no warning is added
    // here; clipping in the full recording is reported separately by voiceReportText.
    if (basic.value("clipped_percent").toDouble() > 0.0)
        text += QStringLiteral("WARNING: clipping within the analyzed interval.\n");
    return text;
}

QString ambientSection(const QJsonObject &analysis)
{
    // Analyses without an "ambient" entry get no Ambient lines at all, not even the reference
    // name.
    if (!analysis.contains("ambient"))
        return QString();
    const QJsonObject ambient = analysis.value("ambient").toObject();
    QString text = QStringLiteral("Ambient reference: ") + ambient.value("reference_file").toString() + QLatin1Char('\n');
    const QJsonArray tones = ambient.value("tones").toArray();
    // The reference file is still named when it gave no stable tone.
    if (tones.isEmpty())
        return text + QStringLiteral("No stable tone found in the Ambient reference.\n");
    for (const QJsonValue &value : tones) {
        const QJsonObject tone = value.toObject();
        // Frequencies use two decimals, while peak and removed RMS use metricText's six
        // significant digits because they can be very small.
        text += QStringLiteral("Ambient %1 Hz | match %2 Hz | reference peak %3 FS | removed RMS %4 FS\n")
                    .arg(number(tone.value("frequency_hz"), 2), number(tone.value("matched_hz"), 2),
                         metricText(tone.value("reference_peak_fs")), metricText(tone.value("removed_rms_fs")));
    }
    return text;
}

QString metricsSection(const QJsonObject &analysis)
{
    const QJsonObject metrics = analysis.value("metrics").toObject();
    QString text = QStringLiteral("Research estimates (not clinical measurements)\n");
    // rms_dbfs and peak_fs come from the analysis metrics block here, not from the record's basic
    // statistics; keys missing from the block print "n/a".
    for (const VoiceMetric &metric : voiceMetrics())
        text += QStringLiteral("%1 : %2\n").arg(metric.label, metricText(metrics.value(metric.key)));
    text += QStringLiteral("Blocks: %1/%2 | Cycles: %3 | Pairs: %4 | Welch frames: %5\n")
                .arg(number(metrics.value("valid_blocks"), 0), number(metrics.value("blocks"), 0),
                     number(metrics.value("cycles"), 0), number(metrics.value("cycle_pairs"), 0),
                     number(metrics.value("welch_frames"), 0));
    // The threshold is 60% of samples; a missing or null fraction reads as 0, so it also triggers
    // the warning.
    if (metrics.value("residual_sample_fraction").toDouble() < 0.6)
        text += QStringLiteral("WARNING: low residual coverage; repeat a stable sustained A.\n");
    return text + QStringLiteral("Residual includes model error, jitter, noise and environmental interference. "
                                 "Phase zero = acoustic minimum, not glottal closure.\n");
}

QString analysisSection(const QJsonObject &record)
{
    const QString stimulus = record.value("stimulus").toString();
    // Ambient recordings never show an analysis, even if one is stored in the record.
    if (stimulus == kStimulusAmbient)
        return QStringLiteral("Ambient reference (basic statistics only).\n");
    // A record whose "analysis" is missing or not an object is treated as not analyzed.
    if (!record.value("analysis").isObject())
        return QStringLiteral("Not analyzed. Select Analyze.\n");
    const QJsonObject analysis = record.value("analysis").toObject();
    const QString method = analysis.value("method").toString();
    QString text = QStringLiteral("\nAnalysis method: ") + method + QLatin1Char('\n');
    if (usesPreviousMethod(record))
        text += previousMethodHint() + QLatin1Char('\n');
    return text + intervalSection(analysis) + ambientSection(analysis) + metricsSection(analysis);
}

}  // namespace

// Six significant digits, switching to exponent form for very large or small values, e.g.
// 0.000123456789 gives "0.000123457" and 1234567 gives "1.23457e+06".
QString metricText(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 6) : QStringLiteral("n/a");
}

QString voiceReportText(const QJsonObject &record, const QString &wavError)
{
    QString text = captureSection(record);
    // The full-recording clipping warning follows the capture section and comes before the
    // analysis text.
    if (record.value("basic").toObject().value("clipped_percent").toDouble() > 0.0)
        text += QStringLiteral("WARNING: clipping in the full recording.\n");
    text += analysisSection(record);
    // The WAV message goes at the end, so the stored values are still shown when the file check
    // failed.
    if (!wavError.isEmpty())
        text += QStringLiteral("\nWAV ERROR: ") + wavError + QLatin1Char('\n');
    return text;
}
