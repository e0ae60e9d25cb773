#pragma once

#include <QByteArray>
#include <QStringList>

#include <cstddef>

// Speech activity of a 2 s clip in 10 ms frames, and whether it runs into either end of the clip (a word
// that began before the capture or was cut by its end). The guided test, the guided recorder's review, the
// quality report and the Live Test result line share this one rule.

inline constexpr int kActivityFrames = 200;
inline constexpr int kActivityFrameSamples = 160;

struct FrameActivity {
    int activeFrames = 0;  // frames whose RMS is above the activity threshold
    bool atStart = false;  // frames 0 and 1 are both active
    bool atEnd = false;    // frames 198 and 199 are both active
};

// 200 frame RMS values of 160 samples (squares of the float samples summed in float64); a frame is active
// above max(0.00015, 4 × the 40th smallest frame RMS, 0.09 × the largest). Samples are scaled to ±1; any
// count other than 32000 gives no activity.
FrameActivity frameActivity(const float *samples, std::size_t count);

// The same for raw 16 kHz mono PCM16 bytes (no filter).
FrameActivity pcmFrameActivity(const QByteArray &pcm);

// "Speech at clip start (word may be cut off)", "Speech at clip end (word may be cut off)", in that order.
QStringList edgeActivityWarnings(const FrameActivity &activity);
