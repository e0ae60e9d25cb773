#pragma once

#include "audio/PcmClip.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Uncompressed RIFF/WAVE files with signed 16-bit samples.

struct WavInfo {
    quint32 sampleRate = 0;
    quint32 channels = 0;
    quint64 dataOffset = 0; // first PCM byte within the parsed buffer
    quint64 dataSize = 0;   // PCM byte count
};

inline constexpr qint64 kMaxPcmBytes = 67108864;      // 64 MiB
inline constexpr qint64 kMaxWavFileBytes = 68157440;  // 64 MiB of PCM plus 1 MiB of headers and chunks

// Rate 1000..384000 Hz, 1..32 channels, 1..64 MiB of PCM in whole frames.
bool isValidPcm16Layout(quint64 sampleRate, quint64 channels, quint64 pcmBytes);

// Rate 1000..384000 Hz, 1..32 channels, PCM in whole frames, any length: for files read block by block.
bool isValidPcm16StreamLayout(quint64 sampleRate, quint64 channels, quint64 pcmBytes);

// Reads count bytes at pos into out; false when they are not all there.
using WavByteReader = std::function<bool(quint64 pos, unsigned char *out, quint32 count)>;

// Walks the RIFF chunks of a WAV of the given size through the reader, reading only chunk headers and the
// format; the data chunk may be of any length. On failure returns nothing and sets the error text.
std::optional<WavInfo> parsePcm16WavChunks(quint64 size, const WavByteReader &readAt, QString *error);

// Parses a WAV held in memory; on failure returns nothing and sets the error text. Never copies PCM.
std::optional<WavInfo> parsePcm16Wav(const char *data, qint64 size, QString *error);

// Reads and parses a WAV file of at most kMaxWavFileBytes bytes.
bool readPcm16WavFile(const QString &path, QByteArray *bytes, WavInfo *info, QString *error);

// Reads a WAV file into a clip (one copy of the data chunk).
bool readPcmClipFile(const QString &path, PcmClip *clip, QString *error);

// The canonical 44-byte header, or an empty array when the values break the layout rule.
QByteArray buildPcm16WavHeader(quint64 sampleRate, quint64 channels, quint64 pcmBytes);

// Writes header and PCM atomically; "Invalid PCM clip." when the clip breaks the layout rule.
bool writePcm16WavFile(const QString &path, const PcmClip &clip, QString *error);

// One signed 16-bit little-endian PCM sample, whatever the host's byte order.
inline std::int16_t pcm16Sample(const char *bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

// The whole samples of signed 16-bit little-endian PCM (a trailing odd byte is no sample).
std::vector<std::int16_t> decodePcm16(const char *pcm, qint64 bytes);

// One channel as floats (sample / 32768), at most maxFrames of them.
// Fails with "Invalid PCM16 data/channel".
bool extractChannel(const char *pcm, qint64 bytes, quint32 channels, quint32 channel, qint64 maxFrames,
                    std::vector<float> *out, QString *error);
