/*
 * Checks the byte limit that manualClipByteTarget derives from seconds, rate and channels. It also
 * walks ClipRecorder through begin, append up to the target, finish with a reason, markSaved,
 * load, hold and clear, and checks the sourceText and infoText each state produces.
 */
#include "audio/ClipRecorder.h"

#include <gtest/gtest.h>

namespace {

struct TargetCase {
    int seconds;
    quint32 rate;
    quint32 channels;
    qint64 expected;
};

class ByteTargetTest : public testing::TestWithParam<TargetCase>
{
};

TEST_P(ByteTargetTest, LimitTimesFrameBytesCappedAndWhole)
{
    const TargetCase &c = GetParam();
    EXPECT_EQ(manualClipByteTarget(c.seconds, c.rate, c.channels), c.expected);
}

// 30 s * 16000 Hz * 1 ch * 2 B = 960000. 300 s at 384000 Hz * 32 ch is capped at 67108864. With 3
// channels the cap drops to 67108860, the largest multiple of the 6-byte frame. Zero channels give
// 0.
INSTANTIATE_TEST_SUITE_P(Limits, ByteTargetTest,
                         testing::Values(TargetCase{30, 16000, 1, 960000}, TargetCase{30, 48000, 2, 5760000},
                                         TargetCase{300, 384000, 32, 67108864}, TargetCase{300, 48000, 2, 57600000},
                                         TargetCase{300, 384000, 3, 67108860}, TargetCase{1, 16000, 0, 0}));

TEST(ClipRecorder, AppendStopsAtTheTarget)
{
    ClipRecorder recorder;
    recorder.begin(16000, 1, 6);
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_FALSE(recorder.isUnsaved());
    // The first 4 of the 6 target bytes give 4 * 1000 / 6 = 666 permille, truncated.
    EXPECT_EQ(recorder.append("abcd", 4), 4);
    EXPECT_TRUE(recorder.isUnsaved());
    EXPECT_EQ(recorder.progressPermille(), 666);
    // Only the 2 bytes left before the target are taken, and append returns that count.
    EXPECT_EQ(recorder.append("efgh", 4), 2);
    EXPECT_EQ(recorder.missingBytes(), 0);
    EXPECT_EQ(recorder.clip().pcm, QByteArray("abcdef"));
}

TEST(ClipRecorder, FinishNamesTheReason)
{
    ClipRecorder recorder;
    recorder.begin(16000, 1, 100);
    recorder.append("ab", 2);
    // An empty reason gives Recording finished. A given reason is shown as it is, unless no PCM
    // arrived, in which case both texts read No PCM recorded.
    recorder.finish(QString());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.sourceText(), "Recording finished");
    recorder.begin(16000, 1, 100);
    recorder.append("ab", 2);
    recorder.finish("Incomplete: Monitor stopped");
    EXPECT_EQ(recorder.sourceText(), "Incomplete: Monitor stopped");
    recorder.begin(16000, 1, 100);
    recorder.finish("Duration / memory limit reached");
    EXPECT_EQ(recorder.sourceText(), "No PCM recorded");
    EXPECT_EQ(recorder.infoText(), "No PCM recorded");
}

TEST(ClipRecorder, InfoDescribesTheClip)
{
    ClipRecorder recorder;
    EXPECT_EQ(recorder.infoText(), "No clip in memory");
    recorder.begin(16000, 1, 64000);
    // 32000 bytes of 16 kHz mono 16-bit audio are exactly one second.
    recorder.append(QByteArray(32000, '\0').constData(), 32000);
    EXPECT_DOUBLE_EQ(recorder.recordedSeconds(), 1.0);
    recorder.finish("Stopped for close");
    EXPECT_EQ(recorder.infoText(), "16000 Hz | mono | PCM S16 LE | 1.000 s | 32000 B\nIn memory | Stopped for close");
    // Saving puts the path in place of In memory on the second line and clears the unsaved flag.
    recorder.markSaved("/tmp/a.wav");
    EXPECT_FALSE(recorder.isUnsaved());
    EXPECT_EQ(recorder.infoText(), "16000 Hz | mono | PCM S16 LE | 1.000 s | 32000 B\n/tmp/a.wav | Stopped for close");
    // 19200 bytes at 48000 Hz stereo 16-bit are 19200 / 192000 = 0.100 s, and a loaded clip
    // reports Loaded from WAV.
    recorder.load(PcmClip{48000, 2, QByteArray(19200, '\0')}, "/tmp/b.wav");
    EXPECT_EQ(recorder.infoText(), "48000 Hz | stereo | PCM S16 LE | 0.100 s | 19200 B\n/tmp/b.wav | Loaded from WAV");
    // hold keeps a clip under a caption, with no path and without marking it unsaved.
    recorder.hold(PcmClip{16000, 1, QByteArray(3200, '\0')}, "Dataset review: s1");
    EXPECT_FALSE(recorder.isUnsaved());
    EXPECT_TRUE(recorder.path().isEmpty());
    EXPECT_EQ(recorder.infoText(), "16000 Hz | mono | PCM S16 LE | 0.100 s | 3200 B\nIn memory | Dataset review: s1");
    recorder.clear();
    EXPECT_TRUE(recorder.clip().isEmpty());
    EXPECT_TRUE(recorder.path().isEmpty());
}

} // namespace
