/*
 * Table-driven test of decidePlaybackTick, which turns an audio output state, its error and
 * whether the source is at its end into Progress, Finished or Failed. Each TickCase row holds one
 * input triple and its expected verdict, and one parameterized test runs every row.
 */
#include "audio/Playback.h"

#include <gtest/gtest.h>

namespace {

struct TickCase {
    QAudio::State state;
    QAudio::Error error;
    bool atEnd;
    PlaybackTick expected;
};

class PlaybackTickTest : public testing::TestWithParam<TickCase>
{
};

TEST_P(PlaybackTickTest, Decides)
{
    const TickCase &c = GetParam();
    EXPECT_EQ(decidePlaybackTick(c.state, c.error, c.atEnd), c.expected);
}

// Idle at the end finishes unless the error is IOError; idle before the end keeps going; active
// keeps going with no error or an underrun, even at the end, but fails on FatalError; stopped
// fails in every row.
INSTANTIATE_TEST_SUITE_P(
    States, PlaybackTickTest,
    testing::Values(TickCase{QAudio::IdleState, QAudio::UnderrunError, true, PlaybackTick::Finished},
                    TickCase{QAudio::IdleState, QAudio::NoError, true, PlaybackTick::Finished},
                    TickCase{QAudio::IdleState, QAudio::IOError, true, PlaybackTick::Failed},
                    TickCase{QAudio::IdleState, QAudio::UnderrunError, false, PlaybackTick::Progress},
                    TickCase{QAudio::ActiveState, QAudio::NoError, false, PlaybackTick::Progress},
                    TickCase{QAudio::ActiveState, QAudio::UnderrunError, true, PlaybackTick::Progress},
                    TickCase{QAudio::ActiveState, QAudio::FatalError, false, PlaybackTick::Failed},
                    TickCase{QAudio::StoppedState, QAudio::NoError, false, PlaybackTick::Failed},
                    TickCase{QAudio::StoppedState, QAudio::NoError, true, PlaybackTick::Failed}));

} // namespace
