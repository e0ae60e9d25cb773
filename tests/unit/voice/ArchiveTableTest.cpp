/*
 * Tests the archive list's texts. archiveRowTexts turns a record into eight column texts, using
 * "n/a" where analysis metrics are missing or null. usesPreviousMethod flags a record whose
 * analysis method is cycle-template-v1.
 */
#include "voice/ArchiveTable.h"

#include <gtest/gtest.h>

namespace {

TEST(ArchiveTableTest, RowOfAnAnalysedAndOfAFreshRecord)
{
    QJsonObject record{{"started_utc", "2026-02-03T04:05:06.078Z"}, {"subject", "P07"}, {"stimulus", "A"},
                       {"sample_rate_hz", 44100}, {"basic", QJsonObject{{"rms_dbfs", -21.456}}}};
    // The timestamp is cut to whole seconds with a space in place of T, and -21.456 dBFS rounds to
    // -21.46.
    EXPECT_EQ(archiveRowTexts(record), (QStringList{"2026-02-03 04:05:06", "P07", "A", "44100", "-21.46", "n/a",
                                                   "n/a", "n/a"}));
    EXPECT_FALSE(usesPreviousMethod(record));
    record["analysis"] = QJsonObject{{"method", "cycle-template-v1"},
                                     {"metrics", QJsonObject{{"f0_mean_hz", 120.004}, {"jitter_local_percent", 0.51234},
                                                             {"hnr_proxy_db", QJsonValue()}}}};
    // f0 is shown with two decimals, jitter with three (0.51234 gives 0.512), and a null HNR as
    // n/a.
    EXPECT_EQ(archiveRowTexts(record).mid(5), (QStringList{"120.00", "0.512", "n/a"}));
    EXPECT_TRUE(usesPreviousMethod(record));
    EXPECT_EQ(archiveColumnTitles().size(), 8);
    EXPECT_EQ(previousMethodHint(), "Previous pitch method. Select Analyze to recalculate.");
    EXPECT_EQ(emptyArchiveText(), "No recordings in ./grab.");
}

}  // namespace
