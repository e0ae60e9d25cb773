/*
 * Tests the text the live counters produce: guided-test totals with accuracy, the review summary
 * for the current model, how undoing a guided save moves the counts, and the event rate of a
 * continuous run.
 */
#include "live/LiveCounters.h"

#include <gtest/gtest.h>

TEST(LiveCounters, GuidedCountsShowErrorsAndAccuracy)
{
    const struct {
        GuidedCounters counters;
        const char *text;
    } cases[] = {
        {{}, "Valid trials 0 | Correct 0 (0%) | Errors 0 | Saved 0 | Invalid 0"},
        {{3, 2, 1, 4}, "Valid trials 3 | Correct 2 (66.7%) | Errors 1 | Saved 1 | Invalid 4"},
        {{8, 8, 0, 0}, "Valid trials 8 | Correct 8 (100.0%) | Errors 0 | Saved 0 | Invalid 0"},
    };
    // In every row, Errors is valid minus correct (3 − 2 = 1), and accuracy is correct over valid
    // to one decimal (2 / 3 gives 66.7%). With no valid trials the text shows a plain 0%.
    for (const auto &c : cases)
        EXPECT_EQ(c.counters.text().toStdString(), c.text);
}

TEST(LiveCounters, ReviewTextCountsCorrectAndErrorsAsReviewed)
{
    LiveCounters counters;
    counters.reviewCorrect = 2;
    counters.errorsAdded = 3;
    // Reviewed is the sum of correct and errors added: 2 + 3 = 5.
    EXPECT_EQ(counters.reviewText().toStdString(), "Current model: reviewed 5 | correct 2 | errors added to TRAIN 3");
}

TEST(LiveCounters, UndoTakesASavedErrorBackAsInvalidTrial)
{
    LiveCounters counters;
    counters.errorsAdded = 2;
    counters.guided = {3, 1, 2, 0};
    // One valid trial and one saved error move to invalid, and errorsAdded drops by one: valid
    // goes from 3 to 2, saved from 2 to 1, and invalid from 0 to 1.
    counters.undoGuidedSave();
    EXPECT_EQ(counters.guided.text().toStdString(), "Valid trials 2 | Correct 1 (50.0%) | Errors 1 | Saved 1 | Invalid 1");
    EXPECT_EQ(counters.errorsAdded, 1);

    LiveCounters empty;
    // On empty counters only invalid rises; valid, saved and errorsAdded stay at 0.
    empty.undoGuidedSave();
    EXPECT_EQ(empty.guided.text().toStdString(), "Valid trials 0 | Correct 0 (0%) | Errors 0 | Saved 0 | Invalid 1");
    EXPECT_EQ(empty.errorsAdded, 0);
}

TEST(LiveCounters, ContinuousRunSummary)
{
    LiveCounters counters;
    EXPECT_EQ(counters.continuousRunSummary().toStdString(), "No monitored audio");
    counters.events = 10;
    // 3600 × 16000 samples make 3600 s at 16 kHz, so 10 events give 10.0 events/h. A single event
    // uses the singular "event".
    counters.monitoredSamples = quint64(3600) * 16000;
    EXPECT_EQ(counters.continuousRunSummary().toStdString(),
              "10 events in 3600.0 s of monitored audio (10.0 events/h, threshold 0.95)");
    counters.events = 1;
    EXPECT_EQ(counters.continuousRunSummary().toStdString(),
              "1 event in 3600.0 s of monitored audio (1.0 events/h, threshold 0.95)");
}
