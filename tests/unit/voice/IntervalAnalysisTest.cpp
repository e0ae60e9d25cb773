/*
 * Tests analyzeInterval, which analyses a selected frame range of a voice channel, optionally
 * against an Ambient reference. It fills an IntervalAnalysis whose analysis object holds the
 * interval, basic statistics, metrics, fixed settings and plot series. intervalLongEnough and
 * intervalHint apply the minimum length: 0.4 s, or 2 s with Ambient. analysisStatusText summarises
 * a result in one line. VoiceInterval is built here as start frame, end frame, channel frames and
 * sample rate.
 */
#include "voice/IntervalAnalysis.h"
#include "voice/VoiceMetrics.h"

#include "SyntheticVoice.h"

#include <QJsonArray>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// A fixed clock makes computed_utc reproducible, so it can be compared as text.
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30, 400), Qt::UTC);

// Fails the test with the refusal message if analysis is refused, then returns whatever result was
// filled.
IntervalAnalysis analysed(const std::vector<double> &channel, const VoiceInterval &interval,
                          const AmbientReference *ambient = nullptr)
{
    IntervalAnalysis result;
    QString message;
    EXPECT_TRUE(analyzeInterval(channel, interval, ambient, kNow, &result, &message)) << message.toStdString();
    return result;
}

TEST(IntervalAnalysisTest, MinimumLengthAndHint)
{
    struct Case {
        qint64 frames;
        bool ambient;
        bool longEnough;
        const char *hint;
    };
    // At 16 kHz, 6240 frames is 0.39 s and 6400 is 0.4 s; 31999 and 32000 frames straddle the 2 s
    // needed with Ambient.
    const Case cases[] = {
        {6240, false, false, "Select at least 0.4 s."},      // 0.39 s
        {6400, false, true, "Drag on the waveform to select a stable interval."},
        {31999, true, false, "Select at least 2 s with Ambient."},
        {32000, true, true, "Drag on the waveform to select a stable interval."},
    };
    for (const Case &c : cases) {
        const VoiceInterval interval{100, 100 + c.frames, 40000, 16000};
        EXPECT_EQ(intervalLongEnough(interval, c.ambient), c.longEnough) << c.frames;
        EXPECT_EQ(intervalHint(interval, c.ambient).toStdString(), c.hint);
    }
    IntervalAnalysis result;
    QString message;
    const std::vector<double> channel(40000, 0.0);
    // A refused analysis reports the same text as the hint. Ending at frame 40001 of a
    // 40000-sample channel is also refused.
    EXPECT_FALSE(analyzeInterval(channel, {0, 6240, 40000, 16000}, nullptr, kNow, &result, &message));
    EXPECT_EQ(message, "Select at least 0.4 s.");
    EXPECT_FALSE(analyzeInterval(channel, {0, 40001, 40001, 16000}, nullptr, kNow, &result, &message));
}

TEST(IntervalAnalysisTest, SubIntervalShiftsPitchAndPreviewTimes)
{
    const int rate = 16000;
    const auto channel = synthetic::harmonicVowel(140.0, rate, 3.0);
    const VoiceInterval whole{0, 48000, 48000, rate};
    // Seconds 1 to 2 of a 3 s vowel. With 200 ms blocks this gives five pitch points, whose times
    // stay absolute and so lie between 1 and 2 s.
    const VoiceInterval part{16000, 32000, 48000, rate};
    const QJsonObject full = analysed(channel, whole).analysis;
    const IntervalAnalysis sub = analysed(channel, part);
    const QJsonObject a = sub.analysis;
    EXPECT_FALSE(full["interval"].toObject()["selected"].toBool());
    const QJsonObject interval = a["interval"].toObject();
    EXPECT_TRUE(interval["selected"].toBool());
    EXPECT_EQ(interval["start_frame"].toDouble(), 16000.0);
    EXPECT_EQ(interval["end_s"].toDouble(), 2.0);
    // The basic statistics count the interval's 16000 frames, not the channel's 48000.
    EXPECT_EQ(interval["basic"].toObject()["frames"].toDouble(), 16000.0);
    EXPECT_EQ(a["method"].toString(), kMethodCycleTemplate);
    EXPECT_EQ(a["computed_utc"].toString(), "2026-03-01T10:20:30.400Z");
    EXPECT_FALSE(a.contains("ambient"));
    const QJsonArray pitchX = a["series"].toObject()["pitch"].toObject()["x"].toArray();
    ASSERT_EQ(pitchX.size(), 5);
    EXPECT_GT(pitchX[0].toDouble(), 1.0);
    EXPECT_LT(pitchX[4].toDouble(), 2.0);
    const double previewStart = a["series"].toObject()["residual_preview"].toObject()["x"].toArray()[0].toDouble();
    // The residual preview's first x lies just past 1000, so its axis is also offset by the
    // interval start.
    EXPECT_GT(previewStart, 1000.0);
    EXPECT_LT(previewStart, 1020.0);
    EXPECT_EQ(analysisStatusText(sub, part), "Analysis saved; WAV unchanged | 1.000 to 2.000 | No Ambient tone removed");
}

