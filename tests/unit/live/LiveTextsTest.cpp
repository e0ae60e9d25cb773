#include "live/LiveTexts.h"

#include <gtest/gtest.h>

namespace {

snx::VoiceCommandResult decision(float score)
{
    snx::VoiceCommandResult result;
    result.className = "AVANTI";
    result.score = score;
    result.reason = snx::DecisionReason::BelowThreshold;
    result.rms = 0.1f;
    return result;
}

} // namespace

TEST(LiveTexts, ScoreKeepsOneDecimalUnlessItWouldReadAsCertain)
{
    const struct {
        float score;
        const char *percent;
    } cases[] = {
        {0.5f, "50.0"}, {0.9994f, "99.9"}, {1.0f, "100.0"}, {0.9999f, "99.99"}, {0.99999f, "99.999"},
        {0.99999994f, "99.99999"},
    };
    for (const auto &c : cases) {
        const QString line = livetext::clipDecision(decision(c.score), 1.0);
        EXPECT_TRUE(line.contains(QStringLiteral("top: AVANTI (%1%)").arg(QLatin1String(c.percent))))
            << qPrintable(line);
    }
}
