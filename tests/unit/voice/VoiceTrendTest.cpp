/*
 * Checks trendSeries. It keeps the records that match the selected one in subject, device and
 * format, takes one metric from each, orders them in time, and reports N, mean and sample SD in a
 * status line.
 */
#include "voice/VoiceTrend.h"

#include <QJsonArray>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Notes are set to the start time, so every record's notes differ; an f0 of zero or less is stored
// as null, and an empty method leaves the record unanalysed.
QJsonObject record(const QString &started, double f0, double rmsDbfs, const QString &method = "cycle-template-v2",
                   bool selected = false)
{
    QJsonObject r{{"subject", "P01"}, {"stimulus", "A"}, {"device", "Mic"}, {"sample_rate_hz", 48000},
                  {"channels", 1}, {"bits_per_sample", 16}, {"analysis_channel", 1}, {"notes", started},
                  {"started_utc", started}, {"basic", QJsonObject{{"rms_dbfs", rmsDbfs}, {"peak_fs", 0.5}}}};
    if (!method.isEmpty()) {
        r["analysis"] = QJsonObject{{"method", method},
                                    {"interval", QJsonObject{{"selected", selected}}},
                                    {"metrics", QJsonObject{{"f0_mean_hz", f0 > 0 ? QJsonValue(f0) : QJsonValue()}}}};
    }
    return r;
}

TEST(VoiceTrendTest, MatchingRecordsInTimeOrderWithSampleStatistics)
{
    const QJsonObject selected = record("2026-01-03T00:00:00.000Z", 120.0, -20.0);
    QJsonObject otherSubject = record("2026-01-01T00:00:00.000Z", 300.0, -10.0);
    otherSubject["subject"] = "P02";
    QJsonObject otherRate = record("2026-01-01T00:00:00.000Z", 300.0, -10.0);
    otherRate["sample_rate_hz"] = 44100;
    const QVector<QJsonObject> records = {
        selected,
        record("2026-01-01T12:00:00.000Z", 110.0, -22.0),
        record("2026-01-05T00:00:00.000Z", 130.0, -18.0, "some-future-method"), // counts as the current method
        record("2026-01-02T00:00:00.000Z", 500.0, -30.0, "cycle-template-v1"),  // other method
        record("2026-01-02T00:00:00.000Z", 500.0, -30.0, "cycle-template-v2", true), // selected interval
        record("2026-01-02T00:00:00.000Z", -1.0, -30.0),                         // metric absent
        record("2026-01-04T00:00:00.000Z", 0.0, -26.0, QString()),               // not analysed
        otherSubject, otherRate,
    };
    // Three records pass; the v1 method, the selected interval, the absent metric, the unanalysed
    // record and the other subject or rate are all dropped. x is in days from the earliest kept
    // record (0, 1.5, 3.5). The mean of 110, 120 and 130 is 120, and the sample SD is sqrt((100 +
    // 0 + 100) / 2) = 10.
    const VoiceTrend f0 = trendSeries(records, selected, "f0_mean_hz");
    EXPECT_EQ(f0.points.x, (std::vector<double>{0.0, 1.5, 3.5}));
    EXPECT_EQ(f0.points.y, (std::vector<double>{110.0, 120.0, 130.0}));
    EXPECT_EQ(f0.status, "Trend: N=3 | Mean=120 | SD=10 | matching subject/device/format; notes not matched"
                         " | cycle-template-v2 | full recordings");

    // Raw levels come from the basic statistics and need no analysis.
    const VoiceTrend rms = trendSeries(records, selected, "rms_dbfs");
    // All seven matching records count, analysed or not: (-20 - 22 - 18 - 30 - 30 - 30 - 26) / 7 =
    // -176 / 7 = -25.1429; the status has no method or interval part.
    EXPECT_EQ(rms.points.y.size(), 7u);
    EXPECT_EQ(rms.points.x.front(), 0.0);
    EXPECT_EQ(rms.status, "Trend: N=7 | Mean=-25.1429 | SD=5.1455 | matching subject/device/format; notes not matched");
}

TEST(VoiceTrendTest, SingleRecordAndNoMatch)
{
    const QJsonObject selected = record("2026-01-03T00:00:00.000Z", 123.456789, -20.0, "cycle-template-v2", true);
    // A single value gives SD n/a, and the mean prints with six significant digits: 123.457.
    const VoiceTrend one = trendSeries({selected}, selected, "f0_mean_hz");
    EXPECT_EQ(one.status, "Trend: N=1 | Mean=123.457 | SD=n/a | matching subject/device/format; notes not matched"
                          " | cycle-template-v2 | selected intervals");
    const QJsonObject unanalysed = record("2026-01-03T00:00:00.000Z", 0.0, -20.0, QString());
    // An unanalysed reference record yields no f0 trend, even though an analysed record with the
    // same subject and format is in the list.
    const VoiceTrend none = trendSeries({unanalysed, selected}, unanalysed, "f0_mean_hz");
    EXPECT_EQ(none.status, "No matching analyzed recordings");
    EXPECT_TRUE(none.points.x.empty());
}

}  // namespace
