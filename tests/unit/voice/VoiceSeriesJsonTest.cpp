/*
 * Round-trips series through seriesJson and seriesFromJson, and checks that malformed JSON gives
 * an empty series.
 */
#include "voice/VowelAnalysisJson.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(VoiceSeriesJsonTest, StoredSeriesReadBackWithoutNullPairs)
{
    VowelAnalysisResult result;
    result.pitch = {{0.1, 0.3, 0.5}, {120.0, 121.0, 122.0}};
    result.residualPreview = {{1.0, 2.0}, {0.25, std::numeric_limits<double>::quiet_NaN()}};
    // The offset of 2.0 s is added as seconds to pitch times (0.1 → 2.1) and as milliseconds to
    // preview times (1.0 → 2001.0).
    const QJsonObject series = seriesJson(result, 2.0);

    const VoiceSeries pitch = seriesFromJson(series.value("pitch"));
    EXPECT_EQ(pitch.x, (std::vector<double>{2.1, 2.3, 2.5}));
    EXPECT_EQ(pitch.y, result.pitch.y);
    // The NaN residual was stored as null: its pair is left out.
    const VoiceSeries preview = seriesFromJson(series.value("residual_preview"));
    EXPECT_EQ(preview.x, (std::vector<double>{2001.0}));
    EXPECT_EQ(preview.y, (std::vector<double>{0.25}));
}

TEST(VoiceSeriesJsonTest, MalformedSeriesGiveNoPoints)
{
    // Null, a number, an object with no y, a non-array x and a non-numeric element each yield no
    // points.
    const QJsonValue cases[] = {
        QJsonValue(),
        QJsonValue(3.0),
        QJsonObject{{"x", QJsonArray{1.0, 2.0}}},
        QJsonObject{{"x", "1"}, {"y", QJsonArray{1.0}}},
        QJsonObject{{"x", QJsonArray{"a"}}, {"y", QJsonArray{1.0}}},
    };
    for (const QJsonValue &value : cases)
        EXPECT_TRUE(seriesFromJson(value).x.empty());
    // Unequal lengths: the shorter array decides.
    const VoiceSeries uneven = seriesFromJson(QJsonObject{{"x", QJsonArray{1.0, 2.0, 3.0}}, {"y", QJsonArray{4.0}}});
    EXPECT_EQ(uneven.x.size(), 1u);
}

}  // namespace
