/*
 * Feeds MonitorRing little-endian 16-bit PCM built by pcm and constantFrames. It checks capacity
 * rules, whole-frame acceptance, wraparound, and the per-channel LevelStats and recent sample
 * spans the ring derives. Samples are divided by 32768, so -32768 reads as -1.0. Window statistics
 * cover only the newest frames within the requested milliseconds, while session peak and rail-hit
 * counts last until reset.
 */
#include "audio/MonitorRing.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QByteArray pcm(std::initializer_list<int> samples)
{
    QByteArray bytes;
    for (int sample : samples) {
        char le[2];
        qToLittleEndian(qint16(sample), le);
        bytes.append(le, 2);
    }
    return bytes;
}

QByteArray constantFrames(int value, int frames, int channels = 1)
{
    QByteArray bytes;
    for (int i = 0; i < frames * channels; ++i)
        bytes += pcm({value});
    return bytes;
}

TEST(MonitorRing, UnusableFormatsGiveNoCapacityAndRefuseBlocks)
{
    // Non-positive rates and channel counts other than 1 or 2 give zero capacity, and then even an
    // empty block is refused.
    for (auto [rate, channels] : {std::pair{0, 1}, {-5, 1}, {16000, 0}, {16000, 3}}) {
        MonitorRing ring;
        ring.reset(rate, channels);
        EXPECT_EQ(ring.capacity(), 0);
        EXPECT_FALSE(ring.push(pcm({1})));
        EXPECT_FALSE(ring.push(QByteArray()));
    }
}

TEST(MonitorRing, HoldsFiveSecondsAndAcceptsEmptyBlocks)
{
    MonitorRing ring;
    ring.reset(16000, 2);
    // Capacity is five seconds of frames, 16000 * 5 = 80000, whatever the channel count.
    EXPECT_EQ(ring.capacity(), 80000);
    EXPECT_TRUE(ring.push(QByteArray()));
    EXPECT_EQ(ring.count(), 0u);
}

TEST(MonitorRing, PartialFramesAreRefusedWholly)
{
    MonitorRing ring;
    ring.reset(16000, 1);
    // 3 bytes are not a whole mono frame, and 3 samples are not whole stereo frames, so each block
    // is refused outright and nothing is stored.
    EXPECT_FALSE(ring.push(QByteArray("abc", 3)));
    EXPECT_EQ(ring.count(), 0u);
    ring.reset(16000, 2);
    EXPECT_FALSE(ring.push(pcm({1, 2, 3})));
    EXPECT_EQ(ring.count(), 0u);
}

TEST(MonitorRing, WindowIsLimitedToWhatArrived)
{
    MonitorRing ring;
    ring.reset(16000, 1);
    // 200 ms asks for 3200 frames, but only 800 arrived, so the statistics cover those 800.
    ASSERT_TRUE(ring.push(constantFrames(1000, 800))); // 50 ms
    const LevelStats stats = ring.levels(0, 200);
    EXPECT_EQ(stats.frames, 800u);
    EXPECT_DOUBLE_EQ(stats.dc, 1000 / 32768.0);
    EXPECT_DOUBLE_EQ(stats.rms, 1000 / 32768.0);
}

TEST(MonitorRing, LevelsOfTheMostRecentWindow)
{
    MonitorRing ring;
    ring.reset(1000, 1);
    ASSERT_TRUE(ring.push(constantFrames(30000, 800)));
    // At 1000 Hz, a 200 ms window is the last 200 frames: four samples of ±0.5 and 196 zeros. That
    // gives rms sqrt(4 * 0.25 / 200) and dc 0, while the earlier 30000 still sets the session
    // peak.
    ASSERT_TRUE(ring.push(pcm({16384, -16384}) + pcm({16384, -16384}) + constantFrames(0, 196)));
    const LevelStats stats = ring.levels(0, 200);
    EXPECT_EQ(stats.frames, 200u);
    EXPECT_DOUBLE_EQ(stats.peak, 0.5);
    EXPECT_DOUBLE_EQ(stats.dc, 0.0);
    EXPECT_DOUBLE_EQ(stats.rms, std::sqrt(4 * 0.25 / 200));
    EXPECT_EQ(stats.windowRailHits, 0u);
    EXPECT_DOUBLE_EQ(stats.sessionPeak, 30000 / 32768.0);
}

