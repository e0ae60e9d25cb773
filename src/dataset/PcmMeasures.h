#pragma once

#include <QString>
#include <QtGlobal>

// What the dataset records about a data chunk of interleaved PCM16 little-endian samples.

// Lower-case hexadecimal SHA-256 of the bytes (64 characters).
QString pcmSha256Hex(const char *data, qint64 bytes);

struct PcmLevels {
    double rms = 0.0;    // over all interleaved samples, each scaled by 1/32768
    double peak = 0.0;   // largest absolute scaled sample
    qint64 clipped = 0;  // samples equal to -32768 or 32767
};

// Levels of every whole sample in the bytes (a trailing odd byte is ignored).
PcmLevels measurePcmLevels(const char *data, qint64 bytes);
