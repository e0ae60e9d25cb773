#pragma once

#include "audio/WavCodec.h"

#include <QByteArray>
#include <QString>

// A WAV file as Test WAV takes it: PCM16, 16 kHz, mono and exactly 2 s of data.
struct TestWavClip {
    QByteArray pcm;  // the 64,000 data bytes; empty when refused
    QString problem; // what is wrong with the file, for the log; empty when accepted
};

// Checks the bytes of a file (empty when it was unreadable or too large).
TestWavClip testWavClip(const QByteArray &bytes);
