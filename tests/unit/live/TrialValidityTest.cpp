/*
 * Tests for checkTrialValidity, which cuts a 2 s clip of 32000 little-endian 16-bit samples into
 * 200 frames of 160 samples and marks frames active by their RMS. The thresholds come from the
 * quiet frames and the loudest frame. It reports the active count, activity at either end and the
 * number of full-scale samples. valid() needs at least six active frames, no run of activity at an
 * edge and no clipping. frameLevels and setSamples build the test clips.
 */
#include "live/TrialValidity.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A level held over whole frames of 160 samples (constant samples: with the filter off, a frame's RMS is
// exactly level / 32768).
struct Span {
    int firstFrame;
    int frames;
    qint16 level;
};

QByteArray frameLevels(const std::vector<Span> &spans, qint16 floor = 100)
{
    // Every sample starts at floor. Each span then overwrites whole frames, and a later span wins
    // where spans overlap.
    std::vector<qint16> samples(32000, floor);
    for (const Span &span : spans)
        std::fill_n(samples.begin() + span.firstFrame * 160, span.frames * 160, span.level);
    QByteArray pcm(64000, '\0');
    for (int i = 0; i < 32000; ++i)
        qToLittleEndian<qint16>(samples[std::size_t(i)], pcm.data() + 2 * i);
    return pcm;
}

// Overwrites count samples from index first. It is used to put full-scale samples inside an
// already loud span.
void setSamples(QByteArray &pcm, int first, int count, qint16 value)
{
    for (int i = first; i < first + count; ++i)
        qToLittleEndian<qint16>(value, pcm.data() + 2 * i);
}

} // namespace

TEST(TrialValidity, FramesAreActiveAboveFourTimesTheQuietFramesAndNinePercentOfTheLoudest)
{
    // A default filter is off, so each frame's RMS is just its level over 32768.
    const snx::BandPassFilter off;
    const struct {
        const char *name;
        std::vector<Span> spans;
        int active;
        bool start;
        bool end;
        bool valid;
    } cases[] = {
        // The floor is 100: T = 400 / 32768; 300 stays quiet, exactly 400 too.
        {"six loud frames", {{90, 6, 1000}}, 6, false, false, true},
        {"five loud frames", {{90, 5, 1000}}, 5, false, false, false},
        {"at the threshold is quiet", {{60, 20, 400}, {90, 5, 1000}}, 5, false, false, false},
        {"below four times the floor", {{60, 60, 300}, {130, 6, 1000}}, 6, false, false, true},
        {"nine percent of the loudest", {{60, 10, 2000}, {90, 6, 30000}}, 6, false, false, true},
        {"two frames at the start", {{0, 2, 1000}, {90, 6, 1000}}, 8, true, false, false},
        {"one frame at the start", {{0, 1, 1000}, {90, 6, 1000}}, 7, false, false, true},
        {"two frames at the end", {{90, 6, 1000}, {198, 2, 1000}}, 8, false, true, false},
        {"frames 0 and 2 at the start", {{0, 1, 1000}, {2, 1, 1000}, {90, 6, 1000}}, 8, false, false, true},
    };
    for (const auto &c : cases) {
        const TrialValidity validity = checkTrialValidity(frameLevels(c.spans), off);
        EXPECT_EQ(validity.activeFrames, c.active) << c.name;
        EXPECT_EQ(validity.activeAtStart, c.start) << c.name;
        EXPECT_EQ(validity.activeAtEnd, c.end) << c.name;
        EXPECT_EQ(validity.valid(), c.valid) << c.name;
    }
}

TEST(TrialValidity, SilenceAndQuietRoomAreTooLittleActivity)
{
    const snx::BandPassFilter off;
    const TrialValidity silence = checkTrialValidity(QByteArray(64000, '\0'), off);
    EXPECT_EQ(silence.activeFrames, 0);
    EXPECT_TRUE(silence.tooLittleActivity());
    // Below 0.00015 full scale nothing is active, however uneven.
    const TrialValidity whisper = checkTrialValidity(frameLevels({{90, 10, 4}}, 0), off);
    EXPECT_EQ(whisper.activeFrames, 0);
    EXPECT_FALSE(whisper.valid());
    // 63998 bytes is one sample short of a 2 s clip and is never valid.
    EXPECT_FALSE(checkTrialValidity(QByteArray(63998, '\0'), off).valid());
}

TEST(TrialValidity, MoreThan320FullScaleSamplesAreClipped)
{
    const snx::BandPassFilter off;
    const struct {
        int top;
        int bottom;
        bool clipped;
    } cases[] = {{320, 0, false}, {321, 0, true}, {160, 160, false}, {160, 161, true}, {0, 321, true}};
    for (const auto &c : cases) {
        // Frames 80-99 are loud, the top samples start at frame 80 (sample 12800) and the bottom
        // ones at frame 90 (sample 14400), so the two runs never overlap. The loud span is far
        // from both edges, so only clipping can change valid().
        QByteArray pcm = frameLevels({{80, 20, 20000}});
        setSamples(pcm, 80 * 160, c.top, 32767);
        setSamples(pcm, 90 * 160, c.bottom, -32768);
        const TrialValidity validity = checkTrialValidity(pcm, off);
        EXPECT_EQ(validity.fullScaleSamples, c.top + c.bottom);
        EXPECT_EQ(validity.clipped(), c.clipped) << c.top << " + " << c.bottom;
        EXPECT_EQ(validity.valid(), !c.clipped);
    }
}

TEST(TrialValidity, TheModelFilterStartsFromZeroState)
{
    // One pole close to 1: a state left over from earlier audio would ring through the first frames.
    snx::BandPassFilter filter;
    filter.enabled = true;
    filter.coefficients = {1.0, 0.0, 0.0, -0.99, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0};
    const QByteArray pcm = frameLevels({{90, 6, 1000}}, 0);
    snx::BandPassFilter used = filter;
    used.state = {5.0, 0.0, 0.0, 0.0}; // enough to make frames 0 and 1 active
    // Both calls give the same result, which shows the incoming state is not used: the check
    // starts its own filter from zero.
    const TrialValidity fresh = checkTrialValidity(pcm, filter);
    const TrialValidity afterUse = checkTrialValidity(pcm, used);
    EXPECT_FALSE(fresh.activeAtStart);
    EXPECT_EQ(afterUse.activeAtStart, fresh.activeAtStart);
    EXPECT_EQ(afterUse.activeFrames, fresh.activeFrames);
    EXPECT_EQ(used.state[0], 5.0); // the caller's filter is left alone
}
