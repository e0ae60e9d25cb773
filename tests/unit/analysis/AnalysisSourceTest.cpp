/*
 * Checks that makeAnalysisSource refuses malformed PCM with one fixed message, and that it keeps
 * at most the first ten seconds while still reporting the full length in its description.
 * analysisChannelSamples then turns one interleaved channel of the kept PCM into floats scaled by
 * 1/32768.
 */
#include "analysis/AnalysisSource.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

// Writes each sample little-endian, low byte first: for example, -2 (0xFFFE) becomes the bytes FE
// FF.
QByteArray pcm16(std::initializer_list<qint16> samples)
{
    QByteArray out;
    for (qint16 s : samples) {
        out.append(char(s & 0xff));
        out.append(char((s >> 8) & 0xff));
    }
    return out;
}

struct InvalidCase {
    const char *name;
    QByteArray pcm;
    quint32 rate;
    quint32 channels;
};

class AnalysisSourceInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(AnalysisSourceInvalid, IsRefusedWithTheFormatMessage)
{
    const InvalidCase c = GetParam();
    QString error;
    EXPECT_FALSE(makeAnalysisSource(c.pcm, c.rate, c.channels, "x", &error));
    EXPECT_EQ(error, QString("Invalid PCM format."));
}

// Each case breaks one rule while keeping the others valid. Rates 999 and 384001 sit just outside
// 1000 to 384000. The 66 bytes for 33 channels make exactly one whole frame, so only the channel
// count is at fault. Three bytes of mono and six bytes of stereo each leave part of a frame over.
INSTANTIATE_TEST_SUITE_P(Cases, AnalysisSourceInvalid,
                         ::testing::Values(InvalidCase{"rateTooLow", QByteArray(4, '\0'), 999, 1},
                                           InvalidCase{"rateTooHigh", QByteArray(4, '\0'), 384001, 1},
                                           InvalidCase{"noChannels", QByteArray(4, '\0'), 16000, 0},
                                           InvalidCase{"tooManyChannels", QByteArray(66, '\0'), 16000, 33},
                                           InvalidCase{"empty", QByteArray(), 16000, 1},
                                           InvalidCase{"oddBytesMono", QByteArray(3, '\0'), 16000, 1},
                                           InvalidCase{"halfFrameStereo", QByteArray(6, '\0'), 16000, 2}),
                         [](const ::testing::TestParamInfo<InvalidCase> &info) { return std::string(info.param.name); });

TEST(AnalysisSource, KeepsTheFirstTenSecondsAndTheFullLength)
{
    // 12 s of stereo at 1000 Hz: frame i holds (i, -i).
    QByteArray pcm;
    // Each stereo frame takes 4 bytes, so 12000 frames make 48000 bytes. Ten seconds at 1000 Hz is
    // 10000 frames, or 40000 bytes, which is why pcm.left(40000) is expected.
    for (int i = 0; i < 12000; ++i)
        pcm += pcm16({qint16(i), qint16(-i)});
    QString error;
    const auto source = makeAnalysisSource(pcm, 1000, 2, "/data/long.wav", &error);
    ASSERT_TRUE(source) << error.toStdString();
    EXPECT_EQ(source->fullFrames, 12000u);
    EXPECT_EQ(source->keptFrames(), 10000u);
    EXPECT_EQ(source->pcm, pcm.left(40000));
    EXPECT_EQ(source->description(), QString("/data/long.wav | 1000 Hz | 2 ch | 12.000 s original"));

    std::vector<float> right;
    ASSERT_TRUE(analysisChannelSamples(*source, 1, &right, &error));
    ASSERT_EQ(right.size(), 10000u);
    // Channel 1 of frame 9999 holds -9999, which becomes -9999/32768 after scaling.
    EXPECT_EQ(right[9999], -9999.0f / 32768.0f);
}

TEST(AnalysisSource, KeepsAShortClipWhole)
{
    const QByteArray pcm = pcm16({-32768, 32767, 0});
    QString error;
    const auto source = makeAnalysisSource(pcm, 384000, 1, "Recording clip (snapshot)", &error);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->pcm, pcm);
    EXPECT_EQ(source->fullFrames, 3u);
    // Three frames at 384000 Hz last about 0.0000078 s, which prints as 0.000 with three decimals.
    EXPECT_EQ(source->description(), QString("Recording clip (snapshot) | 384000 Hz | 1 ch | 0.000 s original"));
    std::vector<float> samples;
    ASSERT_TRUE(analysisChannelSamples(*source, 0, &samples, &error));
    // Dividing by 32768 maps -32768 exactly to -1.0, while 32767 lands just below 1.0.
    EXPECT_EQ(samples, (std::vector<float>{-1.0f, 32767.0f / 32768.0f, 0.0f}));
}

} // namespace
