/*
 * Converts analysis results, level statistics, settings, series and Ambient tones into JSON
 * objects for the archive, and reads series back. Every number goes through jsonNumber, so NaN and
 * infinity are stored as null. Unset optional metrics are stored as null too. seriesObject pairs x
 * with y and can shift x, which seriesJson uses to move time axes from interval time to recording
 * time. seriesFromJson reverses this and drops pairs that are not two numbers.
 */
#include "voice/VowelAnalysisJson.h"

#include "voice/VoiceSettings.h"

#include <QJsonArray>

#include <cmath>
#include <functional>

QJsonValue jsonNumber(double value)
{
    // JSON has no NaN or infinity, so non-finite values become null; readers treat null as "n/a".
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

namespace {

QJsonValue optionalNumber(const std::optional<double> &value)
{
    // An unset optional and a non-finite value both end up as null.
    return value ? jsonNumber(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue levelDbfsJson(double rms)
{
    double dbfs = 0.0;
    // When levelDbfs reports no dB value, the field is null rather than a number.
    return levelDbfs(rms, &dbfs) ? jsonNumber(dbfs) : QJsonValue(QJsonValue::Null);
}

QJsonObject seriesObject(const VoiceSeries &series, const std::function<double(double)> &moveX)
{
    QJsonArray x, y;
    // Only pairs present in both vectors are written, so a longer x or y is truncated to the
    // shorter length.
    for (std::size_t i = 0; i < series.x.size() && i < series.y.size(); ++i) {
        x.append(jsonNumber(moveX(series.x[i])));
        y.append(jsonNumber(series.y[i]));
    }
    return {{"x", x}, {"y", y}};
}

}  // namespace

QJsonObject basicStatisticsJson(const SignalLevels &levels)
{
    // frames is stored as a double because JSON numbers are doubles.
    return {{"duration_s", jsonNumber(levels.durationS)},
            {"frames", double(levels.frames)},
            {"rms_fs", jsonNumber(levels.rms)},
            {"rms_dbfs", levelDbfsJson(levels.rms)},
            {"peak_fs", jsonNumber(levels.peak)},
            {"dc_fs", jsonNumber(levels.dc)},
            {"clipped_percent", jsonNumber(levels.clippedPercent)}};
}

QJsonObject metricsJson(const VowelAnalysisResult &r)
{
    // rms_dbfs and peak_fs are repeated here from the analysis levels, which is where the report's
    // metric list reads them.
    return {{"f0_mean_hz", optionalNumber(r.f0MeanHz)},
            {"f0_sd_hz", optionalNumber(r.f0SdHz)},
            {"jitter_local_percent", optionalNumber(r.jitterLocalPercent)},
            {"shimmer_local_percent", optionalNumber(r.shimmerLocalPercent)},
            {"hnr_proxy_db", optionalNumber(r.hnrProxyDb)},
            {"residual_rms_fs", optionalNumber(r.residualRmsFs)},
            {"residual_centroid_hz", optionalNumber(r.residualCentroidHz)},
            {"residual_flatness", optionalNumber(r.residualFlatness)},
            {"residual_entropy", optionalNumber(r.residualEntropy)},
            {"residual_skewness", optionalNumber(r.residualSkewness)},
            {"residual_kurtosis", optionalNumber(r.residualKurtosis)},
            {"voiced_block_fraction", jsonNumber(r.voicedBlockFraction)},
            {"residual_sample_fraction", jsonNumber(r.residualSampleFraction)},
            {"residual_slope_db_octave", optionalNumber(r.residualSlopeDbOctave)},
            {"rms_dbfs", levelDbfsJson(r.levels.rms)},
            {"peak_fs", jsonNumber(r.levels.peak)},
            {"blocks", double(r.blocks)},
            {"valid_blocks", double(r.validBlocks)},
            {"cycles", double(r.cycles)},
            {"cycle_pairs", double(r.cyclePairs)},
            {"welch_frames", double(r.welchFrames)}};
}

QJsonObject settingsJson()
{
    return {{"block_ms", kVoiceBlockMs},
            {"f0_min_hz", kVoiceF0MinHz},
            {"f0_max_hz", kVoiceF0MaxHz},
            {"min_correlation", kVoiceMinCorrelation},
            {"peak_score_tolerance", kVoicePeakScoreTolerance},
            {"phase_bins", kVoicePhaseBins},
            {"phase_reference", "acoustic minimum"},
            {"welch_window", "Hann; 50% overlap"}};
}

QJsonObject seriesJson(const VowelAnalysisResult &r, double startS)
{
    const auto same = [](double x) { return x; };
    // Pitch x is in seconds and preview x in milliseconds, so startS is added as-is and times
    // 1000; e.g. with startS = 2.5, pitch at 0.3 s becomes 2.8 and preview at 10 ms becomes 2510.
    return {{"pitch", seriesObject(r.pitch, [startS](double x) { return x + startS; })},
            {"residual_psd", seriesObject(r.residualPsd, same)},
            {"phase_variance", seriesObject(r.phaseVariance, same)},
            {"residual_preview", seriesObject(r.residualPreview, [startS](double x) { return x + startS * 1000.0; })},
            {"residual_autocorrelation", seriesObject(r.residualAutocorrelation, same)}};
}

QJsonObject ambientToneJson(const AmbientTone &tone)
{
    return {{"frequency_hz", jsonNumber(tone.frequencyHz)},
            {"reference_peak_fs", jsonNumber(tone.referencePeakFs)},
            {"matched_hz", jsonNumber(tone.matchedHz)},
            {"removed_rms_fs", jsonNumber(tone.removedRmsFs)}};
}

VoiceSeries seriesFromJson(const QJsonValue &value)
{
    const QJsonArray x = value.toObject().value("x").toArray();
    const QJsonArray y = value.toObject().value("y").toArray();
    VoiceSeries series;
    for (int i = 0; i < x.size() && i < y.size(); ++i) {
        // A pair is dropped if either value is not a number, so nulls written for non-finite
        // values vanish and x and y stay aligned.
        if (x[i].isDouble() && y[i].isDouble()) {
            series.x.push_back(x[i].toDouble());
            series.y.push_back(y[i].toDouble());
        }
    }
    return series;
}
