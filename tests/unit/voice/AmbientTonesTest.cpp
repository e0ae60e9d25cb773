/*
 * Tests detectSteadyTones and reduceAmbientTones. detectSteadyTones finds tones that persist
 * through an ambient reference and reports each tone's frequency and peak level.
 * reduceAmbientTones first checks lengths, rate and sample values. It then removes from the voice
 * those reference tones it matches, recording per tone the matched frequency and removed RMS.
 * Signals come from the synthetic generators. rms and componentAt measure the voice before and
 * after reduction.
 */
#include "voice/AmbientTones.h"

#include "SyntheticVoice.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Root mean square of all samples, in the same full-scale units as the input.
double rms(const std::vector<double> &x)
{
    double s = 0.0;
    for (double v : x)
        s += v * v;
    return std::sqrt(s / double(x.size()));
}

// Amplitude of the component at hz, by projection on sine and cosine.
double componentAt(const std::vector<double> &x, double hz, int rate)
{
    double s = 0.0, c = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        s += x[i] * std::sin(2.0 * M_PI * hz * double(i) / rate);
        c += x[i] * std::cos(2.0 * M_PI * hz * double(i) / rate);
    }
    // For a sine of amplitude A over whole periods, hypot(s, c) reaches A·N/2, so the factor 2/N
    // returns A. For example, 4 s of 50 Hz at 16 kHz covers 200 whole periods.
    return 2.0 * std::hypot(s, c) / double(x.size());
}

TEST(AmbientTonesTest, DetectsSteadyTonesWithTheirLevel)
{
    const int rate = 16000;
    // Two hum lines, 50 Hz at peak 0.01 and 150.3 Hz at peak 0.004, under 0.001 noise. They are
    // expected in ascending frequency, each with a level near its sine amplitude.
    const auto hum = synthetic::plus(synthetic::sine(50.0, 0.01, rate, 4.0),
                                     synthetic::sine(150.3, 0.004, rate, 4.0));
    const auto signal = synthetic::plus(hum, synthetic::noise(0.001, hum.size(), 5));
    const std::vector<AmbientTone> tones = detectSteadyTones(signal, rate);
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_NEAR(tones[0].frequencyHz, 50.0, 0.05);
    EXPECT_NEAR(tones[0].referencePeakFs, 0.01, 0.001);
    EXPECT_NEAR(tones[1].frequencyHz, 150.3, 0.05);
    EXPECT_NEAR(tones[1].referencePeakFs, 0.004, 0.0005);
}

