/*
 * Checks text and meter values derived from linear amplitude. dbfsText gives dBFS with one decimal
 * and -inf at zero, while meterValue maps -80..0 dBFS onto 0..80 and clamps anything lower to 0.
 */
#include "audio/LevelText.h"

#include <gtest/gtest.h>

namespace {

TEST(LevelText, DbfsWithOneDecimal)
{
    EXPECT_EQ(dbfsText(1.0), "0.0 dBFS");
    EXPECT_EQ(dbfsText(0.5), "-6.0 dBFS");
    EXPECT_EQ(dbfsText(0.001), "-60.0 dBFS");
    EXPECT_EQ(dbfsText(0.0), "-inf dBFS");
}

TEST(LevelText, MeterMapsMinus80To0DbfsOnto0To80)
{
    EXPECT_EQ(meterValue(1.0), 80);
    // 80 - 6.02 = 73.98 becomes 74, so the meter value is rounded, not truncated.
    EXPECT_EQ(meterValue(0.5), 74); // -6.02 dBFS
    EXPECT_EQ(meterValue(0.0001), 0);
    EXPECT_EQ(meterValue(0.00001), 0); // below -80 dBFS
    EXPECT_EQ(meterValue(0.0), 0);
}

} // namespace