TEST(MonitorRing, BothRailsCountAndTheNegativeRailIsFullScale)
{
    MonitorRing ring;
    ring.reset(16000, 1);
    // -32768 and 32767 count as rail hits, while 32766 and -32767 do not. -32768 gives the peak of
    // exactly 1.0.
    ASSERT_TRUE(ring.push(pcm({-32768, 0, 32767, 32766, -32767})));
    const LevelStats stats = ring.levels(0, 200);
    EXPECT_EQ(stats.windowRailHits, 2u);
    EXPECT_EQ(stats.sessionRailHits, 2u);
    EXPECT_DOUBLE_EQ(stats.peak, 1.0);
    EXPECT_DOUBLE_EQ(stats.sessionPeak, 1.0);
}

TEST(MonitorRing, SessionCountersOutliveTheWindowUntilReset)
{
    MonitorRing ring;
    ring.reset(1000, 1);
    // The 32767 lies 300 frames before the end, outside the 200-frame window, but it is still
    // counted for the session.
    ASSERT_TRUE(ring.push(pcm({32767}) + constantFrames(0, 300)));
    LevelStats stats = ring.levels(0, 200);
    EXPECT_EQ(stats.windowRailHits, 0u);
    EXPECT_EQ(stats.sessionRailHits, 1u);
    ring.reset(1000, 1);
    stats = ring.levels(0, 200);
    EXPECT_EQ(stats.sessionRailHits, 0u);
    EXPECT_EQ(stats.frames, 0u);
}

TEST(MonitorRing, ChannelsStayApart)
{
    MonitorRing ring;
    ring.reset(8000, 2);
    // The interleaved frames are (100, -32768) and (100, 200). Channel indexes 2 and -1 are out of
    // range and give empty results.
    ASSERT_TRUE(ring.push(pcm({100, -32768, 100, 200})));
    const LevelStats left = ring.levels(0, 200);
    const LevelStats right = ring.levels(1, 200);
    EXPECT_DOUBLE_EQ(left.dc, 100 / 32768.0);
    EXPECT_EQ(left.sessionRailHits, 0u);
    EXPECT_DOUBLE_EQ(right.dc, (-32768 + 200) / 2 / 32768.0);
    EXPECT_EQ(right.sessionRailHits, 1u);
    EXPECT_EQ(ring.recent(1, 1000), (std::vector<double>{-1.0, 200 / 32768.0}));
    const LevelStats invalid = ring.levels(2, 200);
    EXPECT_EQ(invalid.frames, 0u);
    EXPECT_EQ(invalid.sessionRailHits, 0u);
    EXPECT_TRUE(ring.recent(-1, 1000).empty());
}

TEST(MonitorRing, WrapsAroundKeepingTheNewestFramesOldestFirst)
{
    MonitorRing ring;
    // reset(1, 1) gives 5 frames of capacity. Pushing 7 drops the oldest two, and recent lists the
    // rest oldest first.
    ring.reset(1, 1); // capacity 5 frames
    ASSERT_TRUE(ring.push(pcm({1, 2, 3, 4, 5, 6, 7})));
    EXPECT_EQ(ring.count(), 5u);
    EXPECT_EQ(ring.recent(0, 5000), (std::vector<double>{3 / 32768.0, 4 / 32768.0, 5 / 32768.0, 6 / 32768.0,
                                                          7 / 32768.0}));
    EXPECT_EQ(ring.recent(0, 60000).size(), 5u); // the span is limited to five seconds
    // 2000 ms at 1 Hz is 2 frames, the newest two.
    EXPECT_EQ(ring.recent(0, 2000), (std::vector<double>{6 / 32768.0, 7 / 32768.0}));
}

TEST(MonitorRing, SpanFramesUseIntegerArithmetic)
{
    MonitorRing ring;
    ring.reset(44100, 1);
    ASSERT_TRUE(ring.push(constantFrames(1, 44100)));
    // 44100 * 250 / 1000 = 11025 exactly, while 44100 * 1 / 1000 = 44.1 truncates to 44.
    EXPECT_EQ(ring.recent(0, 250).size(), 11025u);
    EXPECT_EQ(ring.levels(0, 1).frames, 44u);
}

} // namespace
