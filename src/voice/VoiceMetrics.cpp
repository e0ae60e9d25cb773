/*
 * Holds the shared list of analysis method names and metric keys that the report and trend code
 * look up. effectiveMethod maps any stored method name to one of the three known ones.
 * voiceMetrics gives each JSON key with its display label. isRawLevelMetric picks out the two keys
 * that come from basic statistics rather than from an analysis.
 */
#include "voice/VoiceMetrics.h"

QString effectiveMethod(const QString &method)
{
    // Only the Ambient and previous names are kept as they are; any other name, including one from
    // a record without an analysis, falls through to the current method.
    if (method == kMethodCycleTemplateAmbient || method == kMethodPrevious)
        return method;
    return kMethodCycleTemplate;
}

const QVector<VoiceMetric> &voiceMetrics()
{
    // Built once on the first call and returned by reference, so every caller iterates the same
    // vector in the same order.
    static const QVector<VoiceMetric> metrics = {
        {"f0_mean_hz", "F0 mean (Hz)"},
        {"f0_sd_hz", "F0 SD (Hz)"},
        {"jitter_local_percent", "Jitter local (%)"},
        {"shimmer_local_percent", "Shimmer local (%)"},
        {"hnr_proxy_db", "HNR proxy (dB)"},
        {"residual_rms_fs", "Residual RMS (FS)"},
        {"residual_centroid_hz", "Residual centroid (Hz)"},
        {"residual_flatness", "Residual flatness"},
        {"residual_entropy", "Residual spectral entropy"},
        {"residual_skewness", "Residual skewness"},
        {"residual_kurtosis", "Residual kurtosis (Pearson)"},
        {"voiced_block_fraction", "Accepted block fraction"},
        {"residual_sample_fraction", "Residual sample fraction"},
        {"residual_slope_db_octave", "Residual PSD slope (dB/oct)"},
        {"rms_dbfs", "Raw RMS (dBFS)"},
        {"peak_fs", "Raw peak (FS)"},
    };
    return metrics;
}

bool isRawLevelMetric(const QString &key)
{
    return key == QLatin1String("rms_dbfs") || key == QLatin1String("peak_fs");
}
