#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A PCM16 WAV file read for the voice analysis: its bytes (for the checksum), its format and channel 1
// as doubles (sample / 32768).
struct WavChannel {
    QByteArray bytes;
    int rate = 0;
    int channels = 0;
    qint64 frames = 0;
    std::vector<double> samples;
};

// Reads a WAV file with the codec's size limit; fails with the codec's message.
bool readWavChannel(const QString &path, WavChannel *out, QString *error);

// Parses WAV bytes held in memory (kept in out->bytes).
bool parseWavChannel(const QByteArray &bytes, WavChannel *out, QString *error);

// Lower-case hex SHA-256 of the bytes.
QString sha256Hex(const QByteArray &bytes);