TEST(AmbientTonesTest, NoToneInNoiseOutsideTheRangeOrBelowTheLevel)
{
    const int rate = 16000;
    struct Case {
        const char *name;
        std::vector<double> signal;
    };
    // No tone may be reported for any of these: broadband noise, a 1 kHz tone, a 30 Hz tone, a 60
    // Hz tone at peak 5e-4, or a 60 Hz tone lasting 1.5 s.
    const Case cases[] = {
        {"noise", synthetic::noise(0.01, 4 * rate, 9)},
        {"1 kHz", synthetic::sine(1000.0, 0.05, rate, 4.0)},
        {"30 Hz", synthetic::sine(30.0, 0.05, rate, 4.0)},
        {"too weak", synthetic::sine(60.0, 5e-4, rate, 4.0)},
        {"one second only", synthetic::plus(synthetic::sine(60.0, 0.05, rate, 1.5), {})},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(detectSteadyTones(c.signal, rate).empty()) << c.name;
}

TEST(AmbientTonesTest, ToneInHalfOfTheFramesIsNotSteady)
{
    const int rate = 8000;
    auto x = synthetic::sine(100.0, 0.02, rate, 4.0);
    // Zeroing the first 2 of 4 seconds leaves the tone in only half the frames.
    std::fill(x.begin(), x.begin() + 2 * rate, 0.0);
    EXPECT_TRUE(detectSteadyTones(x, rate).empty());
}

TEST(AmbientTonesTest, RemovesAMatchedHumFromTheVoice)
{
    const int rate = 16000;
    // The voice carries the same 50 Hz hum as the reference. After reduction the 50 Hz component
    // must fall below 0.001, while the 180 Hz vowel component stays within 1e-3 of its level
    // before the hum was added.
    const auto ambient = synthetic::plus(synthetic::sine(50.0, 0.01, rate, 3.0),
                                         synthetic::noise(0.001, 3 * rate, 1));
    const auto vowel = synthetic::harmonicVowel(180.0, rate, 3.0, 0.3);
    std::vector<double> voice = synthetic::plus(vowel, synthetic::sine(50.0, 0.01, rate, 3.0));
    std::vector<AmbientTone> tones;
    QString message;
    ASSERT_TRUE(reduceAmbientTones(voice, ambient, rate, &tones, &message)) << message.toStdString();
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_NEAR(tones[0].matchedHz, 50.0, 0.05);
    // The removed RMS of a sine with peak 0.01 is 0.01/√2, about 0.00707.
    EXPECT_NEAR(tones[0].removedRmsFs, 0.01 / std::sqrt(2.0), 0.001);
    EXPECT_LT(componentAt(voice, 50.0, rate), 0.001);
    EXPECT_NEAR(componentAt(voice, 180.0, rate), componentAt(vowel, 180.0, rate), 1e-3);
}

TEST(AmbientTonesTest, UnmatchedToneRemovesNothing)
{
    const int rate = 16000;
    // The reference hums at 60 Hz but the voice at 50 Hz, so the tone is reported with matchedHz
    // and removedRmsFs both 0, and the voice is left unchanged sample for sample.
    const auto ambient = synthetic::sine(60.0, 0.01, rate, 2.0);
    std::vector<double> voice = synthetic::plus(synthetic::harmonicVowel(180.0, rate, 2.0, 0.3),
                                                synthetic::sine(50.0, 0.01, rate, 2.0));
    const std::vector<double> before = voice;
    std::vector<AmbientTone> tones;
    QString message;
    ASSERT_TRUE(reduceAmbientTones(voice, ambient, rate, &tones, &message));
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_NEAR(tones[0].frequencyHz, 60.0, 0.05);
    EXPECT_EQ(tones[0].matchedHz, 0.0);
    EXPECT_EQ(tones[0].removedRmsFs, 0.0);
    EXPECT_EQ(voice, before);
    EXPECT_GT(rms(voice), 0.0);
}

TEST(AmbientTonesTest, AtMostTheSixLowestReferenceTonesAreUsed)
{
    const int rate = 8000;
    // Eight harmonics from 50 to 400 Hz at peak 0.005 are all detected, but reduction uses only
    // the six lowest, up to 300 Hz.
    std::vector<double> ambient(2 * rate, 0.0);
    for (int k = 1; k <= 8; ++k)
        ambient = synthetic::plus(ambient, synthetic::sine(50.0 * k, 0.005, rate, 2.0));
    EXPECT_EQ(detectSteadyTones(ambient, rate).size(), 8u);
    std::vector<double> voice = ambient;
    std::vector<AmbientTone> tones;
    QString message;
    ASSERT_TRUE(reduceAmbientTones(voice, ambient, rate, &tones, &message));
    ASSERT_EQ(tones.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(tones[std::size_t(k)].frequencyHz, 50.0 * (k + 1), 0.05);
        // The threshold 0.003 sits below a full removal, which would be 0.005/√2, about 0.00354.
        EXPECT_GT(tones[std::size_t(k)].removedRmsFs, 0.003);
    }
    // The seventh and eighth tones stay in the voice.
    EXPECT_NEAR(componentAt(voice, 350.0, rate), 0.005, 5e-4);
    EXPECT_LT(componentAt(voice, 150.0, rate), 5e-4);
}

TEST(AmbientTonesTest, RefusesShortLongMismatchedOrClippedInput)
{
    const int rate = 8000;
    const char *length = "Voice and Ambient reference require 2-10 seconds at the same sample rate (8-96 kHz)";
    const char *invalid = "Invalid audio or clipped Ambient reference";
    const std::vector<double> two(2 * rate, 0.0);
    auto clippedHigh = two;
    // 32767/32768 is the largest positive 16-bit sample; in the reference it counts as clipped, as
    // -1.0 does, while -1.0 in the voice is accepted.
    clippedHigh[5] = 32767.0 / 32768.0;
    auto clippedLow = two;
    clippedLow[5] = -1.0;
    auto voiceFull = two;
    voiceFull[5] = -1.0; // a full-scale voice sample is allowed
    auto voiceNan = two;
    voiceNan[7] = std::nan("");
    struct Case {
        const char *name;
        std::vector<double> voice, ambient;
        int rate;
        const char *message; // nullptr: accepted
    };
    // Boundaries: 1.9 s in either input, 10 s plus one sample, and rates 7999 and 96001 are
    // refused; exactly 10 s is accepted.
    const Case cases[] = {
        {"ambient 1.9 s", two, std::vector<double>(std::size_t(1.9 * rate), 0.0), rate, length},
        {"voice 1.9 s", std::vector<double>(std::size_t(1.9 * rate), 0.0), two, rate, length},
        {"ambient 10 s plus one", two, std::vector<double>(10 * rate + 1, 0.0), rate, length},
        {"rate 7999", two, two, 7999, length},
        {"rate 96001", std::vector<double>(2 * 96001, 0.0), std::vector<double>(2 * 96001, 0.0), 96001, length},
        {"clipped ambient high", two, clippedHigh, rate, invalid},
        {"clipped ambient low", two, clippedLow, rate, invalid},
        {"voice not finite", voiceNan, two, rate, invalid},
        {"voice at full scale", voiceFull, two, rate, nullptr},
        {"ten seconds", std::vector<double>(10 * rate, 0.0), std::vector<double>(10 * rate, 0.0), rate, nullptr},
    };
    for (const Case &c : cases) {
        std::vector<double> voice = c.voice;
        std::vector<AmbientTone> tones;
        QString message;
        // Success must match a null expected message, and the message text is checked only for
        // refusals.
        EXPECT_EQ(reduceAmbientTones(voice, c.ambient, c.rate, &tones, &message), c.message == nullptr) << c.name;
        if (c.message) {
            EXPECT_EQ(message.toStdString(), c.message) << c.name;
        }
    }
}

}  // namespace
