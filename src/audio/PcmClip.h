#pragma once

#include <QByteArray>
#include <QtGlobal>

// A clip of interleaved signed 16-bit little-endian PCM: the unit exchanged between capture, WAV
// files, analysis and recognition. Channel 1 comes first within each frame.
struct PcmClip {
    quint32 sampleRate = 0;
    quint32 channels = 0;
    QByteArray pcm;

    qint64 frameCount() const { return channels ? pcm.size() / (qint64(channels) * 2) : 0; }
    bool isEmpty() const { return pcm.isEmpty(); }
};
