/*
 * Drives CaptureStatistics through addBlock, updateRate, stallAt and staleAt with explicit
 * millisecond timestamps. It then checks the formatted values that captureStatisticsValues builds
 * from the statistics plus a CaptureContext.
 */
#include "audio/CaptureStatistics.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptureStatistics, CountsBytesFramesAndBlocks)
{
    CaptureStatistics stats;
    stats.addBlock(4096, 1, 130);
    stats.addBlock(400, 2, 250);
    EXPECT_EQ(stats.bytes, 4496);
    // Frames are bytes divided by 2 * channels: 4096 mono bytes give 2048 frames, and 400 stereo
    // bytes give 100.
    EXPECT_EQ(stats.frames, 2048 + 100);
    EXPECT_EQ(stats.blocks, 2);
    EXPECT_EQ(stats.lastBlockMs, 250);
}

TEST(CaptureStatistics, RateIsMeasuredOverIntervalsOfAtLeastOneSecond)
{
    CaptureStatistics stats;
    stats.addBlock(32000, 1, 900);
    // At 999 ms, less than a second has passed since the zero mark, so no rate is taken. At 1000
    // ms, 32000 bytes over 1 s give 32000 B/s, and the mark moves to that time and byte count.
    stats.updateRate(999);
    EXPECT_EQ(stats.measuredRate, 0.0);
    stats.updateRate(1000);
    EXPECT_DOUBLE_EQ(stats.measuredRate, 32000.0);
    EXPECT_EQ(stats.rateMarkMs, 1000);
    EXPECT_EQ(stats.rateMarkBytes, 32000);
    stats.addBlock(48000, 1, 2400);
    // 1500 ms after the 1000 ms mark, 48000 new bytes give 48000 / 1.5 = 32000 B/s.
    stats.updateRate(2500);
    EXPECT_DOUBLE_EQ(stats.measuredRate, 32000.0);
}

TEST(CaptureStatistics, StallCountsFromTheStartUntilTheFirstBlock)
{
    CaptureStatistics stats;
    // Before any block, a stall is timed from zero with a 2000 ms limit. After the block at 2100
    // ms, it is timed from that block, so 4100 is the first stalled time.
    EXPECT_FALSE(stats.stallAt(1999));
    EXPECT_TRUE(stats.stallAt(2000));
    stats.addBlock(2, 1, 2100);
    EXPECT_FALSE(stats.stallAt(4099));
    EXPECT_TRUE(stats.stallAt(4100));
}

TEST(CaptureStatistics, StaleOnlyAfterABlockCame)
{
    CaptureStatistics stats;
    // Staleness needs an earlier block. After the block at 100 ms, 500 ms without another makes
    // the data stale at 600.
    EXPECT_FALSE(stats.staleAt(10000));
    stats.addBlock(2, 1, 100);
    EXPECT_FALSE(stats.staleAt(599));
    EXPECT_TRUE(stats.staleAt(600));
}

TEST(CaptureStatistics, DisplayValues)
{
    CaptureStatistics stats;
    CaptureContext context;
    context.sampleRate = 16000;
    context.channels = 1;
    context.elapsedMs = 1500;
    context.bufferBytes = 16000;
    context.processedUSecs = 1234567;
    context.pendingBytes = 1;
    // With no blocks, the duration is 0, the expected rate is 16000 Hz * 1 ch * 2 B = 32000 B/s,
    // 1234567 µs shows as 1.235 s, and the last-block field reads No data yet.
    EXPECT_EQ(captureStatisticsValues(stats, context),
              QStringList({"0", "0", "0", "0.000 s", "1.500 s", "0 / 32000 B/s", "16000 B", "1.235 s",
                           "No data yet", "1 B"}));
    // 24000 bytes at 32000 B/s give 0.750 s, the measured 31999.6 rounds to 32000, and 1500 - 1420
    // gives 80 ms since the last block.
    stats.addBlock(24000, 1, 1420);
    stats.measuredRate = 31999.6;
    EXPECT_EQ(captureStatisticsValues(stats, context),
              QStringList({"12000", "24000", "1", "0.750 s", "1.500 s", "32000 / 32000 B/s", "16000 B",
                           "1.235 s", "80 ms ago", "1 B"}));
    EXPECT_EQ(captureStatisticsLabels().size(), 10);
}

TEST(CaptureStatistics, DurationIsZeroWithoutARate)
{
    CaptureStatistics stats;
    stats.addBlock(100, 1, 0);
    // Index 3 is the duration field; a default context has no rate, and the field still shows
    // 0.000 s.
    EXPECT_EQ(captureStatisticsValues(stats, CaptureContext()).at(3), "0.000 s");
}

} // namespace
