/*
 * Unit tests for the livetext formatting helpers. clipDecision turns a recognizer result into a
 * status line, and can also take the raw 16-bit PCM of a 2 s clip to add a warning when speech
 * touches an edge. feedbackSpeaker builds the sentence saying who corrections are saved as. The
 * helper below makes a below-threshold AVANTI result, so each case changes only the score or the
 * audio.
 */
#include "live/LiveTexts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fills every field with the same values except score, so any difference in the line comes from
// the score alone.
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
    // Percent digits grow past one decimal only when one decimal would round up to 100.0. For
    // example, 0.9994 stays 99.9, but 0.9999 would read 100.0, so it shows 99.99. An exact 1.0
    // still prints 100.0.
    const struct {
        float score;
        const char *percent;
    } cases[] = {
        {0.5f, "50.0"}, {0.9994f, "99.9"}, {1.0f, "100.0"}, {0.9999f, "99.99"}, {0.99999f, "99.999"},
        {0.99999994f, "99.99999"},
    };
    for (const auto &c : cases) {
        const QString line = livetext::clipDecision(decision(c.score), 1.0);
        // Checks a substring, so the other parts of the line, such as the reason and level, do not
        // affect these cases.
        EXPECT_TRUE(line.contains(QStringLiteral("top: AVANTI (%1%)").arg(QLatin1String(c.percent))))
            << qPrintable(line);
    }
}

TEST(LiveTexts, ClipLineWarnsWhenSpeechRunsIntoAnEndOfTheClip)
{
    // Silence with a tone over the given samples of a 2 s clip.
    const auto clip = [](int from, int to) {
        // 64000 bytes hold 32000 samples, the full 2 s clip. Each sample is stored low byte first,
        // and samples outside [from, to) stay zero.
        QByteArray pcm(64000, '\0');
        for (int i = from; i < to; ++i) {
            const qint16 value = qint16(8000.0 * std::sin(0.05 * i));
            pcm[2 * i] = char(value & 0xff);
            pcm[2 * i + 1] = char((value >> 8) & 0xff);
        }
        return pcm;
    };
    // The line without audio is the baseline: edge warnings only append a suffix to it.
    const QString plain = livetext::clipDecision(decision(0.7f), 1.0);
    const struct {
        const char *name;
        QByteArray pcm;
        QString expected;
    } cases[] = {
        {"word inside", clip(8000, 24000), plain},
        {"word from the start", clip(0, 6000), plain + " | Speech at clip start (word may be cut off)"},
        {"word to the end", clip(26000, 32000), plain + " | Speech at clip end (word may be cut off)"},
        {"word over the whole clip edges", clip(0, 32000), plain}, // steady sound is no activity
        {"not a 2 s clip", QByteArray(100, '\0'), plain},
    };
    for (const auto &c : cases)
        EXPECT_EQ(livetext::clipDecision(decision(0.7f), 1.0, c.pcm), c.expected) << c.name;
}

TEST(LiveTexts, FeedbackSpeakerSaysWhoCorrectionsAreSavedAs)
{
    const struct {
        const char *speaker;
        const char *conditions;
        const char *expected;
    } cases[] = {
        {" Marco ", " quiet room ", "Corrections are saved as speaker \"Marco\", conditions \"quiet room\" (change in Recording)."},
        {"Marco", "  ", "Corrections are saved as speaker \"Marco\" (change in Recording)."},
        {"  ", "quiet room",
         "Corrections are saved without a speaker name: set Speaker in Recording to tell speakers apart."},
        {"", "", "Corrections are saved without a speaker name: set Speaker in Recording to tell speakers apart."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(livetext::feedbackSpeaker(c.speaker, c.conditions), QString(c.expected)) << c.speaker;
}