TEST(IntervalAnalysisTest, SilenceWritesNullMetricsAndTheFixedSettings)
{
    const VoiceInterval interval{0, 32000, 32000, 16000};
    // 2 s of silence at 16 kHz splits into ten 200 ms blocks, none valid. Every metric is null
    // except the two fractions and the peak, and the RMS in dBFS is null.
    const IntervalAnalysis result = analysed(std::vector<double>(32000, 0.0), interval);
    EXPECT_FALSE(result.stable);
    const QJsonObject metrics = result.analysis["metrics"].toObject();
    for (const VoiceMetric &metric : voiceMetrics()) {
        ASSERT_TRUE(metrics.contains(metric.key)) << metric.key.toStdString();
        const bool numeric = metric.key == "voiced_block_fraction" || metric.key == "residual_sample_fraction"
                             || metric.key == "peak_fs";
        EXPECT_EQ(metrics[metric.key].isNull(), !numeric) << metric.key.toStdString();
    }
    EXPECT_EQ(metrics["blocks"].toDouble(), 10.0);
    EXPECT_EQ(metrics["valid_blocks"].toDouble(), 0.0);
    EXPECT_TRUE(result.analysis["interval"].toObject()["basic"].toObject()["rms_dbfs"].isNull());
    const QJsonObject settings = result.analysis["settings"].toObject();
    EXPECT_EQ(settings, (QJsonObject{{"block_ms", 200}, {"f0_min_hz", 60}, {"f0_max_hz", 500},
                                     {"min_correlation", 0.65}, {"peak_score_tolerance", 0.025},
                                     {"phase_bins", 128}, {"phase_reference", "acoustic minimum"},
                                     {"welch_window", "Hann; 50% overlap"}}));
    // Each series is still written, with empty x and y arrays.
    for (const char *name : {"pitch", "residual_psd", "phase_variance", "residual_preview", "residual_autocorrelation"})
        EXPECT_EQ(result.analysis["series"].toObject()[name].toObject(), (QJsonObject{{"x", QJsonArray()}, {"y", QJsonArray()}}));
    EXPECT_EQ(analysisStatusText(result, interval), "No stable periodic blocks | 0.000 to 2.000 | No Ambient tone removed");
}

TEST(IntervalAnalysisTest, AmbientReferenceRemovesTheHumAndIsRecorded)
{
    const int rate = 16000;
    const auto hum = synthetic::sine(50.0, 0.02, rate, 3.0);
    const auto channel = synthetic::plus(synthetic::harmonicVowel(170.0, rate, 3.0, 0.3), hum);
    // The reference holds the voice's 50 Hz hum plus weak noise. Its file name and checksum are
    // copied into the ambient block, and the method becomes kMethodCycleTemplateAmbient.
    AmbientReference reference{"20260301_101010_000Z_x.wav", QString(64, 'a'), rate,
                               synthetic::plus(hum, synthetic::noise(0.001, hum.size(), 4))};
    const VoiceInterval interval{0, 48000, 48000, rate};
    const IntervalAnalysis result = analysed(channel, interval, &reference);
    EXPECT_EQ(result.analysis["method"].toString(), kMethodCycleTemplateAmbient);
    const QJsonObject ambient = result.analysis["ambient"].toObject();
    EXPECT_EQ(ambient["reference_file"].toString(), reference.file);
    EXPECT_EQ(ambient["reference_wav_sha256"].toString(), reference.wavSha256);
    const QJsonArray tones = ambient["tones"].toArray();
    ASSERT_EQ(tones.size(), 1);
    EXPECT_NEAR(tones[0].toObject()["matched_hz"].toDouble(), 50.0, 0.05);
    EXPECT_GT(tones[0].toObject()["removed_rms_fs"].toDouble(), 0.01);
    EXPECT_TRUE(QString(analysisStatusText(result, interval)).endsWith(" | Ambient reduction: 50.00 Hz"));
    // The interval statistics describe the recorded audio, hum included.
    double energy = 0.0;
    for (double v : channel)
        energy += v * v;
    EXPECT_DOUBLE_EQ(result.analysis["interval"].toObject()["basic"].toObject()["rms_fs"].toDouble(),
                     std::sqrt(energy / double(channel.size())));

    IntervalAnalysis refused;
    QString message;
    // A reference at 8000 Hz against a 16 kHz voice fails the same-rate rule and yields the
    // Ambient length message.
    reference.rate = 8000;
    EXPECT_FALSE(analyzeInterval(channel, interval, &reference, kNow, &refused, &message));
    EXPECT_EQ(message, "Voice and Ambient reference require 2-10 seconds at the same sample rate (8-96 kHz)");
}

}  // namespace
