/*
 * Checks the text that voiceReportText builds from a stored record and an optional WAV error. A
 * header of capture details and basic levels comes first, followed by either a not-analysed prompt
 * or the method, interval, Ambient tones and metric list, with warnings for clipping, low coverage
 * and an earlier method.
 */
#include "voice/VoiceReport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// A record with every header field: stereo at 48 kHz with no clipping.
QJsonObject record(const QString &stimulus)
{
    return {{"schema", "snx.voice-grab/1"}, {"started_utc", "2026-02-03T04:05:06.078Z"}, {"subject", "P07"},
            {"stimulus", stimulus}, {"notes", "20 cm"}, {"device", "USB mic"}, {"sample_rate_hz", 48000},
            {"channels", 2},
            {"basic", QJsonObject{{"duration_s", 4.0}, {"rms_dbfs", -20.5}, {"peak_fs", 0.5}, {"dc_fs", -0.0001},
                                  {"clipped_percent", 0.0}}}};
}

// The time is shown without milliseconds; duration prints to 3 decimals, RMS to 2, peak to 4, DC
// to 6 and clipped to 3.
const char kHeader[] = "2026-02-03 04:05:06 | P07 | A\nDevice: USB mic | 48000 Hz | 2 ch | analysis CH1\nNotes: 20 cm\n"
                       "Duration: 4.000 s | RMS: -20.50 dBFS | Peak: 0.5000 FS | DC: -0.000100 FS | Clipped: 0.000 %\n";

// The method name follows whether an Ambient object is given.
QJsonObject analysis(bool selected, const QJsonValue &ambient)
{
    // Only a few metrics are stored, and hnr_proxy_db is null.
    QJsonObject metrics{{"blocks", 20}, {"valid_blocks", 18}, {"cycles", 400}, {"cycle_pairs", 382},
                        {"welch_frames", 150}, {"f0_mean_hz", 121.25}, {"residual_sample_fraction", 0.5},
                        {"peak_fs", 0.5}, {"rms_dbfs", -20.5}, {"hnr_proxy_db", QJsonValue()}};
    QJsonObject a{{"method", ambient.isObject() ? "cycle-template-v2-ambient-v1" : "cycle-template-v2"},
                  {"interval", QJsonObject{{"selected", selected}, {"start_s", 0.5}, {"end_s", 3.25},
                                           {"basic", QJsonObject{{"rms_dbfs", -19.0}, {"peak_fs", 1.0},
                                                                 {"clipped_percent", 0.01}}}}},
                  {"metrics", metrics}};
    if (ambient.isObject())
        a.insert("ambient", ambient);
    return a;
}

// Absent or null metrics print as n/a, and numbers print without trailing zeros; the accepted
// block fraction is n/a because it is read from its own field rather than worked out from 18 of 20
// blocks.
const char kMetrics[] =
    "Research estimates (not clinical measurements)\n"
    "F0 mean (Hz) : 121.25\nF0 SD (Hz) : n/a\nJitter local (%) : n/a\nShimmer local (%) : n/a\n"
    "HNR proxy (dB) : n/a\nResidual RMS (FS) : n/a\nResidual centroid (Hz) : n/a\nResidual flatness : n/a\n"
    "Residual spectral entropy : n/a\nResidual skewness : n/a\nResidual kurtosis (Pearson) : n/a\n"
    "Accepted block fraction : n/a\nResidual sample fraction : 0.5\nResidual PSD slope (dB/oct) : n/a\n"
    "Raw RMS (dBFS) : -20.5\nRaw peak (FS) : 0.5\n"
    "Blocks: 18/20 | Cycles: 400 | Pairs: 382 | Welch frames: 150\n"
    "WARNING: low residual coverage; repeat a stable sustained A.\n"
    "Residual includes model error, jitter, noise and environmental interference. Phase zero = acoustic "
    "minimum, not glottal closure.\n";

TEST(VoiceReportTest, RecordWithoutAnalysis)
{
    // With no analysis and no WAV error, the header is followed by one prompt line.
    EXPECT_EQ(voiceReportText(record("A"), QString()).toStdString(), std::string(kHeader) + "Not analyzed. Select Analyze.\n");
    QJsonObject ambient = record("ambient");
    QJsonObject basic = ambient["basic"].toObject();
    basic["clipped_percent"] = 0.2;
    basic["rms_dbfs"] = QJsonValue();
    ambient["basic"] = basic;
    // A null RMS prints as n/a, 0.2 % clipping in the full recording adds a warning, the Ambient
    // stimulus adds its note, and the WAV error comes last after a blank line.
    const QString text = voiceReportText(ambient, "WAV integrity or format mismatch");
    EXPECT_TRUE(text.contains("| RMS: n/a dBFS |"));
    EXPECT_TRUE(text.endsWith("Clipped: 0.200 %\nWARNING: clipping in the full recording.\n"
                              "Ambient reference (basic statistics only).\n\nWAV ERROR: WAV integrity or format mismatch\n"))
        << text.toStdString();
}

TEST(VoiceReportTest, FullRecordingAnalysis)
{
    QJsonObject r = record("A");
    r["analysis"] = analysis(false, QJsonValue());
    // When the interval is not selected its levels are not printed, but its 0.01 % clipping still
    // warns.
    EXPECT_EQ(voiceReportText(r, QString()).toStdString(),
              std::string(kHeader) + "\nAnalysis method: cycle-template-v2\nAnalyzed interval: full recording\n"
                  + "WARNING: clipping within the analyzed interval.\n" + kMetrics);
}

TEST(VoiceReportTest, SelectedIntervalWithAmbientTones)
{
    QJsonObject r = record("A");
    const QJsonObject tone{{"frequency_hz", 50.02}, {"matched_hz", 50.03}, {"reference_peak_fs", 0.0123},
                           {"removed_rms_fs", 0.0081}};
    r["analysis"] = analysis(true, QJsonObject{{"reference_file", "amb.wav"}, {"tones", QJsonArray{tone}}});
    // A selected interval prints its start, end and own levels; each tone prints its frequency,
    // matched frequency, reference peak and removed RMS.
    EXPECT_EQ(voiceReportText(r, QString()).toStdString(),
              std::string(kHeader) + "\nAnalysis method: cycle-template-v2-ambient-v1\n"
                  + "Analyzed interval: 0.500 to 3.250 | raw RMS -19.00 dBFS | peak 1.0000 FS | clipped 0.010 %\n"
                  + "WARNING: clipping within the analyzed interval.\n" + "Ambient reference: amb.wav\n"
                  + "Ambient 50.02 Hz | match 50.03 Hz | reference peak 0.0123 FS | removed RMS 0.0081 FS\n" + kMetrics);
    // An empty tone list prints a note instead.
    r["analysis"] = analysis(true, QJsonObject{{"reference_file", "amb.wav"}, {"tones", QJsonArray()}});
    EXPECT_TRUE(voiceReportText(r, QString()).contains("Ambient reference: amb.wav\nNo stable tone found in the Ambient reference.\n"));
}

TEST(VoiceReportTest, PreviousMethodIsFlagged)
{
    QJsonObject r = record("A");
    QJsonObject a = analysis(false, QJsonValue());
    a["method"] = "cycle-template-v1";
    r["analysis"] = a;
    // An earlier method is flagged with a prompt to recalculate.
    EXPECT_TRUE(voiceReportText(r, QString())
                    .contains("\nAnalysis method: cycle-template-v1\nPrevious pitch method. Select Analyze to recalculate.\n"));
}

}  // namespace
